// Damped minimal-norm Gauss–Newton solve of a 2D sketch, with the count of remaining degrees of freedom.
//
// Independent groups of constraints (rows that share no variable) are solved apart, each with the
// sparse structure of its rows: the result is the one a single dense system would reach, at a cost
// that grows with the size of each group rather than the square of the whole sketch.
import { buildSystem, type Row, type SketchSystem } from "./solverRows";
import type { SketchData } from "./types";

export { dist } from "./geom2";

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

/** Sparse Jacobian by rows: for row i (local), the local columns and values. */
interface SparseJ {
  cols: Int32Array[];
  vals: Float64Array[];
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

/** Local row and column structure of a group. */
class GroupSystem {
  readonly m: number;
  readonly n: number;
  readonly rowCols: Int32Array[];
  readonly colRows: Int32Array[];
  private readonly rowFns: Row[];

  constructor(
    sys: SketchSystem,
    readonly group: Group,
  ) {
    this.m = group.rows.length;
    this.n = group.vars.length;
    const local = new Map<number, number>();
    group.vars.forEach((v, i) => local.set(v, i));
    this.rowFns = group.rows.map((r) => sys.rows[r]);
    this.rowCols = group.rows.map((r) => Int32Array.from(sys.deps[r], (v) => local.get(v)!));
    const colLists: number[][] = Array.from({ length: this.n }, () => []);
    this.rowCols.forEach((cols, i) => cols.forEach((c) => colLists[c].push(i)));
    this.colRows = colLists.map((l) => Int32Array.from(l));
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

  /** Forward (central when `central`) differences, evaluating only the rows that read each column. */
  jacobian(x: Float64Array, r: Float64Array, central: boolean): SparseJ {
    const cols = this.rowCols;
    const vals = cols.map((c) => new Float64Array(c.length));
    const slot = cols.map(() => 0);
    for (let k = 0; k < this.n; k++) {
      const v = this.group.vars[k];
      const x0 = x[v];
      const rows = this.colRows[k];
      if (central) {
        const h = 1e-6 * Math.max(1, Math.abs(x0));
        x[v] = x0 + h;
        const plus = Array.from(rows, (i) => this.rowFns[i](x));
        x[v] = x0 - h;
        rows.forEach((i, j) => (vals[i][slot[i]++] = (plus[j] - this.rowFns[i](x)) / (2 * h)));
      } else {
        const h = 1e-7 * Math.max(1, Math.abs(x0));
        x[v] = x0 + h;
        rows.forEach((i) => (vals[i][slot[i]++] = (this.rowFns[i](x) - r[i]) / h));
      }
      x[v] = x0;
    }
    return { cols, vals };
  }
}

/** Envelope LDLᵀ of J Jᵀ + λI in a bandwidth-reducing order (the matrix is symmetric positive definite). */
class EnvelopeSolver {
  private readonly order: Int32Array;
  private readonly pos: Int32Array;
  private readonly first: Int32Array;
  private readonly start: Int32Array;
  private readonly L: Float64Array;
  private readonly D: Float64Array;
  private readonly diag: Float64Array;

  constructor(private readonly gs: GroupSystem) {
    const m = gs.m;
    const adj: Set<number>[] = Array.from({ length: m }, () => new Set<number>());
    for (const rows of gs.colRows)
      for (const a of rows) for (const b of rows) if (a !== b) adj[a].add(b);
    this.order = cuthillMcKee(adj);
    this.pos = new Int32Array(m);
    this.order.forEach((r, i) => (this.pos[r] = i));
    this.first = new Int32Array(m);
    for (let i = 0; i < m; i++) {
      let f = i;
      for (const j of adj[this.order[i]]) f = Math.min(f, this.pos[j]);
      this.first[i] = f;
    }
    this.start = new Int32Array(m + 1);
    for (let i = 0; i < m; i++) this.start[i + 1] = this.start[i] + (i - this.first[i]);
    this.L = new Float64Array(this.start[m]);
    this.D = new Float64Array(m);
    this.diag = new Float64Array(m);
  }

  /** Loads J Jᵀ (without λ) into the envelope. */
  load(J: SparseJ): void {
    const { L, diag, pos, start, first } = this;
    L.fill(0);
    diag.fill(0);
    const colVals: number[][] = Array.from({ length: this.gs.n }, () => []);
    J.cols.forEach((cols, i) => cols.forEach((c, j) => colVals[c].push(i, J.vals[i][j])));
    for (const cv of colVals) {
      for (let a = 0; a < cv.length; a += 2) {
        const ia = pos[cv[a]];
        const va = cv[a + 1];
        diag[ia] += va * va;
        for (let b = 0; b < cv.length; b += 2) {
          const ib = pos[cv[b]];
          if (ib >= ia) continue;
          L[start[ia] + ib - first[ia]] += va * cv[b + 1];
        }
      }
    }
  }

  /** Solves (J Jᵀ + λI) y = r; null when a pivot is too small. */
  solve(lambda: number, r: Float64Array, base: Float64Array): Float64Array | null {
    const { first, start, D, order } = this;
    const m = this.gs.m;
    const L = Float64Array.from(base);
    for (let i = 0; i < m; i++) {
      const fi = first[i];
      const si = start[i] - fi;
      let d = this.diag[i] + lambda;
      for (let j = fi; j < i; j++) {
        const fj = first[j];
        const sj = start[j] - fj;
        let s = L[si + j];
        for (let k = Math.max(fi, fj); k < j; k++) s -= L[si + k] * D[k] * L[sj + k];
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

  get factors(): Float64Array {
    return this.L;
  }
}

/** Reverse Cuthill–McKee order of an undirected graph, component by component. */
function cuthillMcKee(adj: Set<number>[]): Int32Array {
  const m = adj.length;
  const seen = new Uint8Array(m);
  const out: number[] = [];
  const byDegree = [...adj.keys()].sort((a, b) => adj[a].size - adj[b].size);
  for (const s of byDegree) {
    if (seen[s]) continue;
    seen[s] = 1;
    const queue = [s];
    for (let h = 0; h < queue.length; h++) {
      const v = queue[h];
      out.push(v);
      const next = [...adj[v]].filter((w) => !seen[w]).sort((a, b) => adj[a].size - adj[b].size);
      for (const w of next) {
        seen[w] = 1;
        queue.push(w);
      }
    }
  }
  return Int32Array.from(out.reverse());
}

/** Levenberg–Marquardt on J Jᵀ over one group; returns the final sum of squares. */
function solveGroup(gs: GroupSystem, x: Float64Array): number {
  const { m, n } = gs;
  const r = new Float64Array(m);
  const r2 = new Float64Array(m);
  let err = gs.residuals(x, r);
  let lambda = 1e-6;
  const env = new EnvelopeSolver(gs);
  const vars = gs.group.vars;
  const xs = new Float64Array(n);
  for (let it = 0; it < MAX_ITER && err > 1e-20; it++) {
    const J = gs.jacobian(x, r, false);
    env.load(J);
    const base = Float64Array.from(env.factors);
    let taken = false;
    for (let t = 0; t < MAX_TRIES; t++) {
      const y = env.solve(lambda, r, base);
      if (!y) {
        lambda *= 10;
        continue;
      }
      const step = new Float64Array(n);
      for (let i = 0; i < m; i++) {
        const cols = J.cols[i];
        const v = J.vals[i];
        for (let j = 0; j < cols.length; j++) step[cols[j]] += v[j] * y[i];
      }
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
  gs.residuals(x, r);
  return err;
}

/** Numerical rank: rows scaled to a largest entry of 1, then elimination with full pivoting. */
export function sparseRank(rowsIn: { cols: ArrayLike<number>; vals: ArrayLike<number> }[]): number {
  const rows: Map<number, number>[] = [];
  for (const { cols, vals } of rowsIn) {
    let mx = 0;
    for (let j = 0; j < vals.length; j++) mx = Math.max(mx, Math.abs(vals[j]));
    if (mx <= 1e-12) continue;
    const row = new Map<number, number>();
    for (let j = 0; j < vals.length; j++) if (vals[j] !== 0) row.set(cols[j], (row.get(cols[j]) ?? 0) + vals[j] / mx);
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
  const rowMax = (i: number): [number, number] => {
    let best = 0;
    let col = -1;
    for (const [c, v] of rows[i]) if (Math.abs(v) > best) [best, col] = [Math.abs(v), c];
    return [best, col];
  };
  const heap = new MaxHeap();
  const version = new Int32Array(rows.length);
  const active = new Uint8Array(rows.length).fill(1);
  rows.forEach((_, i) => heap.push(rowMax(i)[0], i, 0));
  let rank = 0;
  for (;;) {
    let top = heap.pop();
    while (top && (!active[top.i] || top.v !== version[top.i])) top = heap.pop();
    if (!top || top.key < RANK_TOL) break;
    const pi = top.i;
    const [pv, pc] = rowMax(pi);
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
      heap.push(rowMax(j)[0], j, version[j]);
    }
    colRows.get(pc)!.clear();
    void pv;
  }
  return rank;
}

class MaxHeap {
  private keys: number[] = [];
  private ids: number[] = [];
  private vers: number[] = [];
  push(key: number, i: number, v: number): void {
    this.keys.push(key);
    this.ids.push(i);
    this.vers.push(v);
    let c = this.keys.length - 1;
    while (c > 0) {
      const p = (c - 1) >> 1;
      if (this.keys[p] >= this.keys[c]) break;
      this.swap(p, c);
      c = p;
    }
  }
  pop(): { key: number; i: number; v: number } | undefined {
    if (this.keys.length === 0) return undefined;
    const out = { key: this.keys[0], i: this.ids[0], v: this.vers[0] };
    const last = this.keys.length - 1;
    this.swap(0, last);
    this.keys.pop();
    this.ids.pop();
    this.vers.pop();
    let p = 0;
    for (;;) {
      const l = 2 * p + 1;
      const r = l + 1;
      let b = p;
      if (l < this.keys.length && this.keys[l] > this.keys[b]) b = l;
      if (r < this.keys.length && this.keys[r] > this.keys[b]) b = r;
      if (b === p) break;
      this.swap(p, b);
      p = b;
    }
    return out;
  }
  private swap(a: number, b: number): void {
    [this.keys[a], this.keys[b]] = [this.keys[b], this.keys[a]];
    [this.ids[a], this.ids[b]] = [this.ids[b], this.ids[a]];
    [this.vers[a], this.vers[b]] = [this.vers[b], this.vers[a]];
  }
}

/** Writes solved positions and positive radii into a new record. */
export function applySolution(sk: SketchData, sys: SketchSystem, x: Float64Array): SketchData {
  return {
    points: sk.points.map((p) => {
      const k = sys.pointVar.get(p.id);
      return k === undefined || k < 0 ? p : { ...p, x: x[k], y: x[k + 1] };
    }),
    entities: sk.entities.map((e) => {
      if (e.kind !== "circle") return e;
      const k = sys.radiusVar.get(e.id);
      return k === undefined ? e : { ...e, r: Math.abs(x[k]) };
    }),
    constraints: sk.constraints,
  };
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
    const J = gs.jacobian(x, r, true);
    rank += sparseRank(J.cols.map((cols, i) => ({ cols, vals: J.vals[i] })));
  }
  const m = sys.rows.length;
  const dof = n > 0 && m > 0 ? n - rank : n;
  return { ok: err < 1e-10, residual: Math.sqrt(err), dof, sketch: applySolution(sketch, sys, x) };
}
