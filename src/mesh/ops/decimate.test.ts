// Reduction with meshoptimizer's simplifier: fewer triangles, the rim of an open scan untouched.
import { describe, expect, it } from 'vitest';
import { holeCount } from './boundary';
import { decimate } from './decimate';
import { meshOf, meshStats, type Mesh } from './mesh';
import { sphere, wavySheet } from './testMeshes';

const key = (p: ArrayLike<number>, v: number) => `${p[v * 3]},${p[v * 3 + 1]},${p[v * 3 + 2]}`;

/** The positions of the vertices on the sheet's rim. */
function rim(m: Mesh, n: number): string[] {
  const out: string[] = [];
  for (let j = 0; j <= n; j++) {
    for (let i = 0; i <= n; i++)
      if (i === 0 || j === 0 || i === n || j === n) out.push(key(m.positions, j * (n + 1) + i));
  }
  return out;
}

describe('decimate', () => {
  it.each([0.5, 0.2])('with ratio %f never touches the border vertices of an open scan', async (ratio) => {
    const sheet = wavySheet(40);
    const reduced = await decimate(sheet, ratio);
    const kept = new Set(Array.from({ length: reduced.positions.length / 3 }, (_, v) => key(reduced.positions, v)));
    for (const p of rim(sheet, 40)) expect(kept.has(p)).toBe(true);
    expect(meshStats(reduced).triangles).toBeLessThan(meshStats(sheet).triangles * (ratio + 0.1));
    expect(holeCount(reduced)).toBe(1);
  });

  it.each<[string, Mesh, number]>([
    ['a sphere', sphere(20, 64, 33), 0.1],
    ['a sphere to nearly nothing', sphere(20, 64, 33), 0],
  ])('reduces %s and keeps it closed and compact', async (_what, m, ratio) => {
    const reduced = await decimate(m, ratio);
    const { vertices, triangles } = meshStats(reduced);
    expect(triangles).toBeLessThan(meshStats(m).triangles * (ratio + 0.05));
    expect(triangles).toBeGreaterThan(0);
    expect(holeCount(reduced)).toBe(0);
    expect(new Set(reduced.indices).size).toBe(vertices);
  });

  it('keeps more than the target when the error bound comes first', async () => {
    // a sharp saw-tooth sheet cannot lose much without moving more than 5 % of its size
    const n = 20;
    const sheet = wavySheet(n);
    const saw = meshOf(
      sheet.positions.map((v, i) => (i % 3 === 1 ? (Math.floor(i / 3) % 2) * 30 : v)),
      sheet.indices,
    );
    const reduced = await decimate(saw, 0.01);
    expect(meshStats(reduced).triangles).toBeGreaterThan(4 * 0.01 * meshStats(saw).triangles);
  });

  it('leaves an empty mesh empty', async () => {
    expect(meshStats(await decimate(meshOf([], []), 0.5))).toEqual({ vertices: 0, triangles: 0 });
  });
});
