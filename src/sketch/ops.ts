// Sketch modify operations on a private copy: trim, split, extend, offset, fillet, chamfer, transforms, projection.
import {
  add,
  circleCircle,
  cross,
  dist,
  dot,
  len,
  lineCircle,
  lineLine,
  mid,
  mul,
  normAngle,
  sub,
  unit,
} from './geom2';
import { newId as defaultId, type IdGen } from './ids';
import { arcPoints, signedArea } from './sampling';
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

type Round = SkArc | SkCircle;
type Curve = SkLine | Round;
const isCurve = (e: SkEntity | undefined): e is Curve =>
  !!e && (e.kind === 'line' || e.kind === 'arc' || e.kind === 'circle');
const SHAPE_KINDS: ConstraintKind[] = ['horizontal', 'vertical', 'parallel', 'perpendicular', 'collinear'];
const TIE_KINDS: ConstraintKind[] = ['tangent', 'perpendicular', 'parallel', 'concentric', 'collinear'];

/** The value rounded to 1e-4 when it lies within 1e-5 of that. */
export function tidy(v: number): number {
  const r = Math.round(v * 1e4) / 1e4;
  return Math.abs(v - r) < 1e-5 ? r : v;
}
const tidy2 = (p: V2): V2 => [tidy(p[0]), tidy(p[1])];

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

interface Corner {
  P: V2;
  l1: SkLine;
  l2: SkLine;
  u1: V2;
  u2: V2;
  theta: number;
  L1: number;
  L2: number;
}

export class SketchOps {
  sk: SketchData;
  /** Entities added by the last operation, in order. */
  added: string[] = [];

  constructor(
    sketch: SketchData,
    private readonly ids: IdGen = defaultId,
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

  private addEntity(e: SkEntity, at = this.sk.entities.length): void {
    this.sk.entities.splice(at, 0, e);
    this.added.push(e.id);
  }

  private addConstraint(kind: ConstraintKind, refs: string[], extra: Partial<SkConstraint> = {}): void {
    this.sk.constraints.push({ id: this.ids('c'), kind, refs, ...extra });
  }

  private removeEntity(id: string): void {
    this.sk.entities = this.sk.entities.filter((e) => e.id !== id);
  }

  /** Runs an operation; on failure the copy goes back to how it was. */
  private attempt(op: () => boolean): boolean {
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

  private onCurve(e: Curve, p: V2, unbounded: boolean): boolean {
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

  private meet(a: Curve, b: Curve): V2[] {
    return meetOffsets(this.shape(a), this.shape(b));
  }

  private shape(e: Curve): Shape {
    return e.kind === 'line' ? { line: [this.P(e.p1), this.P(e.p2)] } : { c: this.P(e.c), R: this.radius(e) };
  }

  /** The point where a cut at p on `other` lands: an end, an earlier cut, or a new point held on it. */
  private cutAt(p: V2, other: string): string {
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

  private copyShapeConstraints(from: string, to: string): void {
    for (const c of this.sk.constraints.slice())
      if (SHAPE_KINDS.includes(c.kind) && c.refs.includes(from))
        this.addConstraint(
          c.kind,
          c.refs.map((r) => (r === from ? to : r)),
        );
  }

  private dropMeasures(id: string): void {
    this.sk.constraints = this.sk.constraints.filter(
      (c) => !((c.kind === 'distance' || c.kind === 'midpoint') && c.refs.includes(id)),
    );
  }

  /** Crossings strictly inside a line or arc. */
  private innerHits(e: SkLine | SkArc): Hit[] {
    const end = e.kind === 'line' ? 1 : this.span(e);
    return this.hits(e.id).filter((h) => h.t > 1e-6 && h.t < end - 1e-6);
  }

  private newPiece(e: SkLine | SkArc, p1: string, p2: string): string {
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

  trim(id: string, click: V2): boolean {
    return this.attempt(() => {
      const e = this.ent(id);
      if (!isCurve(e)) return false;
      const tc = this.param(e, this.closest(e, click));
      let xs: Hit[];
      if (e.kind === 'circle') {
        xs = [];
        for (const h of this.hits(id)
          .map((h) => (h.t >= 2 * Math.PI - 1e-9 ? { ...h, t: 0 } : h))
          .sort((a, b) => a.t - b.t))
          if (!xs.length || h.t - xs[xs.length - 1].t > 1e-9) xs.push(h);
      } else xs = this.innerHits(e);
      const lo = [...xs].reverse().find((h) => h.t < tc);
      const hi = xs.find((h) => h.t > tc);
      if (e.kind === 'circle') {
        if (xs.length < 2) {
          this.removeEntity(id);
        } else {
          const from = hi ?? xs[0];
          const to = lo ?? xs[xs.length - 1];
          const arc: SkArc = {
            id: this.ids('a'),
            kind: 'arc',
            c: e.c,
            p1: this.cutAt(from.p, from.other),
            p2: this.cutAt(to.p, to.other),
          };
          if (e.construction) arc.construction = true;
          this.sk.entities[this.sk.entities.indexOf(e)] = arc;
          this.added.push(arc.id);
          for (const c of this.sk.constraints) {
            c.refs = c.refs.map((r) => (r === id ? arc.id : r));
            if (c.kind === 'diameter' && c.refs[0] === arc.id) {
              c.kind = 'radius';
              if (c.value !== undefined) c.value /= 2;
              delete c.expr;
            }
          }
          this.dropMeasures(arc.id);
        }
      } else if (!lo && !hi) {
        this.removeEntity(id);
      } else if (!lo) {
        e.p1 = this.cutAt(hi!.p, hi!.other);
      } else if (!hi) {
        e.p2 = this.cutAt(lo.p, lo.other);
      } else {
        const end = this.cutAt(lo.p, lo.other);
        this.cutInTwo(e, end, this.cutAt(hi.p, hi.other));
      }
      return this.finishCut(id);
    });
  }

  /** The curve ends at `end`; a new piece runs from `start` to its old end. */
  private cutInTwo(e: SkLine | SkArc, end: string, start: string): void {
    const oldEnd = e.p2;
    e.p2 = end;
    this.newPiece(e, start, oldEnd);
  }

  private finishCut(id: string): true {
    this.dropMeasures(id);
    this.clean();
    return true;
  }

  split(id: string, click: V2): boolean {
    return this.attempt(() => {
      const e = this.ent(id);
      if (!e || (e.kind !== 'line' && e.kind !== 'arc')) return false;
      const tc = this.param(e, this.closest(e, click));
      const xs = this.innerHits(e);
      if (!xs.length) return false;
      const h = xs.reduce((a, b) => (Math.abs(b.t - tc) < Math.abs(a.t - tc) ? b : a));
      const cut = this.cutAt(h.p, h.other);
      this.cutInTwo(e, cut, cut);
      return this.finishCut(id);
    });
  }

  extend(id: string, click: V2): boolean {
    return this.attempt(() => {
      const e = this.ent(id);
      if (e?.kind !== 'line') return false;
      const atEnd = dist(click, this.P(e.p2)) < dist(click, this.P(e.p1));
      const xs = this.hits(id, true);
      const h = atEnd ? xs.find((x) => x.t > 1 + 1e-6) : [...xs].reverse().find((x) => x.t < -1e-6);
      if (!h) return false;
      const cut = this.cutAt(h.p, h.other);
      if (atEnd) e.p2 = cut;
      else e.p1 = cut;
      return this.finishCut(id);
    });
  }

  /**
   * Offset copies at distance d, positive away from the selection. For a selection that closes into a loop the
   * side comes from the loop's turning sense, so concave corners move the same way as the rest of the outline.
   */
  offset(ids: string[], d: number): boolean {
    return this.attempt(() => {
      const curves = ids.map((i) => this.ent(i)).filter(isCurve);
      if (!curves.length) return false;
      const centres: V2[] = [];
      for (const e of curves)
        if (e.kind === 'line') centres.push(this.P(e.p1), this.P(e.p2));
        else centres.push(this.P(e.c));
      const cen = mul(centres.reduce(add, [0, 0] as V2), 1 / centres.length);
      const loopSide = this.loopSides(curves.filter((e): e is SkLine | SkArc => e.kind !== 'circle'));
      const proposals = new Map<string, { p: V2; line?: [V2, V2] }[]>();
      const propose = (id: string, p: V2, line?: [V2, V2]) => {
        if (!proposals.has(id)) proposals.set(id, []);
        proposals.get(id)!.push({ p, line });
      };
      const radii = new Map<string, number>();
      for (const e of curves) {
        if (e.kind === 'line') {
          const a = this.P(e.p1);
          const b = this.P(e.p2);
          let n = unit([a[1] - b[1], b[0] - a[0]]);
          const side = loopSide.get(e.id);
          if (side !== undefined ? side < 0 : dot(n, sub(mid(a, b), cen)) < 0) n = mul(n, -1);
          const a2 = add(a, mul(n, d));
          const b2 = add(b, mul(n, d));
          propose(e.p1, a2, [a2, b2]);
          propose(e.p2, b2, [a2, b2]);
        } else {
          const c = this.P(e.c);
          const side = loopSide.get(e.id);
          const grows =
            side !== undefined
              ? side > 0
              : e.kind === 'circle' ||
                dist(c, cen) <= 1e-9 ||
                dot(sub(mid(this.P(e.p1), this.P(e.p2)), c), sub(c, cen)) >= -1e-9;
          const r = this.radius(e) + (grows ? d : -d);
          if (r <= 0) return false;
          radii.set(e.id, r);
          if (e.kind === 'arc') for (const id of [e.p1, e.p2]) propose(id, add(c, mul(unit(sub(this.P(id), c)), r)));
        }
      }
      const moved = new Map<string, string>();
      for (const [id, ps] of proposals) {
        let p = mul(
          ps.reduce((s, q) => add(s, q.p), [0, 0] as V2),
          1 / ps.length,
        );
        if (ps.length === 2 && ps[0].line && ps[1].line) {
          const [a, b] = ps[0].line;
          const [c, e] = ps[1].line;
          p = lineLine(a, sub(b, a), c, sub(e, c)) ?? p;
        }
        moved.set(id, this.addPoint(p));
      }
      for (const e of curves) {
        const construction = e.construction ? { construction: true } : {};
        if (e.kind === 'line')
          this.addEntity({
            id: this.ids('l'),
            kind: 'line',
            p1: moved.get(e.p1)!,
            p2: moved.get(e.p2)!,
            ...construction,
          });
        else if (e.kind === 'arc')
          this.addEntity({
            id: this.ids('a'),
            kind: 'arc',
            c: e.c,
            p1: moved.get(e.p1)!,
            p2: moved.get(e.p2)!,
            ...construction,
          });
        else this.addEntity({ id: this.ids('ci'), kind: 'circle', c: e.c, r: radii.get(e.id)!, ...construction });
      }
      return true;
    });
  }

  /**
   * For lines and arcs that form closed loops through shared points: +1 when a positive offset moves the curve
   * to the left of its own direction (line) or away from its centre (arc), −1 for the other side.
   */
  private loopSides(curves: (SkLine | SkArc)[]): Map<string, number> {
    const out = new Map<string, number>();
    const at = new Map<string, (SkLine | SkArc)[]>();
    for (const e of curves) for (const p of [e.p1, e.p2]) at.set(p, [...(at.get(p) ?? []), e]);
    const done = new Set<string>();
    for (const start of curves) {
      if (done.has(start.id)) continue;
      // Walk the chain from start; it is a loop only when every point on it joins exactly two curves.
      const walk: { e: SkLine | SkArc; fwd: boolean }[] = [];
      let cur: SkLine | SkArc = start;
      let fwd = true;
      let closed = false;
      for (;;) {
        walk.push({ e: cur, fwd });
        done.add(cur.id);
        const endPt: string = fwd ? cur.p2 : cur.p1;
        const there: (SkLine | SkArc)[] = at.get(endPt)!;
        if (there.length !== 2) break;
        const next: SkLine | SkArc = there[0] === cur ? there[1] : there[0];
        if (next === start) {
          closed = endPt === (walk[0].fwd ? start.p1 : start.p2);
          break;
        }
        if (done.has(next.id)) break;
        fwd = next.p1 === endPt;
        cur = next;
      }
      if (!closed || walk.length < 2) continue;
      const poly: V2[] = [];
      for (const { e, fwd: f } of walk) {
        const pts =
          e.kind === 'line' ? [this.P(e.p1), this.P(e.p2)] : arcPoints(this.P(e.c), this.P(e.p1), this.P(e.p2), 24);
        poly.push(...(f ? pts : pts.reverse()).slice(0, -1));
      }
      const o = Math.sign(signedArea(poly)) || 1;
      for (const { e, fwd: f } of walk) {
        const s = o * (f ? 1 : -1);
        // Outward is to the right of a counter-clockwise walk: for a line that is the left of p1→p2 when s < 0,
        // for an arc it is away from the centre when s > 0.
        out.set(e.id, e.kind === 'line' ? -s : s);
      }
    }
    return out;
  }

  private corner(pointId: string): Corner | null {
    let lines = this.sk.entities.filter(
      (e): e is SkLine => e.kind === 'line' && (e.p1 === pointId || e.p2 === pointId),
    );
    if (lines.length !== 2) lines = lines.filter((l) => !l.construction);
    if (lines.length !== 2) return null;
    const P = this.P(pointId);
    const far = (l: SkLine) => this.P(l.p1 === pointId ? l.p2 : l.p1);
    const [l1, l2] = lines;
    const L1 = dist(far(l1), P);
    const L2 = dist(far(l2), P);
    const u1 = unit(sub(far(l1), P));
    const u2 = unit(sub(far(l2), P));
    const theta = Math.acos(Math.max(-1, Math.min(1, dot(u1, u2))));
    if (theta < 1e-3 || Math.PI - theta < 1e-3) return null;
    return { P, l1, l2, u1, u2, theta, L1, L2 };
  }

  /** Replaces the corner of two lines by new ends at t1 and t2, keeping dimensions and anchors. */
  private cutBack(k: Corner, cornerId: string, t1: V2, t2: V2): [string, string] {
    const { l1, l2, theta } = k;
    const sin = Math.sin(theta);
    const farId = (l: SkLine) => (l.p1 === cornerId ? l.p2 : l.p1);
    for (const c of this.sk.constraints) {
      if (c.kind !== 'distance' || c.refs.length !== 1 || c.value === undefined || sin <= 0.05) continue;
      const [own, other] = c.refs[0] === l1.id ? [l1, l2] : c.refs[0] === l2.id ? [l2, l1] : [null, null];
      if (!own || !other) continue;
      c.refs = [farId(own), other.id];
      c.value *= sin;
      delete c.expr;
    }
    const n1 = this.addPoint(t1);
    const n2 = this.addPoint(t2);
    const ends: [SkLine, string, V2][] = [
      [l1, n1, k.u1],
      [l2, n2, k.u2],
    ];
    const position = (id: string): V2 | null => {
      const e = this.ent(id);
      if (e && (e.kind === 'circle' || e.kind === 'arc')) return this.P(e.c);
      return this.sk.points.some((p) => p.id === id) ? this.P(id) : null;
    };
    for (const c of this.sk.constraints) {
      if (!(c.kind === 'distance' || c.kind === 'hDistance' || c.kind === 'vDistance') || c.value === undefined)
        continue;
      const at = c.refs.indexOf(cornerId);
      if (at < 0) continue;
      const otherId = c.refs[1 - at];
      const otherLine = this.ent(otherId);
      let pick: [SkLine, string, V2];
      if (c.kind === 'hDistance') pick = Math.abs(k.u1[1]) >= Math.abs(k.u2[1]) ? ends[0] : ends[1];
      else if (c.kind === 'vDistance') pick = Math.abs(k.u1[0]) >= Math.abs(k.u2[0]) ? ends[0] : ends[1];
      else if (otherLine?.kind === 'line') {
        const d = unit(sub(this.P(otherLine.p2), this.P(otherLine.p1)));
        pick = Math.abs(dot(k.u1, d)) >= Math.abs(dot(k.u2, d)) ? ends[0] : ends[1];
      } else {
        const op = position(otherId);
        const d: V2 = op ? unit(sub(op, k.P)) : [1, 0];
        pick = Math.abs(dot(k.u1, d)) <= Math.abs(dot(k.u2, d)) ? ends[0] : ends[1];
      }
      const np = this.P(pick[1]);
      c.refs[at] = pick[1];
      const s = c.s ?? 1;
      const first = at === 0 ? np : (position(c.refs[0]) ?? [0, 0]);
      const second = at === 1 ? np : (position(c.refs[1]) ?? [0, 0]);
      if (c.kind === 'hDistance') c.value = s * (second[0] - first[0]);
      else if (c.kind === 'vDistance') c.value = s * (second[1] - first[1]);
      else if (otherLine?.kind === 'line') {
        const a = this.P(otherLine.p1);
        const b = this.P(otherLine.p2);
        c.value = Math.abs(cross(sub(b, a), sub(np, a))) / (len(sub(b, a)) + 1e-12);
      } else c.value = dist(np, position(otherId) ?? [0, 0]);
      delete c.expr;
    }
    const corner = this.sk.points.find((p) => p.id === cornerId);
    const anchors = new Set<string>();
    if (cornerId === ORIGIN_ID || corner?.fixed) anchors.add(cornerId);
    for (const c of this.sk.constraints)
      if (c.kind === 'coincident' && c.refs.includes(cornerId))
        for (const r of c.refs) if (r !== cornerId) anchors.add(r);
    for (const [l, n] of ends) {
      if (l.p1 === cornerId) l.p1 = n;
      else l.p2 = n;
    }
    if (
      anchors.has(cornerId) &&
      cornerId !== ORIGIN_ID &&
      !this.sk.entities.some((e) => e.kind === 'point' && e.p === cornerId)
    )
      this.addEntity({ id: this.ids('pt'), kind: 'point', p: cornerId, construction: true });
    for (const a of anchors) for (const l of [l1, l2]) this.addConstraint('pointOnLine', [a, l.id]);
    return [n1, n2];
  }

  fillet(pointId: string, r: number): boolean {
    return this.attempt(() => {
      if (!(r > 0)) return false;
      const k = this.corner(pointId);
      if (k) {
        const dTan = r / Math.tan(k.theta / 2);
        if (dTan > k.L1 || dTan > k.L2) return false;
        const t1 = add(k.P, mul(k.u1, dTan));
        const t2 = add(k.P, mul(k.u2, dTan));
        const c = add(k.P, mul(unit(add(k.u1, k.u2)), r / Math.sin(k.theta / 2)));
        const [n1, n2] = this.cutBack(k, pointId, t1, t2);
        const cid = this.addPoint(c);
        const ccw = cross(sub(t1, c), sub(t2, c)) > 0;
        const arc: SkArc = { id: this.ids('a'), kind: 'arc', c: cid, p1: ccw ? n1 : n2, p2: ccw ? n2 : n1 };
        this.addEntity(arc);
        this.addConstraint('tangent', [k.l1.id, arc.id]);
        this.addConstraint('tangent', [k.l2.id, arc.id]);
        this.addConstraint('radius', [arc.id], { value: r });
        this.clean();
        return true;
      }
      return this.filletCurves(pointId, r);
    });
  }

  private filletCurves(pointId: string, r: number): boolean {
    const P = this.P(pointId);
    const endAt = (e: SkLine | SkArc): 'p1' | 'p2' | null =>
      e.p1 === pointId || dist(this.P(e.p1), P) <= 1e-6
        ? 'p1'
        : e.p2 === pointId || dist(this.P(e.p2), P) <= 1e-6
          ? 'p2'
          : null;
    let cs = this.sk.entities.filter(
      (e): e is SkLine | SkArc => (e.kind === 'line' || e.kind === 'arc') && endAt(e) !== null,
    );
    if (cs.length !== 2) cs = cs.filter((e) => !e.construction);
    if (cs.length !== 2 || cs.every((e) => e.kind === 'line')) return false;
    for (const e of cs) e[endAt(e)!] = pointId;
    const offsets = (e: SkLine | SkArc): Shape[] => {
      if (e.kind === 'line') {
        const a = this.P(e.p1);
        const b = this.P(e.p2);
        const n = mul(unit([a[1] - b[1], b[0] - a[0]]), r);
        return [
          [add(a, n), add(b, n)],
          [sub(a, n), sub(b, n)],
        ].map((line) => ({ line: line as [V2, V2] }));
      }
      const c = this.P(e.c);
      const R = this.radius(e);
      return R - r > 1e-9
        ? [
            { c, R: R + r },
            { c, R: R - r },
          ]
        : [{ c, R: R + r }];
    };
    const touch = (e: SkLine | SkArc, X: V2): V2 | null => {
      if (e.kind === 'line') {
        const corner = this.P(pointId);
        const farP = this.P(e.p1 === pointId ? e.p2 : e.p1);
        const d = sub(farP, corner);
        const t = dot(sub(X, corner), d) / dot(d, d);
        return t > 1e-9 && t < 1 - 1e-9 ? add(corner, mul(d, t)) : null;
      }
      const c = this.P(e.c);
      const p = add(c, mul(unit(sub(X, c)), this.radius(e)));
      const t = this.param(e, p);
      return t > 1e-9 && t < this.span(e) - 1e-9 ? p : null;
    };
    let best: { X: V2; t: [V2, V2]; score: number } | null = null;
    for (const o1 of offsets(cs[0]))
      for (const o2 of offsets(cs[1]))
        for (const X of meetOffsets(o1, o2)) {
          const a = touch(cs[0], X);
          const b = touch(cs[1], X);
          if (!a || !b) continue;
          const score = dist(a, P) + dist(b, P);
          if (!best || score < best.score) best = { X, t: [a, b], score };
        }
    if (!best) return false;
    const { X, t } = best;
    const n = t.map((p) => this.addPoint(p));
    const cid = this.addPoint(X);
    cs.forEach((e, i) => (e[e.p1 === pointId ? 'p1' : 'p2'] = n[i]));
    for (const c of this.sk.constraints)
      if (c.kind !== 'coincident') c.refs = c.refs.map((x) => (x === pointId ? n[0] : x));
    const ccw = cross(sub(t[0], X), sub(t[1], X)) > 0;
    const arc: SkArc = { id: this.ids('a'), kind: 'arc', c: cid, p1: ccw ? n[0] : n[1], p2: ccw ? n[1] : n[0] };
    this.addEntity(arc);
    for (const e of cs) {
      const extra =
        e.kind === 'arc' ? { s: Math.abs(dist(X, this.P(e.c)) - (this.radius(e) + r)) <= 1e-6 ? 1 : -1 } : {};
      this.addConstraint('tangent', [e.id, arc.id], extra);
    }
    this.addConstraint('radius', [arc.id], { value: r });
    this.clean();
    return true;
  }

  chamfer(pointId: string, d1: number, d2 = d1, firstLine?: string): boolean {
    return this.attempt(() => {
      let k = this.corner(pointId);
      if (!k) return false;
      if (firstLine !== undefined && firstLine === k.l2.id)
        k = { ...k, l1: k.l2, l2: k.l1, u1: k.u2, u2: k.u1, L1: k.L2, L2: k.L1 };
      if (d1 <= 0 || d2 <= 0 || d1 > k.L1 + 1e-9 || d2 > k.L2 + 1e-9) return false;
      const [n1, n2] = this.cutBack(k, pointId, add(k.P, mul(k.u1, d1)), add(k.P, mul(k.u2, d2)));
      this.addEntity({ id: this.ids('l'), kind: 'line', p1: n1, p2: n2 });
      this.clean();
      return true;
    });
  }

  transform(ids: string[], f: (p: V2) => V2, options: TransformOptions = {}): boolean {
    return this.attempt(() => {
      const { copy = false, rot = 0, scale = 1, mirror = false } = options;
      const ents = ids.map((i) => this.ent(i)).filter((e): e is SkEntity => !!e);
      const pts = [...new Set(ents.flatMap(pointIdsOf))];
      const map = new Map<string, string>();
      for (const id of pts) {
        const q = this.sk.points.find((p) => p.id === id);
        if (!q) continue;
        const to = f([q.x, q.y]);
        if (copy) map.set(id, this.addPoint(to));
        else {
          map.set(id, id);
          if (id !== ORIGIN_ID && !q.fixed) [q.x, q.y] = to;
        }
      }
      const m = (id: string) => map.get(id) ?? id;
      const entMap = new Map<string, string>();
      for (const e of ents) {
        const n = structuredClone(e);
        if (copy) n.id = this.ids('e');
        switch (n.kind) {
          case 'line':
            [n.p1, n.p2] = [m(n.p1), m(n.p2)];
            break;
          case 'circle':
            n.c = m(n.c);
            n.r *= scale;
            break;
          case 'arc':
            n.c = m(n.c);
            [n.p1, n.p2] = mirror ? [m(n.p2), m(n.p1)] : [m(n.p1), m(n.p2)];
            break;
          case 'point':
          case 'text':
            n.p = m(n.p);
            if (n.kind === 'text') n.size *= scale;
            break;
          case 'ellipse':
            n.c = m(n.c);
            n.r1 *= scale;
            n.r2 *= scale;
            n.rot = mirror ? -n.rot + 2 * rot : n.rot + rot;
            break;
          case 'spline': {
            const before = n.pts.map((id) => this.P(id));
            n.pts = n.pts.map(m);
            // A handle is a derivative along chord length, which a uniform scale leaves as it is: only the map's
            // turn and mirror apply to it.
            if (n.tangents)
              n.tangents = n.tangents.map((t, i) =>
                t ? mul(sub(f(add(before[i], t)), f(before[i])), 1 / scale) : null,
              );
            break;
          }
        }
        if (copy) {
          this.addEntity(n);
          entMap.set(e.id, n.id);
        } else this.sk.entities[this.sk.entities.findIndex((x) => x.id === e.id)] = n;
      }
      if (copy) this.tieCopies(ents, map, entMap, options);
      else {
        const touched = new Set([...ents.map((e) => e.id), ...pts]);
        const sized: ConstraintKind[] = ['distance', 'radius', 'diameter', 'hDistance', 'vDistance'];
        const movable = new Set(
          pts.filter((id) => id !== ORIGIN_ID && !this.sk.points.find((p) => p.id === id)?.fixed),
        );
        this.sk.constraints = this.sk.constraints.filter(
          (c) =>
            !(scale !== 1 && sized.includes(c.kind) && c.refs.some((r) => touched.has(r))) &&
            !(c.kind === 'fix' && movable.has(c.refs[0])),
        );
      }
      return true;
    });
  }

  private tieCopies(
    ents: SkEntity[],
    pointMap: Map<string, string>,
    entMap: Map<string, string>,
    o: TransformOptions,
  ): void {
    const rot = o.rot ?? 0;
    if (o.mirrorLine) {
      for (const [src, cp] of pointMap) this.addConstraint('symmetric', [src, cp, o.mirrorLine]);
      return;
    }
    if ((o.scale ?? 1) !== 1) return;
    for (const e of ents)
      if (e.kind === 'circle' || e.kind === 'arc' || (e.kind === 'line' && !e.construction))
        this.addConstraint('equal', [e.id, entMap.get(e.id)!]);
    const quarter = Math.abs(Math.sin(2 * rot)) < 1e-9;
    const swap = Math.abs(Math.sin(rot)) > 0.5;
    const mapRef = (r: string) => entMap.get(r) ?? pointMap.get(r);
    for (const c of this.sk.constraints.slice()) {
      const hv = c.kind === 'horizontal' || c.kind === 'vertical';
      if (!TIE_KINDS.includes(c.kind) && !(hv && quarter)) continue;
      if (!c.refs.every((r) => mapRef(r) !== undefined)) continue;
      const kind: ConstraintKind = hv && swap ? (c.kind === 'horizontal' ? 'vertical' : 'horizontal') : c.kind;
      this.addConstraint(
        kind,
        c.refs.map((r) => mapRef(r)!),
        c.s !== undefined ? { s: c.s } : {},
      );
    }
  }

  /** An existing point within 1e-5, else a new fixed point. */
  private snapFixed(p: V2): string {
    const hit = this.sk.points.find((q) => Math.hypot(q.x - p[0], q.y - p[1]) <= 1e-5);
    return hit ? hit.id : this.addPoint(p, true);
  }

  /** A fixed point with a point entity on it, at p. */
  projectPoint(p: V2): boolean {
    return this.attempt(() => {
      const id = this.snapFixed(tidy2(p));
      if (!this.sk.entities.some((e) => e.kind === 'point' && e.p === id))
        this.addEntity({ id: this.ids('pt'), kind: 'point', p: id });
      return true;
    });
  }

  /** Fixed reference geometry from the 2D polyline of a model edge. */
  project(pts: readonly V2[], centre?: V2 | null, fullRadius?: number | null): boolean {
    return this.attempt(() => {
      if (pts.length < 2) return false;
      const closed = pts.length > 3 && dist(pts[0], pts[pts.length - 1]) <= 1e-4;
      const first = pts[0];
      const far = pts.reduce((a, b) => (dist(b, first) > dist(a, first) ? b : a));
      // An edge seen end-on projects to one spot: nothing to draw, rather than a spline through one point.
      if (dist(far, first) <= 1e-6) return false;
      const u = unit(sub(far, first));
      if (pts.every((p) => Math.abs(cross(u, sub(p, first))) <= 1e-4)) {
        let a: V2;
        let b: V2;
        if (centre && fullRadius) {
          a = sub(centre, mul(u, fullRadius));
          b = add(centre, mul(u, fullRadius));
        } else {
          const ts = pts.map((p) => dot(sub(p, first), u));
          a = add(first, mul(u, Math.min(...ts)));
          b = add(first, mul(u, Math.max(...ts)));
        }
        if (dist(a, b) < 1e-6) return false;
        this.addEntity({ id: this.ids('l'), kind: 'line', p1: this.snapFixed(tidy2(a)), p2: this.snapFixed(tidy2(b)) });
        if (centre)
          this.addEntity({ id: this.ids('pt'), kind: 'point', p: this.snapFixed(tidy2(centre)), center: true });
        return true;
      }
      const n = pts.length;
      const c0 = closed
        ? circum(pts[0], pts[Math.floor(n / 3)], pts[Math.floor((2 * n) / 3)])
        : circum(pts[0], pts[Math.floor(n / 2)], pts[n - 1]);
      if (c0) {
        const c = fitCircle(pts, c0);
        const r = tidy(pts.reduce((s, p) => s + dist(p, c), 0) / n);
        if (pts.every((p) => Math.abs(dist(p, c) - r) <= Math.max(1e-3, r * 1e-3))) {
          const cid = this.snapFixed(tidy2(c));
          if (closed) this.addEntity({ id: this.ids('ci'), kind: 'circle', c: cid, r });
          else {
            const left = cross(sub(pts[Math.floor(n / 2)], pts[0]), sub(pts[n - 1], pts[0])) > 0;
            const s = this.snapFixed(tidy2(pts[0]));
            const e = this.snapFixed(tidy2(pts[n - 1]));
            this.addEntity({ id: this.ids('a'), kind: 'arc', c: cid, p1: left ? s : e, p2: left ? e : s });
          }
          return true;
        }
      }
      const k = Math.max(1, Math.floor(n / 12));
      const picked: V2[] = [];
      for (let i = 0; i < n; i += k) picked.push(pts[i]);
      if ((n - 1) % k !== 0) picked.push(pts[n - 1]);
      this.addEntity({ id: this.ids('sp'), kind: 'spline', pts: picked.map((p) => this.snapFixed(p)) });
      return true;
    });
  }
}

const rev = (v: V2): [number, number] => [v[1], v[0]];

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

type Shape = { line?: [V2, V2]; c?: V2; R?: number };

/** Crossings of two curves taken whole (infinite lines or full circles). */
function meetOffsets(a: Shape, b: Shape): V2[] {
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
