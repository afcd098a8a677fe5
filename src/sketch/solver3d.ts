// Constraint solve of a 3D-sketch polyline: axis, length, parallel, perpendicular and equal segments.
import type { V3 } from './types';
import { len, normalize, sub } from '../lib/vec3';

export type C3Kind = 'fix' | 'axisX' | 'axisY' | 'axisZ' | 'length' | 'parallel' | 'perpendicular' | 'equal';

/** A 3D-sketch constraint: `a` (and `b`) are point indices for "fix", segment indices otherwise. */
export interface C3 {
  id: string;
  kind: C3Kind;
  a: number;
  b?: number;
  value?: number;
}

export interface Solve3Result {
  ok: boolean;
  points: V3[];
  dof: number;
}

type Vec = [number, number, number];

/** The length of segment i. */
export function segLength(points: readonly V3[], i: number): number {
  if (i < 0 || i + 1 >= points.length) return 0;
  return len(sub(points[i + 1], points[i]));
}

type Rows3 = (pts: Vec[]) => number[];

/** One row builder per kind; a segment index outside the polyline gives no rows. */
const ROWS3: Record<C3Kind, (c: C3, segs: number) => Rows3 | null> = {
  fix: () => null,
  axisX: (c, s) => axis(c.a, s, [1, 2]),
  axisY: (c, s) => axis(c.a, s, [0, 2]),
  axisZ: (c, s) => axis(c.a, s, [0, 1]),
  length: (c, s) => (valid(c.a, s) ? (p) => [len(d(p, c.a)) - (c.value ?? 0)] : null),
  parallel: (c, s) =>
    pair(c, s, (u, w) => [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]),
  perpendicular: (c, s) => pair(c, s, (u, w) => [u[0] * w[0] + u[1] * w[1] + u[2] * w[2]]),
  equal: (c, s) => (valid(c.a, s) && valid(c.b, s) ? (p) => [len(d(p, c.a)) - len(d(p, c.b!))] : null),
};

const valid = (i: number | undefined, segs: number): i is number =>
  i !== undefined && Number.isInteger(i) && i >= 0 && i < segs;
const d = (p: Vec[], i: number): Vec => sub(p[i + 1], p[i]);
const axis = (i: number, segs: number, comps: [number, number]): Rows3 | null =>
  valid(i, segs) ? (p) => comps.map((k) => d(p, i)[k]) : null;
const pair = (c: C3, segs: number, f: (u: Vec, w: Vec) => number[]): Rows3 | null =>
  valid(c.a, segs) && valid(c.b, segs) ? (p) => f(normalize(d(p, c.a)), normalize(d(p, c.b!))) : null;

/** Solves the points under the constraints, moving free points as little as possible. */
export function solve3d(points: readonly V3[], constraints: readonly C3[]): Solve3Result {
  const fixed = new Set(constraints.filter((c) => c.kind === 'fix').map((c) => c.a));
  const varOf: number[] = [];
  const x: number[] = [];
  points.forEach((p, i) => {
    varOf.push(fixed.has(i) ? -1 : x.length);
    if (!fixed.has(i)) x.push(p[0], p[1], p[2]);
  });
  const segs = points.length - 1;
  const builders = constraints.map((c) => ROWS3[c.kind](c, segs)).filter((r): r is Rows3 => r !== null);
  const at = (v: readonly number[]): Vec[] =>
    points.map((p, i) => (varOf[i] < 0 ? [p[0], p[1], p[2]] : [v[varOf[i]], v[varOf[i] + 1], v[varOf[i] + 2]]));
  const resid = (v: readonly number[]): number[] => {
    const p = at(v);
    return builders.flatMap((b) => b(p));
  };
  const sq = (r: number[]) => r.reduce((s, v) => s + v * v, 0);
  const jac = (v: number[], r0: number[]): number[][] => {
    const J = r0.map(() => new Array<number>(v.length).fill(0));
    for (let k = 0; k < v.length; k++) {
      const old = v[k];
      v[k] = old + 1e-7;
      resid(v).forEach((ri, i) => (J[i][k] = (ri - r0[i]) / 1e-7));
      v[k] = old;
    }
    return J;
  };
  let r = resid(x);
  let err = sq(r);
  for (let it = 0; it < 60 && err > 1e-20 && r.length > 0 && x.length > 0; it++) {
    const J = jac(x, r);
    const A = J.map((a) => J.map((b) => a.reduce((s, v, k) => s + v * b[k], 0)));
    let lambda = 1e-9;
    let taken = false;
    for (let t = 0; t < 8 && !taken; t++, lambda *= 100) {
      const y = gaussJordan(
        A.map((row, i) => row.map((v, j) => v + (i === j ? lambda : 0))),
        r.map((v) => -v),
      );
      if (!y) continue;
      const xn = x.map((v, k) => v + J.reduce((s, row, i) => s + row[k] * y[i], 0));
      const rn = resid(xn);
      const en = sq(rn);
      if (en < err) {
        x.splice(0, x.length, ...xn);
        r = rn;
        err = en;
        taken = true;
      }
    }
    if (!taken) break;
  }
  // Counted at the solution, not where the last iteration started: a solved sketch solved again must
  // report the same count, and a step can cross the places where the rank drops.
  const J = jac(x, r);
  const dof = Math.max(0, x.length - rank(J, x.length));
  return { ok: err < 1e-12, points: at(x), dof };
}

function gaussJordan(A: number[][], b: number[]): number[] | null {
  const n = b.length;
  const a = A.map((row, i) => [...row, b[i]]);
  for (let k = 0; k < n; k++) {
    let p = k;
    for (let i = k + 1; i < n; i++) if (Math.abs(a[i][k]) > Math.abs(a[p][k])) p = i;
    if (Math.abs(a[p][k]) < 1e-14) return null;
    [a[k], a[p]] = [a[p], a[k]];
    const piv = a[k][k];
    for (let j = k; j <= n; j++) a[k][j] /= piv;
    for (let i = 0; i < n; i++) {
      if (i === k || a[i][k] === 0) continue;
      const f = a[i][k];
      for (let j = k; j <= n; j++) a[i][j] -= f * a[k][j];
    }
  }
  return a.map((row) => row[n]);
}

/** Column-by-column elimination with partial pivoting; columns whose best entry is below 1e-6 add nothing. */
function rank(J: number[][], n: number): number {
  const a = J.map((row) => row.slice());
  let r = 0;
  for (let c = 0; c < n && r < a.length; c++) {
    let p = r;
    for (let i = r + 1; i < a.length; i++) if (Math.abs(a[i][c]) > Math.abs(a[p][c])) p = i;
    if (Math.abs(a[p][c]) < 1e-6) continue;
    [a[r], a[p]] = [a[p], a[r]];
    for (let i = r + 1; i < a.length; i++) {
      const f = a[i][c] / a[r][c];
      if (f !== 0) for (let j = c; j < n; j++) a[i][j] -= f * a[r][j];
    }
    r++;
  }
  return r;
}

const AXES: { kind: 'axisX' | 'axisY' | 'axisZ'; k: number }[] = [
  { kind: 'axisX', k: 0 },
  { kind: 'axisY', k: 1 },
  { kind: 'axisZ', k: 2 },
];

/** Adds an axis constraint to every segment within 3° of a world axis that has none yet. */
export function autoConstrain3d(points: readonly V3[], constraints: readonly C3[], newId: () => string): C3[] {
  const out = constraints.slice();
  const cos3 = Math.cos((3 * Math.PI) / 180);
  for (let i = 0; i + 1 < points.length; i++) {
    if (constraints.some((c) => c.a === i && (c.kind === 'axisX' || c.kind === 'axisY' || c.kind === 'axisZ')))
      continue;
    const u = normalize(sub(points[i + 1], points[i]));
    const hit = AXES.find((a) => Math.abs(u[a.k]) > cos3);
    if (hit) out.push({ id: newId(), kind: hit.kind, a: i });
  }
  return out;
}
