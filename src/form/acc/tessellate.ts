// The patches as a triangle mesh for the form view: points and normals on a grid of parameters per patch,
// two triangles a cell, each carrying its cage face; normals are shared across seams where patches meet
// tangentially. Points on a patch's edge are evaluated from that edge's four poles in an order fixed by
// the poles themselves, so two patches sharing an edge give the very same points there (no crack).
import { wholeRuns } from './patches';
import type { PatchRuns, Patches, Tess } from './types';

/**
 * Cubic Bernstein values and derivatives at a/res, a = 0..res, and for each grid point (a, b) at t = a(res + 1) + b
 * the poles (4i + j, ascending) that weigh in its point, its i-tangent and its j-tangent, with their weights
 * B(a)_i B(b)_j, dB(a)_i B(b)_j and B(a)_i dB(b)_j: a zero weight adds nothing to a sum.
 */
function bernstein(res: number) {
  const B: number[][] = [];
  const dB: number[][] = [];
  for (let a = 0; a <= res; a++) {
    const t = a / res;
    const s = 1 - t;
    B.push([s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t]);
    dB.push([-3 * s * s, 3 * s * s - 6 * s * t, 6 * s * t - 3 * t * t, 3 * t * t]);
  }
  const terms = (weight: (a: number, b: number, i: number, j: number) => number) => {
    const start = [0];
    const pole: number[] = [];
    const w: number[] = [];
    for (let a = 0; a <= res; a++)
      for (let b = 0; b <= res; b++) {
        for (let i = 0; i < 4; i++)
          for (let j = 0; j < 4; j++) {
            const x = weight(a, b, i, j);
            if (x === 0) continue;
            pole.push(3 * (4 * i + j));
            w.push(x);
          }
        start.push(pole.length);
      }
    return { start: Int32Array.from(start), pole: Int32Array.from(pole), w: Float64Array.from(w) };
  };
  return {
    B,
    dB,
    at: terms((a, b, i, j) => B[a][i] * B[b][j]),
    du: terms((a, b, i, j) => dB[a][i] * B[b][j]),
    dv: terms((a, b, i, j) => B[a][i] * dB[b][j]),
    edges: edgePlaces(res),
  };
}

type Basis = ReturnType<typeof bernstein>;
type Terms = Basis['at'];

const tables = new Map<number, Basis>();
const basis = (res: number): Basis => {
  let t = tables.get(res);
  if (!t) tables.set(res, (t = bernstein(res)));
  return t;
};

/**
 * Whether the four poles at offsets q0..q3 read backwards come before them read forwards (x, then y, then z),
 * comparing the ends first, then the inner pair.
 */
function reversed(P: Float64Array, q0: number, q1: number, q2: number, q3: number): boolean {
  for (let c = 0; c < 3; c++) {
    const d = P[q3 + c] - P[q0 + c];
    if (d !== 0) return d < 0;
  }
  for (let c = 0; c < 3; c++) {
    const d = P[q2 + c] - P[q1 + c];
    if (d !== 0) return d < 0;
  }
  return false;
}

/** A patch's four edges as its poles from the first point to the last: a = 0, a = res, b = 0, b = res. */
const EDGE_POLES = [
  [0, 1, 2, 3],
  [12, 13, 14, 15],
  [0, 4, 8, 12],
  [3, 7, 11, 15],
];

/** The grid place of point c = 0..res along each edge, (res + 1) a edge. */
function edgePlaces(res: number): Int32Array {
  const n1 = res + 1;
  const out = new Int32Array(4 * n1);
  for (let c = 0; c <= res; c++) {
    out[c] = c;
    out[n1 + c] = res * n1 + c;
    out[2 * n1 + c] = c * n1;
    out[3 * n1 + c] = c * n1 + res;
  }
  return out;
}

/** The triangles of patches at `res` cells a side: fixed by the counts alone. */
export function patchTriangles(face: readonly number[], res: number): { indices: Uint32Array; tri2face: Uint32Array } {
  const n1 = res + 1;
  const per = 2 * res * res;
  const indices = new Uint32Array(face.length * per * 3);
  const tri2face = new Uint32Array(face.length * per);
  let t = 0;
  for (let p = 0; p < face.length; p++) {
    const f = face[p];
    const base = p * n1 * n1;
    for (let a = 0; a < res; a++)
      for (let b = 0; b < res; b++) {
        const q = base + a * n1 + b;
        const o = t * 3;
        indices[o] = q;
        indices[o + 1] = q + n1;
        indices[o + 2] = q + n1 + 1;
        indices[o + 3] = q;
        indices[o + 4] = q + n1 + 1;
        indices[o + 5] = q + 1;
        tri2face[t++] = f;
        tri2face[t++] = f;
      }
  }
  return { indices, tri2face };
}

type Floats = Float32Array | Float64Array;

/** Sums poles o.. of P at grid point t with the terms' weights into sum[0..2]. */
function weigh(P: Float64Array, o: number, terms: Terms, t: number, sum: Float64Array): void {
  let x = 0, y = 0, z = 0; // prettier-ignore
  for (let s = terms.start[t]; s < terms.start[t + 1]; s++) {
    const q = o + terms.pole[s];
    const w = terms.w[s];
    x += P[q] * w;
    y += P[q + 1] * w;
    z += P[q + 2] * w;
  }
  sum[0] = x;
  sum[1] = y;
  sum[2] = z;
}

const point = new Float64Array(3);
const du = new Float64Array(3);
const dv = new Float64Array(3);

/**
 * Writes patch p's points and unsmoothed normals at patch place `to` of the arrays: (res + 1)² points, point
 * (a, b) at the parameters (a/res along i, b/res along j). P holds 48 numbers a patch, P(i, j) at 4i + j.
 */
export function evalPatch(P: Float64Array, p: number, res: number, positions: Floats, normals: Floats, to = p): void {
  const { B, at, du: tu, dv: tv, edges } = basis(res);
  const n1 = res + 1;
  const base = to * n1 * n1;
  const o0 = 48 * p;
  for (let t = 0; t < n1 * n1; t++) {
    const o = 3 * (base + t);
    weigh(P, o0, at, t, point);
    weigh(P, o0, tu, t, du);
    weigh(P, o0, tv, t, dv);
    positions[o] = point[0];
    positions[o + 1] = point[1];
    positions[o + 2] = point[2];
    let nx = du[1] * dv[2] - du[2] * dv[1];
    let ny = du[2] * dv[0] - du[0] * dv[2];
    let nz = du[0] * dv[1] - du[1] * dv[0];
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
  for (let e = 0; e < 4; e++) {
    const ids = EDGE_POLES[e];
    let q0 = o0 + 3 * ids[0];
    let q1 = o0 + 3 * ids[1];
    let q2 = o0 + 3 * ids[2];
    let q3 = o0 + 3 * ids[3];
    const back = reversed(P, q0, q1, q2, q3);
    if (back) [q0, q1, q2, q3] = [q3, q2, q1, q0];
    for (let c = 0; c <= res; c++) {
      const w = B[c];
      const o = 3 * (base + edges[e * n1 + (back ? res - c : c)]);
      for (let d = 0; d < 3; d++)
        positions[o + d] = P[q0 + d] * w[0] + P[q1 + d] * w[1] + P[q2 + d] * w[2] + P[q3 + d] * w[3];
    }
  }
}

/** Groups of points: group g is members[start[g]] .. members[start[g + 1] - 1], ascending. */
export interface SeamGroups {
  start: Int32Array;
  members: Int32Array;
}

/**
 * Numbers the classes of points whose positions agree to 1e-4 in every coordinate, in the order of their first
 * point: the class of each point and the size of each class.
 */
function seamClasses(positions: Float32Array): { cls: Int32Array; count: Int32Array; classes: number } {
  const n = positions.length / 3;
  // an open-addressed table of the first point of each rounded position, probed linearly
  let size = 16;
  while (size < 2 * n) size *= 2;
  const first = new Int32Array(size).fill(-1);
  const cls = new Int32Array(n);
  const count = new Int32Array(n);
  let classes = 0;
  for (let i = 0; i < n; i++) {
    const x = Math.round(positions[3 * i] * 1e4);
    const y = Math.round(positions[3 * i + 1] * 1e4);
    const z = Math.round(positions[3 * i + 2] * 1e4);
    let slot = (Math.imul(x | 0, 73856093) ^ Math.imul(y | 0, 19349663) ^ Math.imul(z | 0, 83492791)) & (size - 1);
    for (;;) {
      const j = first[slot];
      if (j < 0) {
        first[slot] = i;
        cls[i] = classes;
        count[classes++] = 1;
        break;
      }
      if (
        Math.round(positions[3 * j] * 1e4) === x &&
        Math.round(positions[3 * j + 1] * 1e4) === y &&
        Math.round(positions[3 * j + 2] * 1e4) === z
      ) {
        cls[i] = cls[j];
        count[cls[j]]++;
        break;
      }
      slot = (slot + 1) & (size - 1);
    }
  }
  return { cls, count, classes };
}

/** The points whose positions agree to 1e-4 in every coordinate, groups of two or more, members ascending. */
export function seamGroups(positions: Float32Array): SeamGroups {
  const n = positions.length / 3;
  const { cls, count, classes } = seamClasses(positions);
  const group = new Int32Array(classes).fill(-1);
  const start: number[] = [0];
  for (let c = 0; c < classes; c++)
    if (count[c] > 1) {
      group[c] = start.length - 1;
      start.push(start[start.length - 1] + count[c]);
    }
  const fill = Int32Array.from(start);
  const members = new Int32Array(start[start.length - 1]);
  for (let i = 0; i < n; i++) if (group[cls[i]] >= 0) members[fill[group[cls[i]]]++] = i;
  return { start: Int32Array.from(start), members };
}

/**
 * Seam group g: the mean of the members' normals (from `raw`) goes to each member whose own normal lies
 * within the angle; a mean shorter than 1e-9 leaves the group alone.
 */
export function smoothGroup(groups: SeamGroups, g: number, raw: Float32Array, out: Float32Array, cosMax: number): void {
  const { start, members } = groups;
  let x = 0, y = 0, z = 0; // prettier-ignore
  for (let k = start[g]; k < start[g + 1]; k++) {
    const i = members[k];
    x += raw[3 * i];
    y += raw[3 * i + 1];
    z += raw[3 * i + 2];
  }
  const l = Math.hypot(x, y, z);
  if (l < 1e-9) return;
  x /= l;
  y /= l;
  z /= l;
  // a member's test reads only its own normal, which is written after the test (raw may be out)
  for (let k = start[g]; k < start[g + 1]; k++) {
    const i = members[k];
    if (!(raw[3 * i] * x + raw[3 * i + 1] * y + raw[3 * i + 2] * z > cosMax)) continue;
    out[3 * i] = x;
    out[3 * i + 1] = y;
    out[3 * i + 2] = z;
  }
}

/**
 * Shares one normal among coincident points whose normals lie within maxDeg of their mean: each group as
 * `smoothGroup` treats it, summed in ascending order of its points, without listing the groups.
 */
export function smoothSeams(positions: Float32Array, normals: Float32Array, maxDeg = 6): void {
  const cosMax = Math.cos((maxDeg * Math.PI) / 180);
  const n = positions.length / 3;
  const { cls, count, classes } = seamClasses(positions);
  const group = new Int32Array(classes);
  let groups = 0;
  for (let c = 0; c < classes; c++) group[c] = count[c] > 1 ? groups++ : -1;
  const mean = new Float64Array(3 * groups);
  for (let i = 0; i < n; i++) {
    const g = group[cls[i]];
    if (g < 0) continue;
    mean[3 * g] += normals[3 * i];
    mean[3 * g + 1] += normals[3 * i + 1];
    mean[3 * g + 2] += normals[3 * i + 2];
  }
  const kept = new Uint8Array(groups);
  for (let g = 0; g < groups; g++) {
    const x = mean[3 * g];
    const y = mean[3 * g + 1];
    const z = mean[3 * g + 2];
    const l = Math.hypot(x, y, z);
    if (l < 1e-9) continue;
    kept[g] = 1;
    mean[3 * g] = x / l;
    mean[3 * g + 1] = y / l;
    mean[3 * g + 2] = z / l;
  }
  // a point's test reads only its own normal, which is written after the test
  for (let i = 0; i < n; i++) {
    const g = group[cls[i]];
    if (g < 0 || !kept[g]) continue;
    const x = mean[3 * g];
    const y = mean[3 * g + 1];
    const z = mean[3 * g + 2];
    if (!(normals[3 * i] * x + normals[3 * i + 1] * y + normals[3 * i + 2] * z > cosMax)) continue;
    normals[3 * i] = x;
    normals[3 * i + 1] = y;
    normals[3 * i + 2] = z;
  }
}

/** The patches' mesh, run by run: their points, normals (shared across tangential seams when smooth) and triangles. */
export function tessellateRuns(runs: PatchRuns, res = 8, smooth = true): Tess {
  const n = runs.count * (res + 1) * (res + 1);
  const positions = new Float32Array(3 * n);
  const normals = new Float32Array(3 * n);
  runs.each((P, first, count) => {
    for (let k = 0; k < count; k++) evalPatch(P, k, res, positions, normals, first + k);
  });
  if (smooth) smoothSeams(positions, normals);
  return { positions, normals, ...patchTriangles(runs.face, res) };
}

export function tessellate(patches: Patches, res = 8, smooth = true): Tess {
  const P = new Float64Array(48 * patches.poles.length);
  patches.poles.forEach((poles, p) =>
    poles.forEach((q, k) => {
      const o = 48 * p + 3 * k;
      P[o] = q[0];
      P[o + 1] = q[1];
      P[o + 2] = q[2];
    }),
  );
  return tessellateRuns(wholeRuns(P, patches.face, patches.levels ?? 0), res, smooth);
}

/**
 * Cells a side per patch for the preview, falling with the patch count: 8 for an unsubdivided cage, 5 above
 * 400 cage faces, 4 for a subdivided cage (its patches are a quarter of the size), 2 above 3000 patches.
 */
export function previewRes(patches: Pick<PatchRuns, 'count' | 'levels'>, cageFaces: number): number {
  if (patches.count > 3000) return 2;
  if (patches.levels) return 4;
  return cageFaces > 400 ? 5 : 8;
}
