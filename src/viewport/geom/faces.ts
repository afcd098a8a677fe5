// The triangles of each face of a display mesh, grouped once per body from its per-triangle face numbers.
import type { BodyMesh } from '../../kernel/meshBlob';
import type { V3 } from '../../model/types';
import { dot, sub } from '../../lib/vec3';

export interface FaceTriangles {
  /** Triangle indices sorted by face (the identity when the mesh keeps each face's triangles together). */
  order: Uint32Array;
  /** Face f owns order[start[f]] … order[start[f + 1] − 1]. */
  start: Uint32Array;
  /** True when order is the identity, so a face is one run of the index buffer. */
  contiguous: boolean;
}

/** Groups triangles by face in one pass (a counting sort); faces beyond `faceCount` are dropped. */
export function faceTriangles(triFace: Uint32Array, faceCount: number): FaceTriangles {
  const start = new Uint32Array(faceCount + 1);
  const nt = triFace.length;
  let contiguous = true;
  let prev = 0;
  for (let t = 0; t < nt; t++) {
    const f = triFace[t];
    if (f < prev) contiguous = false;
    prev = f;
    if (f < faceCount) start[f + 1]++;
    else contiguous = false;
  }
  for (let f = 0; f < faceCount; f++) start[f + 1] += start[f];
  if (contiguous) {
    const order = new Uint32Array(nt);
    for (let t = 0; t < nt; t++) order[t] = t;
    return { order, start, contiguous };
  }
  const fill = start.slice(0, faceCount);
  const order = new Uint32Array(start[faceCount]);
  for (let t = 0; t < nt; t++) {
    const f = triFace[t];
    if (f < faceCount) order[fill[f]++] = t;
  }
  return { order, start, contiguous };
}

/** The triangle indices of one face (empty for a face index the body does not have). */
export function trianglesOf(ft: FaceTriangles, face: number): Uint32Array {
  if (!(Number.isInteger(face) && face >= 0 && face + 1 < ft.start.length)) return new Uint32Array(0);
  return ft.order.subarray(ft.start[face], ft.start[face + 1]);
}

/** Whether every vertex normal is usable; a single (0, 0, 0) means the body's normals are recomputed. */
export function hasZeroNormal(normals: Float32Array): boolean {
  for (let i = 0; i + 2 < normals.length; i += 3)
    if (normals[i] === 0 && normals[i + 1] === 0 && normals[i + 2] === 0) return true;
  return false;
}

/**
 * Area-weighted vertex normals from the triangles, per vertex index (vertices are never shared between
 * faces, so faces stay faceted against each other).
 */
export function computeNormals(positions: Float32Array, indices: Uint32Array): Float32Array {
  const out = new Float32Array(positions.length);
  for (let t = 0; t + 2 < indices.length; t += 3) {
    const a = indices[t] * 3;
    const b = indices[t + 1] * 3;
    const c = indices[t + 2] * 3;
    const ux = positions[b] - positions[a];
    const uy = positions[b + 1] - positions[a + 1];
    const uz = positions[b + 2] - positions[a + 2];
    const vx = positions[c] - positions[a];
    const vy = positions[c + 1] - positions[a + 1];
    const vz = positions[c + 2] - positions[a + 2];
    // the cross product's length is twice the area: it weights by area as it is
    const nx = uy * vz - uz * vy;
    const ny = uz * vx - ux * vz;
    const nz = ux * vy - uy * vx;
    for (const v of [a, b, c]) {
      out[v] += nx;
      out[v + 1] += ny;
      out[v + 2] += nz;
    }
  }
  for (let i = 0; i < out.length; i += 3) {
    const l = Math.hypot(out[i], out[i + 1], out[i + 2]);
    if (l > 0) {
      out[i] /= l;
      out[i + 1] /= l;
      out[i + 2] /= l;
    }
  }
  return out;
}

/** The closest point of triangle abc to p (Ericson's region test). */
export function closestOnTriangle(p: V3, a: V3, b: V3, c: V3): V3 {
  const ab = sub(b, a);
  const ac = sub(c, a);
  const ap = sub(p, a);
  const d1 = dot(ab, ap);
  const d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const bp = sub(p, b);
  const d3 = dot(ab, bp);
  const d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return madd(a, ab, d1 / (d1 - d3));
  const cp = sub(p, c);
  const d5 = dot(ab, cp);
  const d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return madd(a, ac, d2 / (d2 - d6));
  const va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return madd(b, sub(c, b), (d4 - d3) / (d4 - d3 + (d5 - d6)));
  const den = 1 / (va + vb + vc);
  const v = vb * den;
  const w = vc * den;
  return [a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w];
}

const madd = (a: V3, u: V3, k: number): V3 => [a[0] + u[0] * k, a[1] + u[1] * k, a[2] + u[2] * k];

/** The bounding box of a body's triangles' vertices, as [min, max]; null without vertices. */
export function meshBox(m: Pick<BodyMesh, 'positions'>): [V3, V3] | null {
  const p = m.positions;
  if (p.length < 3) return null;
  const lo: V3 = [Infinity, Infinity, Infinity];
  const hi: V3 = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i + 2 < p.length; i += 3)
    for (let k = 0; k < 3; k++) {
      if (p[i + k] < lo[k]) lo[k] = p[i + k];
      if (p[i + k] > hi[k]) hi[k] = p[i + k];
    }
  return [lo, hi];
}
