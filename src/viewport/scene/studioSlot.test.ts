// The studio slot with a studio that records what it is asked: it is made once, hears of bodies given
// before and after it was entered, and a studio that fails to draw or to close leaves the view usable.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NoToneMapping, type PerspectiveCamera, type WebGLRenderer } from 'three';
import type { BodyMesh } from '../../kernel/meshBlob';
import { StudioSlot, type StudioLike } from './studioSlot';
import { publishView } from '../../environments/registry';

function fakeStudio(over: Partial<StudioLike> = {}): StudioLike & { log: string[] } {
  const log: string[] = [];
  return {
    log,
    samples: 0,
    setBodies: (m, looks) => log.push(`bodies ${m.length} ${JSON.stringify(looks)}`),
    apply: (s) => log.push(`apply ${JSON.stringify(s)}`),
    cameraChanged: () => log.push('camera'),
    render: () => (log.push('render'), true),
    restart: () => log.push('restart'),
    dispose: () => log.push('dispose'),
    ...over,
  };
}

const renderer = () =>
  ({
    autoClear: true,
    toneMapping: NoToneMapping,
    setRenderTarget: vi.fn(),
    setClearColor: vi.fn(),
  }) as unknown as WebGLRenderer;
const camera = {} as PerspectiveCamera;
const mesh = {} as BodyMesh;

let offStudio: () => void = () => {};
afterEach(() => {
  offStudio();
  vi.restoreAllMocks();
});

describe('the studio slot', () => {
  it('does nothing without a studio to make, and the view draws itself', () => {
    const slot = new StudioSlot(renderer(), vi.fn());
    slot.enter({ scene: 'studio' });
    expect([slot.live, slot.refining, slot.draw(camera)]).toEqual([null, false, false]);
  });

  it('makes the studio once and gives it the bodies and looks it was told of before', () => {
    const studio = fakeStudio();
    const make = vi.fn(() => studio);
    offStudio = publishView('studio', make);
    const request = vi.fn();
    const slot = new StudioSlot(renderer(), request);
    slot.bodiesChanged([mesh], { 0: 'steel' });
    slot.enter({ a: 1 });
    slot.update({ a: 2 });
    slot.bodiesChanged([mesh, mesh], {});
    expect(make).toHaveBeenCalledTimes(1);
    expect(studio.log).toEqual([
      'bodies 1 {"0":"steel"}',
      'apply {"a":1}',
      'restart',
      'apply {"a":2}',
      'restart',
      'bodies 2 {}',
    ]);
    expect([slot.refining, slot.draw(camera), request.mock.calls.length > 0]).toEqual([true, true, true]);
  });

  it('stops refining when the studio fails to draw, and gives the renderer back when it fails to close', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const studio = fakeStudio({
      render: () => {
        throw new Error('lost context');
      },
      dispose: () => {
        throw new Error('gone');
      },
    });
    offStudio = publishView('studio', () => studio);
    const r = renderer();
    const slot = new StudioSlot(r, vi.fn());
    slot.enter({});
    expect(slot.draw(camera)).toBe(true);
    expect(slot.refining).toBe(false);
    slot.exit();
    expect([slot.live, r.autoClear]).toEqual([null, false]);
    expect(r.setRenderTarget).toHaveBeenCalledWith(null);
    expect(slot.draw(camera)).toBe(false);
  });

  it('refines again after a converged picture when the view is resized or the camera moves', () => {
    const studio = fakeStudio({ render: () => (studio.log.push('render'), false) });
    offStudio = publishView('studio', () => studio);
    const request = vi.fn();
    const slot = new StudioSlot(renderer(), request);
    // before the studio is entered neither reaches a studio
    slot.restart();
    slot.cameraMoved();
    expect(slot.refining).toBe(false);
    slot.enter({});
    slot.draw(camera);
    expect(slot.refining).toBe(false);
    slot.cameraMoved();
    expect([slot.refining, studio.log.at(-1)]).toEqual([true, 'camera']);
    slot.draw(camera);
    request.mockClear();
    slot.restart();
    expect([slot.refining, studio.log.at(-1), request.mock.calls.length]).toEqual([true, 'restart', 1]);
  });

  it('warms a stand-in studio piece by piece, its links first, asks for a redraw after each piece that draws, keeps its programs before it is disposed, and leaves no studio entered', () => {
    const log: string[] = [];
    const studio = fakeStudio({
      warm: () => ({
        links: [() => log.push('link blur'), () => log.push('link filter')],
        pieces: [() => log.push('background'), () => log.push('floor')],
      }),
    });
    offStudio = publishView('studio', () => studio);
    const request = vi.fn(() => log.push('redraw'));
    const slot = new StudioSlot(renderer(), request);
    const queue: [string, () => void][] = [];
    slot.warm(
      () => camera,
      () => log.push(`keep after ${studio.log.includes('dispose') ? 'dispose' : 'warm'}`),
      (p) => queue.push(['drawn', p]),
      (p) => queue.push(['linked', p]),
    );
    // nothing is drawn until the view runs the pieces; the links go in before the pieces, drawing nothing
    expect([log, queue.map(([how]) => how)]).toEqual([[], ['linked', 'linked', 'drawn', 'drawn', 'drawn']]);
    for (const [, p] of queue) p();
    expect(log).toEqual(['link blur', 'link filter', 'background', 'redraw', 'floor', 'redraw', 'keep after warm']);
    expect(studio.log).toEqual(['dispose']);
    expect(slot.live).toBeNull();
    // an entered studio is not warmed again
    slot.enter({});
    const made = vi.fn(() => fakeStudio());
    offStudio = publishView('studio', made);
    slot.warm(() => camera, vi.fn(), vi.fn(), vi.fn());
    expect(made).not.toHaveBeenCalled();
  });

  it('disposes the stand-in studio even when keeping its programs fails', () => {
    const studio = fakeStudio({ warm: () => ({ links: [], pieces: [] }) });
    offStudio = publishView('studio', () => studio);
    const pieces: (() => void)[] = [];
    new StudioSlot(renderer(), vi.fn()).warm(
      () => camera,
      () => {
        throw new Error('no programs');
      },
      (p) => pieces.push(p),
      (p) => pieces.push(p),
    );
    expect(() => pieces.forEach((p) => p())).toThrow('no programs');
    expect(studio.log).toEqual(['dispose']);
  });

  describe("while the studio's code loads", () => {
    /** A studio factory whose studio comes when the test says. */
    function loading() {
      let settle: { resolve: (s: StudioLike) => void; reject: (e: unknown) => void } = null!;
      const make = vi.fn(
        () =>
          new Promise<StudioLike>((resolve, reject) => {
            settle = { resolve, reject };
          }),
      );
      offStudio = publishView('studio', make);
      return { make, settle: () => settle };
    }
    const flush = () => new Promise((r) => setTimeout(r, 0));

    it('lets the view draw itself, then hands it to the studio with the bodies and the latest settings', async () => {
      const { make, settle } = loading();
      const request = vi.fn();
      const slot = new StudioSlot(renderer(), request);
      slot.enter({ a: 1 });
      slot.update({ a: 2 });
      slot.enter({ a: 3 });
      slot.bodiesChanged([mesh], { 0: 'steel' });
      expect([slot.live, slot.draw(camera), make.mock.calls.length]).toEqual([null, false, 1]);
      const studio = fakeStudio();
      settle().resolve(studio);
      await flush();
      expect(studio.log).toEqual(['bodies 1 {"0":"steel"}', 'apply {"a":3}', 'restart']);
      expect([slot.live, slot.refining, slot.draw(camera)]).toEqual([studio, true, true]);
    });

    it('disposes a studio that comes after the view was left, and stays out of the view', async () => {
      const { settle } = loading();
      const slot = new StudioSlot(renderer(), vi.fn());
      slot.enter({});
      slot.exit();
      const studio = fakeStudio();
      settle().resolve(studio);
      await flush();
      expect([slot.live, studio.log]).toEqual([null, ['dispose']]);
    });

    it('leaves the view usable when the code fails to load, and tries again on the next entry', async () => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const { make, settle } = loading();
      const slot = new StudioSlot(renderer(), vi.fn());
      slot.enter({});
      settle().reject(new Error('The render studio could not be loaded: offline'));
      await flush();
      expect([slot.live, slot.draw(camera)]).toEqual([null, false]);
      slot.enter({});
      expect(make).toHaveBeenCalledTimes(2);
    });

    it('warms the stand-in studio once its code is there, and a failed load warms nothing', async () => {
      vi.spyOn(console, 'warn').mockImplementation(() => {});
      const { settle } = loading();
      const pieces: (() => void)[] = [];
      const slot = new StudioSlot(renderer(), vi.fn());
      slot.warm(
        () => camera,
        vi.fn(),
        (p) => pieces.push(p),
        (p) => pieces.push(p),
      );
      expect(pieces).toHaveLength(0);
      const studio = fakeStudio({ warm: () => ({ links: [], pieces: [() => studio.log.push('floor')] }) });
      settle().resolve(studio);
      await flush();
      pieces.forEach((p) => p());
      expect([studio.log, slot.live]).toEqual([['floor', 'dispose'], null]);

      const failed = loading();
      slot.warm(
        () => camera,
        vi.fn(),
        (p) => pieces.push(p),
        (p) => pieces.push(p),
      );
      failed.settle().reject(new Error('offline'));
      await flush();
      expect(pieces).toHaveLength(2);
    });
  });
});
