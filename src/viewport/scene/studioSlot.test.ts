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

  it('warms a stand-in studio piece by piece, asks for a redraw after each, keeps its programs before it is disposed, and leaves no studio entered', () => {
    const log: string[] = [];
    const studio = fakeStudio({ warm: () => [() => log.push('background'), () => log.push('floor')] });
    offStudio = publishView('studio', () => studio);
    const request = vi.fn(() => log.push('redraw'));
    const slot = new StudioSlot(renderer(), request);
    const pieces: (() => void)[] = [];
    slot.warm(
      () => camera,
      () => log.push(`keep after ${studio.log.includes('dispose') ? 'dispose' : 'warm'}`),
      (p) => pieces.push(p),
    );
    // nothing is drawn until the view runs the pieces
    expect([log, pieces.length]).toEqual([[], 3]);
    for (const p of pieces) p();
    expect(log).toEqual(['background', 'redraw', 'floor', 'redraw', 'keep after warm']);
    expect(studio.log).toEqual(['dispose']);
    expect(slot.live).toBeNull();
    // an entered studio is not warmed again
    slot.enter({});
    const made = vi.fn(() => fakeStudio());
    offStudio = publishView('studio', made);
    slot.warm(() => camera, vi.fn(), vi.fn());
    expect(made).not.toHaveBeenCalled();
  });

  it('disposes the stand-in studio even when keeping its programs fails', () => {
    const studio = fakeStudio({ warm: () => [] });
    offStudio = publishView('studio', () => studio);
    const pieces: (() => void)[] = [];
    new StudioSlot(renderer(), vi.fn()).warm(
      () => camera,
      () => {
        throw new Error('no programs');
      },
      (p) => pieces.push(p),
    );
    expect(() => pieces.forEach((p) => p())).toThrow('no programs');
    expect(studio.log).toEqual(['dispose']);
  });
});
