// The patches as a triangle mesh for the form view: points and normals on a grid of parameters per patch,
// two triangles a cell, each carrying its cage face; normals are shared across seams where patches meet
// tangentially. Points on a patch's edge are evaluated from that edge's four poles in an order fixed by
// the poles themselves, so two patches sharing an edge give the very same points there (no crack).
import type { Patches, Tess, V3 } from './types';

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

/** Whether pole sequence q read backwards comes before it read forwards (x, then y, then z). */
function reversed(q: readonly V3[]): boolean {
  for (let k = 0; k < 2; k++)
    for (let c = 0; c < 3; c++) {
      const d = q[3 - k][c] - q[k][c];
      if (d !== 0) return d < 0;
    }
  return false;
}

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
 * (a, b) at the parameters (a/res along i, b/res along j).
 */
export function evalPatch(P: readonly V3[], p: number, res: number, positions: Floats, normals: Floats): void {
  const { B, dB } = basis(res);
  const n1 = res + 1;
  const base = p * n1 * n1;
  for (let a = 0; a <= res; a++)
    for (let b = 0; b <= res; b++) {
      const o = 3 * (base + a * n1 + b);
      let x = 0, y = 0, z = 0, ux = 0, uy = 0, uz = 0, vx = 0, vy = 0, vz = 0; // prettier-ignore
      for (let i = 0; i < 4; i++)
        for (let j = 0; j < 4; j++) {
          const q = P[4 * i + j];
          const w = B[a][i] * B[b][j];
          const wu = dB[a][i] * B[b][j];
          const wv = B[a][i] * dB[b][j];
          x += q[0] * w;
          y += q[1] * w;
          z += q[2] * w;
          ux += q[0] * wu;
          uy += q[1] * wu;
          uz += q[2] * wu;
          vx += q[0] * wv;
          vy += q[1] * wv;
          vz += q[2] * wv;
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
  const edges: [number[], (c: number) => number][] = [
    [[0, 1, 2, 3], (c) => c], // a = 0
    [[12, 13, 14, 15], (c) => res * n1 + c], // a = res
    [[0, 4, 8, 12], (c) => c * n1], // b = 0
    [[3, 7, 11, 15], (c) => c * n1 + res], // b = res
  ];
  for (const [ids, point] of edges) {
    const q = ids.map((k) => P[k]);
    const back = reversed(q);
    if (back) q.reverse();
    for (let c = 0; c <= res; c++) {
      const w = B[c];
      const o = 3 * (base + point(back ? res - c : c));
      for (let d = 0; d < 3; d++) positions[o + d] = q[0][d] * w[0] + q[1][d] * w[1] + q[2][d] * w[2] + q[3][d] * w[3];
    }
  }
}

/** The points whose positions agree to 1e-4 in every coordinate, groups of two or more, members ascending. */
export function seamGroups(positions: Float32Array): number[][] {
  const groups = new Map<string, number[]>();
  for (let i = 0; i < positions.length / 3; i++) {
    const key = `${Math.round(positions[3 * i] * 1e4)},${Math.round(positions[3 * i + 1] * 1e4)},${Math.round(positions[3 * i + 2] * 1e4)}`;
    const g = groups.get(key);
    if (g) g.push(i);
    else groups.set(key, [i]);
  }
  return [...groups.values()].filter((g) => g.length > 1);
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
  const take = g.filter((i) => raw[3 * i] * x + raw[3 * i + 1] * y + raw[3 * i + 2] * z > cosMax);
  for (const i of take) out.set([x, y, z], 3 * i);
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
  patches.poles.forEach((P, p) => evalPatch(P, p, res, positions, normals));
  if (smooth) smoothSeams(positions, normals);
  return { positions, normals, ...patchTriangles(patches.face, res) };
}
