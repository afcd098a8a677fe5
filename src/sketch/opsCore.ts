// The sketch a modify operation works on (a private copy) and what every operation family shares: points,
// entities, curve parameters, crossings and the cut pieces.
import { add, circleCircle, dist, dot, len, lineCircle, lineLine, mul, normAngle, sub, unit } from './geom2';
import { newId as defaultId, type IdGen } from './ids';
import type { ConstraintKind, SkArc, SkCircle, SkConstraint, SkEntity, SkLine, SketchData, V2 } from './types';
import { ORIGIN_ID } from './types';

export interface Hit {
  /** Parameter on the curve the hits were asked for. */
  t: number;
  p: V2;
  other: string;
}

export interface TransformOptions {
  copy?: boolean;
  /** Turn in radians (for a mirror: the mirror line's direction). */
  rot?: number;
  scale?: number;
  mirror?: boolean;
  mirrorLine?: string;
}

export type Round = SkArc | SkCircle;
export type Curve = SkLine | Round;
export const isCurve = (e: SkEntity | undefined): e is Curve =>
  !!e && (e.kind === 'line' || e.kind === 'arc' || e.kind === 'circle');
export const SHAPE_KINDS: ConstraintKind[] = ['horizontal', 'vertical', 'parallel', 'perpendicular', 'collinear'];
export const TIE_KINDS: ConstraintKind[] = ['tangent', 'perpendicular', 'parallel', 'concentric', 'collinear'];

/** The value rounded to 1e-4 when it lies within 1e-5 of that. */
export function tidy(v: number): number {
  const r = Math.round(v * 1e4) / 1e4;
  return Math.abs(v - r) < 1e-5 ? r : v;
}
export const tidy2 = (p: V2): V2 => [tidy(p[0]), tidy(p[1])];

/** Circumcentre of three points; null when they are collinear. */
export function circum(a: V2, b: V2, c: V2): V2 | null {
  const d = 2 * (a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1]));
  if (Math.abs(d) < 1e-12) return null;
  const a2 = a[0] * a[0] + a[1] * a[1];
  const b2 = b[0] * b[0] + b[1] * b[1];
  const c2 = c[0] * c[0] + c[1] * c[1];
  return [
    (a2 * (b[1] - c[1]) + b2 * (c[1] - a[1]) + c2 * (a[1] - b[1])) / d,
    (a2 * (c[0] - b[0]) + b2 * (a[0] - c[0]) + c2 * (b[0] - a[0])) / d,
  ];
}

/** Gauss–Newton on the radial residuals, from a start centre. */
export function fitCircle(points: readonly V2[], start: V2): V2 {
  let c: V2 = [start[0], start[1]];
  for (let it = 0; it < 20; it++) {
    const R = points.reduce((s, p) => s + dist(p, c), 0) / points.length;
    let a = 0,
      b = 0,
      d = 0,
      gx = 0,
      gy = 0;
    for (const p of points) {
      const u = unit(sub(p, c));
      const r = dist(p, c) - R;
      a += u[0] * u[0];
      b += u[0] * u[1];
      d += u[1] * u[1];
      gx += u[0] * r;
      gy += u[1] * r;
    }
    const det = a * d - b * b;
    if (Math.abs(det) < 1e-18) break;
    const step: V2 = [(d * gx - b * gy) / det, (a * gy - b * gx) / det];
    c = add(c, step);
    if (len(step) < 1e-12) break;
  }
  return tidy2(c);
}

export interface Corner {
  P: V2;
  l1: SkLine;
  l2: SkLine;
  u1: V2;
  u2: V2;
  theta: number;
  L1: number;
  L2: number;
}

/** A private copy of a sketch and what every operation family uses on it. */
export class SketchOpsCore {
  sk: SketchData;
  /** Entities added by the last operation, in order. */
  added: string[] = [];

  constructor(
    sketch: SketchData,
    readonly ids: IdGen = defaultId,
  ) {
    this.sk = structuredClone(sketch);
  }

  // ----- accessors -----

  P(id: string): V2 {
    const p = this.sk.points.find((q) => q.id === id);
    return p ? [p.x, p.y] : [0, 0];
  }

  ent(id: string): SkEntity | undefined {
    return this.sk.entities.find((e) => e.id === id);
  }

  addPoint(pos: V2, fixed = false): string {
    const id = this.ids('p');
    this.sk.points.push(fixed ? { id, x: pos[0], y: pos[1], fixed: true } : { id, x: pos[0], y: pos[1] });
    return id;
  }

  radius(e: Round): number {
    return e.kind === 'circle' ? e.r : dist(this.P(e.c), this.P(e.p1));
  }

  addEntity(e: SkEntity, at = this.sk.entities.length): void {
    this.sk.entities.splice(at, 0, e);
    this.added.push(e.id);
  }

  addConstraint(kind: ConstraintKind, refs: string[], extra: Partial<SkConstraint> = {}): void {
    this.sk.constraints.push({ id: this.ids('c'), kind, refs, ...extra });
  }

  removeEntity(id: string): void {
    this.sk.entities = this.sk.entities.filter((e) => e.id !== id);
  }

  /** Runs an operation; on failure the copy goes back to how it was. */
  attempt(op: () => boolean): boolean {
    const saved = structuredClone(this.sk);
    this.added = [];
    const ok = op();
    if (!ok) {
      this.sk = saved;
      this.added = [];
    }
    return ok;
  }

  /** Angle span of an arc counter-clockwise from p1 to p2; 2π when below 1e-9. */
  span(e: SkArc): number {
    const c = this.P(e.c);
    const s = normAngle(Math.atan2(...rev(sub(this.P(e.p2), c))) - Math.atan2(...rev(sub(this.P(e.p1), c))));
    return s < 1e-9 ? 2 * Math.PI : s;
  }

  /** Parameter of p along a curve: 0..1 on a line, an angle on an arc (from p1) or circle. */
  param(e: Curve, p: V2): number {
    if (e.kind === 'line') {
      const a = this.P(e.p1);
      const d = sub(this.P(e.p2), a);
      const l2 = dot(d, d);
      return l2 > 0 ? dot(sub(p, a), d) / l2 : 0;
    }
    const c = this.P(e.c);
    const t = Math.atan2(p[1] - c[1], p[0] - c[0]);
    if (e.kind === 'circle') return normAngle(t);
    return normAngle(t - Math.atan2(...rev(sub(this.P(e.p1), c))));
  }

  /** The nearest point on a line segment or on an arc's or circle's circle; p itself for other kinds. */
  closest(e: SkEntity, p: V2): V2 {
    if (e.kind === 'line') {
      const a = this.P(e.p1);
      const t = Math.min(1, Math.max(0, this.param(e, p)));
      return add(a, mul(sub(this.P(e.p2), a), t));
    }
    if (e.kind === 'arc' || e.kind === 'circle') {
      const c = this.P(e.c);
      const u = sub(p, c);
      const r = this.radius(e);
      return len(u) > 0 ? add(c, mul(unit(u), r)) : add(c, [r, 0]);
    }
    return p;
  }

  onCurve(e: Curve, p: V2, unbounded: boolean): boolean {
    if (e.kind === 'line') {
      const t = this.param(e, p);
      return unbounded || (t >= -1e-9 && t <= 1 + 1e-9);
    }
    if (e.kind === 'arc') return this.param(e, p) <= this.span(e) + 1e-9;
    return true;
  }

  /** Crossings of entity id with every other line, arc and circle, sorted by parameter on id. */
  hits(id: string, unbounded = false): Hit[] {
    const e = this.ent(id);
    if (!isCurve(e)) return [];
    const out: Hit[] = [];
    for (const o of this.sk.entities) {
      if (o.id === id || !isCurve(o)) continue;
      for (const p of this.meet(e, o))
        if (this.onCurve(e, p, unbounded) && this.onCurve(o, p, false))
          out.push({ t: this.param(e, p), p, other: o.id });
    }
    return out.sort((a, b) => a.t - b.t);
  }

  meet(a: Curve, b: Curve): V2[] {
    return meetOffsets(this.shape(a), this.shape(b));
  }

  shape(e: Curve): Shape {
    return e.kind === 'line' ? { line: [this.P(e.p1), this.P(e.p2)] } : { c: this.P(e.c), R: this.radius(e) };
  }

  /** The point where a cut at p on `other` lands: an end, an earlier cut, or a new point held on it. */
  cutAt(p: V2, other: string): string {
    const o = this.ent(other);
    if (o && (o.kind === 'line' || o.kind === 'arc'))
      for (const id of [o.p1, o.p2]) if (dist(this.P(id), p) <= 1e-6) return id;
    for (const c of this.sk.constraints)
      if (
        (c.kind === 'pointOnLine' || c.kind === 'pointOnCircle') &&
        c.refs[1] === other &&
        dist(this.P(c.refs[0]), p) <= 1e-6
      )
        return c.refs[0];
    const id = this.addPoint(p);
    this.addConstraint(o?.kind === 'line' ? 'pointOnLine' : 'pointOnCircle', [id, other]);
    return id;
  }

  copyShapeConstraints(from: string, to: string): void {
    for (const c of this.sk.constraints.slice())
      if (SHAPE_KINDS.includes(c.kind) && c.refs.includes(from))
        this.addConstraint(
          c.kind,
          c.refs.map((r) => (r === from ? to : r)),
        );
  }

  dropMeasures(id: string): void {
    this.sk.constraints = this.sk.constraints.filter(
      (c) => !((c.kind === 'distance' || c.kind === 'midpoint') && c.refs.includes(id)),
    );
  }

  /** Crossings strictly inside a line or arc. */
  innerHits(e: SkLine | SkArc): Hit[] {
    const end = e.kind === 'line' ? 1 : this.span(e);
    return this.hits(e.id).filter((h) => h.t > 1e-6 && h.t < end - 1e-6);
  }

  newPiece(e: SkLine | SkArc, p1: string, p2: string): string {
    const id = this.ids(e.kind === 'line' ? 'l' : 'a');
    const piece = { ...structuredClone(e), id, p1, p2 };
    this.addEntity(piece, this.sk.entities.indexOf(e) + 1);
    this.copyShapeConstraints(e.id, id);
    return id;
  }

  // ----- operations -----

  /** Drops point-on-curve constraints made redundant, unused points and constraints on missing items. */
  clean(): SketchData {
    const byId = new Map(this.sk.entities.map((e) => [e.id, e]));
    this.sk.constraints = this.sk.constraints.filter((c) => {
      if (c.kind !== 'pointOnLine' && c.kind !== 'pointOnCircle') return true;
      const e = byId.get(c.refs[1]);
      return !(e && (e.kind === 'line' || e.kind === 'arc') && (e.p1 === c.refs[0] || e.p2 === c.refs[0]));
    });
    const used = new Set<string>([ORIGIN_ID]);
    for (const e of this.sk.entities) for (const id of pointIdsOf(e)) used.add(id);
    this.sk.points = this.sk.points.filter((p) => used.has(p.id));
    const known = new Set([...this.sk.points.map((p) => p.id), ...this.sk.entities.map((e) => e.id)]);
    this.sk.constraints = this.sk.constraints.filter((c) => c.refs.every((r) => known.has(r)));
    return this.sk;
  }
}

export const rev = (v: V2): [number, number] => [v[1], v[0]];

/** The point ids an entity uses. */
export function pointIdsOf(e: SkEntity): string[] {
  switch (e.kind) {
    case 'line':
      return [e.p1, e.p2];
    case 'circle':
    case 'ellipse':
      return [e.c];
    case 'arc':
      return [e.c, e.p1, e.p2];
    case 'spline':
      return e.pts;
    case 'point':
    case 'text':
      return [e.p];
  }
}

export type Shape = { line?: [V2, V2]; c?: V2; R?: number };

/** Crossings of two curves taken whole (infinite lines or full circles). */
export function meetOffsets(a: Shape, b: Shape): V2[] {
  if (a.line && b.line) {
    const p = lineLine(a.line[0], sub(a.line[1], a.line[0]), b.line[0], sub(b.line[1], b.line[0]));
    return p ? [p] : [];
  }
  if (a.line || b.line) {
    const L = (a.line ?? b.line)!;
    const C = a.line ? b : a;
    return lineCircle(L[0], sub(L[1], L[0]), C.c!, C.R!);
  }
  return circleCircle(a.c!, a.R!, b.c!, b.R!);
}
