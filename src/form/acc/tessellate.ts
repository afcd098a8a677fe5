// The patches as a triangle mesh for the form view: points and normals on a grid of parameters per patch,
// two triangles a cell, each carrying its cage face; normals are shared across seams where patches meet
// tangentially. Points on a patch's edge are evaluated from that edge's four poles in an order fixed by
// the poles themselves, so two patches sharing an edge give the very same points there (no crack).
import type { Patches, Tess } from './types';

/** Cubic Bernstein values and derivatives at a/res, a = 0..res. */
function bernstein(res: number): { B: number[][]; dB: number[][] } {
  const B: number[][] = [];
  const dB: number[][] = [];
  for (let a = 0; a <= res; a++) {
    const t = a / res;
    const s = 1 - t;
    B.push([s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t]);
    dB.push([-3 * s * s, 3 * s * s - 6 * s * t, 6 * s * t - 3 * t * t, 3 * t * t]);
  }
  return { B, dB };
}

const tables = new Map<number, ReturnType<typeof bernstein>>();
const basis = (res: number) => {
  let t = tables.get(res);
  if (!t) tables.set(res, (t = bernstein(res)));
  return t;
};

/** Whether the pole sequence at the offsets read backwards comes before it read forwards (x, then y, then z). */
function reversed(P: Float64Array, q: readonly number[]): boolean {
  for (let k = 0; k < 2; k++)
    for (let c = 0; c < 3; c++) {
      const d = P[q[3 - k] + c] - P[q[k] + c];
      if (d !== 0) return d < 0;
    }
  return false;
}

/** A patch's four edges: their poles (from the first point to the last) and the grid position of point c. */
const EDGES: [number[], (c: number, res: number) => number][] = [
  [[0, 1, 2, 3], (c) => c], // a = 0
  [[12, 13, 14, 15], (c, res) => res * (res + 1) + c], // a = res
  [[0, 4, 8, 12], (c, res) => c * (res + 1)], // b = 0
  [[3, 7, 11, 15], (c, res) => c * (res + 1) + res], // b = res
];

/** The triangles of `count` patches at `res` cells a side: fixed by the counts alone. */
export function patchTriangles(face: readonly number[], res: number): { indices: Uint32Array; tri2face: Uint32Array } {
  const n1 = res + 1;
  const per = 2 * res * res;
  const indices = new Uint32Array(face.length * per * 3);
  const tri2face = new Uint32Array(face.length * per);
  let t = 0;
  face.forEach((f, p) => {
    const base = p * n1 * n1;
    for (let a = 0; a < res; a++)
      for (let b = 0; b < res; b++) {
        const q = base + a * n1 + b;
        indices.set([q, q + n1, q + n1 + 1, q, q + n1 + 1, q + 1], t * 3);
        tri2face[t++] = f;
        tri2face[t++] = f;
      }
  });
  return { indices, tri2face };
}

type Floats = Float32Array | Float64Array;

/**
 * Writes patch p's points and unsmoothed normals at their place in the arrays: (res + 1)² points, point
 * (a, b) at the parameters (a/res along i, b/res along j). P holds 48 numbers a patch, P(i, j) at 4i + j.
 */
export function evalPatch(P: Float64Array, p: number, res: number, positions: Floats, normals: Floats): void {
  const { B, dB } = basis(res);
  const n1 = res + 1;
  const base = p * n1 * n1;
  for (let a = 0; a <= res; a++)
    for (let b = 0; b <= res; b++) {
      const o = 3 * (base + a * n1 + b);
      let x = 0, y = 0, z = 0, ux = 0, uy = 0, uz = 0, vx = 0, vy = 0, vz = 0; // prettier-ignore
      for (let i = 0; i < 4; i++)
        for (let j = 0; j < 4; j++) {
          const q = 48 * p + 3 * (4 * i + j);
          const w = B[a][i] * B[b][j];
          const wu = dB[a][i] * B[b][j];
          const wv = B[a][i] * dB[b][j];
          x += P[q + 0] * w;
          y += P[q + 1] * w;
          z += P[q + 2] * w;
          ux += P[q + 0] * wu;
          uy += P[q + 1] * wu;
          uz += P[q + 2] * wu;
          vx += P[q + 0] * wv;
          vy += P[q + 1] * wv;
          vz += P[q + 2] * wv;
        }
      positions[o] = x;
      positions[o + 1] = y;
      positions[o + 2] = z;
      let nx = uy * vz - uz * vy;
      let ny = uz * vx - ux * vz;
      let nz = ux * vy - uy * vx;
      const l = Math.hypot(nx, ny, nz) || 1;
      nx /= l;
      ny /= l;
      nz /= l;
      if (!(Number.isFinite(nx) && Number.isFinite(ny) && Number.isFinite(nz))) [nx, ny, nz] = [0, 0, 1];
      normals[o] = nx;
      normals[o + 1] = ny;
      normals[o + 2] = nz;
    }
  // the four edges again, each from its own poles only, in the order both its patches agree on
  const q = [0, 0, 0, 0];
  for (const [ids, point] of EDGES) {
    for (let k = 0; k < 4; k++) q[k] = 48 * p + 3 * ids[k];
    const back = reversed(P, q);
    if (back) q.reverse();
    for (let c = 0; c <= res; c++) {
      const w = B[c];
      const o = 3 * (base + point(back ? res - c : c, res));
      for (let d = 0; d < 3; d++)
        positions[o + d] = P[q[0] + d] * w[0] + P[q[1] + d] * w[1] + P[q[2] + d] * w[2] + P[q[3] + d] * w[3];
    }
  }
}

/** The points whose positions agree to 1e-4 in every coordinate, groups of two or more, members ascending. */
export function seamGroups(positions: Float32Array): number[][] {
  const n = positions.length / 3;
  const key = new Float64Array(positions.length);
  for (let i = 0; i < positions.length; i++) key[i] = Math.round(positions[i] * 1e4);
  // points by a hash of their rounded coordinates; a bucket holds the groups whose keys share the hash
  const buckets = new Map<number, number[][]>();
  const same = (i: number, j: number) =>
    key[3 * i] === key[3 * j] && key[3 * i + 1] === key[3 * j + 1] && key[3 * i + 2] === key[3 * j + 2];
  for (let i = 0; i < n; i++) {
    const h = (key[3 * i] * 73856093) ^ (key[3 * i + 1] * 19349663) ^ (key[3 * i + 2] * 83492791);
    const bucket = buckets.get(h);
    if (!bucket) {
      buckets.set(h, [[i]]);
      continue;
    }
    const g = bucket.find((m) => same(m[0], i));
    if (g) g.push(i);
    else bucket.push([i]);
  }
  const out: number[][] = [];
  for (const bucket of buckets.values()) for (const g of bucket) if (g.length > 1) out.push(g);
  return out;
}

/**
 * One seam group: the mean of the members' normals (from `raw`) goes to each member whose own normal lies
 * within the angle; a mean shorter than 1e-9 leaves the group alone.
 */
export function smoothGroup(g: readonly number[], raw: Float32Array, out: Float32Array, cosMax: number): void {
  let x = 0, y = 0, z = 0; // prettier-ignore
  for (const i of g) {
    x += raw[3 * i];
    y += raw[3 * i + 1];
    z += raw[3 * i + 2];
  }
  const l = Math.hypot(x, y, z);
  if (l < 1e-9) return;
  x /= l;
  y /= l;
  z /= l;
  // every member is tested against its own normal before any is changed (raw may be out)
  const take = g.map((i) => raw[3 * i] * x + raw[3 * i + 1] * y + raw[3 * i + 2] * z > cosMax);
  g.forEach((i, k) => {
    if (!take[k]) return;
    out[3 * i] = x;
    out[3 * i + 1] = y;
    out[3 * i + 2] = z;
  });
}

/** Shares one normal among coincident points whose normals lie within maxDeg of their mean. */
export function smoothSeams(positions: Float32Array, normals: Float32Array, maxDeg = 6): void {
  const cosMax = Math.cos((maxDeg * Math.PI) / 180);
  for (const g of seamGroups(positions)) smoothGroup(g, normals, normals, cosMax);
}

export function tessellate(patches: Patches, res = 8, smooth = true): Tess {
  const n = patches.poles.length * (res + 1) * (res + 1);
  const positions = new Float32Array(3 * n);
  const normals = new Float32Array(3 * n);
  const P = new Float64Array(48 * patches.poles.length);
  patches.poles.forEach((poles, p) => poles.forEach((q, k) => P.set(q, 48 * p + 3 * k)));
  for (let p = 0; p < patches.poles.length; p++) evalPatch(P, p, res, positions, normals);
  if (smooth) smoothSeams(positions, normals);
  return { positions, normals, ...patchTriangles(patches.face, res) };
}

/**
 * Cells a side per patch for the preview, falling with the patch count: 8 for an unsubdivided cage, 5 above
 * 400 cage faces, 4 for a subdivided cage (its patches are a quarter of the size), 2 above 3000 patches.
 */
export function previewRes(patches: Pick<Patches, 'poles' | 'levels'>, cageFaces: number): number {
  if (patches.poles.length > 3000) return 2;
  if (patches.levels) return 4;
  return cageFaces > 400 ? 5 : 8;
}
