import { describe, expect, it } from 'vitest';
import type { V2, V3 } from '../../model/types';
import { identity } from '../solve/matrix';
import {
  candidates,
  chooseSnap,
  isSeam,
  nearestCorner,
  nearestEdge,
  placeKey,
  type SnapMemory,
  type SnapPlace,
  type Sight,
} from './index';
import { plate, rod } from './snapFixture';

// Seen from above, one pixel a millimetre, y up on screen as in the part.
const top = (p: V3): V2 => [p[0], p[1]];
const onTop: Sight = { surface: [50, 25, 10], viewDir: [0, 0, -1], unitsPerPixel: 1 };
const T = identity();
const holed = () => plate(100, 50, 10, [{ x: 20, y: 25, r: 5 }]);

describe('edges and corners on screen', () => {
  it('knows a round face by its seam, not a straight edge that merely runs along an axis', () => {
    const bar = rod(10, 30, 15);
    expect(isSeam(bar, 2)).toBe(true);
    expect(isSeam(bar, 0)).toBe(false);
    const p = holed();
    expect([8, 9, 10, 11].map((e) => isSeam(p, e))).toEqual([false, false, false, false]);
  });

  it('finds the edge in sight nearest the cursor, not the one behind the surface', () => {
    expect(nearestEdge(holed(), T, top, [50, 2], onTop)).toEqual({ edge: 0, distance: 2 });
    expect(nearestEdge(holed(), T, top, [50, 6], onTop)).toBeNull();
  });

  it('never offers a seam as an edge', () => {
    const bar = rod(10, 30, 15);
    const side = (p: V3): V2 => [p[0], p[2]];
    const sight: Sight = { surface: [10, 0, 15], viewDir: [0, 1, 0], unitsPerPixel: 1 };
    expect(nearestEdge(bar, T, side, [10, 15], sight)).toBeNull();
  });

  it('finds the corner in sight within 8 px, and never the start of a closed circle', () => {
    expect(nearestCorner(holed(), T, top, [97, 47], onTop)?.point).toEqual([100, 50, 10]);
    expect(nearestCorner(holed(), T, top, [25, 25], onTop)).toBeNull();
  });
});

describe('chooseSnap', () => {
  const p = holed();
  const axis: SnapPlace = {
    occ: 'o1',
    T,
    key: placeKey('o1', 0, { face: 6 }),
    frames: candidates(p, 0, { face: 6, point: [25, 25, 5] }),
  };
  const face: SnapPlace = {
    occ: 'o1',
    T,
    key: placeKey('o1', 0, { face: 0 }),
    frames: candidates(p, 0, { face: 0, point: [40, 25, 10] }),
  };
  const remembered = (touched = 0): SnapMemory => ({ place: axis, touched });
  // the face centre (50, 25) is 30 px from (20, 25), where the axis points lie on screen
  const cases: [string, SnapPlace | null, SnapMemory | null, V2, number, string | null, number][] = [
    ['a fresh place alone', axis, null, [21, 25], 100, 'Axis · end', 3],
    ['a remembered point within 10 px beats the fresh place', face, remembered(), [24, 25], 100, 'Axis · end', 3],
    ['beyond 10 px the fresh place snaps, both shown', face, remembered(), [35, 25], 100, 'Face centre', 4],
    ['a memory older than 2.5 s is forgotten', face, remembered(), [24, 25], 2601, 'Face centre', 1],
    ['without a fresh place the memory still snaps', null, remembered(), [22, 26], 100, 'Axis · end', 3],
    ['without a fresh place nor a near point nothing snaps', null, remembered(), [40, 25], 100, null, 0],
  ];
  it.each(cases)('%s', (_label, fresh, memory, cursor, now, label, dots) => {
    const c = chooseSnap(fresh, memory, cursor, now, top);
    expect(c.snap?.frame.label ?? null).toBe(label);
    expect(c.dots).toHaveLength(dots);
  });

  it('remembers a fresh place with several frames, and touches the memory while it is near', () => {
    expect(chooseSnap(axis, null, [21, 25], 5, top).memory).toEqual({ place: axis, touched: 5 });
    expect(chooseSnap(face, remembered(1), [35, 25], 900, top).memory).toEqual({ place: axis, touched: 900 });
    expect(chooseSnap(face, remembered(1), [95, 25], 900, top).memory).toEqual(remembered(1));
  });

  it('drops a memory that no longer matches', () => {
    const c = chooseSnap(face, remembered(), [24, 25], 100, top, () => false);
    expect(c.snap?.frame.label).toBe('Face centre');
    expect(c.memory).toBeNull();
  });
});
