// A synthetic display mesh of a chosen size: a torus cut into rectangular faces, each with its own
// vertices and a contiguous run of triangles, and the face borders as edge polylines, like a mesh blob.
import type { BodyMesh, FaceInfo } from '../../src/kernel/meshBlob';

/**
 * A torus (radii R, r) of `around` × `tube` quads (two triangles each) split into fu × fv faces; about
 * 2 · around · tube triangles.
 */
export function torusPart(around: number, tube: number, fu: number, fv: number, R = 60, r = 22): BodyMesh {
  const point = (i: number, j: number): [number, number, number, number, number, number] => {
    const u = (2 * Math.PI * i) / around;
    const v = (2 * Math.PI * j) / tube;
    const nx = Math.cos(v) * Math.cos(u);
    const ny = Math.sin(v);
    const nz = Math.cos(v) * Math.sin(u);
    return [(R + r * Math.cos(v)) * Math.cos(u), r * ny, (R + r * Math.cos(v)) * Math.sin(u), nx, ny, nz];
  };
  const su = around / fu;
  const sv = tube / fv;
  const nv = fu * fv * (su + 1) * (sv + 1);
  const nt = 2 * around * tube;
  const positions = new Float32Array(nv * 3);
  const normals = new Float32Array(nv * 3);
  const indices = new Uint32Array(nt * 3);
  const triFace = new Uint32Array(nt);
  const faces: FaceInfo[] = [];
  let v0 = 0;
  let t = 0;
  for (let a = 0; a < fu; a++)
    for (let b = 0; b < fv; b++) {
      const face = faces.length;
      const base = v0;
      let cx = 0;
      let cy = 0;
      let cz = 0;
      for (let i = 0; i <= su; i++)
        for (let j = 0; j <= sv; j++) {
          const p = point(a * su + i, b * sv + j);
          positions.set(p.slice(0, 3), v0 * 3);
          normals.set(p.slice(3), v0 * 3);
          cx += p[0];
          cy += p[1];
          cz += p[2];
          v0++;
        }
      const at = (i: number, j: number) => base + i * (sv + 1) + j;
      for (let i = 0; i < su; i++)
        for (let j = 0; j < sv; j++) {
          indices.set([at(i, j), at(i, j + 1), at(i + 1, j)], t * 3);
          triFace[t++] = face;
          indices.set([at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)], t * 3);
          triFace[t++] = face;
        }
      const n = (su + 1) * (sv + 1);
      faces.push({ type: 'other', center: [cx / n, cy / n, cz / n], dir: [0, 0, 1], radius: 0, axisPt: [0, 0, 0] });
    }
  const edges: Float32Array[] = [];
  for (let a = 0; a < fu; a++) {
    const line = new Float32Array((tube + 1) * 3);
    for (let j = 0; j <= tube; j++) line.set(point(a * su, j).slice(0, 3), j * 3);
    edges.push(line);
  }
  for (let b = 0; b < fv; b++) {
    const line = new Float32Array((around + 1) * 3);
    for (let i = 0; i <= around; i++) line.set(point(i, b * sv).slice(0, 3), i * 3);
    edges.push(line);
  }
  return { positions, normals, indices, triFace, faces, edges };
}
