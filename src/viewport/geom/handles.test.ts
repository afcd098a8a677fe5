import { describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import { gizmoAxisMove, gizmoPlaneMove, pickArrowAt, pickGizmoAt } from './handles';

// A view down -Z at 10 px per mm around (100, 100): z points at the viewer.
const front = (p: V3) => ({ x: 100 + 10 * p[0], y: 100 - 10 * p[1] });
// An oblique view in which all three axes show.
const oblique = (p: V3) => ({ x: 100 + 10 * p[0] - 5 * p[2], y: 100 - 10 * p[1] + 5 * p[2] });

describe('gizmo picking', () => {
  // gizmo at the origin, one unit = 10 mm = 100 px on screen in the front view
  it.each([
    ['inside the XY square', 100 + 30, 100 - 30, front, 'xy'],
    ['on the X shaft', 100 + 60, 100 + 4, front, 'x'],
    ['on the Y shaft', 100 - 5, 100 - 70, front, 'y'],
    ['beyond the X tip', 100 + 120, 100, front, null],
    ['at the centre, where only Z (pointing at the viewer) runs', 100, 100, front, null],
    ['on the Z shaft of an oblique view', 100 - 5 * 6, 100 + 5 * 6, oblique, 'z'],
    ['far away', 400, 400, front, null],
  ] as const)('%s', (_, x, y, view, want) => {
    expect(pickGizmoAt(x, y, [0, 0, 0], 10, view)).toBe(want);
  });
});

describe('gizmo drags', () => {
  it.each([
    ['a fraction of the step leaves the point', 0.4, 1, [1, 2, 3]],
    ['just past half a step moves one step', 0.6, 1, [2, 2, 3]],
    ['whole steps backwards', -2.7, 1, [-2, 2, 3]],
    ['a fine step', 0.26, 0.25, [1.25, 2, 3]],
  ] as const)('along an axis: %s', (_, travel, step, want) => {
    expect(gizmoAxisMove([1, 2, 3], 'x', 5, 5 + travel, step)).toEqual(want);
  });

  it('rounds to four decimals', () => {
    expect(gizmoAxisMove([0.1, 0, 0], 'x', 0, 0.2, 0.1)).toEqual([0.3, 0, 0]);
  });

  it('a plane drag moves the in-plane coordinates by whole steps and keeps the normal one', () => {
    expect(gizmoPlaneMove([1, 2, 3], 'xz', [0, 0, 0], [2.4, 9, -1.6], 1)).toEqual([3, 2, 1]);
    expect(gizmoPlaneMove([1, 2, 3], 'yz', [0, 0, 0], [5, 0.2, 0.9], 0.5)).toEqual([1, 2, 4]);
  });

  it('a plane drag without both points leaves the point', () => {
    expect(gizmoPlaneMove([1, 2, 3], 'xy', null, [5, 5, 5])).toEqual([1, 2, 3]);
    expect(gizmoPlaneMove([1, 2, 3], 'xy', [5, 5, 5], null)).toEqual([1, 2, 3]);
  });
});

describe('value arrow picking', () => {
  it.each([
    ['along the arrow within 14 px', [1, 0, 0], 100 + 50, 100 + 13, true],
    ['beyond 14 px of it', [1, 0, 0], 100 + 50, 100 + 15, false],
    ['pointing at the viewer: within 16 px of the base', [0, 0, 1], 100 + 15, 100, true],
    ['pointing at the viewer: further than 16 px', [0, 0, 1], 100 + 17, 100, false],
  ] as const)('%s', (_, dir, x, y, want) => {
    expect(pickArrowAt(x, y, [0, 0, 0], dir as unknown as V3, 10, front)).toBe(want);
  });
});
