// Sketch dimensions without a screen: measuring, names and expressions, which dimension two picks make,
// where a dimension is placed, the lines, arrows and label it draws, and reading typed values.
import { evalExpr, exprRefs } from '../model/expr';
import { evalLen, fmtLen, fmtLenEdit, fmtMm, MM_PER, unitLabel } from '../model/units';
import type { LenUnit } from '../model/types';
import { add, cross, dist, dot, len, mid, mul, sub } from './geom2';
import { refsExist } from './trust';
import { isDimension, type SkConstraint, type SkEntity, type SketchData, type V2 } from './types';

/** Arrow length and half-width in pixels. */
const AL = 10;
const AW = 3.2;
/** Default distance of a linear dimension's line from what it measures, in pixels. */
const GAP = 22;

export type DimKind = 'distance' | 'hDistance' | 'vDistance' | 'radius' | 'diameter' | 'angle';
export type PairMode = 'aligned' | 'h' | 'v';

const DEG = 180 / Math.PI;

/** Lookups on one sketch record. */
export class SketchView {
  private readonly pts = new Map<string, V2>();
  private readonly ents = new Map<string, SkEntity>();

  constructor(readonly sk: SketchData) {
    for (const p of sk.points) this.pts.set(p.id, [p.x, p.y]);
    for (const e of sk.entities) this.ents.set(e.id, e);
  }

  ent(id: string): SkEntity | undefined {
    return this.ents.get(id);
  }

  isPoint(id: string): boolean {
    return this.pts.has(id);
  }

  P(id: string): V2 {
    return this.pts.get(id) ?? [0, 0];
  }

  /** A circle's or arc's centre, else the point itself. */
  C(id: string): V2 {
    const e = this.ents.get(id);
    return e && (e.kind === 'circle' || e.kind === 'arc') ? this.P(e.c) : this.P(id);
  }

  /** A circle's radius, an arc's distance from its centre to p1, else 0. */
  R(id: string): number {
    const e = this.ents.get(id);
    if (e?.kind === 'circle') return Math.abs(e.r);
    if (e?.kind === 'arc') return dist(this.P(e.c), this.P(e.p1));
    return 0;
  }

  line(id: string): [V2, V2] | null {
    const e = this.ents.get(id);
    return e?.kind === 'line' ? [this.P(e.p1), this.P(e.p2)] : null;
  }

  isRound(id: string): boolean {
    const k = this.ents.get(id)?.kind;
    return k === 'circle' || k === 'arc';
  }
}

const footOn = (p: V2, [a, b]: [V2, V2]): V2 => {
  const d = sub(b, a);
  const l2 = dot(d, d);
  return l2 < 1e-24 ? a : add(a, mul(d, dot(sub(p, a), d) / l2));
};

/** The distance of q from the infinite line through a and b. */
const lineDist = (q: V2, [a, b]: [V2, V2]): number => Math.abs(cross(sub(b, a), sub(q, a))) / (dist(a, b) + 1e-12);

/** The present value of a dimension in the sketch: mm, or degrees for an angle. */
export function measure(sk: SketchData | SketchView, c: SkConstraint): number {
  const v = sk instanceof SketchView ? sk : new SketchView(sk);
  const [A, B] = c.refs;
  switch (c.kind) {
    case 'diameter':
      return 2 * v.R(A);
    case 'radius':
      return v.R(A);
    case 'angle': {
      const la = v.line(A);
      if (!la) return 0;
      const u = sub(la[1], la[0]);
      const lb = B !== undefined ? v.line(B) : null;
      if (!lb) {
        const t = Math.atan2(u[1], u[0]) * DEG;
        return t < 0 ? t + 360 : t >= 360 ? 0 : t;
      }
      const w = sub(lb[1], lb[0]);
      return Math.abs(Math.atan2(cross(u, w), dot(u, w)) * DEG);
    }
    case 'hDistance':
      return Math.abs(v.C(B)[0] - v.C(A)[0]);
    case 'vDistance':
      return Math.abs(v.C(B)[1] - v.C(A)[1]);
    case 'distance': {
      const la = v.line(A);
      if (la && B === undefined) return dist(la[0], la[1]);
      const lb = B !== undefined ? v.line(B) : null;
      if (lb) return lineDist(v.P(A), lb);
      if (la) return lineDist(v.P(B), la);
      return dist(v.C(A), v.C(B));
    }
    default:
      return 0;
  }
}

export const isAngle = (c: SkConstraint): boolean => c.kind === 'angle';

// ---- names and expressions ------------------------------------------------------------------

const NAME_RE = /^d(\d+)$/i;

/** Parameter values for an expression: every named dimension but `except`, lengths in `unit`. */
export function dimParams(sk: SketchData, except?: string, unit: LenUnit = 'mm'): Record<string, number> {
  const view = new SketchView(sk);
  const out: Record<string, number> = {};
  for (const c of sk.constraints) {
    if (!isDimension(c.kind) || !c.name || c.id === except) continue;
    const v = c.driven ? measure(view, c) : (c.value ?? 0);
    out[c.name.toLowerCase()] = isAngle(c) ? v : v / MM_PER[unit];
  }
  return out;
}

/** Evaluates a dimension's text: degrees for an angle, mm for a length (plain numbers in `unit`). */
export function evalDimText(
  text: string,
  c: SkConstraint,
  params: Record<string, number>,
  unit: LenUnit,
): number | null {
  return isAngle(c) ? evalExpr(text, params) : evalLen(text, params, unit);
}

export interface Prepared {
  sketch: SketchData;
  /** The name of the first dimension whose expression failed (strict), else null. */
  failed: string | null;
}

/**
 * Names every dimension and evaluates the expressions in dependency order. Non-strict (every commit), a
 * failing expression is dropped and its dimension keeps its last value; strict (an edit), nothing is
 * dropped and the first failing name is returned.
 */
export function prepareDims(sketch: SketchData, strict: boolean): Prepared {
  const cons = sketch.constraints.map((c) => ({ ...c }));
  const dims = cons.filter((c) => isDimension(c.kind));
  let next = 0;
  for (const c of dims) {
    const m = c.name ? NAME_RE.exec(c.name) : null;
    if (m) next = Math.max(next, Number(m[1]) + 1);
  }
  for (const c of dims) if (!c.name) c.name = `d${next++}`;
  const byName = new Map<string, SkConstraint>();
  for (const c of dims) if (!byName.has(c.name!.toLowerCase())) byName.set(c.name!.toLowerCase(), c);

  const state = new Map<SkConstraint, 'busy' | 'ok' | 'bad'>();
  let failed: string | null = null;
  const current = (): SketchData => ({ ...sketch, constraints: cons });
  const fail = (c: SkConstraint): boolean => {
    failed ??= c.name!;
    if (strict) {
      state.set(c, 'bad');
      return false;
    }
    // dropped: the dimension is a plain one from here on, with its last value
    delete c.expr;
    delete c.exprUnit;
    state.set(c, 'ok');
    return true;
  };
  const visit = (c: SkConstraint): boolean => {
    const seen = state.get(c);
    if (seen === 'busy') return false;
    if (seen) return seen === 'ok';
    if (c.driven || !c.expr) {
      state.set(c, 'ok');
      return true;
    }
    state.set(c, 'busy');
    const own = c.name!.toLowerCase();
    for (const ref of exprRefs(c.expr)) {
      const dep = byName.get(ref);
      if (!dep || dep === c || !visit(dep)) return fail(c);
    }
    const unit: LenUnit = c.exprUnit === 'in' ? 'in' : 'mm';
    const params = dimParams(current(), c.id, unit);
    delete params[own];
    const v = evalDimText(c.expr, c, params, unit);
    if (v === null || !Number.isFinite(v) || (!isAngle(c) && v <= 0)) return fail(c);
    c.value = v;
    state.set(c, 'ok');
    return true;
  };
  for (const c of dims) visit(c);
  return { sketch: current(), failed: strict ? failed : null };
}

// ---- picking and placing --------------------------------------------------------------------

/** A dimension being placed: its constraint, whether it measures a point pair, whether it is a line's length from the first pick. */
export interface Placing {
  con: SkConstraint;
  pair: boolean;
  lineLength: boolean;
}

/** A pick resolved to what a dimension reads: a point entity stands for its point. */
export function pickTarget(sk: SketchData, id: string): string {
  const e = sk.entities.find((x) => x.id === id);
  return e?.kind === 'point' ? e.p : id;
}

/** The dimension two picks make (the ids already resolved by `pickTarget`); null drops the picks. */
export function dimensionFor(
  sk: SketchData,
  a: string,
  b: string,
): (Omit<SkConstraint, 'id'> & { pair: boolean }) | null {
  const v = new SketchView(sk);
  const la = v.line(a);
  const lb = v.line(b);
  if (la && lb && a !== b) {
    const d1 = sub(la[1], la[0]);
    const d2 = sub(lb[1], lb[0]);
    const s = cross(d1, d2) / (len(d1) * len(d2) || 1);
    const e2 = v.ent(b) as { p1: string };
    if (Math.abs(s) < 1e-3) return { kind: 'distance', refs: [e2.p1, a], pair: false };
    return { kind: 'angle', refs: [a, b], s: s < 0 ? -1 : 1, pair: false };
  }
  if (la && v.isPoint(b)) return { kind: 'distance', refs: [b, a], pair: false };
  if (lb && v.isPoint(a)) return { kind: 'distance', refs: [a, b], pair: false };
  const centreLike = (id: string) => v.isPoint(id) || v.isRound(id);
  if (centreLike(a) && centreLike(b)) {
    const centreId = (id: string) => (v.isRound(id) ? (v.ent(id) as { c: string }).c : id);
    if (centreId(a) === centreId(b)) return null;
    return { kind: 'distance', refs: [a, b], pair: true };
  }
  return null;
}

/** The dimension one pick makes on its own: a circle's diameter, an arc's radius, a line's length. */
export function dimensionOf(sk: SketchData, id: string): Omit<SkConstraint, 'id'> | null {
  const k = sk.entities.find((e) => e.id === id)?.kind;
  if (k === 'circle') return { kind: 'diameter', refs: [id] };
  if (k === 'arc') return { kind: 'radius', refs: [id] };
  if (k === 'line') return { kind: 'distance', refs: [id] };
  return null;
}

/** An existing driving dimension of the same kind on the same refs (radius and diameter as one kind). */
export function existingDimension(sk: SketchData, kind: string, refs: readonly string[]): SkConstraint | null {
  const family = (k: string) => (k === 'diameter' ? 'radius' : k);
  const key = [...refs].sort().join('\n');
  return (
    sk.constraints.find(
      (c) =>
        !c.driven &&
        isDimension(c.kind) &&
        family(c.kind) === family(kind) &&
        c.refs.length === refs.length &&
        [...c.refs].sort().join('\n') === key,
    ) ?? null
  );
}

/** The two measured points of a linear dimension, the direction it measures along and the side its line goes to. */
export function linearFrame(sk: SketchData | SketchView, c: SkConstraint): { a: V2; b: V2; u: V2; n: V2 } {
  const v = sk instanceof SketchView ? sk : new SketchView(sk);
  const [A, B] = c.refs;
  const la = v.line(A);
  let a: V2;
  let b: V2;
  if (la && B === undefined) [a, b] = la;
  else {
    a = la ? la[0] : v.C(A);
    const lb = B !== undefined ? v.line(B) : null;
    b = lb ? footOn(a, lb) : v.C(B);
  }
  let u: V2;
  if (c.kind === 'hDistance') u = [1, 0];
  else if (c.kind === 'vDistance') u = [0, 1];
  else {
    const d = sub(b, a);
    const l = len(d);
    u = l < 1e-9 ? [1, 0] : [d[0] / l, d[1] / l];
  }
  let n: V2 = [-u[1], u[0]];
  if (n[1] < -1e-9 || (Math.abs(n[1]) <= 1e-9 && n[0] > 0)) n = [-n[0], -n[1]];
  return { a, b, u, n };
}

const between = (x: number, p: number, q: number) => x > Math.min(p, q) && x < Math.max(p, q);

/** The mode a point pair takes from where the cursor is. */
export function pairMode(a: V2, b: V2, cursor: V2): PairMode {
  if (Math.abs(a[0] - b[0]) <= 1e-6) return 'v';
  if (Math.abs(a[1] - b[1]) <= 1e-6) return 'h';
  const inX = between(cursor[0], a[0], b[0]);
  const inY = between(cursor[1], a[1], b[1]);
  if (inX && !inY) return 'h';
  if (inY && !inX) return 'v';
  return 'aligned';
}

/** Places a dimension at the cursor: its label offset, and for a point pair its kind and sign. */
export function placeAt(sk: SketchData, con: SkConstraint, cursor: V2, pair: boolean, forced?: PairMode): SkConstraint {
  const v = new SketchView(sk);
  if (con.kind === 'radius' || con.kind === 'diameter') return { ...con, off: sub(cursor, v.C(con.refs[0])) };
  if (con.kind === 'angle') {
    const l = v.line(con.refs[0]);
    return { ...con, off: sub(cursor, l ? mid(l[0], l[1]) : [0, 0]) };
  }
  let c = con;
  if (pair) {
    const a = v.C(con.refs[0]);
    const b = v.C(con.refs[1]);
    const mode = forced ?? pairMode(a, b, cursor);
    const { s: _s, ...rest } = con;
    void _s;
    if (mode === 'aligned') c = { ...rest, kind: 'distance' };
    else if (mode === 'h') c = { ...rest, kind: 'hDistance', s: b[0] < a[0] ? -1 : 1 };
    else c = { ...rest, kind: 'vDistance', s: b[1] < a[1] ? -1 : 1 };
  }
  const { a, n } = linearFrame(v, c);
  return { ...c, off: [dot(sub(cursor, a), n), 0] };
}

/** The mode of a point-pair dimension. */
export const modeOf = (c: SkConstraint): PairMode =>
  c.kind === 'hDistance' ? 'h' : c.kind === 'vDistance' ? 'v' : 'aligned';

// ---- drawing ----------------------------------------------------------------------------------

export interface DimShape {
  /** Dimension, extension and leader lines. */
  lines: V2[][];
  /** Arrow heads as closed triangles. */
  arrows: V2[][];
  /** Where the label sits. */
  label: V2;
}

/** An arrow head with its tip at `tip` pointing along `dir`. */
function arrow(tip: V2, dir: V2, wpp: number): V2[] {
  const back = sub(tip, mul(dir, AL * wpp));
  const side: V2 = [-dir[1] * AW * wpp, dir[0] * AW * wpp];
  return [tip, add(back, side), sub(back, side), tip];
}

/** Where an angle's label offset starts: the first line's midpoint. */
function angleBase(v: SketchView, c: SkConstraint): V2 {
  const l = v.line(c.refs[0]);
  return l ? mid(l[0], l[1]) : [0, 0];
}

/** The lines, arrows and label position of a dimension; `wpp` is the world size of one pixel. */
export function dimShape(sk: SketchData | SketchView, c: SkConstraint, wpp: number): DimShape {
  const v = sk instanceof SketchView ? sk : new SketchView(sk);
  if (c.kind === 'radius' || c.kind === 'diameter') {
    const centre = v.C(c.refs[0]);
    const r = v.R(c.refs[0]);
    const diag = (r + GAP * wpp) * Math.SQRT1_2;
    const off: V2 = c.off ?? [diag, diag];
    const l = len(off);
    const dir: V2 = l > 1e-12 ? [off[0] / l, off[1] / l] : [Math.SQRT1_2, Math.SQRT1_2];
    const label = add(centre, mul(dir, Math.max(l, 0.35 * r)));
    const rim = add(centre, mul(dir, r));
    const lines: V2[][] = [];
    const arrows: V2[][] = [arrow(rim, dir, wpp)];
    if (c.kind === 'diameter') {
      const rim2 = sub(centre, mul(dir, r));
      lines.push([rim2, rim]);
      arrows.push(arrow(rim2, mul(dir, -1), wpp));
    } else lines.push([centre, rim]);
    if (l > r) lines.push([rim, label]);
    return { lines, arrows, label };
  }
  if (c.kind === 'angle') return { lines: [], arrows: [], label: add(angleBase(v, c), c.off ?? [14 * wpp, 14 * wpp]) };
  const { a, b, u, n } = linearFrame(v, c);
  const off = c.off ? c.off[0] : GAP * wpp;
  const a2 = add(a, mul(n, off));
  const b2 = add(a2, mul(u, dot(sub(b, a), u)));
  const lines: V2[][] = [];
  for (const [p, q] of [
    [a, a2],
    [b, b2],
  ] as [V2, V2][]) {
    const h = dot(sub(q, p), n);
    const side = h < 0 ? -1 : 1;
    if (Math.abs(h) + 2 * wpp < 3 * wpp) continue;
    lines.push([add(p, mul(n, side * 3 * wpp)), add(q, mul(n, side * 5 * wpp))]);
  }
  const span = dist(a2, b2);
  const d: V2 = span > 1e-12 ? mul(sub(b2, a2), 1 / span) : u;
  const arrows: V2[][] = [];
  if (span > 2.8 * AL * wpp) {
    lines.push([a2, b2]);
    arrows.push(arrow(a2, mul(d, -1), wpp), arrow(b2, d, wpp));
  } else {
    const ext = 2.4 * AL * wpp;
    lines.push([sub(a2, mul(d, ext)), add(b2, mul(d, ext))]);
    arrows.push(arrow(a2, d, wpp), arrow(b2, mul(d, -1), wpp));
  }
  return { lines, arrows, label: mid(a2, b2) };
}

/** A label's box in pixels, as the overlay draws it: 11 px text, 3 px padding each side. */
const labelBox = (text: string): { w: number; h: number } => ({ w: text.length * 6.5 + 6, h: 15 });
const LABEL_STEP = 16;

/**
 * Moves a dimension being placed until its label no longer lies on another dimension's label: a linear
 * dimension further out on its side, a radius, diameter or angle further along its offset. Its label is taken
 * as driven, the wider of its two forms, since whether it drives is known only once its value is committed.
 */
export function clearOfLabels(sk: SketchData, con: SkConstraint, wpp: number, unit: LenUnit): SkConstraint {
  const v = new SketchView(sk);
  const others = sk.constraints
    .filter((c) => c.id !== con.id && isDimension(c.kind) && refsExist(sk, c.refs))
    .map((c) => ({ p: dimShape(v, c, wpp).label, ...labelBox(dimLabel(v, c, unit)) }));
  const own = labelBox(dimLabel(v, { ...con, driven: true }, unit));
  const clear = (c: SkConstraint): boolean => {
    const p = dimShape(v, c, wpp).label;
    return others.every(
      (o) => Math.abs(p[0] - o.p[0]) / wpp >= (own.w + o.w) / 2 || Math.abs(p[1] - o.p[1]) / wpp >= (own.h + o.h) / 2,
    );
  };
  const step = LABEL_STEP * wpp;
  let c = con;
  for (let i = 0; i < 64 && !clear(c); i++) {
    if (c.kind === 'radius' || c.kind === 'diameter' || c.kind === 'angle') {
      const at = sub(dimShape(v, c, wpp).label, c.kind === 'angle' ? angleBase(v, c) : v.C(c.refs[0]));
      const l = len(at);
      const dir: V2 = l > 1e-12 ? mul(at, 1 / l) : [0, 1];
      c = { ...c, off: mul(dir, l + step) };
    } else {
      const off = c.off ? c.off[0] : GAP * wpp;
      c = { ...c, off: [off + (off < 0 ? -step : step), 0] };
    }
  }
  return c;
}

// ---- label and value texts ---------------------------------------------------------------------

/** A measured or stored value as the value box shows it. */
export function valueText(c: SkConstraint, v: number, unit: LenUnit): string {
  return isAngle(c) ? fmtMm(v) : fmtLenEdit(v, unit);
}

/** The unit text beside a dimension's value box. */
export const valueUnit = (c: SkConstraint, unit: LenUnit): string => (isAngle(c) ? '°' : unitLabel(unit));

/** A dimension's label: Ø and R prefixes, angles in degrees, driven ones in parentheses, expressions marked. */
export function dimLabel(sk: SketchData | SketchView, c: SkConstraint, unit: LenUnit): string {
  const v = c.driven ? measure(sk, c) : (c.value ?? measure(sk, c));
  const body =
    c.kind === 'diameter'
      ? `Ø${fmtLen(v, unit)}`
      : c.kind === 'radius'
        ? `R${fmtLen(v, unit)}`
        : c.kind === 'angle'
          ? `${fmtMm(v)}°`
          : fmtLen(v, unit);
  if (c.driven) return `(${body})`;
  return c.expr ? `fx: ${body}` : body;
}

/** A dimension label's tooltip. */
export function dimTitle(sk: SketchData | SketchView, c: SkConstraint, unit: LenUnit): string {
  const v = c.driven ? measure(sk, c) : (c.value ?? 0);
  const shown = c.expr && !c.driven ? c.expr : isAngle(c) ? `${fmtMm(v)}°` : `${fmtLen(v, unit)} ${unitLabel(unit)}`;
  return `${c.name ?? 'dimension'} = ${shown}${c.driven ? ' (driven)' : ''} - click to edit`;
}

// ---- typed values ----------------------------------------------------------------------------------

export const MSG_BAD_VALUE = 'Not a valid value or expression (use d0, d1 ... to reference dimensions)';
export const MSG_NOT_POSITIVE = 'Enter a positive value';
export const MSG_DRIVEN = 'Dimension would over-constrain the sketch - placed as driven (reference)';
export const MSG_EDIT_REJECTED = 'Could not solve with that value';
export const MSG_DRIVING_REJECTED = 'Making it driving over-constrains the sketch';
export const MSG_GEOMETRY_GONE = 'The dimensioned geometry no longer exists';
export const msgCircular = (name: string): string => `Expression of ${name} cannot be evaluated (circular reference?)`;

/** A read value: the number, and the expression when the text is not a plain value. */
export type ReadValue = { value: number; expr?: string; exprUnit?: 'in' } | { error: string };

/** Reads a typed dimension value with the other dimensions' parameters. */
export function readDimValue(sk: SketchData, c: SkConstraint, text: string, unit: LenUnit): ReadValue {
  const plain = evalDimText(text, c, {}, unit);
  const params = dimParams(sk, c.id, unit);
  const v = plain ?? evalDimText(text, c, params, unit);
  if (v === null || !Number.isFinite(v)) return { error: MSG_BAD_VALUE };
  if (!isAngle(c) && v <= 0) return { error: MSG_NOT_POSITIVE };
  if (plain !== null) return { value: v };
  const expr = text.trim();
  return !isAngle(c) && unit === 'in' ? { value: v, expr, exprUnit: 'in' } : { value: v, expr };
}

/** The constraint with a read value: its expression set, or removed for a plain value. */
export function withValue(c: SkConstraint, r: { value: number; expr?: string; exprUnit?: 'in' }): SkConstraint {
  const { expr: _e, exprUnit: _u, ...rest } = c;
  void _e;
  void _u;
  return {
    ...rest,
    value: r.value,
    ...(r.expr ? { expr: r.expr } : {}),
    ...(r.exprUnit ? { exprUnit: r.exprUnit } : {}),
  };
}

/** Hands a sketch to the editor, which solves it; false when it was rejected. */
export type Commit = (next: SketchData) => boolean;

export interface Outcome {
  /** Keep the value box open with this error. */
  error?: string;
  /** An information toast to show. */
  info?: string;
}

const replaceCon = (sk: SketchData, c: SkConstraint): SketchData => ({
  ...sk,
  constraints: sk.constraints.map((x) => (x.id === c.id ? c : x)),
});

/**
 * Enter in a new dimension's value box: the dimension is added with the typed value; when it would
 * over-constrain the sketch, it is added as a driven dimension with its measured value instead. A value
 * the geometry already has solves even where the dimension fixes nothing new, so, as in `toggleDriven`,
 * `dofOf` (the sketch's degrees of freedom) tells such a dimension apart: it is placed driven too.
 */
export function confirmDimension(
  sk: SketchData,
  con: SkConstraint,
  text: string,
  unit: LenUnit,
  commit: Commit,
  dofOf: (sk: SketchData) => number,
): Outcome {
  if (!refsExist(sk, con.refs)) return { error: MSG_GEOMETRY_GONE };
  const read = readDimValue(sk, con, text, unit);
  if ('error' in read) return { error: read.error };
  const added = { ...sk, constraints: [...sk.constraints, withValue(con, read)] };
  if (dofOf(added) < dofOf(sk) && commit(added)) return {};
  const { name: _n, expr: _e, exprUnit: _u, ...rest } = con;
  void _n;
  void _e;
  void _u;
  const driven: SkConstraint = { ...rest, driven: true, value: measure(sk, con) };
  if (!commit({ ...sk, constraints: [...sk.constraints, driven] })) return { error: MSG_EDIT_REJECTED };
  return { info: MSG_DRIVEN };
}

/** Enter in an existing dimension's value box. */
export function editDimensionValue(sk: SketchData, id: string, text: string, unit: LenUnit, commit: Commit): Outcome {
  const c = sk.constraints.find((x) => x.id === id);
  if (!c || !isDimension(c.kind) || c.driven) return { error: MSG_BAD_VALUE };
  const read = readDimValue(sk, c, text, unit);
  if ('error' in read) return { error: read.error };
  const prepared = prepareDims(replaceCon(sk, withValue(c, read)), true);
  if (prepared.failed) return { error: msgCircular(prepared.failed) };
  if (!commit(prepared.sketch)) return { error: MSG_EDIT_REJECTED };
  return {};
}

/** What an existing dimension's value box shows: its name as the label and its expression or value. */
export function editFields(
  sk: SketchData,
  c: SkConstraint,
  unit: LenUnit,
): { label: string; value: string; unit: string } {
  return {
    label: c.name ?? '',
    value: c.expr ?? valueText(c, c.value ?? measure(sk, c), unit),
    unit: valueUnit(c, unit),
  };
}

/**
 * Switches a dimension between driving and driven; a dimension that becomes driven takes its measured value.
 * A driven value always agrees with the geometry, so making it driving would always solve: `dofOf` (the
 * sketch's degrees of freedom) tells a dimension that fixes nothing new, which over-constrains the sketch.
 */
export function toggleDriven(sk: SketchData, id: string, commit: Commit, dofOf: (sk: SketchData) => number): Outcome {
  const c = sk.constraints.find((x) => x.id === id);
  if (!c || !isDimension(c.kind)) return {};
  const next: SkConstraint = c.driven ? { ...c, driven: false } : { ...c, driven: true, value: measure(sk, c) };
  if (!next.driven) delete next.driven;
  const changed = replaceCon(sk, next);
  if (!next.driven && dofOf(changed) >= dofOf(sk)) return { error: MSG_DRIVING_REJECTED };
  if (commit(changed)) return {};
  return { error: MSG_DRIVING_REJECTED };
}

/** The sketch's dimensions by parameter name, for the drive panel and the marking menu. */
export function dimensionsOf(sk: SketchData): SkConstraint[] {
  return sk.constraints.filter((c) => isDimension(c.kind));
}
