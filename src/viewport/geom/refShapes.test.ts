import { describe, expect, it } from 'vitest';
import { cross, dot, len, normalize, sub } from '../../lib/vec3';
import type { V3 } from '../../model/types';
import { emptyBox } from './camera';
import { axisSegment, pickablePolys, refScale, threadHelix, ucsAxes, workPlaneSize } from './refShapes';

describe('sizes from the model box', () => {
  it.each([
    ['empty', emptyBox(), 60, [0, 0, 0], 60],
    ['small', { min: [0, 0, 0], max: [3, 4, 0] }, 40, [1.5, 2, 0], 30],
    ['large', { min: [0, 0, 0], max: [300, 400, 0] }, 350, [150, 200, 0], 300],
  ] as const)('%s box', (_, box, size, mid, plane) => {
    const r = refScale(box as never);
    expect(r.size).toBeCloseTo(size, 9);
    expect(r.mid).toEqual(mid);
    expect(workPlaneSize(box as never)).toBeCloseTo(plane, 9);
  });
});

describe('work axis segment', () => {
  it('an axis whose point lies 1 m away is still drawn across the middle of the model', () => {
    const { a, b } = axisSegment([1000, 0, 0], [-2, 0, 0], 60, [0, 0, 0]);
    const xs = [a[0], b[0]].sort((p, q) => p - q);
    expect(xs).toEqual([-30, 1030]);
  });

  it('an axis through the middle reaches size / 2 to both sides', () => {
    const { a, b } = axisSegment([0, 5, 0], [0, 0, 1], 80, [0, 5, 0]);
    expect(a).toEqual([0, 5, -40]);
    expect(b).toEqual([0, 5, 40]);
  });
});

describe('cosmetic thread', () => {
  it.each([
    [[0, 0, 0], [0, 0, 1], 3, 12],
    [[5, 1, 2], [1, 1, 0], 4, 20],
    [[0, 0, 0], [0, 0.95, 0.31], 2, 6],
  ] as const)('from %j along %j, radius %f, length %f', (o, d, r, length) => {
    const pts = threadHelix(o as unknown as V3, d as unknown as V3, r, length);
    const u = normalize(d as unknown as V3);
    const turns = length / (r * 0.25);
    expect(pts.length).toBe(Math.ceil(24 * turns) + 1);
    for (const p of pts) {
      const rel = sub(p, o as unknown as V3);
      const along = dot(rel, u);
      expect(along).toBeGreaterThanOrEqual(-1e-9);
      expect(along).toBeLessThanOrEqual(length + 1e-9);
      expect(len(sub(rel, u.map((c) => c * along) as V3))).toBeCloseTo(r * 1.002, 6);
    }
    // one turn is 24 points and ends where it started around the axis
    expect(len(sub(sub(pts[24], pts[0]), u.map((c) => c * dot(sub(pts[24], pts[0]), u)) as V3))).toBeLessThan(1e-6);
  });

  it('stops at 200 turns and draws nothing for a zero radius or length', () => {
    expect(threadHelix([0, 0, 0], [0, 0, 1], 0.001, 1000).length).toBe(24 * 200 + 1);
    expect(threadHelix([0, 0, 0], [0, 0, 1], 0, 10)).toEqual([]);
    expect(threadHelix([0, 0, 0], [0, 0, 1], 1, 0)).toEqual([]);
  });
});

describe('coordinate system arrows', () => {
  it('z is x × y, all unit length, in red, green, blue', () => {
    const [x, y, z] = ucsAxes([2, 0, 0], [0, 0, -3]);
    expect(x.dir).toEqual([1, 0, 0]);
    expect(y.dir).toEqual([0, 0, -1]);
    expect(z.dir).toEqual(cross(x.dir, y.dir));
    expect(z.dir.map((c) => c + 0)).toEqual([0, 1, 0]);
    expect([x.color, y.color, z.color]).toEqual([0xff453a, 0x34c759, 0x4fb3ff]);
  });
});

describe('pickable 3D sketches', () => {
  it('are the polylines with an id and two points', () => {
    const p: V3 = [0, 0, 0];
    const q: V3 = [1, 0, 0];
    expect(
      pickablePolys([
        { kind: 'poly', o: p, id: 'a', pts: [p, q] },
        { kind: 'poly', o: p, id: 'b', pts: [p] },
        { kind: 'poly', o: p, pts: [p, q] },
        { kind: 'axis', o: p, d: q, id: 'c' },
      ]).map((x) => x.id),
    ).toEqual(['a']);
  });
});
