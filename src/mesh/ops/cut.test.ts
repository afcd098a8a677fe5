// Plane cuts, plane sections and the simplification of section polylines.
import { describe, expect, it } from 'vitest';
import type { V2, V3 } from '../../sketch/types';
import { holeCount } from './boundary';
import { bbox, meshOf, meshStats, type Mesh } from './mesh';
import { planeCut, section, simplify2 } from './cut';
import { cube, sphere, tube, wavySheet } from './testMeshes';

const distance = (p: ArrayLike<number>, at: number, o: V3, n: V3) =>
  (p[at] - o[0]) * n[0] + (p[at + 1] - o[1]) * n[1] + (p[at + 2] - o[2]) * n[2];

describe('planeCut', () => {
  it.each<[string, Mesh, V3, V3, number]>([
    ['a sphere through its centre', sphere(10, 24, 13), [0, 0.3, 0], [0, 1, 0], 1],
    ['a sphere along a slanted plane', sphere(10, 24, 13), [1, 2, 3], [0.6, 0, 0.8], 1],
    ['a cube across a corner', cube(), [0.8, 0.8, 0.8], [1, 1, 1].map((v) => v / Math.sqrt(3)) as V3, 1],
    ['two spheres side by side', meshOf(...twoSpheres()), [0, 0, 0], [0, 1, 0], 2],
  ])('through %s leaves one boundary loop per cut contour, all on the normal side', (_what, m, o, n, loops) => {
    const cut = planeCut(m, o, n);
    expect(holeCount(cut)).toBe(loops);
    for (let i = 0; i < cut.positions.length; i += 3) expect(distance(cut.positions, i, o, n)).toBeGreaterThan(-1e-5);
    const rest = planeCut(m, o, n.map((v) => -v) as V3);
    expect(holeCount(rest)).toBe(loops);
    expect(meshStats(cut).triangles + meshStats(rest).triangles).toBeGreaterThan(meshStats(m).triangles);
  });

  it.each<[string, V3, number]>([
    ['above the mesh', [0, 20, 0], 0],
    ['below the mesh', [0, -20, 0], 2 * 12 * 24],
  ])('with the plane %s keeps all or nothing', (_what, o, triangles) => {
    expect(meshStats(planeCut(sphere(10, 24, 13), o, [0, 1, 0])).triangles).toBe(triangles);
  });

  it('keeps the winding of the triangles it cuts', () => {
    const cut = planeCut(tube(8, 1, 2), [0, 1, 0], [0, 1, 0]);
    const [, y0, , , y1] = bbox(cut);
    expect([y0, y1]).toEqual([1, 2]);
    // a tube whose triangles face outwards still does: the normal of every triangle leans away from the axis
    for (let t = 0; t < cut.indices.length; t += 3) {
      const [a, b, c] = [0, 1, 2].map((k) => [
        ...cut.positions.slice(cut.indices[t + k] * 3, cut.indices[t + k] * 3 + 3),
      ]);
      const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
      const v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
      const nx = u[1] * v[2] - u[2] * v[1];
      const nz = u[0] * v[1] - u[1] * v[0];
      expect(nx * (a[0] + b[0] + c[0]) + nz * (a[2] + b[2] + c[2])).toBeGreaterThan(0);
    }
  });

  it('a ring of vertices on the cut plane leaves no sliver triangles', () => {
    // the sphere's equator ring sits exactly at y = 0: the cut keeps the upper five bands and the top fan
    const cut = planeCut(sphere(10, 24, 12), [0, 0, 0], [0, 1, 0]);
    expect(meshStats(cut)).toEqual({ vertices: 6 * 24 + 1, triangles: 5 * 48 + 24 });
    for (let t = 0; t < cut.indices.length; t += 3) {
      const [a, b, c] = [0, 1, 2].map((k) => cut.indices[t + k]);
      expect(new Set([a, b, c]).size).toBe(3);
    }
    expect(holeCount(cut)).toBe(1);
  });
});

/** Two spheres of radius 5 at x = ±20, as positions and indices of one mesh. */
function twoSpheres(): [number[], number[]] {
  const a = sphere(5, 16, 9, [-20, 0, 0]);
  const b = sphere(5, 16, 9, [20, 0, 0]);
  const offset = a.positions.length / 3;
  return [
    [...a.positions, ...b.positions],
    [...a.indices, ...[...b.indices].map((i) => i + offset)],
  ];
}

describe('section', () => {
  it('of a sphere through its centre is one closed polyline on the sphere, ending at its first point', () => {
    const lines = section(sphere(10, 32, 17), [0, 0.2, 0], [0, 1, 0]);
    expect(lines).toHaveLength(1);
    const [line] = lines;
    expect(line.length).toBe(65);
    expect(line[line.length - 1]).toEqual(line[0]);
    for (const p of line) {
      expect(p[1]).toBeCloseTo(0.2, 6);
      expect(Math.hypot(p[0], p[2])).toBeGreaterThan(9.8);
      expect(Math.hypot(p[0], p[2])).toBeLessThan(10);
    }
  });

  it.each<[string, Mesh, V3, V3, number[]]>([
    ['a plane beyond the mesh', sphere(10, 16, 9), [0, 30, 0], [0, 1, 0], []],
    ['two spheres', meshOf(...twoSpheres()), [0, 1, 0], [0, 1, 0], [33, 33]],
    ['an open sheet, across', wavySheet(10), [45, 0, 0], [1, 0, 0], [21]],
  ])('through %s gives polylines of the expected lengths', (_what, m, o, n, lengths) => {
    expect(section(m, o, n).map((l) => l.length)).toEqual(lengths);
  });

  it('an open section comes back in one piece, not split where its first segment lies', () => {
    // the sheet's triangles in reverse order: the first segment found lies at the far end of the line
    const sheet = wavySheet(10);
    const reversed = meshOf(sheet.positions, [...sheet.indices].reverse());
    const [line] = section(reversed, [0, 0, 52], [0, 0, 1]);
    expect(section(reversed, [0, 0, 52], [0, 0, 1])).toHaveLength(1);
    expect(line.length).toBe(21);
    const xs = line.map((p) => p[0]);
    expect(Math.min(...xs)).toBe(0);
    expect(Math.max(...xs)).toBe(100);
  });
});

describe('simplify2', () => {
  const arc = (n: number): V2[] =>
    Array.from({ length: n + 1 }, (_, i) => [Math.cos((Math.PI * i) / n), Math.sin((Math.PI * i) / n)]);
  it.each<[string, V2[], number, V2[]]>([
    [
      'two points',
      [
        [0, 0],
        [5, 5],
      ],
      1,
      [
        [0, 0],
        [5, 5],
      ],
    ],
    [
      'a straight run',
      [
        [0, 0],
        [1, 0.01],
        [2, -0.01],
        [3, 0],
      ],
      0.05,
      [
        [0, 0],
        [3, 0],
      ],
    ],
    [
      'a corner',
      [
        [0, 0],
        [1, 0],
        [2, 0],
        [2, 1],
        [2, 2],
      ],
      0.1,
      [
        [0, 0],
        [2, 0],
        [2, 2],
      ],
    ],
    [
      'a closed square',
      [
        [0, 0],
        [1, 0],
        [1, 1],
        [0, 1],
        [0, 0],
      ],
      0.1,
      [
        [0, 0],
        [1, 0],
        [1, 1],
        [0, 1],
        [0, 0],
      ],
    ],
    [
      'a half circle at a coarse tolerance',
      arc(64),
      1.5,
      [
        [1, 0],
        [-1, 0],
      ],
    ],
  ])('keeps the corners of %s only', (_what, points, tolerance, expected) => {
    expect(simplify2(points, tolerance).map(([x, y]) => [x, +y.toFixed(12)])).toEqual(
      expected.map(([x, y]) => [x, +y.toFixed(12)]),
    );
  });

  it('keeps enough points of an arc to stay within the tolerance, and a long curve without overflowing', () => {
    const kept = simplify2(arc(64), 0.01);
    expect(kept.length).toBeGreaterThan(4);
    expect(kept.length).toBeLessThan(30);
    const spiral: V2[] = Array.from({ length: 200000 }, (_, i) => [i, i * i * 1e-6]);
    expect(simplify2(spiral, 1e-9).length).toBe(200000);
  });
});
