// The plain dense form of the sketch solve (one system of every row and variable): the yardstick the
// grouped sparse solver is checked against in tests and benchmarks.
import { applySolution, type SolveResult } from './solver';
import { buildSystem } from './solverRows';
import type { SketchData } from './types';

function residuals(rows: ((x: Float64Array) => number)[], x: Float64Array, out: Float64Array): number {
  let s = 0;
  rows.forEach((f, i) => {
    out[i] = f(x);
    s += out[i] * out[i];
  });
  return s;
}

function jacobian(rows: ((x: Float64Array) => number)[], x: Float64Array, central: boolean): Float64Array[] {
  const m = rows.length;
  const n = x.length;
  const J = Array.from({ length: m }, () => new Float64Array(n));
  const r0 = Float64Array.from(rows, (f) => f(x));
  for (let k = 0; k < n; k++) {
    const x0 = x[k];
    const h = (central ? 1e-6 : 1e-7) * Math.max(1, Math.abs(x0));
    x[k] = x0 + h;
    const plus = rows.map((f) => f(x));
    x[k] = x0 - h;
    for (let i = 0; i < m; i++) J[i][k] = central ? (plus[i] - rows[i](x)) / (2 * h) : (plus[i] - r0[i]) / h;
    x[k] = x0;
  }
  return J;
}

/** Gaussian elimination with partial pivoting; null when a pivot is below 1e-14. */
function gauss(A: Float64Array[], b: Float64Array): Float64Array | null {
  const m = b.length;
  const a = A.map((row, i) => {
    const r = new Float64Array(m + 1);
    r.set(row);
    r[m] = b[i];
    return r;
  });
  for (let k = 0; k < m; k++) {
    let p = k;
    for (let i = k + 1; i < m; i++) if (Math.abs(a[i][k]) > Math.abs(a[p][k])) p = i;
    if (Math.abs(a[p][k]) < 1e-14) return null;
    [a[k], a[p]] = [a[p], a[k]];
    for (let i = k + 1; i < m; i++) {
      const f = a[i][k] / a[k][k];
      if (f !== 0) for (let j = k; j <= m; j++) a[i][j] -= f * a[k][j];
    }
  }
  const y = new Float64Array(m);
  for (let i = m - 1; i >= 0; i--) {
    let s = a[i][m];
    for (let j = i + 1; j < m; j++) s -= a[i][j] * y[j];
    y[i] = s / a[i][i];
  }
  return y;
}

export function denseRank(J: Float64Array[]): number {
  const rows: Float64Array[] = [];
  for (const r of J) {
    const mx = r.reduce((a, v) => Math.max(a, Math.abs(v)), 0);
    if (mx > 1e-12) rows.push(r.map((v) => v / mx));
  }
  const n = rows[0]?.length ?? 0;
  const usedR = new Uint8Array(rows.length);
  const usedC = new Uint8Array(n);
  let rank = 0;
  for (;;) {
    let best = 0;
    let bi = -1;
    let bc = -1;
    rows.forEach((r, i) => {
      if (usedR[i]) return;
      for (let c = 0; c < n; c++) if (!usedC[c] && Math.abs(r[c]) > best) [best, bi, bc] = [Math.abs(r[c]), i, c];
    });
    if (bi < 0 || best < 1e-7) break;
    rank++;
    usedR[bi] = 1;
    usedC[bc] = 1;
    const p = rows[bi];
    rows.forEach((r, i) => {
      if (usedR[i]) return;
      const f = r[bc] / p[bc];
      if (f !== 0) for (let c = 0; c < n; c++) r[c] -= f * p[c];
    });
  }
  return rank;
}

export function solveDense(sketch: SketchData, lock: ReadonlySet<string> = new Set()): SolveResult {
  const sys = buildSystem(sketch, lock);
  const x = Float64Array.from(sys.x0);
  const rows = sys.rows;
  const m = rows.length;
  const n = x.length;
  const r = new Float64Array(m);
  const r2 = new Float64Array(m);
  let err = residuals(rows, x, r);
  let lambda = 1e-6;
  if (n > 0 && m > 0) {
    for (let it = 0; it < 60 && err > 1e-20; it++) {
      const J = jacobian(rows, x, false);
      const JJ = J.map((a) => Float64Array.from(J, (b) => a.reduce((s, v, k) => s + v * b[k], 0)));
      let taken = false;
      for (let t = 0; t < 8; t++) {
        const A = JJ.map((row, i) => {
          const c = Float64Array.from(row);
          c[i] += lambda;
          return c;
        });
        const y = gauss(A, r);
        if (!y) {
          lambda *= 10;
          continue;
        }
        const xn = Float64Array.from(x, (v, k) => v - J.reduce((s, row, i) => s + row[k] * y[i], 0));
        const e2 = residuals(rows, xn, r2);
        if (e2 < err || e2 < 1e-20) {
          x.set(xn);
          r.set(r2);
          err = e2;
          lambda = Math.max(lambda / 10, 1e-12);
          taken = true;
          break;
        }
        lambda *= 10;
      }
      if (!taken) break;
    }
  }
  const dof = n > 0 && m > 0 ? n - denseRank(jacobian(rows, x, true)) : n;
  return { ok: err < 1e-10, residual: Math.sqrt(err), dof, sketch: applySolution(sketch, sys, x) };
}
