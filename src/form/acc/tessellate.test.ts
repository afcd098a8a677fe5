// The preview mesh: counts, normals, no crack across seams, shared normals on tangential seams only.
import { describe, expect, it } from 'vitest';
import { cagePatches } from './patches';
import { flat } from './subdivide';
import { evalPatch, previewRes, seamGroups, smoothSeams, tessellate } from './tessellate';
import { creasedCube, creasedRing, grid, gridWithTriangles, refinedCube } from './testCages';
import type { CageData, V3 } from './types';

const normalsOf = (t: { normals: Float32Array }) =>
  Array.from({ length: t.normals.length / 3 }, (_, i) => [...t.normals.subarray(3 * i, 3 * i + 3)]);

/** Two unit quads sharing the edge x = 0 (creased), the second folded up by `deg` degrees. */
function fold(deg: number): CageData {
  const r = (deg * Math.PI) / 180;
  const verts: V3[] = [
    [-1, 0, 0], [0, 0, 0], [0, 1, 0], [-1, 1, 0],
    [Math.cos(r), 0, Math.sin(r)], [Math.cos(r), 1, Math.sin(r)],
  ]; // prettier-ignore
  return {
    verts,
    faces: [
      [0, 1, 2, 3],
      [1, 4, 5, 2],
    ],
    creases: [[1, 2]],
  };
}

describe('tessellate', () => {
  it('meshes one planar quad as 81 points and 128 triangles facing the quad’s normal', () => {
    const t = tessellate(cagePatches(grid(1, 1, 3)));
    expect([t.positions.length / 3, t.indices.length / 3, t.tri2face.length]).toEqual([81, 128, 128]);
    expect(normalsOf(t).every((n) => n[0] === 0 && n[1] === 0 && Math.abs(n[2] - 1) < 1e-6)).toBe(true);
    expect([...new Set(t.tri2face)]).toEqual([0]);
    // every triangle turns counter-clockwise seen from +z
    const p = t.positions;
    for (let k = 0; k < t.indices.length; k += 3) {
      const [a, b, c] = [t.indices[k], t.indices[k + 1], t.indices[k + 2]];
      const area =
        (p[3 * b] - p[3 * a]) * (p[3 * c + 1] - p[3 * a + 1]) - (p[3 * b + 1] - p[3 * a + 1]) * (p[3 * c] - p[3 * a]);
      expect(area).toBeGreaterThan(0);
    }
  });

  it('gives an empty mesh for a cage without faces', () => {
    const t = tessellate(cagePatches({ verts: [], faces: [] }));
    expect([t.positions.length, t.normals.length, t.indices.length, t.tri2face.length]).toEqual([0, 0, 0, 0]);
  });

  it.each([
    ['the box', refinedCube(1, 7.3), 4],
    [
      'a bent open sheet',
      { ...grid(3, 2), verts: grid(3, 2).verts.map(([x, y]) => [x * 1.37, y, Math.sin(x + 0.3 * y)] as V3) },
      5,
    ],
    ['a creased box', creasedCube(), 5],
    // regular faces split from their B-spline patches beside faces that are subdivided
    ['a box refined twice', refinedCube(2, 9.1), 2],
    ['an open grid with two triangles', gridWithTriangles(6), 3],
    ['a refined box with a creased loop', creasedRing(), 2],
  ])('leaves no crack across the seams of %s: points that meet are equal to the bit', (_, cage, res) => {
    // in double precision, where a point computed two ways differs in its last bits
    const patches = cagePatches(cage);
    const n = patches.poles.length * (res + 1) ** 2;
    const positions = new Float64Array(3 * n);
    patches.poles.forEach((P, p) =>
      evalPatch(flat(P), 0, res, positions.subarray(3 * p * (res + 1) ** 2), new Float64Array(3 * n)),
    );
    const exact = new Map<string, number>();
    const rounded = new Map<string, number>();
    for (let i = 0; i < n; i++) {
      const p = [...positions.subarray(3 * i, 3 * i + 3)];
      exact.set(p.join(), (exact.get(p.join()) ?? 0) + 1);
      const r = p.map((x) => Math.round(x * 1e4)).join();
      rounded.set(r, (rounded.get(r) ?? 0) + 1);
    }
    // every group of points within 1e-4 of each other is one exact point
    expect(exact.size).toBe(rounded.size);
    expect([...rounded.values()].some((k) => k > 1)).toBe(true);
  });

  // each edge of a patch as pole indices from its first point (a or b = 0) to its last, and its points
  const EDGES: [string, number[], (c: number, res: number) => number][] = [
    ['a = 0', [0, 1, 2, 3], (c) => c],
    ['a = res', [12, 13, 14, 15], (c, res) => res * (res + 1) + c],
    ['b = 0', [0, 4, 8, 12], (c, res) => c * (res + 1)],
    ['b = res', [3, 7, 11, 15], (c, res) => c * (res + 1) + res],
  ];

  it.each(EDGES.flatMap((e) => [true, false].map((back) => [e[0], back, e] as const)))(
    'gives a patch sharing edge b = 0 as its edge %s (reversed: %s) the same points, to the bit',
    (_, back, [, ids, point]) => {
      let seed = 7;
      const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 200 - 100;
      for (let trial = 0; trial < 40; trial++) {
        const A: V3[] = Array.from({ length: 16 }, () => [rnd(), rnd(), rnd()]);
        const B: V3[] = Array.from({ length: 16 }, () => [rnd(), rnd(), rnd()]);
        EDGES[2][1].forEach((k, i) => (B[ids[back ? 3 - i : i]] = A[k]));
        for (const res of [3, 5, 7]) {
          const n = 3 * (res + 1) ** 2;
          const [pa, pb] = [new Float64Array(n), new Float64Array(n)];
          evalPatch(flat(A), 0, res, pa, new Float64Array(n));
          evalPatch(flat(B), 0, res, pb, new Float64Array(n));
          for (let c = 0; c <= res; c++) {
            const a = 3 * EDGES[2][2](c, res);
            const b = 3 * point(back ? res - c : c, res);
            expect([...pb.subarray(b, b + 3)]).toEqual([...pa.subarray(a, a + 3)]);
          }
        }
      }
    },
  );

  it.each([
    [90, false],
    [4, true],
  ])('on a fold of %i degrees, the points along the fold share one normal: %s', (deg, shared) => {
    const t = tessellate(cagePatches(fold(deg)), 8);
    const n = normalsOf(t);
    // patch 0's edge at a = res, b = 0..8 lies on the fold; so does patch 1's at a = 0
    const a = n.slice(72, 81);
    const b = n.slice(81, 90);
    const same = a.every((x, k) => x.every((c, d) => Math.abs(c - b[k][d]) < 1e-6));
    expect(same).toBe(shared);
    // the flat quad's points along the fold tilt by half the fold when they share, else not at all
    const tilt = a.map((x) => (Math.acos(Math.min(1, x[2])) * 180) / Math.PI);
    expect(tilt.every((d) => Math.abs(d - (shared ? deg / 2 : 0)) < 1e-3)).toBe(true);
  });

  it('gives points whose normal is not a number the normal +z', () => {
    const P = cagePatches(grid(1, 1)).poles[0].map((q, k) => (k === 5 ? ([NaN, 0, 0] as V3) : q));
    const t = tessellate({ poles: [P], face: [0] }, 2, false);
    expect(normalsOf(t)[4]).toEqual([0, 0, 1]);
  });
});

describe('smoothSeams', () => {
  it('averages coincident normals within the angle and leaves the others', () => {
    const positions = new Float32Array([0, 0, 0, 0, 0, 0.00001, 1, 0, 0, 1, 0, 0]);
    const c = Math.cos(0.05);
    const s = Math.sin(0.05);
    const normals = new Float32Array([s, 0, c, -s, 0, c, 1, 0, 0, 0, 0, 1]);
    smoothSeams(positions, normals);
    expect([...normals.subarray(0, 6)].map((x) => +x.toFixed(6))).toEqual([0, 0, 1, 0, 0, 1]);
    expect([...normals.subarray(6)]).toEqual([1, 0, 0, 0, 0, 1]);
  });
});

describe('seamGroups', () => {
  const groupsOf = (points: number[][]) => {
    const { start, members } = seamGroups(new Float32Array(points.flat()));
    return Array.from({ length: start.length - 1 }, (_, g) => [...members.subarray(start[g], start[g + 1])]).sort(
      (a, b) => a[0] - b[0],
    );
  };

  it.each([
    [
      'points equal after rounding to 1e-4',
      [
        [1, 2, 3],
        [5, 5, 5],
        [1.00001, 2, 3],
        [1, 2, 3.00002],
      ],
      [[0, 2, 3]],
    ],
    [
      'points a rounding step apart',
      [
        [0, 0, 0],
        [0.0002, 0, 0],
        [0, 0, 0],
      ],
      [[0, 2]],
    ],
    [
      'points that differ in one coordinate only',
      [
        [7, 1, 1],
        [7, 1, 2],
        [7, 2, 1],
        [8, 1, 1],
      ],
      [],
    ],
    [
      'points that are not numbers',
      [
        [NaN, 0, 0],
        [NaN, 0, 0],
        [-0, 0, 0],
        [0, 0, 0],
      ],
      [[2, 3]],
    ],
    [
      'two groups interleaved',
      [
        [3, 3, 3],
        [4, 4, 4],
        [3, 3, 3],
        [4, 4, 4],
        [3, 3, 3],
      ],
      [
        [0, 2, 4],
        [1, 3],
      ],
    ],
  ])('groups %s, members ascending', (_, points, groups) => {
    expect(groupsOf(points)).toEqual(groups);
  });

  it('finds every seam point of a large mesh in one group with its copies', () => {
    const t = tessellate(cagePatches(refinedCube(2)), 2, false);
    const n = t.positions.length / 3;
    const byText = new Map<string, number[]>();
    for (let i = 0; i < n; i++) {
      const k = [...t.positions.subarray(3 * i, 3 * i + 3)].map((x) => Math.round(x * 1e4)).join(' ');
      byText.set(k, [...(byText.get(k) ?? []), i]);
    }
    const expected = [...byText.values()].filter((g) => g.length > 1).sort((a, b) => a[0] - b[0]);
    expect(expected.length).toBeGreaterThan(1000);
    expect(groupsOf(Array.from({ length: n }, (_, i) => [...t.positions.subarray(3 * i, 3 * i + 3)]))).toEqual(
      expected,
    );
  });
});

describe('previewRes', () => {
  it.each([
    ['an unsubdivided cage', 16, 0, 16, 8],
    ['an unsubdivided cage above 400 faces', 900, 0, 900, 5],
    ['a subdivided cage', 384, 2, 24, 4],
    ['above 3000 patches', 6144, 2, 384, 2],
    ['a large unsubdivided cage above 3000 patches', 3600, 0, 3600, 2],
  ])('gives %s its cells a side', (_, patches, levels, faces, res) => {
    expect(previewRes({ count: patches, levels }, faces)).toBe(res);
  });
});
