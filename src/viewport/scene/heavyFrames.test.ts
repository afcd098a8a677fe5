// @vitest-environment jsdom
// Frames of a heavy scene drawn behind a still: the canvas see-through until the graphics are done, its picture kept
// beneath for the next; a light scene drawn as any other, the still gone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { BufferAttribute, BufferGeometry, Group, Mesh } from 'three';
import { HEAVY_TRIANGLES, HeavyFrames, trianglesShown } from './heavyFrames';

function view() {
  const host = document.createElement('div');
  const canvas = document.createElement('canvas');
  canvas.width = 30;
  canvas.height = 20;
  host.append(canvas);
  let finish: () => void = () => {};
  const done = vi.fn(() => new Promise<void>((ok) => (finish = ok)));
  return { host, canvas, done, finish: () => finish() };
}

const drawn: string[] = [];
beforeEach(() => {
  drawn.length = 0;
  // jsdom draws nothing: each copy into a still is noted
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    () => ({ clearRect: () => {}, drawImage: () => drawn.push('copied') }) as never,
  );
});
afterEach(() => vi.restoreAllMocks());

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('heavy frames', () => {
  it('draws a light scene at once, as any frame', () => {
    const v = view();
    const heavy = new HeavyFrames(v);
    const draw = vi.fn();
    heavy.frame(HEAVY_TRIANGLES - 1, draw);
    expect(draw).toHaveBeenCalledOnce();
    expect(heavy.busy).toBe(false);
    expect(v.done).not.toHaveBeenCalled();
    expect(v.host.children).toHaveLength(1);
    expect(v.canvas.style.opacity).toBe('');
  });

  it('draws a heavy scene see-through until the graphics are done, then shows it and keeps it beneath', async () => {
    const v = view();
    const heavy = new HeavyFrames(v);
    heavy.frame(HEAVY_TRIANGLES, () => drawn.push('drawn'));
    expect(drawn).toEqual(['drawn']);
    expect(heavy.busy).toBe(true);
    expect(v.canvas.style.opacity).toBe('0');
    const still = v.host.firstElementChild as HTMLCanvasElement;
    expect(still).not.toBe(v.canvas);
    expect([still.width, still.height, still.style.pointerEvents]).toEqual([30, 20, 'none']);
    v.finish();
    await settle();
    expect(heavy.busy).toBe(false);
    expect(v.canvas.style.opacity).toBe('');
    // the finished picture went to the still before the canvas was shown
    expect(drawn).toEqual(['drawn', 'copied']);
    // the next heavy frame keeps the same still beneath
    heavy.frame(2 * HEAVY_TRIANGLES, () => drawn.push('drawn'));
    expect(v.host.firstElementChild).toBe(still);
    v.finish();
    await settle();
    // a light scene again: the still goes
    heavy.frame(10, () => drawn.push('drawn'));
    expect([...v.host.children]).toEqual([v.canvas]);
  });

  it('leaves the canvas alone once stopped, a frame still under way included', async () => {
    const v = view();
    const heavy = new HeavyFrames(v);
    heavy.frame(HEAVY_TRIANGLES, () => {});
    heavy.stop();
    expect([...v.host.children]).toEqual([v.canvas]);
    expect(v.canvas.style.opacity).toBe('');
    v.finish();
    await settle();
    expect(drawn).toEqual([]);
    const draw = vi.fn();
    heavy.frame(HEAVY_TRIANGLES, draw);
    expect(draw).toHaveBeenCalledOnce();
    expect(heavy.busy).toBe(false);
  });

  it('counts the triangles of the visible meshes, indexed or not', () => {
    const indexed = new BufferGeometry();
    indexed.setAttribute('position', new BufferAttribute(new Float32Array(12), 3));
    indexed.setIndex([0, 1, 2, 0, 2, 3]);
    const soup = new BufferGeometry();
    soup.setAttribute('position', new BufferAttribute(new Float32Array(27), 3));
    const root = new Group();
    const hidden = new Group();
    hidden.visible = false;
    hidden.add(new Mesh(soup));
    root.add(new Mesh(indexed), new Mesh(soup), hidden);
    expect(trianglesShown(root)).toBe(2 + 3);
  });
});
