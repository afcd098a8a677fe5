import { describe, expect, it } from 'vitest';
import type { Command, DocState, PickMode } from '../../model/store/state';
import type { Feature, PlaneDef, V3 } from '../../model/types';
import type { Hit } from '../geom/pickRules';
import { planeDragDim, planeDragKind, planeDragPatch, planeGrab, sketchFromDrag, type PlaneGrab } from './planeDrag';

const XZ: PlaneDef = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] };
const workPlane = (extra: Record<string, unknown> = {}, pick: PickMode = 'plane'): Command =>
  ({
    kind: 'workPlane',
    pick,
    draft: { id: 'w', name: 'Plane1', type: 'workPlane', base: XZ, offset: 0, plane: XZ, ...extra } as Feature,
  }) as Command;
type S = Pick<DocState, 'pickingSketchPlane' | 'mode' | 'navMode'> & { command: Command | null };
const idle: S = { pickingSketchPlane: false, mode: 'model', navMode: null, command: null };

describe('which presses may drag a plane', () => {
  it.each<[string, Partial<S>, number, boolean, ReturnType<typeof planeDragKind>]>([
    ['a work plane picking its plane', { command: workPlane() }, 0, false, 'work'],
    ['a work plane from three points', { command: workPlane({ method: '3points' }, 'point3d') }, 0, false, null],
    ['a work plane turned about a line', { command: workPlane({ method: 'angle' }) }, 0, false, null],
    ['choosing a new sketch plane', { pickingSketchPlane: true }, 0, false, 'sketch'],
    ['nothing running', {}, 0, false, null],
    [
      'another command',
      { command: { ...workPlane(), kind: 'fillet', draft: { type: 'fillet' } } as never },
      0,
      false,
      null,
    ],
    ['the middle button', { pickingSketchPlane: true }, 1, false, null],
    ['Alt held (it orbits)', { pickingSketchPlane: true }, 0, true, null],
    ['a navigation mode', { pickingSketchPlane: true, navMode: 'pan' }, 0, false, null],
    ['an open sketch', { command: workPlane(), mode: 'sketch' }, 0, false, null],
  ])('%s', (_, over, button, alt, want) => {
    expect(planeDragKind({ ...idle, ...over }, button, alt)).toBe(want);
  });
});

const face: Hit = { kind: 'face', body: 1, index: 4, point: [3, 10, 2], normal: [0, 2, 0], label: 'plane' };
const origin: Hit = { kind: 'plane', point: [5, 0, 7], plane: XZ, label: 'XZ' };

describe('what a press grabs', () => {
  it('takes a planar face as the base through its point, from offset 0', () => {
    const g = planeGrab('sketch', null, face)!;
    expect(g.base.normal).toEqual([0, 1, 0]);
    expect(g.base.origin).toEqual([0, 10, 0]);
    expect(g).toMatchObject({ start: 0, anchor: [3, 10, 2], own: false, face: { body: 1, point: [3, 10, 2] } });
  });

  it('takes a plane as it is, without a face', () => {
    const g = planeGrab('work', null, origin)!;
    expect(g).toMatchObject({ base: XZ, start: 0, anchor: [5, 0, 7], own: false });
    expect(g.face).toBeUndefined();
  });

  it.each<[string, Hit | null]>([
    ['nothing', null],
    ['a round face', { kind: 'face', body: 0, index: 2, point: [1, 1, 1], label: 'cylinder' }],
    ['an edge', { kind: 'edge', body: 0, index: 1, point: [1, 1, 1] }],
  ])('grabs nothing on %s', (_, hit) => {
    expect(planeGrab('sketch', null, hit)).toBeNull();
  });

  it("carries the draft's own offset on, measuring from its base", () => {
    // the plane sits 6 above its base; the press lands on it at (2, 6, 1)
    const g = planeGrab('work', { point: [2, 6, 1], base: XZ, offset: 6 }, face)!;
    expect(g).toMatchObject({ base: XZ, start: 6, anchor: [2, 0, 1], own: true });
    expect(planeDragDim(g, 7.5)).toEqual({ a: [2, 0, 1], b: [2, 7.5, 1] });
  });
});

describe('the draft a drag writes', () => {
  const at = (g: PlaneGrab, offset: number) => planeDragPatch(g, offset) as Extract<Feature, { type: 'workPlane' }>;

  it('offsets the plane along the base normal and records a face as its source', () => {
    const p = at(planeGrab('work', null, face)!, -2.5);
    expect(p.offset).toBe(-2.5);
    expect(p.plane.origin).toEqual([0, 7.5, 0]);
    expect(p.plane.normal).toEqual(p.base.normal);
    expect(p.baseSrc).toEqual({ el: 'face', body: 1, p: [3, 10, 2], d: [0, 1, 0] });
  });

  it('drops an old face source when a plane is grabbed, keeps it when its own plane is', () => {
    const fresh = at(planeGrab('work', null, origin)!, 4);
    expect('baseSrc' in fresh && fresh.baseSrc === undefined).toBe(true);
    const own = at(planeGrab('work', { point: [0, 2, 0], base: XZ, offset: 2 }, null)!, 4);
    expect('baseSrc' in own).toBe(false);
    expect(own.plane.origin).toEqual([0, 4, 0]);
  });
});

describe('the sketch a drag from a new sketch plane starts', () => {
  const lifted: PlaneDef = { origin: [0, 13, 0], xDir: [1, 0, 0], normal: [0, 1, 0] };

  it('lies on the dragged plane, attached to the face with the offset', () => {
    const g = planeGrab('sketch', null, face)!;
    expect(sketchFromDrag(g, lifted, 3)).toEqual({
      plane: lifted,
      attach: { point: [3, 10, 2], normal: [0, 1, 0], offset: 3 },
    });
  });

  it('from an origin plane it has no attachment, and falls back to the base without a draft plane', () => {
    const g = planeGrab('sketch', null, origin)!;
    expect(sketchFromDrag(g, lifted, 13)).toEqual({ plane: lifted });
    expect(sketchFromDrag(g, null, 13)).toEqual({ plane: XZ });
  });
});

describe('the dimension of a drag', () => {
  it.each<[number, V3]>([
    [0, [3, 10, 2]],
    [4, [3, 14, 2]],
    [-1.5, [3, 8.5, 2]],
  ])('runs from the anchor to offset %s along the normal', (offset, b) => {
    expect(planeDragDim(planeGrab('sketch', null, face)!, offset)).toEqual({ a: [3, 10, 2], b });
  });
});
