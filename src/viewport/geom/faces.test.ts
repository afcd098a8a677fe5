import { describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import { closestOnTriangle, computeNormals, faceTriangles, hasZeroNormal, trianglesOf } from './faces';

describe('triangles of a face', () => {
  it('faces kept together are runs of the index buffer', () => {
    const ft = faceTriangles(new Uint32Array([0, 0, 1, 1, 1, 3]), 4);
    expect(ft.contiguous).toBe(true);
    expect([...trianglesOf(ft, 1)]).toEqual([2, 3, 4]);
    expect([...trianglesOf(ft, 2)]).toEqual([]);
    expect([...trianglesOf(ft, 3)]).toEqual([5]);
  });

  it('mixed faces are grouped all the same, and faces beyond the records are dropped', () => {
    const ft = faceTriangles(new Uint32Array([1, 0, 1, 9, 0]), 2);
    expect(ft.contiguous).toBe(false);
    expect([...trianglesOf(ft, 0)]).toEqual([1, 4]);
    expect([...trianglesOf(ft, 1)]).toEqual([0, 2]);
  });

  it.each([-1, 2, 7, 0.5])('face %f that the body does not have has no triangles', (f) => {
    expect(trianglesOf(faceTriangles(new Uint32Array([0, 1]), 2), f).length).toBe(0);
  });
});

describe('normals', () => {
  it('one zero normal asks for recomputation', () => {
    expect(hasZeroNormal(new Float32Array([0, 0, 1, 0, 0, 0]))).toBe(true);
    expect(hasZeroNormal(new Float32Array([0, 0, 1, 1, 0, 0]))).toBe(false);
  });

  it('recomputed normals are area-weighted per vertex and face the counter-clockwise side', () => {
    // a big triangle in z = 0 and a small one tilted up, sharing vertex 0
    const pos = new Float32Array([0, 0, 0, 10, 0, 0, 0, 10, 0, 0, -1, 0, 0, 0, 1]);
    const n = computeNormals(pos, new Uint32Array([0, 1, 2, 0, 3, 4]));
    expect([...n.slice(3, 6)]).toEqual([0, 0, 1]);
    // vertex 0: mostly +z (area 50) and a little -x (area 0.5)
    expect(n[2]).toBeGreaterThan(0.99);
    expect(n[0]).toBeLessThan(0);
    expect(Math.hypot(n[0], n[1], n[2])).toBeCloseTo(1);
  });
});

describe('closest point on a triangle', () => {
  const a: V3 = [0, 0, 0];
  const b: V3 = [4, 0, 0];
  const c: V3 = [0, 4, 0];
  it.each([
    [
      [1, 1, 5],
      [1, 1, 0],
    ],
    [
      [-2, -2, 0],
      [0, 0, 0],
    ],
    [
      [6, -1, 0],
      [4, 0, 0],
    ],
    [
      [2, -3, 1],
      [2, 0, 0],
    ],
    [
      [-3, 2, 0],
      [0, 2, 0],
    ],
    [
      [3, 3, 0],
      [2, 2, 0],
    ],
  ] as [V3, V3][])('of %j is %j', (p, q) => {
    closestOnTriangle(p, a, b, c).forEach((x, i) => expect(x).toBeCloseTo(q[i]));
  });
});
