// Variables and residual rows of a 2D sketch: what the constraint solver drives towards zero.
import type { ConstraintKind, SkConstraint, SkEntity, SketchData, V2 } from './types';

type Get<T> = (x: Float64Array) => T;
export type Row = (x: Float64Array) => number;

export interface SketchSystem {
  /** Initial variable vector. */
  x0: Float64Array;
  rows: Row[];
  /** For each point, its x variable index (y follows) or −1 when it is not a variable. */
  pointVar: Map<string, number>;
  /** For each circle with a variable radius, its index. */
  radiusVar: Map<string, number>;
  /** Variable indices each row reads (found by tracing one evaluation). */
  deps: Int32Array[];
}

/** While tracing, the variables a row reads are collected once each (marked with the current stamp). */
let trace: number[] | null = null;
let traceMark = new Int32Array(0);
let traceStamp = 0;
const read = (x: Float64Array, k: number): number => {
  if (trace && traceMark[k] !== traceStamp) {
    traceMark[k] = traceStamp;
    trace.push(k);
  }
  return x[k];
};

const ZERO: V2 = [0, 0];
const K0: Row = () => 0;
const hypot = (a: V2, b: V2): number => Math.hypot(a[0] - b[0], a[1] - b[1]);
const sd = (q: V2, a: V2, b: V2): number => {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  return (dx * (q[1] - a[1]) - dy * (q[0] - a[0])) / (Math.hypot(dx, dy) + 1e-12);
};

interface LineGet {
  a: Get<V2>;
  b: Get<V2>;
}

interface Access {
  P(id: string | undefined): Get<V2>;
  R(id: string | undefined): Get<number>;
  C(id: string | undefined): Get<V2>;
  line(id: string | undefined): LineGet | null;
  ent(id: string | undefined): SkEntity | undefined;
}

const isRound = (e: SkEntity | undefined): e is Extract<SkEntity, { kind: 'circle' | 'arc' }> =>
  !!e && (e.kind === 'circle' || e.kind === 'arc');

type RowBuilder = (c: SkConstraint, g: Access) => Row[];

const dir = (L: LineGet, x: Float64Array): V2 => {
  const a = L.a(x);
  const b = L.b(x);
  return [b[0] - a[0], b[1] - a[1]];
};

function twoLines(c: SkConstraint, g: Access, f: (u: V2, w: V2) => number): Row[] {
  const A = g.line(c.refs[0]);
  const B = g.line(c.refs[1]);
  if (!A || !B) return [K0];
  return [(x) => f(dir(A, x), dir(B, x))];
}

function tangentRow(c: SkConstraint, g: Access): Row {
  const ea = g.ent(c.refs[0]);
  const eb = g.ent(c.refs[1]);
  const endsOf = (e: SkEntity | undefined): string[] =>
    e && (e.kind === 'line' || e.kind === 'arc') ? [e.p1, e.p2] : [];
  const ends = endsOf(eb);
  const shared = endsOf(ea).find((id) => ends.includes(id));
  if (ea && eb && shared !== undefined) {
    const S = g.P(shared);
    if (ea.kind === 'arc' && eb.kind === 'arc') {
      const ca = g.C(ea.id);
      const cb = g.C(eb.id);
      return (x) => {
        const s = S(x);
        const u: V2 = [ca(x)[0] - s[0], ca(x)[1] - s[1]];
        const w: V2 = [cb(x)[0] - s[0], cb(x)[1] - s[1]];
        const l = Math.hypot(u[0], u[1]) || 1;
        return (u[0] * w[1] - u[1] * w[0]) / l;
      };
    }
    if (ea.kind !== eb.kind) {
      const L = g.line(ea.kind === 'line' ? ea.id : eb.id)!;
      const cc = g.C(ea.kind === 'arc' ? ea.id : eb.id);
      return (x) => {
        const s = S(x);
        const d = dir(L, x);
        const cv = cc(x);
        const l = Math.hypot(d[0], d[1]) || 1;
        return ((cv[0] - s[0]) * d[0] + (cv[1] - s[1]) * d[1]) / l;
      };
    }
  }
  const A = g.line(c.refs[0]);
  const B = g.line(c.refs[1]);
  if (A && !B) {
    const cb = g.C(c.refs[1]);
    const rb = g.R(c.refs[1]);
    return (x) => Math.abs(sd(cb(x), A.a(x), A.b(x))) - Math.abs(rb(x));
  }
  if (B && !A) {
    const ca = g.C(c.refs[0]);
    const ra = g.R(c.refs[0]);
    return (x) => Math.abs(sd(ca(x), B.a(x), B.b(x))) - Math.abs(ra(x));
  }
  const ca = g.C(c.refs[0]);
  const cb = g.C(c.refs[1]);
  const ra = g.R(c.refs[0]);
  const rb = g.R(c.refs[1]);
  const outside = (c.s ?? 1) > 0;
  return (x) => {
    const D = hypot(ca(x), cb(x));
    return outside ? D - (ra(x) + rb(x)) : D - Math.abs(ra(x) - rb(x));
  };
}

const wrap = (t: number): number => Math.atan2(Math.sin(t), Math.cos(t));

/** One row builder per constraint kind. */
const ROWS: Record<ConstraintKind, RowBuilder> = {
  coincident: (c, g) => {
    const a = g.P(c.refs[0]);
    const b = g.P(c.refs[1]);
    return [(x) => a(x)[0] - b(x)[0], (x) => a(x)[1] - b(x)[1]];
  },
  horizontal: (c, g) => axisRow(c, g, 1),
  vertical: (c, g) => axisRow(c, g, 0),
  parallel: (c, g) =>
    twoLines(c, g, (u, w) => (u[0] * w[1] - u[1] * w[0]) / (Math.hypot(u[0], u[1]) * Math.hypot(w[0], w[1]) + 1e-12)),
  perpendicular: (c, g) =>
    twoLines(c, g, (u, w) => (u[0] * w[0] + u[1] * w[1]) / (Math.hypot(u[0], u[1]) * Math.hypot(w[0], w[1]) + 1e-12)),
  equal: (c, g) => {
    const size = (id: string | undefined): Get<number> => {
      const L = g.line(id);
      return L ? (x) => hypot(L.a(x), L.b(x)) : g.R(id);
    };
    const a = size(c.refs[0]);
    const b = size(c.refs[1]);
    return [(x) => a(x) - b(x)];
  },
  tangent: (c, g) => [tangentRow(c, g)],
  pointOnLine: (c, g) => {
    const L = g.line(c.refs[1]);
    if (!L) return [K0];
    const p = g.P(c.refs[0]);
    return [(x) => sd(p(x), L.a(x), L.b(x))];
  },
  pointOnCircle: (c, g) => {
    if (!isRound(g.ent(c.refs[1]))) return [K0];
    const p = g.P(c.refs[0]);
    const cc = g.C(c.refs[1]);
    const r = g.R(c.refs[1]);
    return [(x) => hypot(p(x), cc(x)) - r(x)];
  },
  midpoint: (c, g) => {
    const L = g.line(c.refs[1]);
    if (!L) return [K0, K0];
    const p = g.P(c.refs[0]);
    return [(x) => p(x)[0] - (L.a(x)[0] + L.b(x)[0]) / 2, (x) => p(x)[1] - (L.a(x)[1] + L.b(x)[1]) / 2];
  },
  fix: () => [],
  distance: (c, g) => {
    const v = c.value ?? 0;
    const A = g.line(c.refs[0]);
    const B = g.line(c.refs[1]);
    if (A && c.refs[1] === undefined) return [(x) => hypot(A.a(x), A.b(x)) - v];
    if (B) {
      const p = g.P(c.refs[0]);
      return [(x) => Math.abs(sd(p(x), B.a(x), B.b(x))) - v];
    }
    if (A) {
      const p = g.P(c.refs[1]);
      return [(x) => Math.abs(sd(p(x), A.a(x), A.b(x))) - v];
    }
    const a = g.C(c.refs[0]);
    const b = g.C(c.refs[1]);
    return [(x) => hypot(a(x), b(x)) - v];
  },
  hDistance: (c, g) => offsetRow(c, g, 0),
  vDistance: (c, g) => offsetRow(c, g, 1),
  radius: (c, g) => sizeRow(c, g, 1),
  diameter: (c, g) => sizeRow(c, g, 2),
  angle: (c, g) => {
    const A = g.line(c.refs[0]);
    if (!A) return [K0];
    const target = (c.s ?? 1) * (c.value ?? 0) * (Math.PI / 180);
    const B = c.refs[1] === undefined ? null : g.line(c.refs[1]);
    if (c.refs[1] !== undefined && !B) return [K0];
    return [
      (x) => {
        const u = dir(A, x);
        const w: V2 = B ? dir(B, x) : [1, 0];
        const base: V2 = B ? u : [1, 0];
        const other: V2 = B ? w : u;
        const t = Math.atan2(base[0] * other[1] - base[1] * other[0], base[0] * other[0] + base[1] * other[1]);
        return wrap(t - target);
      },
    ];
  },
  collinear: (c, g) => {
    const A = g.line(c.refs[0]);
    const B = g.line(c.refs[1]);
    if (!A || !B) return [K0, K0];
    return [(x) => sd(B.a(x), A.a(x), A.b(x)), (x) => sd(B.b(x), A.a(x), A.b(x))];
  },
  concentric: (c, g) => {
    const a = g.C(c.refs[0]);
    const b = g.C(c.refs[1]);
    return [(x) => a(x)[0] - b(x)[0], (x) => a(x)[1] - b(x)[1]];
  },
  symmetric: (c, g) => {
    const L = g.line(c.refs[2]);
    if (!L) return [K0, K0];
    const a = g.P(c.refs[0]);
    const b = g.P(c.refs[1]);
    return [
      (x) => {
        const pa = a(x);
        const pb = b(x);
        return sd([(pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2], L.a(x), L.b(x));
      },
      (x) => {
        const d = dir(L, x);
        const pa = a(x);
        const pb = b(x);
        return (d[0] * (pb[0] - pa[0]) + d[1] * (pb[1] - pa[1])) / (Math.hypot(d[0], d[1]) + 1e-12);
      },
    ];
  },
};

function axisRow(c: SkConstraint, g: Access, axis: 0 | 1): Row[] {
  const L = g.line(c.refs[0]);
  if (L) return [(x) => L.a(x)[axis] - L.b(x)[axis]];
  const a = g.P(c.refs[0]);
  const b = g.P(c.refs[1]);
  return [(x) => a(x)[axis] - b(x)[axis]];
}

function offsetRow(c: SkConstraint, g: Access, axis: 0 | 1): Row[] {
  const a = g.C(c.refs[0]);
  const b = g.C(c.refs[1]);
  const s = c.s ?? 1;
  const v = c.value ?? 0;
  return [(x) => (b(x)[axis] - a(x)[axis]) * s - v];
}

function sizeRow(c: SkConstraint, g: Access, k: number): Row[] {
  if (!isRound(g.ent(c.refs[0]))) return [K0];
  const r = g.R(c.refs[0]);
  const v = c.value ?? 0;
  return [(x) => k * r(x) - v];
}

/** The points that a solve may not move: locked, flagged fixed, or named by a "fix". */
export function fixedPointIds(sk: SketchData, lock: ReadonlySet<string>): Set<string> {
  const out = new Set<string>(lock);
  for (const p of sk.points) if (p.fixed) out.add(p.id);
  for (const c of sk.constraints) if (c.kind === 'fix' && c.refs[0] !== undefined) out.add(c.refs[0]);
  return out;
}

/** Builds the variable vector and the residual rows of a sketch, in the solver's order. */
export function buildSystem(sk: SketchData, lock: ReadonlySet<string> = new Set()): SketchSystem {
  // a constraint read from a damaged file never stops a solve: one of an unknown kind or without a
  // reference list adds no row
  const known = sk.constraints.filter(
    (c) => !!c && typeof c === 'object' && Object.hasOwn(ROWS, c.kind) && Array.isArray(c.refs),
  );
  if (known.length !== sk.constraints.length) sk = { ...sk, constraints: known };
  const fixed = fixedPointIds(sk, lock);
  const fixedEnt = new Set(sk.constraints.filter((c) => c.kind === 'fix').map((c) => c.refs[0]));
  const vals: number[] = [];
  const pointVar = new Map<string, number>();
  const pointPos = new Map<string, V2>();
  for (const p of sk.points) {
    pointPos.set(p.id, [p.x, p.y]);
    if (fixed.has(p.id)) {
      pointVar.set(p.id, -1);
      continue;
    }
    pointVar.set(p.id, vals.length);
    vals.push(p.x, p.y);
  }
  const radiusVar = new Map<string, number>();
  const ents = new Map<string, SkEntity>();
  for (const e of sk.entities) {
    ents.set(e.id, e);
    if (e.kind === 'circle' && !fixedEnt.has(e.id)) {
      radiusVar.set(e.id, vals.length);
      vals.push(e.r);
    }
  }
  const ent = (id: string | undefined) => (id === undefined ? undefined : ents.get(id));
  const P = (id: string | undefined): Get<V2> => {
    const k = id === undefined ? undefined : pointVar.get(id);
    if (k === undefined) return () => ZERO;
    if (k < 0) {
      const p = pointPos.get(id!)!;
      return () => p;
    }
    // Each getter owns one buffer: rows use a getter's result before calling that getter again, and the
    // Jacobian evaluates rows tens of thousands of times per solve, so this keeps the collector out of it.
    const buf: V2 = [0, 0];
    return (x) => {
      buf[0] = read(x, k);
      buf[1] = read(x, k + 1);
      return buf;
    };
  };
  const g: Access = {
    P,
    ent,
    C(id) {
      const e = ent(id);
      return isRound(e) ? P(e.c) : P(id);
    },
    R(id) {
      const e = ent(id);
      if (e?.kind === 'circle') {
        const k = radiusVar.get(e.id);
        if (k === undefined) return () => e.r;
        return (x) => read(x, k);
      }
      if (e?.kind === 'arc') {
        const c = P(e.c);
        const a = P(e.p1);
        return (x) => hypot(c(x), a(x));
      }
      return () => 0;
    },
    line(id) {
      const e = ent(id);
      return e?.kind === 'line' ? { a: P(e.p1), b: P(e.p2) } : null;
    },
  };
  const rows: Row[] = [];
  for (const e of sk.entities) {
    if (e.kind !== 'arc') continue;
    const c = P(e.c);
    const a = P(e.p1);
    const b = P(e.p2);
    rows.push((x) => hypot(c(x), a(x)) - hypot(c(x), b(x)));
  }
  for (const c of sk.constraints) if (!c.driven) for (const r of ROWS[c.kind](c, g)) rows.push(r);
  const x0 = Float64Array.from(vals);
  const deps: Int32Array[] = [];
  const seen: number[] = [];
  trace = seen;
  traceMark = new Int32Array(x0.length);
  traceStamp = 0;
  try {
    for (const r of rows) {
      seen.length = 0;
      traceStamp++;
      r(x0);
      deps.push(Int32Array.from(seen).sort());
    }
  } finally {
    trace = null;
  }
  return { x0, rows, pointVar, radiusVar, deps };
}
