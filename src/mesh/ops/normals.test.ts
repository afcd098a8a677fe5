// Shading normals that split at creases: a cube keeps its edges, a smooth scan keeps one normal per vertex.
import { describe, expect, it } from 'vitest';
import type { Mesh } from './mesh';
import { creasedNormals } from './normals';
import { cube, sphere, tube } from './testMeshes';

/** The triangle's own unit normal. */
function faceNormal(m: { positions: ArrayLike<number>; indices: ArrayLike<number> }, t: number): number[] {
  const [a, b, c] = [0, 1, 2].map((k) => [0, 1, 2].map((i) => m.positions[m.indices[t * 3 + k] * 3 + i]));
  const u = [0, 1, 2].map((i) => b[i] - a[i]);
  const v = [0, 1, 2].map((i) => c[i] - a[i]);
  const n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
  const l = Math.hypot(n[0], n[1], n[2]);
  return n.map((x) => x / l);
}

/** The largest angle (degrees) between a corner's normal and its triangle's own normal. */
function worstCorner(mesh: Mesh): number {
  const s = creasedNormals(mesh);
  let worst = 0;
  for (let t = 0; t < s.indices.length / 3; t++) {
    const f = faceNormal(s, t);
    for (let k = 0; k < 3; k++) {
      const v = s.indices[t * 3 + k];
      const d = f[0] * s.normals[v * 3] + f[1] * s.normals[v * 3 + 1] + f[2] * s.normals[v * 3 + 2];
      worst = Math.max(worst, (Math.acos(Math.min(1, d)) * 180) / Math.PI);
    }
  }
  return worst;
}

describe('creasedNormals', () => {
  it('gives each face of a cube of 8 shared corners its own flat normals', () => {
    const s = creasedNormals(cube());
    expect(s.positions.length / 3).toBe(24);
    expect(worstCorner(cube())).toBeLessThan(0.05);
    // the copies stand where their corners stand, and the triangles keep their order
    s.source.forEach((v, i) =>
      expect([...s.positions.subarray((8 + i) * 3, (8 + i) * 3 + 3)]).toEqual([
        ...cube().positions.subarray(v * 3, v * 3 + 3),
      ]),
    );
    for (let t = 0; t < 12; t++) expect(faceNormal(s, t)).toEqual(faceNormal(cube(), t));
  });

  it.each<[string, Mesh, boolean]>([
    ['a fine sphere', sphere(20, 48, 25), false],
    ['a tube of 48 sides', tube(48), false],
    ['a hexagonal tube', tube(6), true],
  ])('shades %s smooth across gentle bends and flat at creases', (_label, mesh, splits) => {
    const s = creasedNormals(mesh);
    expect(s.source.length > 0).toBe(splits);
    expect(s.indices.length).toBe(mesh.indices.length);
    // without a crease the positions are the mesh's own
    if (!splits) expect(s.positions.buffer).toBe(mesh.positions.buffer);
    // smooth across gentle bends (a corner leans from its face by at most half a step), flat at creases
    expect(worstCorner(mesh)).toBeLessThan(splits ? 0.05 : 8);
  });
});
