// Damped minimal-norm Gauss–Newton solve of a 2D sketch, with the count of remaining degrees of freedom.
//
// Independent groups of constraints (rows that share no variable) are solved apart, each with the
// sparse structure of its rows: the result is the one a single dense system would reach, at a cost
// that grows with the size of each group rather than the square of the whole sketch.
import { buildSystem, type Row, type SketchSystem } from './solverRows';
import { measure, SketchView } from './dims';
import type { SketchData } from './types';

export { dist } from './geom2';

export interface SolveResult {
  ok: boolean;
  residual: number;
  dof: number;
  sketch: SketchData;
}

const MAX_ITER = 60;
const MAX_TRIES = 8;
const TINY_PIVOT = 1e-14;
const RANK_TOL = 1e-7;

/** A set of rows and the variables they read, solved as one system. */
interface Group {
  rows: number[];
  vars: number[];
}

function splitGroups(sys: SketchSystem): { groups: Group[]; constRows: number[] } {
  const n = sys.x0.length;
  const parent = Int32Array.from({ length: n }, (_, i) => i);
  const find = (a: number): number => {
    while (parent[a] !== a) {
      parent[a] = parent[parent[a]];
      a = parent[a];
    }
    return a;
  };
  for (const d of sys.deps) for (let j = 1; j < d.length; j++) parent[find(d[j])] = find(d[0]);
  const byRoot = new Map<number, Group>();
  const constRows: number[] = [];
  sys.deps.forEach((d, i) => {
    if (d.length === 0) {
      constRows.push(i);
      return;
    }
    const root = find(d[0]);
    let g = byRoot.get(root);
    if (!g) byRoot.set(root, (g = { rows: [], vars: [] }));
    g.rows.push(i);
  });
  for (let k = 0; k < n; k++) byRoot.get(find(k))?.vars.push(k);
  return { groups: [...byRoot.values()], constRows };
}

/** Local row and column structure of a group, rows stored compressed (CSR) with a column index into them. */
class GroupSystem {
  readonly m: number;
  readonly n: number;
  /** Row i's entries are rowPtr[i] .. rowPtr[i+1]: their local columns in colIdx. */
  readonly rowPtr: Int32Array;
  readonly colIdx: Int32Array;
  /** Column k's entries are colPtr[k] .. colPtr[k+1]: their rows, and their slots in the row storage. */
  readonly colPtr: Int32Array;
  readonly colRow: Int32Array;
  readonly colSlot: Int32Array;
  private readonly rowFns: Row[];
  private readonly vals: Float64Array;

  constructor(
    sys: SketchSystem,
    readonly group: Group,
  ) {
    const m = (this.m = group.rows.length);
    const n = (this.n = group.vars.length);
    const local = new Map<number, number>();
    group.vars.forEach((v, i) => local.set(v, i));
    this.rowFns = group.rows.map((r) => sys.rows[r]);
    this.rowPtr = new Int32Array(m + 1);
    group.rows.forEach((r, i) => (this.rowPtr[i + 1] = this.rowPtr[i] + sys.deps[r].length));
    const nnz = this.rowPtr[m];
    this.colIdx = new Int32Array(nnz);
    const count = new Int32Array(n + 1);
    group.rows.forEach((r, i) =>
      sys.deps[r].forEach((v, j) => {
        const k = local.get(v)!;
        this.colIdx[this.rowPtr[i] + j] = k;
        count[k + 1]++;
      }),
    );
    for (let k = 0; k < n; k++) count[k + 1] += count[k];
    this.colPtr = Int32Array.from(count);
    this.colRow = new Int32Array(nnz);
    this.colSlot = new Int32Array(nnz);
    const fill = Int32Array.from(count);
    for (let i = 0; i < m; i++)
      for (let s = this.rowPtr[i]; s < this.rowPtr[i + 1]; s++) {
        const at = fill[this.colIdx[s]]++;
        this.colRow[at] = i;
        this.colSlot[at] = s;
      }
    this.vals = new Float64Array(nnz);
  }

  residuals(x: Float64Array, out: Float64Array): number {
    let s = 0;
    for (let i = 0; i < this.m; i++) {
      const v = this.rowFns[i](x);
      out[i] = v;
      s += v * v;
    }
    return s;
  }

  /** Forward (central when `central`) differences, evaluating only the rows that read each column; row-ordered values. */
  jacobian(x: Float64Array, r: Float64Array, central: boolean): Float64Array {
    const { vals, colPtr, colRow, colSlot, rowFns } = this;
    for (let k = 0; k < this.n; k++) {
      const v = this.group.vars[k];
      const x0 = x[v];
      const a = colPtr[k];
      const b = colPtr[k + 1];
      if (central) {
        const h = 1e-6 * Math.max(1, Math.abs(x0));
        x[v] = x0 + h;
        for (let e = a; e < b; e++) vals[colSlot[e]] = rowFns[colRow[e]](x);
        x[v] = x0 - h;
        for (let e = a; e < b; e++) vals[colSlot[e]] = (vals[colSlot[e]] - rowFns[colRow[e]](x)) / (2 * h);
      } else {
        const h = 1e-7 * Math.max(1, Math.abs(x0));
        x[v] = x0 + h;
        for (let e = a; e < b; e++) vals[colSlot[e]] = (rowFns[colRow[e]](x) - r[colRow[e]]) / h;
      }
      x[v] = x0;
    }
    return vals;
  }
}

/** Envelope LDLᵀ of J Jᵀ + λI in a bandwidth-reducing order (the matrix is symmetric positive definite). */
class EnvelopeSolver {
  private readonly order: Int32Array;
  private readonly pos: Int32Array;
  private readonly first: Int32Array;
  private readonly start: Int32Array;
  private readonly base: Float64Array;
  private readonly L: Float64Array;
  private readonly D: Float64Array;
  private readonly diag: Float64Array;

  constructor(private readonly gs: GroupSystem) {
    const m = gs.m;
    this.order = cuthillMcKee(gs);
    this.pos = new Int32Array(m);
    this.order.forEach((r, i) => (this.pos[r] = i));
    this.first = Int32Array.from(this.order, (_, i) => i);
    for (let k = 0; k < gs.n; k++) {
      let lo = m;
      for (let e = gs.colPtr[k]; e < gs.colPtr[k + 1]; e++) lo = Math.min(lo, this.pos[gs.colRow[e]]);
      for (let e = gs.colPtr[k]; e < gs.colPtr[k + 1]; e++) {
        const i = this.pos[gs.colRow[e]];
        if (lo < this.first[i]) this.first[i] = lo;
      }
    }
    this.start = new Int32Array(m + 1);
    for (let i = 0; i < m; i++) this.start[i + 1] = this.start[i] + (i - this.first[i]);
    this.base = new Float64Array(this.start[m]);
    this.L = new Float64Array(this.start[m]);
    this.D = new Float64Array(m);
    this.diag = new Float64Array(m);
  }

  /** Loads J Jᵀ (without λ) into the envelope. */
  load(vals: Float64Array): void {
    const { base, diag, pos, start, first, gs } = this;
    base.fill(0);
    diag.fill(0);
    for (let k = 0; k < gs.n; k++) {
      const a = gs.colPtr[k];
      const b = gs.colPtr[k + 1];
      for (let e = a; e < b; e++) {
        const ia = pos[gs.colRow[e]];
        const va = vals[gs.colSlot[e]];
        diag[ia] += va * va;
        for (let f = a; f < b; f++) {
          const ib = pos[gs.colRow[f]];
          if (ib < ia) base[start[ia] + ib - first[ia]] += va * vals[gs.colSlot[f]];
        }
      }
    }
  }

  /** Solves (J Jᵀ + λI) y = r; null when a pivot is too small. */
  solve(lambda: number, r: Float64Array): Float64Array | null {
    const { first, start, D, order, L } = this;
    const m = this.gs.m;
    L.set(this.base);
    for (let i = 0; i < m; i++) {
      const fi = first[i];
      const si = start[i] - fi;
      let d = this.diag[i] + lambda;
      for (let j = fi; j < i; j++) {
        const sj = start[j] - first[j];
        let s = L[si + j];
        for (let k = Math.max(fi, first[j]); k < j; k++) s -= L[si + k] * D[k] * L[sj + k];
        const lij = s / D[j];
        L[si + j] = lij;
        d -= lij * lij * D[j];
      }
      if (!(Math.abs(d) >= TINY_PIVOT)) return null;
      D[i] = d;
    }
    const y = new Float64Array(m);
    for (let i = 0; i < m; i++) {
      let s = r[order[i]];
      const si = start[i] - first[i];
      for (let k = first[i]; k < i; k++) s -= L[si + k] * y[k];
      y[i] = s;
    }
    for (let i = 0; i < m; i++) y[i] /= D[i];
    for (let i = m - 1; i >= 0; i--) {
      const yi = y[i];
      const si = start[i] - first[i];
      for (let k = first[i]; k < i; k++) y[k] -= L[si + k] * yi;
    }
    const out = new Float64Array(m);
    for (let i = 0; i < m; i++) out[order[i]] = y[i];
    return out;
  }
}

/** Reverse Cuthill–McKee order of the rows (rows are neighbours when they share a variable). */
function cuthillMcKee(gs: GroupSystem): Int32Array {
  const m = gs.m;
  const degree = new Int32Array(m);
  for (let i = 0; i < m; i++)
    for (let s = gs.rowPtr[i]; s < gs.rowPtr[i + 1]; s++) {
      const k = gs.colIdx[s];
      degree[i] += gs.colPtr[k + 1] - gs.colPtr[k] - 1;
    }
  const seen = new Uint8Array(m);
  const out = new Int32Array(m);
  let tail = 0;
  const byDegree = Array.from({ length: m }, (_, i) => i).sort((a, b) => degree[a] - degree[b]);
  const next: number[] = [];
  for (const s of byDegree) {
    if (seen[s]) continue;
    seen[s] = 1;
    let head = tail;
    out[tail++] = s;
    while (head < tail) {
      const v = out[head++];
      next.length = 0;
      for (let p = gs.rowPtr[v]; p < gs.rowPtr[v + 1]; p++) {
        const k = gs.colIdx[p];
        for (let e = gs.colPtr[k]; e < gs.colPtr[k + 1]; e++) {
          const w = gs.colRow[e];
          if (!seen[w]) {
            seen[w] = 1;
            next.push(w);
          }
        }
      }
      next.sort((a, b) => degree[a] - degree[b]);
      for (const w of next) out[tail++] = w;
    }
  }
  return out.reverse();
}

/** Levenberg–Marquardt on J Jᵀ over one group; returns the final sum of squares. */
function solveGroup(gs: GroupSystem, x: Float64Array): number {
  const { m, n, rowPtr, colIdx } = gs;
  const r = new Float64Array(m);
  const r2 = new Float64Array(m);
  let err = gs.residuals(x, r);
  let lambda = 1e-6;
  const env = new EnvelopeSolver(gs);
  const vars = gs.group.vars;
  const xs = new Float64Array(n);
  const step = new Float64Array(n);
  for (let it = 0; it < MAX_ITER && err > 1e-20; it++) {
    const J = gs.jacobian(x, r, false);
    env.load(J);
    let taken = false;
    for (let t = 0; t < MAX_TRIES; t++) {
      const y = env.solve(lambda, r);
      if (!y) {
        lambda *= 10;
        continue;
      }
      step.fill(0);
      for (let i = 0; i < m; i++) for (let s = rowPtr[i]; s < rowPtr[i + 1]; s++) step[colIdx[s]] += J[s] * y[i];
      for (let k = 0; k < n; k++) {
        xs[k] = x[vars[k]];
        x[vars[k]] = xs[k] - step[k];
      }
      const e2 = gs.residuals(x, r2);
      if (e2 < err || e2 < 1e-20) {
        err = e2;
        r.set(r2);
        lambda = Math.max(lambda / 10, 1e-12);
        taken = true;
        break;
      }
      for (let k = 0; k < n; k++) x[vars[k]] = xs[k];
      lambda *= 10;
    }
    if (!taken) break;
  }
  return err;
}

/** Numerical rank of a row-compressed matrix: rows scaled to a largest entry of 1, then elimination with full pivoting. */
export function sparseRank(rowPtr: ArrayLike<number>, cols: ArrayLike<number>, vals: ArrayLike<number>): number {
  const rows: Map<number, number>[] = [];
  for (let i = 0; i + 1 < rowPtr.length; i++) {
    let mx = 0;
    for (let j = rowPtr[i]; j < rowPtr[i + 1]; j++) mx = Math.max(mx, Math.abs(vals[j]));
    if (mx <= 1e-12) continue;
    const row = new Map<number, number>();
    for (let j = rowPtr[i]; j < rowPtr[i + 1]; j++)
      if (vals[j] !== 0) row.set(cols[j], (row.get(cols[j]) ?? 0) + vals[j] / mx);
    rows.push(row);
  }
  const colRows = new Map<number, Set<number>>();
  rows.forEach((row, i) => {
    for (const c of row.keys()) {
      let s = colRows.get(c);
      if (!s) colRows.set(c, (s = new Set()));
      s.add(i);
    }
  });
  // Ties for the largest entry are common (every row is scaled to 1): among them the shortest row and the
  // least-shared column go first, which keeps the fill-in of long connected sketches small.
  const rowMax = (i: number): [number, number] => {
    let best = 0;
    let col = -1;
    let share = Infinity;
    for (const [c, v] of rows[i]) {
      const a = Math.abs(v);
      const n = colRows.get(c)!.size;
      if (a > best || (a === best && n < share)) [best, col, share] = [a, c, n];
    }
    return [best, col];
  };
  const heap = new MaxHeap();
  const version = new Int32Array(rows.length);
  const active = new Uint8Array(rows.length).fill(1);
  rows.forEach((row, i) => heap.push(rowMax(i)[0], row.size, i, 0));
  let rank = 0;
  for (;;) {
    let top = heap.pop();
    while (top && (!active[top.i] || top.v !== version[top.i])) top = heap.pop();
    if (!top || top.key < RANK_TOL) break;
    const pi = top.i;
    const pc = rowMax(pi)[1];
    const prow = rows[pi];
    const pval = prow.get(pc)!;
    rank++;
    active[pi] = 0;
    for (const c of prow.keys()) colRows.get(c)!.delete(pi);
    for (const j of colRows.get(pc)!) {
      const row = rows[j];
      const f = row.get(pc)! / pval;
      for (const [c, v] of prow) {
        if (c === pc) continue;
        const nv = (row.get(c) ?? 0) - f * v;
        if (!row.has(c)) colRows.get(c)!.add(j);
        row.set(c, nv);
      }
      row.delete(pc);
      version[j]++;
      heap.push(rowMax(j)[0], row.size, j, version[j]);
    }
    colRows.get(pc)!.clear();
  }
  return rank;
}

/** Largest key first; on equal keys the smaller size first. Stale entries are skipped by the caller. */
class MaxHeap {
  private keys: number[] = [];
  private sizes: number[] = [];
  private ids: number[] = [];
  private vers: number[] = [];

  private above(a: number, b: number): boolean {
    return this.keys[a] > this.keys[b] || (this.keys[a] === this.keys[b] && this.sizes[a] < this.sizes[b]);
  }

  push(key: number, size: number, i: number, v: number): void {
    this.keys.push(key);
    this.sizes.push(size);
    this.ids.push(i);
    this.vers.push(v);
    let c = this.keys.length - 1;
    while (c > 0) {
      const p = (c - 1) >> 1;
      if (!this.above(c, p)) break;
      this.swap(p, c);
      c = p;
    }
  }

  pop(): { key: number; i: number; v: number } | undefined {
    if (this.keys.length === 0) return undefined;
    const out = { key: this.keys[0], i: this.ids[0], v: this.vers[0] };
    this.swap(0, this.keys.length - 1);
    this.keys.pop();
    this.sizes.pop();
    this.ids.pop();
    this.vers.pop();
    let p = 0;
    for (;;) {
      const l = 2 * p + 1;
      const r = l + 1;
      let b = p;
      if (l < this.keys.length && this.above(l, b)) b = l;
      if (r < this.keys.length && this.above(r, b)) b = r;
      if (b === p) break;
      this.swap(p, b);
      p = b;
    }
    return out;
  }

  private swap(a: number, b: number): void {
    for (const arr of [this.keys, this.sizes, this.ids, this.vers]) [arr[a], arr[b]] = [arr[b], arr[a]];
  }
}

/** Writes solved positions and positive radii into a new record. */
export function applySolution(sk: SketchData, sys: SketchSystem, x: Float64Array): SketchData {
  const solved: SketchData = {
    points: sk.points.map((p) => {
      const k = sys.pointVar.get(p.id);
      return k === undefined || k < 0 ? p : { ...p, x: x[k], y: x[k + 1] };
    }),
    entities: sk.entities.map((e) => {
      if (e.kind !== 'circle') return e;
      const k = sys.radiusVar.get(e.id);
      return k === undefined ? e : { ...e, r: Math.abs(x[k]) };
    }),
    constraints: sk.constraints,
  };
  // a driven dimension's value is its measure, so a saved file and Measure read what the label shows
  if (!sk.constraints.some((c) => c?.driven)) return solved;
  const view = new SketchView(solved);
  solved.constraints = sk.constraints.map((c) => {
    if (!c?.driven || !Array.isArray(c.refs)) return c;
    const value = measure(view, c);
    return value === c.value ? c : { ...c, value };
  });
  return solved;
}

/** Solves the whole sketch; `lock` names the points that must stay put (the one being dragged). */
export function solve(sketch: SketchData, lock: ReadonlySet<string> = new Set()): SolveResult {
  const sys = buildSystem(sketch, lock);
  const x = Float64Array.from(sys.x0);
  const n = x.length;
  const { groups, constRows } = splitGroups(sys);
  let err = 0;
  for (const i of constRows) err += sys.rows[i](x) ** 2;
  let rank = 0;
  for (const g of groups) {
    const gs = new GroupSystem(sys, g);
    err += solveGroup(gs, x);
    const r = new Float64Array(gs.m);
    gs.residuals(x, r);
    rank += sparseRank(gs.rowPtr, gs.colIdx, gs.jacobian(x, r, true));
  }
  const m = sys.rows.length;
  const dof = n > 0 && m > 0 ? n - rank : n;
  return { ok: err < 1e-10, residual: Math.sqrt(err), dof, sketch: applySolution(sketch, sys, x) };
}
