import { describe, expect, it } from 'vitest';
import { autoConstrain3d, segLength, solve3d, type C3 } from './solver3d';
import type { V3 } from './types';

const three: V3[] = [
  [0, 0, 0],
  [40, 0, 0],
  [40, 30, 10],
];

describe('solve3d', () => {
  it.each<{ name: string; pts: V3[]; cons: C3[]; ok: boolean; dof: number | null }>([
    { name: 'three free points', pts: three, cons: [], ok: true, dof: 9 },
    {
      name: 'fixed first point and an x axis on segment 0',
      pts: [
        [0, 0, 0],
        [40, 1, 2],
        [40, 30, 10],
      ],
      cons: [
        { id: 'a', kind: 'fix', a: 0 },
        { id: 'b', kind: 'axisX', a: 0 },
      ],
      ok: true,
      dof: 4,
    },
    {
      name: 'parallel and perpendicular on the same segments conflict',
      pts: three,
      cons: [
        { id: 'a', kind: 'parallel', a: 0, b: 1 },
        { id: 'b', kind: 'perpendicular', a: 0, b: 1 },
      ],
      ok: false,
      dof: null,
    },
    {
      name: 'an equal naming a missing segment is ignored',
      pts: [
        [0, 0, 0],
        [1, 0, 0],
        [1, 1, 0],
        [1, 1, 1],
      ],
      cons: [{ id: 'a', kind: 'equal', a: 0, b: 7 }],
      ok: true,
      dof: 12,
    },
    {
      name: 'fully fixed by fix, axes and lengths',
      pts: [
        [0, 0, 0],
        [38, 0.5, 0],
        [38, 0, 22],
      ],
      cons: [
        { id: 'a', kind: 'fix', a: 0 },
        { id: 'b', kind: 'axisX', a: 0 },
        { id: 'c', kind: 'axisZ', a: 1 },
        { id: 'd', kind: 'length', a: 0, value: 40 },
        { id: 'e', kind: 'length', a: 1, value: 25 },
      ],
      ok: true,
      dof: 0,
    },
  ])('$name', ({ pts, cons, ok, dof }) => {
    const res = solve3d(pts, cons);
    expect(res.ok).toBe(ok);
    if (dof !== null) expect(res.dof).toBe(dof);
    expect(res.dof).toBeGreaterThanOrEqual(0);
    expect(res.points).toHaveLength(pts.length);
    if (ok) expect(solve3d(res.points, cons).dof).toBe(dof);
  });

  it('a length of 50 on a segment of 40 moves both ends apart evenly and leaves the rest', () => {
    const res = solve3d(three, [{ id: 'a', kind: 'length', a: 0, value: 50 }]);
    expect(segLength(res.points, 0)).toBeCloseTo(50, 9);
    expect(res.points[0][0]).toBeCloseTo(-5, 6);
    expect(res.points[1][0]).toBeCloseTo(45, 6);
    expect(res.points[2]).toEqual(three[2]);
  });

  it('a fixed point never moves', () => {
    const res = solve3d(three, [
      { id: 'f', kind: 'fix', a: 1 },
      { id: 'l', kind: 'length', a: 0, value: 10 },
    ]);
    expect(res.points[1]).toEqual(three[1]);
    expect(segLength(res.points, 0)).toBeCloseTo(10, 9);
  });
});

describe('autoConstrain3d', () => {
  const tilt = (deg: number): V3 => [0, 100 * Math.sin((deg * Math.PI) / 180), 100 * Math.cos((deg * Math.PI) / 180)];
  it.each([
    { deg: 2, kinds: ['axisZ'] },
    { deg: 5, kinds: [] },
  ])('a segment $deg° off the Z axis gets $kinds', ({ deg, kinds }) => {
    let n = 0;
    const out = autoConstrain3d([[0, 0, 0], tilt(deg)], [], () => `c3${n++}`);
    expect(out.map((c) => c.kind)).toEqual(kinds);
  });
  it('leaves segments that already have an axis alone', () => {
    const cons: C3[] = [{ id: 'x', kind: 'axisY', a: 0 }];
    expect(
      autoConstrain3d(
        [
          [0, 0, 0],
          [0, 0, 5],
        ],
        cons,
        () => 'n',
      ),
    ).toEqual(cons);
  });
});
