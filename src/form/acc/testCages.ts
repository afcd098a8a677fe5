// Small cages for the preview's tests and benchmark: a cube, a cube refined by whole Catmull–Clark steps,
// open grids of quads, and cages that mix regular regions with what needs subdividing.
import { subdivideOnce } from './subdivide';
import type { CageData, V3 } from './types';

/** A cube of side 2h about the origin, six quads wound outwards. */
export function cube(h = 10): CageData {
  const verts: V3[] = [
    [-h, -h, -h], [h, -h, -h], [h, h, -h], [-h, h, -h],
    [-h, -h, h], [h, -h, h], [h, h, h], [-h, h, h],
  ]; // prettier-ignore
  const faces = [[0, 3, 2, 1], [4, 5, 6, 7], [0, 1, 5, 4], [1, 2, 6, 5], [2, 3, 7, 6], [3, 0, 4, 7]]; // prettier-ignore
  return { verts, faces };
}

/** The cube with two sharp edges meeting at one of its corners. */
export function creasedCube(h = 10): CageData {
  return {
    ...cube(h),
    creases: [
      [4, 5],
      [5, 6],
    ],
  };
}

/** The cube refined by `steps` Catmull–Clark steps: 6 · 4^steps quads (1,536 after four). */
export function refinedCube(steps: number, h = 10): CageData {
  let c = { ...cube(h), creases: new Set<string>() };
  for (let i = 0; i < steps; i++) c = { ...subdivideOnce(c) };
  return { verts: c.verts, faces: c.faces };
}

/** An open n × m grid of quads in the plane z = 0 with cells of size `cell`, wound towards +z. */
export function grid(n: number, m: number, cell = 1): CageData {
  const verts: V3[] = [];
  for (let j = 0; j <= m; j++) for (let i = 0; i <= n; i++) verts.push([i * cell, j * cell, 0]);
  const id = (i: number, j: number) => j * (n + 1) + i;
  const faces: number[][] = [];
  for (let j = 0; j < m; j++)
    for (let i = 0; i < n; i++) faces.push([id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)]);
  return { verts, faces };
}

/** An open grid with its middle quad split into two triangles: subdivided, regular inside, open round it. */
export function gridWithTriangles(n: number): CageData {
  const g = grid(n, n, 2);
  const mid = Math.floor((n * n) / 2);
  const [a, b, c, d] = g.faces[mid];
  g.faces.splice(mid, 1, [a, b, c], [a, c, d]);
  return { ...g, verts: g.verts.map(([x, y]) => [x, y, Math.sin(x * 0.3) * Math.cos(y * 0.2) * 3] as V3) };
}

/** The refined cube with a creased loop of edges round its middle. */
export function creasedRing(): CageData {
  const c = refinedCube(2);
  const ring = new Set(c.verts.flatMap((p, v) => (Math.abs(p[2]) < 1e-9 ? [v] : [])));
  const creases = c.faces.flatMap((f) =>
    f.flatMap((v, i) => {
      const w = f[(i + 1) % f.length];
      return ring.has(v) && ring.has(w) && v < w ? [[v, w] as [number, number]] : [];
    }),
  );
  return { ...c, creases };
}
