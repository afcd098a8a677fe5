// The mesh record of the mesh operations and the plain operations on it: counts, bounds, winding,
// moving vertices and dropping the ones no triangle uses.
import type { MeshArrays } from '../codec';
import type { V3 } from '../../sketch/types';

/** A triangle mesh: x, y, z per vertex in mm; three indices per triangle, counter-clockwise from outside. */
export type Mesh = MeshArrays;

export function meshStats(mesh: Mesh): { vertices: number; triangles: number } {
  return { vertices: Math.floor(mesh.positions.length / 3), triangles: Math.floor(mesh.indices.length / 3) };
}

/** The indices of whole triangles only: a trailing partial triangle is ignored by every operation. */
export function triangleIndexCount(mesh: Mesh): number {
  return mesh.indices.length - (mesh.indices.length % 3);
}

/** [xmin, ymin, zmin, xmax, ymax, zmax]; +infinity / -infinity for a mesh without vertices. */
export function bbox(mesh: Mesh): [number, number, number, number, number, number] {
  const p = mesh.positions;
  const box: [number, number, number, number, number, number] = [
    Infinity,
    Infinity,
    Infinity,
    -Infinity,
    -Infinity,
    -Infinity,
  ];
  for (let i = 0; i + 2 < p.length; i += 3) {
    for (let k = 0; k < 3; k++) {
      const v = p[i + k];
      if (v < box[k]) box[k] = v;
      if (v > box[k + 3]) box[k + 3] = v;
    }
  }
  return box;
}

/** Every triangle reversed (second and third index swapped). */
export function flip(mesh: Mesh): Mesh {
  const n = triangleIndexCount(mesh);
  const indices = mesh.indices.slice(0, n);
  for (let t = 0; t < n; t += 3) {
    indices[t + 1] = mesh.indices[t + 2];
    indices[t + 2] = mesh.indices[t + 1];
  }
  return { positions: mesh.positions.slice(), indices };
}

/** Every vertex mapped by `fn`; the triangles and the vertex colours stay. */
export function transform(mesh: Mesh, fn: (p: V3) => V3): Mesh {
  const src = mesh.positions;
  const positions = new Float32Array(src.length - (src.length % 3));
  for (let i = 0; i < positions.length; i += 3) {
    const [x, y, z] = fn([src[i], src[i + 1], src[i + 2]]);
    positions[i] = x;
    positions[i + 1] = y;
    positions[i + 2] = z;
  }
  const out: Mesh = { positions, indices: mesh.indices.slice() };
  if (mesh.colors) out.colors = mesh.colors.slice();
  return out;
}

/** The mesh moved to stand on the ground plane (lowest point at y = 0), centred on x = 0 and z = 0. */
export function center(mesh: Mesh): Mesh {
  const [x0, y0, z0, x1, , z1] = bbox(mesh);
  if (!(x0 <= x1)) return transform(mesh, (p) => p);
  const dx = (x0 + x1) / 2;
  const dz = (z0 + z1) / 2;
  return transform(mesh, ([x, y, z]) => [x - dx, y - y0, z - dz]);
}

/** Whether `compact` would leave the mesh as it is: every vertex used, numbered in order of first use. */
export function isCompact(mesh: Mesh): boolean {
  const n = triangleIndexCount(mesh);
  let next = 0;
  for (let i = 0; i < n; i++) {
    const v = mesh.indices[i];
    if (v > next) return false;
    if (v === next) next++;
  }
  return next * 3 === mesh.positions.length;
}

/**
 * The mesh without unreferenced vertices: a vertex gets its new index at its first use in the index
 * list, so the vertex order follows first use.
 */
export function compact(mesh: Mesh): Mesh {
  const n = triangleIndexCount(mesh);
  const src = mesh.indices;
  const remap = new Int32Array(Math.floor(mesh.positions.length / 3)).fill(-1);
  const indices = new Uint32Array(n);
  let used = 0;
  for (let i = 0; i < n; i++) {
    const v = src[i];
    if (remap[v] < 0) remap[v] = used++;
    indices[i] = remap[v];
  }
  const positions = new Float32Array(used * 3);
  const p = mesh.positions;
  for (let v = 0; v < remap.length; v++) {
    const w = remap[v];
    if (w < 0) continue;
    positions[w * 3] = p[v * 3];
    positions[w * 3 + 1] = p[v * 3 + 1];
    positions[w * 3 + 2] = p[v * 3 + 2];
  }
  return { positions, indices };
}

/** A mesh from plain lists (test meshes, primitives). */
export function meshOf(positions: ArrayLike<number>, indices: ArrayLike<number>): Mesh {
  return { positions: Float32Array.from(positions), indices: Uint32Array.from(indices) };
}
