import { describe, expect, it } from 'vitest';
import type { Command } from '../../model/store/state';
import type { Feature, LenUnit, V3 } from '../../model/types';
import {
  arrowDragValue,
  dragStep,
  gizmoAt,
  planeDragOffset,
  planeDragStep,
  sketch3dPoint,
  valueArrow,
  type FreePointInput,
} from './drags';
import { boxMesh, sketchWith } from './meshFixture';

const square: [number, number][] = [
  [0, 0],
  [4, 0],
  [4, 4],
  [0, 4],
];
const sketch = sketchWith('s1', {
  plane: { origin: [0, 0, 5], xDir: [1, 0, 0], normal: [0, 0, 1] },
  regions: [{ loops: [], area: 16, holes: [], poly: square }],
});

const command = (draft: Record<string, unknown>, extra: Partial<Command> = {}): Command =>
  ({ kind: draft.type, draft: { id: 'd', name: 'D', ...draft } as Feature, pick: 'none', ...extra }) as Command;

const extrude = (extra: Record<string, unknown> = {}) =>
  command({
    type: 'extrude',
    sketch: 's1',
    regions: [0],
    distance: 10,
    direction: 'one',
    through: false,
    reverse: false,
    ...extra,
  });

describe('drag steps', () => {
  it.each<[LenUnit, boolean, number, number]>([
    ['mm', false, 1, 0.5],
    ['mm', true, 0.1, 0.1],
    ['in', false, 1.5875, 1.5875],
    ['in', true, 0.254, 0.254],
  ])('%s, Shift %s: value drags by %s, plane drags by %s', (unit, fine, value, plane) => {
    expect(dragStep(unit, fine)).toBe(value);
    expect(planeDragStep(unit, fine)).toBe(plane);
  });

  it('offsets a dragged plane in whole steps from where it started', () => {
    expect(planeDragOffset(2, 13.37, 10, 0.5)).toBe(5.5);
    expect(planeDragOffset(2, 13.37, 10, 0.1)).toBe(5.4);
    expect(planeDragOffset(0, 7, 10, 0.5)).toBe(-3);
  });

  it('moves a symmetric extrusion arrow at half the pointer speed', () => {
    // the arrow travels k = 0.5 per unit of value: 3 mm of pointer travel is 6 mm of distance
    expect(arrowDragValue(10, 23, 20, 0.5, 1)).toBe(16);
    expect(arrowDragValue(10, 23, 20, 1, 1)).toBe(13);
    expect(arrowDragValue(10, 20.26, 20, 1, 0.1)).toBe(10.3);
  });
});

describe('the value arrow', () => {
  const none = () => null;

  it('sits on the first profile at the distance, along the plane normal', () => {
    const a = valueArrow(extrude(), [sketch], none)!;
    expect(a).toMatchObject({ at: [2, 2, 15], dir: [0, 0, 1], value: 10, k: 1, label: 'Distance' });
  });

  it('sits at half the distance for a symmetric extrusion, points back when reversed, and never writes below 0.01', () => {
    const sym = valueArrow(extrude({ direction: 'symmetric' }), [sketch], none)!;
    expect(sym.at).toEqual([2, 2, 10]);
    expect(sym.k).toBe(0.5);
    expect(sym.set(-3)).toEqual({ distance: 0.01 });
    expect(valueArrow(extrude({ reverse: true }), [sketch], none)!.at).toEqual([2, 2, -5]);
  });

  it.each<[string, Command]>([
    ['through all', extrude({ through: true })],
    ['without a profile', extrude({ regions: [] })],
    ['on a missing sketch', extrude({ sketch: 'gone' })],
    [
      'a shell without a known face normal',
      command({ type: 'shell', thickness: 2, faces: [{ body: 0, p: [1, 1, 1] }] }),
    ],
    ['a through hole', command({ type: 'hole', through: true, positions: [[0, 0, 0]], normal: [0, 0, 1], depth: 5 })],
    ['a fillet', command({ type: 'fillet', radius: 2, edges: [] })],
  ])('none %s', (_what, c) => {
    expect(valueArrow(c, [sketch], none)).toBeNull();
  });

  it('points a shell into the part and a thicken out of it, each from the first face', () => {
    const up = (p: V3): V3 | null => (p[2] === 10 ? [0, 0, 1] : null);
    const face = { body: 0, p: [5, 5, 10] as V3 };
    const shell = valueArrow(command({ type: 'shell', thickness: 2, faces: [face] }), [], up)!;
    expect(shell).toMatchObject({ at: [5, 5, 8], dir: [-0, -0, -1], label: 'Thickness' });
    expect(shell.set(0)).toEqual({ thickness: 0.01 });
    const thicken = valueArrow(command({ type: 'thicken', mode: 'face', distance: 3, faces: [face] }), [], up)!;
    expect(thicken.at).toEqual([5, 5, 13]);
    expect(thicken.set(-2)).toEqual({ distance: -2 });
    expect(thicken.set(0.001)).toEqual({ distance: 0.01 });
    expect(valueArrow(command({ type: 'thicken', mode: 'body', distance: 3, faces: [face] }), [], up)).toBeNull();
  });

  it('drills a hole arrow down from the first centre', () => {
    const hole = command({
      type: 'hole',
      body: 0,
      through: false,
      positions: [[3, 3, 10]],
      normal: [0, 0, 1],
      depth: 4,
    });
    expect(valueArrow(hole, [], () => null)).toMatchObject({ at: [3, 3, 6], dir: [-0, -0, -1], label: 'Depth' });
  });
});

describe('the move gizmo', () => {
  const box = boxMesh([0, 0, 0], [4, 6, 8]);

  it('sits on the moved body’s centre plus its translation', () => {
    const move = command({ type: 'moveBody', body: 0, translate: [1, 0, -2] });
    expect(gizmoAt(move, [box])).toEqual([3, 3, 2]);
    expect(gizmoAt(command({ type: 'moveBody', body: 2, translate: [0, 0, 0] }), [box])).toBeNull();
    expect(gizmoAt(move, null)).toBeNull();
  });

  it('sits on the selected 3D sketch point while editing, and nowhere otherwise', () => {
    const pts: V3[] = [
      [0, 0, 0],
      [1, 2, 3],
    ];
    expect(gizmoAt(command({ type: 'sketch3d', points: pts }, { pick: 'edit3d', sel: 1 }), null)).toEqual([1, 2, 3]);
    expect(gizmoAt(command({ type: 'sketch3d', points: pts }, { pick: 'edit3d' }), null)).toBeNull();
    expect(gizmoAt(command({ type: 'sketch3d', points: pts }, { pick: 'point3d', sel: 1 }), null)).toBeNull();
    expect(gizmoAt(null, [box])).toBeNull();
  });
});

describe('the next 3D sketch point', () => {
  const base: FreePointInput = {
    snap: null,
    hit: null,
    onPlane: (o) => [o[0] + 3.26, o[1] + 0.4, o[2]],
    viewAxis: [0, 0, 1],
    last: [1, 1, 1],
    unit: 'mm',
  };

  it.each<[string, Partial<FreePointInput>, { p: V3; free: boolean } | null]>([
    ['a snapped corner as it is', { snap: [1.23, 4, 5] }, { p: [1.23, 4, 5], free: false }],
    ['a point on a face', { hit: { kind: 'face', point: [0.3, 0.7, 2] } }, { p: [0.3, 0.7, 2], free: false }],
    ['a free point on the view plane, rounded to whole millimetres', {}, { p: [4, 1, 1], free: true }],
    [
      'a free point rounded to sixteenths of an inch',
      { unit: 'in', last: [0, 0, 0] },
      { p: [3.175, 0, 0], free: true },
    ],
    ['nothing when the ray runs along the plane', { onPlane: () => null }, null],
  ])('%s', (_what, over, want) => {
    expect(sketch3dPoint({ ...base, ...over })).toEqual(want);
  });
});
