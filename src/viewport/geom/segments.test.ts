import { describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import { edgeRefPoint, edgeSegments, raySegment, SegmentTree } from './segments';

describe('edge reference points', () => {
  it.each([
    [
      [0, 0, 0, 4, 2, 0],
      [2, 1, 0],
    ],
    [
      [0, 0, 0, 1, 0, 0, 2, 0, 0],
      [1, 0, 0],
    ],
    [
      [0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 5, 0],
      [2, 0, 0],
    ],
    [
      [7, 8, 9],
      [7, 8, 9],
    ],
  ])('of %j is %j, a point exactly on the edge', (poly, p) => {
    expect(edgeRefPoint(new Float32Array(poly))).toEqual(p);
  });
});

describe('edge segments', () => {
  it('numbers each segment by its edge; empty and one-point edges give none but keep the numbering', () => {
    const s = edgeSegments([
      new Float32Array([0, 0, 0, 1, 0, 0, 2, 0, 0]),
      new Float32Array(0),
      new Float32Array([5, 5, 5]),
      new Float32Array([0, 1, 0, 0, 2, 0]),
    ]);
    expect([...s.segEdge]).toEqual([0, 0, 3]);
    expect([...s.positions.slice(12, 18)]).toEqual([0, 1, 0, 0, 2, 0]);
  });
});

describe('ray to segment', () => {
  it.each([
    // ray down -z over the middle of a segment along x, 2 below the ray start: distance 0
    [[0.5, 0, 10], [0, 0, -1], [0, 0, 8, 1, 0, 8], 2, 0],
    // passing beside it by 0.3
    [[0.5, 0.3, 10], [0, 0, -1], [0, 0, 8, 1, 0, 8], 2, 0.3],
    // beyond its end: the end point is nearest
    [[3, 0, 10], [0, 0, -1], [0, 0, 8, 1, 0, 8], 2, 2],
    // a segment behind the ray's start is measured from the start
    [[0, 0, 0], [0, 0, 1], [0, 0, -5, 0, 0, -4], 0, 4],
    // a point-like segment
    [[0, 1, 0], [1, 0, 0], [3, 0, 0, 3, 0, 0], 3, 1],
  ] as [V3, V3, number[], number, number][])('from %j along %j to %j: t %f, distance %f', (o, d, s, t, dist) => {
    const r = raySegment(o, d, s[0], s[1], s[2], s[3], s[4], s[5]);
    expect(r.t).toBeCloseTo(t);
    expect(r.dist).toBeCloseTo(dist);
  });
});

function rng(seed: number) {
  return () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2 ** 32;
  };
}

describe('segment tree', () => {
  it('finds the same nearest segment as a search of every segment', () => {
    const r = rng(7);
    const n = 3000;
    const p = new Float32Array(n * 6);
    for (let i = 0; i < n; i++) {
      const a = [r() * 200 - 100, r() * 200 - 100, r() * 200 - 100];
      for (let k = 0; k < 3; k++) {
        p[i * 6 + k] = a[k];
        p[i * 6 + 3 + k] = a[k] + (r() - 0.5) * 10;
      }
    }
    const tree = new SegmentTree(p);
    expect(tree.size).toBe(n);
    let found = 0;
    for (let q = 0; q < 200; q++) {
      const o: V3 = [r() * 200 - 100, r() * 200 - 100, 300];
      const d: V3 = [0, 0, -1];
      const tol = 2 + r() * 3;
      const maxT = q % 3 === 0 ? 350 : Infinity;
      let best = -1;
      let bestT = maxT;
      for (let i = 0; i < n; i++) {
        const a = i * 6;
        const h = raySegment(o, d, p[a], p[a + 1], p[a + 2], p[a + 3], p[a + 4], p[a + 5]);
        if (h.dist <= tol && h.t <= bestT) {
          bestT = h.t;
          best = i;
        }
      }
      const hit = tree.nearest(o, d, tol, maxT);
      if (best < 0) expect(hit).toBeNull();
      else {
        found++;
        expect(hit!.t).toBeCloseTo(bestT, 5);
      }
    }
    expect(found).toBeGreaterThan(20);
  });

  it('an empty tree finds nothing, a tilted ray still hits', () => {
    expect(new SegmentTree(new Float32Array(0)).nearest([0, 0, 0], [1, 0, 0], 1)).toBeNull();
    const tree = new SegmentTree(new Float32Array([10, -1, 0, 10, 1, 0]));
    const d = [Math.SQRT1_2, 0, Math.SQRT1_2] as V3;
    expect(tree.nearest([0, 0, -10], d, 0.01)!.point[0]).toBeCloseTo(10);
  });
});
