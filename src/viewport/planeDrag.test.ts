// The plane drag's press, move and release against a stand-in scene whose pointer travel up the screen is
// travel along the plane's normal (10 px per millimetre), on the real part store.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import type { Feature, PlaneDef, V3 } from '../model/types';
import type { Hit, Scene } from './Scene';
import { dragReadout, setDragReadout } from './dragReadout';
import { PlaneDragger } from './planeDrag';

const S = () => useStore.getState();
const XZ: PlaneDef = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] };
const top: Hit = { kind: 'face', body: 0, index: 3, point: [3, 10, 2], normal: [0, 1, 0], label: 'plane' };

function fakeScene(hit: Hit | null, own: V3 | null = null) {
  const controls = { enabled: true };
  const scene = {
    controls,
    camera: { controls, rayParam: (_x: number, y: number) => (500 - y) / 10 },
    picker: { pickWorkPlane: vi.fn(() => own) },
    host: { getBoundingClientRect: () => ({ left: 100, top: 50 }) },
    pick: vi.fn(() => hit),
  };
  return scene;
}

function dragger(hit: Hit | null, own: V3 | null = null) {
  const scene = fakeScene(hit, own);
  const cleared = vi.fn();
  return { scene, cleared, drag: new PlaneDragger(scene as unknown as Scene, cleared) };
}

const workDraft = () => S().command!.draft as Extract<Feature, { type: 'workPlane' }>;
const openSketch = () => S().features.find((f) => f.id === S().editSketchId) as Extract<Feature, { type: 'sketch' }>;

beforeEach(() => {
  resetStore();
  setDragReadout({ tip: null, planeOffset: null });
});

describe('dragging a face while a new sketch plane is chosen', () => {
  beforeEach(() => useStore.setState({ pickingSketchPlane: true, showOriginPlanes: true }));

  it('starts a work plane past 5 px, follows the pointer in 0.5 mm steps, and sketches on the offset plane', () => {
    const { scene, cleared, drag } = dragger(top);
    expect(drag.press(400, 500, S(), 0, false)).toBe(true);
    expect(drag.move(400, 496, 1, false)).toBe(true);
    expect(S().command).toBeNull();
    expect(drag.move(400, 468, 1, false)).toBe(true);
    expect(S().command?.kind).toBe('workPlane');
    expect(workDraft()).toMatchObject({ offset: 3, plane: { origin: [0, 13, 0], normal: [0, 1, 0] } });
    expect(workDraft().baseSrc).toEqual({ el: 'face', body: 0, p: [3, 10, 2], d: [0, 1, 0] });
    expect([scene.controls.enabled, S().showOriginPlanes, cleared.mock.calls.length]).toEqual([false, false, 1]);
    expect(dragReadout()).toEqual({ tip: { x: 316, y: 430, text: '3 mm' }, planeOffset: '3 mm' });
    expect(drag.dim()).toEqual({ a: [3, 10, 2], b: [3, 13, 2] });
    drag.move(400, 462, 1, false);
    expect(workDraft().offset).toBe(4);
    expect(drag.move(400, 465.5, 1, false)).toBe(true);
    expect(workDraft().offset).toBe(3.5);
    expect(dragReadout().tip?.text).toBe('3.5 mm');

    expect(drag.release()).toBe(true);
    expect(S()).toMatchObject({ mode: 'sketch', command: null, pickingSketchPlane: false });
    expect(openSketch().plane.origin).toEqual([0, 13.5, 0]);
    expect(openSketch().attach).toEqual({ point: [3, 10, 2], normal: [0, 1, 0], offset: 3.5 });
    expect(dragReadout()).toEqual({ tip: null, planeOffset: null });
    expect(drag.dim()).toBeNull();
  });

  it('moves in 0.1 mm steps with Shift', () => {
    const { drag } = dragger(top);
    drag.press(400, 500, S(), 0, false);
    drag.move(400, 466.3, 1, true);
    expect(workDraft().offset).toBe(3.4);
    expect(dragReadout().tip?.text).toBe('3.4 mm');
    drag.move(400, 470, 1, true);
    expect(dragReadout().tip?.text).toBe('3.0 mm');
  });

  it('leaves a press released within 5 px to the click', () => {
    const { drag } = dragger(top);
    drag.press(400, 500, S(), 0, false);
    drag.move(403, 497, 1, false);
    expect(drag.release()).toBe(false);
    expect(S()).toMatchObject({ command: null, mode: 'model', pickingSketchPlane: true });
  });

  it('ends with the command when Escape cancels it, starting no sketch and taking no click', () => {
    const { scene, drag } = dragger(top);
    drag.press(400, 500, S(), 0, false);
    drag.move(400, 460, 1, false);
    S().cancelCommand();
    expect(drag.move(400, 440, 1, false)).toBe(true);
    expect(scene.controls.enabled).toBe(true);
    expect(dragReadout()).toEqual({ tip: null, planeOffset: null });
    expect(drag.move(400, 430, 1, false)).toBe(false);
    expect(drag.release()).toBe(true);
    expect(S()).toMatchObject({ command: null, mode: 'model' });
  });

  it('ends a drag whose release was lost at the next move without a button, as the release would', () => {
    const { drag } = dragger(top);
    drag.press(400, 500, S(), 0, false);
    drag.move(400, 480, 1, false);
    expect(drag.move(400, 470, 0, false)).toBe(false);
    expect(S().mode).toBe('sketch');
    expect(openSketch().plane.origin).toEqual([0, 12, 0]);
    expect(drag.release()).toBe(false);
  });

  it.each<[string, Hit | null, number, boolean]>([
    ['nothing under the pointer', null, 0, false],
    ['a round face', { ...top, normal: undefined, label: 'cylinder' }, 0, false],
    ['the right button', top, 2, false],
    ['Alt held', top, 0, true],
  ])('takes no press on %s', (_, hit, button, alt) => {
    const { drag } = dragger(hit);
    expect(drag.press(400, 500, S(), button, alt)).toBe(false);
    expect(drag.move(400, 400, 1, false)).toBe(false);
    expect(S().command).toBeNull();
  });
});

describe('dragging the running work plane', () => {
  beforeEach(() => {
    S().startCommand('workPlane');
    S().updateDraft({ base: XZ, offset: 6, plane: { ...XZ, origin: [0, 6, 0] } } as Partial<Feature>);
  });

  it('carries its own offset on when pressed on its own plane', () => {
    const { scene, drag } = dragger(top, [2, 6, 1]);
    expect(drag.press(400, 500, S(), 0, false)).toBe(true);
    expect(scene.pick).not.toHaveBeenCalled();
    drag.move(400, 480, 1, false);
    expect(workDraft()).toMatchObject({ base: XZ, offset: 8, plane: { origin: [0, 8, 0] } });
    expect(drag.dim()).toEqual({ a: [2, 0, 1], b: [2, 8, 1] });
    // a work plane's drag shows its offset by the pointer only; the banner stays the command's
    expect(dragReadout()).toEqual({ tip: { x: 316, y: 442, text: '8 mm' }, planeOffset: null });
    expect(drag.release()).toBe(true);
    expect(S().command?.kind).toBe('workPlane');
    expect(S().mode).toBe('model');
  });

  it('takes a face off its own plane as a new base from offset 0, never picking its own plane', () => {
    const { scene, drag } = dragger(top);
    drag.press(400, 500, S(), 0, false);
    expect(scene.pick).toHaveBeenCalledWith(400, 500, expect.objectContaining({ skipWork: workDraft().id }));
    drag.move(400, 515, 1, false);
    expect(workDraft()).toMatchObject({ offset: -1.5, base: { origin: [0, 10, 0] }, plane: { origin: [0, 8.5, 0] } });
  });

  it('takes no press while the plane turns about a line', () => {
    S().updateDraft({ method: 'angle' } as Partial<Feature>);
    expect(dragger(top).drag.press(400, 500, S(), 0, false)).toBe(false);
  });
});
