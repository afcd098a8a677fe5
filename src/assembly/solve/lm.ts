// Damped least squares (Levenberg–Marquardt) with a central-difference Jacobian, for small problems.

/** Solves M x = b in place by Gauss–Jordan elimination with partial pivoting; null when a pivot is below 1e-14. */
export function gaussJordan(M: number[][], b: number[]): number[] | null {
  const n = b.length;
  for (let col = 0; col < n; col++) {
    let best = col;
    for (let r = col + 1; r < n; r++) if (Math.abs(M[r][col]) > Math.abs(M[best][col])) best = r;
    if (!(Math.abs(M[best][col]) >= 1e-14)) return null;
    if (best !== col) {
      [M[best], M[col]] = [M[col], M[best]];
      [b[best], b[col]] = [b[col], b[best]];
    }
    const pivot = M[col][col];
    const rowC = M[col];
    for (let c = col; c < n; c++) rowC[c] /= pivot;
    b[col] /= pivot;
    for (let r = 0; r < n; r++) {
      if (r === col) continue;
      const f = M[r][col];
      if (f === 0) continue;
      const row = M[r];
      for (let c = col; c < n; c++) row[c] -= f * rowC[c];
      b[r] -= f * b[col];
    }
  }
  return b;
}

const sumSq = (r: readonly number[]) => {
  let s = 0;
  for (const v of r) s += v * v;
  return s;
};

/** A Jacobian column: the residual indices that move, ascending, and their slopes. */
export interface SparseColumn {
  idx: number[];
  val: number[];
}

/**
 * The central-difference Jacobian of f at x, column by column, with h = 1e-4 × max(1, |x_i|) and a
 * slope also at a clamped limit. Entries whose residuals do not move are left out.
 */
export function numericJacobian(f: (x: number[]) => number[], x: readonly number[]): SparseColumn[] {
  const cols: SparseColumn[] = [];
  for (let i = 0; i < x.length; i++) {
    const h = 1e-4 * Math.max(1, Math.abs(x[i]));
    const xp = x.slice(),
      xm = x.slice();
    xp[i] += h;
    xm[i] -= h;
    const fp = f(xp),
      fm = f(xm);
    const col: SparseColumn = { idx: [], val: [] };
    for (let k = 0; k < fp.length; k++) {
      const d = (fp[k] - fm[k]) / (2 * h);
      if (d === 0) continue;
      col.idx.push(k);
      col.val.push(d);
    }
    cols.push(col);
  }
  return cols;
}

/** The dot product of two sparse columns, summed in residual order. */
function sparseDot(a: SparseColumn, b: SparseColumn): number {
  let s = 0;
  for (let p = 0, q = 0; p < a.idx.length && q < b.idx.length;) {
    if (a.idx[p] === b.idx[q]) s += a.val[p++] * b.val[q++];
    else if (a.idx[p] < b.idx[q]) p++;
    else q++;
  }
  return s;
}

/**
 * Minimises the sum of squares of f(x) from x0 within the given number of iterations. `jacobian`, when
 * given, must give the columns of numericJacobian(f, x) (it may get them faster, knowing which residuals
 * each unknown can move).
 */
export function lm(
  f: (x: number[]) => number[],
  x0: readonly number[],
  iterations = 30,
  jacobian: (x: number[]) => SparseColumn[] = (x) => numericJacobian(f, x),
): number[] {
  const n = x0.length;
  let x = x0.slice();
  let r = f(x);
  let cost = sumSq(r);
  let lambda = 1e-3;
  for (let it = 0; it < iterations && cost > 1e-14; it++) {
    const J = jacobian(x);
    const A: number[][] = [];
    const g = new Array<number>(n);
    for (let i = 0; i < n; i++) {
      const row = new Array<number>(n);
      for (let j = 0; j <= i; j++) {
        const v = sparseDot(J[i], J[j]);
        row[j] = v;
        if (j < i) A[j][i] = v;
      }
      A.push(row);
      let s = 0;
      const c = J[i];
      for (let p = 0; p < c.idx.length; p++) s += c.val[p] * r[c.idx[p]];
      g[i] = s;
    }
    let improved = false;
    for (let tr = 0; tr < 8; tr++) {
      const M = A.map((row, i) => {
        const copy = row.slice();
        copy[i] = row[i] + lambda * (row[i] + 1e-9) + lambda * 1e-6;
        return copy;
      });
      const delta = gaussJordan(
        M,
        g.map((v) => -v),
      );
      if (!delta) {
        lambda *= 10;
        continue;
      }
      const xn = x.map((v, i) => v + delta[i]);
      const rn = f(xn);
      const cn = sumSq(rn);
      if (cn < cost) {
        x = xn;
        r = rn;
        cost = cn;
        lambda = Math.max(1e-9, lambda / 4);
        improved = true;
        break;
      }
      lambda *= 8;
    }
    if (!improved) break;
  }
  return x;
}
