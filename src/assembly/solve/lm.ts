// Damped least squares (Levenberg–Marquardt) with a central-difference Jacobian.

/**
 * Solves M x = b in place by Gauss–Jordan elimination with partial pivoting, M being size × size row by
 * row; x is left in b. False when a pivot is below 1e-14.
 */
export function gaussJordan(M: Float64Array, size: number, b: Float64Array): boolean {
  for (let col = 0; col < size; col++) {
    let best = col;
    for (let r = col + 1; r < size; r++) if (Math.abs(M[r * size + col]) > Math.abs(M[best * size + col])) best = r;
    if (!(Math.abs(M[best * size + col]) >= 1e-14)) return false;
    const rc = col * size;
    if (best !== col) {
      const rb = best * size;
      for (let c = 0; c < size; c++) {
        const t = M[rb + c];
        M[rb + c] = M[rc + c];
        M[rc + c] = t;
      }
      const t = b[best];
      b[best] = b[col];
      b[col] = t;
    }
    const pivot = M[rc + col];
    for (let c = col; c < size; c++) M[rc + c] /= pivot;
    b[col] /= pivot;
    for (let r = 0; r < size; r++) {
      if (r === col) continue;
      const rr = r * size;
      const f = M[rr + col];
      if (f === 0) continue;
      for (let c = col; c < size; c++) M[rr + c] -= f * M[rc + c];
      b[r] -= f * b[col];
    }
  }
  return true;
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

/** One group of unknowns of the normal equations: where its numbers sit in the shared buffers. */
interface Block {
  /** Its unknowns are order[from … from + size), ascending; diag and single are indexed alike. */
  from: number;
  size: number;
  /** Its whole part of A, size × size row by row (lower triangle) from `at` in `whole`… */
  whole: boolean;
  /** …or its k residuals that move more than one of its unknowns, k × size from `at` in `few`. */
  k: number;
  at: number;
}

/** The least any unknown's own residual must hold it for a group to be solved through its few shared residuals. */
const HELD = 1e-10;
/** Refinements of a step solved through few shared residuals. */
const REFINE = 2;

/**
 * The normal equations of one damped least-squares step, A δ = −g with A = JᵀJ and g = Jᵀr, split into
 * the groups of unknowns that share no residual: A is zero between groups, so each group is solved on
 * its own. A group whose unknowns are tied by only a few residuals (a long chain dragged by one point)
 * is solved through those residuals instead of its whole square block. Sums run in residual order.
 */
export class NormalEquations {
  readonly n: number;
  readonly g: Float64Array;
  private readonly blocks: Block[] = [];
  private readonly order: Int32Array;
  /** The diagonal of A, and the part of it from residuals that move one unknown alone. */
  private readonly diag: Float64Array;
  private readonly single: Float64Array;
  private readonly whole: Float64Array;
  private readonly few: Float64Array;
  // scratch for the steps, sized for the largest group
  private readonly M: Float64Array;
  private readonly vec: Float64Array[];
  private readonly V: Float64Array;
  private readonly C: Float64Array;
  private readonly w: Float64Array;
  private readonly Ux: Float64Array;

  constructor(J: readonly SparseColumn[], r: readonly number[]) {
    const n = J.length,
      m = r.length;
    this.n = n;
    this.g = new Float64Array(n);
    // the unknowns each residual moves, in unknown order: row k is rowCol/rowVal[at[k] … at[k + 1])
    const at = new Int32Array(m + 1);
    for (const c of J) for (const k of c.idx) at[k + 1]++;
    for (let k = 0; k < m; k++) at[k + 1] += at[k];
    const fill = at.slice(0, m);
    const rowCol = new Int32Array(at[m]),
      rowVal = new Float64Array(at[m]);
    for (let i = 0; i < n; i++) {
      const c = J[i];
      let s = 0;
      for (let p = 0; p < c.idx.length; p++) {
        const k = c.idx[p];
        s += c.val[p] * r[k];
        rowCol[fill[k]] = i;
        rowVal[fill[k]++] = c.val[p];
      }
      this.g[i] = s;
    }
    // unknowns that share a residual are in one group
    const parent = new Int32Array(n);
    for (let i = 0; i < n; i++) parent[i] = i;
    const find = (i: number) => {
      while (parent[i] !== i) i = parent[i] = parent[parent[i]];
      return i;
    };
    for (let k = 0; k < m; k++)
      for (let p = at[k] + 1; p < at[k + 1]; p++) parent[find(rowCol[p])] = find(rowCol[at[k]]);
    const blockOf = new Int32Array(n).fill(-1);
    const sizes: number[] = [];
    for (let i = 0; i < n; i++) {
      const root = find(i);
      if (blockOf[root] < 0) {
        blockOf[root] = sizes.length;
        sizes.push(0);
      }
      blockOf[i] = blockOf[root];
      sizes[blockOf[i]]++;
    }
    let from = 0;
    for (const size of sizes) {
      this.blocks.push({ from, size, whole: true, k: 0, at: 0 });
      from += size;
    }
    // position of each unknown in `order`: its group's unknowns side by side, ascending
    const pos = new Int32Array(n);
    const next = this.blocks.map((B) => B.from);
    this.order = new Int32Array(n);
    for (let i = 0; i < n; i++) {
      pos[i] = next[blockOf[i]]++;
      this.order[pos[i]] = i;
    }
    this.diag = new Float64Array(n);
    this.single = new Float64Array(n);
    const shared = new Int32Array(this.blocks.length);
    for (let k = 0; k < m; k++) {
      const a = at[k],
        z = at[k + 1];
      if (a === z) continue;
      for (let p = a; p < z; p++) this.diag[pos[rowCol[p]]] += rowVal[p] * rowVal[p];
      if (z - a === 1) this.single[pos[rowCol[a]]] += rowVal[a] * rowVal[a];
      else shared[blockOf[rowCol[a]]]++;
    }
    let wholeSize = 0,
      fewSize = 0,
      biggest = 0,
      mostShared = 0;
    this.blocks.forEach((B, b) => {
      const k = shared[b];
      let held = 6 * k * k < B.size * B.size;
      for (let i = B.from; held && i < B.from + B.size; i++) held = this.single[i] >= HELD;
      B.whole = !held;
      biggest = Math.max(biggest, B.size);
      if (B.whole) {
        B.at = wholeSize;
        wholeSize += B.size * B.size;
      } else {
        B.k = k;
        B.at = fewSize;
        fewSize += k * B.size;
        mostShared = Math.max(mostShared, k * B.size);
      }
    });
    this.whole = new Float64Array(wholeSize);
    this.few = new Float64Array(fewSize);
    const filled = new Int32Array(this.blocks.length);
    for (let k = 0; k < m; k++) {
      const a = at[k],
        z = at[k + 1];
      if (a === z) continue;
      const b = blockOf[rowCol[a]];
      const B = this.blocks[b];
      if (B.whole) {
        for (let p = a; p < z; p++) {
          const row = B.at + (pos[rowCol[p]] - B.from) * B.size - B.from;
          for (let q = a; q <= p; q++) this.whole[row + pos[rowCol[q]]] += rowVal[p] * rowVal[q];
        }
      } else if (z - a > 1) {
        const row = B.at + filled[b]++ * B.size - B.from;
        for (let p = a; p < z; p++) this.few[row + pos[rowCol[p]]] = rowVal[p];
      }
    }
    let widest = 0;
    for (const B of this.blocks) if (B.whole) widest = Math.max(widest, B.size);
    this.M = new Float64Array(widest * widest);
    this.vec = Array.from({ length: 6 }, () => new Float64Array(biggest));
    const k = Math.max(0, ...this.blocks.map((B) => B.k));
    this.V = new Float64Array(mostShared);
    this.C = new Float64Array(k * k);
    this.w = new Float64Array(k);
    this.Ux = new Float64Array(k);
  }

  /** The groups: their unknowns, and whether each is solved by its whole block. */
  groups(): { unknowns: number[]; whole: boolean }[] {
    return this.blocks.map((B) => ({
      unknowns: Array.from(this.order.subarray(B.from, B.from + B.size)),
      whole: B.whole,
    }));
  }

  /** The step δ of damping λ: (A + λ (diag A + 1e-9) + λ 1e-6) δ = −g; null when a pivot is below 1e-14. */
  step(lambda: number): Float64Array | null {
    const delta = new Float64Array(this.n);
    for (const B of this.blocks) {
      const y = B.whole ? this.wholeStep(B, lambda) : this.fewShared(B, lambda);
      if (!y) return null;
      for (let i = 0; i < B.size; i++) delta[this.order[B.from + i]] = y[i];
    }
    return delta;
  }

  /** The damping of the unknown at position i: A's diagonal entry there becomes this. */
  private damped(i: number, lambda: number, base: number): number {
    return base + lambda * (this.diag[i] + 1e-9) + lambda * 1e-6;
  }

  /** The block's step by elimination of the whole damped block: the same numbers as eliminating all of A. */
  private wholeStep(B: Block, lambda: number): Float64Array | null {
    const { from, size, at } = B;
    const { M, whole } = this;
    const y = this.vec[0];
    for (let i = 0; i < size; i++) {
      const row = i * size;
      for (let j = 0; j < i; j++) M[row + j] = M[j * size + i] = whole[at + row + j];
      M[row + i] = this.damped(from + i, lambda, whole[at + row + i]);
      y[i] = -this.g[this.order[from + i]];
    }
    return gaussJordan(M, size, y) ? y : null;
  }

  /**
   * The damped block is D + UᵀU with D diagonal and positive. Scaled by S = D^-½ it is I + VᵀV with
   * V = U S, whose inverse needs only the k × k matrix I + V Vᵀ (all its pivots are at least 1):
   * x = S (c − Vᵀ (I + V Vᵀ)⁻¹ V c) with c = S b. That form loses digits to cancellation when the
   * damping is light, so the step is refined against the block itself until it solves it to rounding.
   */
  private fewShared(B: Block, lambda: number): Float64Array | null {
    const { from, size, k, at } = B;
    const { V, C, w, Ux, few } = this;
    const [D, S, b, x, y, dx] = this.vec;
    for (let i = 0; i < size; i++) {
      const d = this.damped(from + i, lambda, this.single[from + i]);
      if (!(d >= 1e-14) || !Number.isFinite(d)) return null;
      D[i] = d;
      S[i] = 1 / Math.sqrt(d);
      b[i] = -this.g[this.order[from + i]];
    }
    for (let p = 0; p < k; p++) for (let i = 0; i < size; i++) V[p * size + i] = few[at + p * size + i] * S[i];
    for (let p = 0; p < k; p++) {
      for (let q = 0; q <= p; q++) {
        let s = p === q ? 1 : 0;
        for (let i = 0; i < size; i++) s += V[p * size + i] * V[q * size + i];
        C[p * k + q] = s;
      }
    }
    if (!cholesky(C, k)) return null;
    /** out = (D + UᵀU)⁻¹ rhs, rhs overwritten. */
    const solveInto = (rhs: Float64Array, out: Float64Array) => {
      for (let i = 0; i < size; i++) rhs[i] *= S[i];
      for (let p = 0; p < k; p++) {
        let s = 0;
        for (let i = 0; i < size; i++) s += V[p * size + i] * rhs[i];
        w[p] = s;
      }
      choleskySolve(C, k, w);
      for (let i = 0; i < size; i++) {
        let z = rhs[i];
        for (let p = 0; p < k; p++) z -= V[p * size + i] * w[p];
        out[i] = z * S[i];
      }
    };
    for (let i = 0; i < size; i++) y[i] = b[i];
    solveInto(y, x);
    for (let round = 0; round < REFINE; round++) {
      // y = b − (D + UᵀU) x
      for (let p = 0; p < k; p++) {
        let s = 0;
        for (let i = 0; i < size; i++) s += few[at + p * size + i] * x[i];
        Ux[p] = s;
      }
      for (let i = 0; i < size; i++) {
        let s = b[i] - D[i] * x[i];
        for (let p = 0; p < k; p++) s -= few[at + p * size + i] * Ux[p];
        y[i] = s;
      }
      solveInto(y, dx);
      for (let i = 0; i < size; i++) x[i] += dx[i];
    }
    return x;
  }
}

/** Factors the lower triangle of the size × size matrix M in place into L with L Lᵀ = M; false when a pivot is below 1e-14. */
function cholesky(M: Float64Array, size: number): boolean {
  for (let j = 0; j < size; j++) {
    const rj = j * size;
    let d = M[rj + j];
    for (let k = 0; k < j; k++) d -= M[rj + k] * M[rj + k];
    if (!(d >= 1e-14)) return false;
    const pivot = Math.sqrt(d);
    M[rj + j] = pivot;
    for (let i = j + 1; i < size; i++) {
      const ri = i * size;
      let s = M[ri + j];
      for (let k = 0; k < j; k++) s -= M[ri + k] * M[rj + k];
      M[ri + j] = s / pivot;
    }
  }
  return true;
}

/** Solves L Lᵀ x = y in place, L the factor `cholesky` left in the lower triangle. */
function choleskySolve(L: Float64Array, size: number, y: Float64Array): void {
  for (let i = 0; i < size; i++) {
    const row = i * size;
    let s = y[i];
    for (let k = 0; k < i; k++) s -= L[row + k] * y[k];
    y[i] = s / L[row + i];
  }
  for (let i = size - 1; i >= 0; i--) {
    let s = y[i];
    for (let k = i + 1; k < size; k++) s -= L[k * size + i] * y[k];
    y[i] = s / L[i * size + i];
  }
}

/**
 * Minimises the sum of squares of f(x) from x0 within the given number of iterations. `jacobian`, when
 * given, must give the columns of numericJacobian(f, x), exactly or to rounding (it may get them faster,
 * knowing which residuals each unknown can move).
 */
export function lm(
  f: (x: number[]) => number[],
  x0: readonly number[],
  iterations = 30,
  jacobian: (x: number[]) => SparseColumn[] = (x) => numericJacobian(f, x),
): number[] {
  let x = x0.slice();
  let r = f(x);
  let cost = sumSq(r);
  let lambda = 1e-3;
  for (let it = 0; it < iterations && cost > 1e-14; it++) {
    const normal = new NormalEquations(jacobian(x), r);
    let improved = false;
    for (let tr = 0; tr < 8; tr++) {
      const delta = normal.step(lambda);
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
