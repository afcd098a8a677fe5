// The cage's own polygons as triangles: the form's "box" display, and the mesh picked on without a preview.
import type { Tess } from '../acc';
import { faceNormal, type Cage } from '../cage';

/** The cage's polygons, each a fan from its first corner, flat with its face's normal. */
export function boxTess(cage: Cage): Tess {
  const tris: number[][] = [];
  cage.faces.forEach((f, i) => {
    // a face naming a missing vertex has no polygon to show
    if (f.some((v) => !cage.verts[v])) return;
    for (let k = 1; k + 1 < f.length; k++) tris.push([f[0], f[k], f[k + 1], i]);
  });
  const positions = new Float32Array(tris.length * 9);
  const normals = new Float32Array(tris.length * 9);
  const indices = new Uint32Array(tris.length * 3);
  const tri2face = new Uint32Array(tris.length);
  tris.forEach(([a, b, c, face], t) => {
    const n = faceNormal(cage, face);
    [a, b, c].forEach((v, j) => {
      const p = cage.verts[v];
      positions.set(p, t * 9 + j * 3);
      normals.set(n, t * 9 + j * 3);
      indices[t * 3 + j] = t * 3 + j;
    });
    tri2face[t] = face;
  });
  return { positions, normals, indices, tri2face };
}
