// The sketch Measure tool's result text, and the layout of the constraint glyphs beside the geometry.
import { fmtLen, fmtMm, unitLabel } from '../model/units';
import type { LenUnit } from '../model/types';
import { cross, dist, dot, mid, sub } from './geom2';
import { SketchView } from './dims';
import { isDimension, type ConstraintKind, type SketchData, type V2 } from './types';

const DEG = 180 / Math.PI;
const SP3 = '   ';

/** The lines of text the Measure tool shows for one or two picks (point or entity ids). */
export function measureLines(sk: SketchData, picks: readonly string[], unit: LenUnit): string[] {
  const v = new SketchView(sk);
  const L = (mm: number) => fmtLen(mm, unit);
  const u = unitLabel(unit);
  const pointOf = (id: string): string | null => {
    if (v.isPoint(id)) return id;
    const e = v.ent(id);
    return e?.kind === 'point' ? e.p : null;
  };
  const centreOf = (id: string): V2 | null => {
    const p = pointOf(id);
    if (p) return v.P(p);
    const e = v.ent(id);
    return e && (e.kind === 'circle' || e.kind === 'arc' || e.kind === 'ellipse') ? v.P(e.c) : null;
  };
  const deltas = (a: V2, b: V2) => `Δx ${L(Math.abs(b[0] - a[0]))}${SP3}Δy ${L(Math.abs(b[1] - a[1]))}`;
  if (picks.length === 1) {
    const id = picks[0];
    const p = pointOf(id);
    if (p) {
      const [x, y] = v.P(p);
      return ['Point', `X ${L(x)}${SP3}Y ${L(y)}`];
    }
    const e = v.ent(id);
    if (!e) return [];
    if (e.kind === 'line') {
      const [a, b] = v.line(id)!;
      let ang = Math.atan2(b[1] - a[1], b[0] - a[0]) * DEG;
      ang = ((ang % 180) + 180) % 180;
      return [`Length  ${L(dist(a, b))} ${u}`, `Angle   ${fmtMm(ang >= 180 ? 0 : ang)}°`, deltas(a, b)];
    }
    if (e.kind === 'circle') {
      const r = Math.abs(e.r);
      return ['Circle', `Ø ${L(2 * r)}${SP3}R ${L(r)}`, `Circumference ${L(2 * Math.PI * r)}`];
    }
    if (e.kind === 'arc') {
      const c = v.P(e.c);
      const r = v.R(id);
      const t1 = Math.atan2(v.P(e.p1)[1] - c[1], v.P(e.p1)[0] - c[0]);
      const t2 = Math.atan2(v.P(e.p2)[1] - c[1], v.P(e.p2)[0] - c[0]);
      let sweep = t2 - t1;
      while (sweep <= 0) sweep += 2 * Math.PI;
      return ['Arc', `R ${L(r)}${SP3}Ø ${L(2 * r)}`, `Sweep ${fmtMm(sweep * DEG)}°${SP3}Length ${L(r * sweep)}`];
    }
    return [`${e.kind[0].toUpperCase()}${e.kind.slice(1)} - pick a second item for distance`];
  }
  const [A, B] = picks;
  const la = v.line(A);
  const lb = v.line(B);
  if (la && lb) {
    const d1 = sub(la[1], la[0]);
    const d2 = sub(lb[1], lb[0]);
    const n = Math.hypot(...d1) * Math.hypot(...d2) || 1;
    if (Math.abs(cross(d1, d2) / n) < 1e-6) {
      const far = Math.abs(cross(d1, sub(lb[0], la[0]))) / (Math.hypot(...d1) || 1);
      return ['Parallel lines', `Distance ${L(far)} ${u}`];
    }
    const a = Math.acos(Math.max(-1, Math.min(1, dot(d1, d2) / n))) * DEG;
    return [`Angle ${fmtMm(a)}°${SP3}(${fmtMm(180 - a)}°)`];
  }
  const line = la ?? lb;
  const other = la ? B : A;
  if (line) {
    const c = centreOf(other);
    if (!c) return measureLines(sk, [other], unit);
    const d = Math.abs(cross(sub(line[1], line[0]), sub(c, line[0]))) / (dist(line[0], line[1]) || 1);
    return [`Distance to line ${L(d)} ${u}`];
  }
  const ca = centreOf(A);
  const cb = centreOf(B);
  if (!ca) return measureLines(sk, [A], unit);
  if (!cb) return measureLines(sk, [B], unit);
  return [`Distance ${L(dist(ca, cb))} ${u}`, deltas(ca, cb)];
}

// ---- constraint glyphs ----------------------------------------------------------------------------

/** Kinds with a second glyph at their second line. */
const PAIRED = new Set<ConstraintKind>(['parallel', 'perpendicular', 'equal', 'tangent', 'collinear', 'concentric']);

/** One glyph: its constraint, the sketch position it hangs from and its offset there in pixels (y down). */
export interface Glyph {
  key: string;
  constraint: string;
  kind: ConstraintKind;
  at: V2;
  dx: number;
  dy: number;
  title: string;
  selected: boolean;
}

/** The tooltip of a constraint's glyph: "pointOnLine" reads "Point On Line constraint". */
export function glyphTitle(kind: ConstraintKind): string {
  const words = kind.replace(/([A-Z])/g, ' $1');
  return `${words[0].toUpperCase()}${words.slice(1)} constraint`;
}

/** Where every geometric constraint's glyph goes: beside its anchor, the k-th on an anchor 21 pixels further on. */
export function glyphLayout(sk: SketchData, selection: readonly string[]): Glyph[] {
  const v = new SketchView(sk);
  const sel = new Set(selection);
  const count = new Map<string, number>();
  const anchorAt = (id: string): V2 | null => {
    const l = v.line(id);
    if (l) return mid(l[0], l[1]);
    if (v.isRound(id)) {
      const c = v.C(id);
      return [c[0], c[1] + v.R(id)];
    }
    if (v.isPoint(id)) return v.P(id);
    const e = v.ent(id);
    return e?.kind === 'point' ? v.P(e.p) : null;
  };
  const out: Glyph[] = [];
  const place = (key: string, c: { id: string; kind: ConstraintKind }, anchor: string) => {
    const at = anchorAt(anchor);
    if (!at) return;
    const k = count.get(anchor) ?? 0;
    count.set(anchor, k + 1);
    out.push({
      key,
      constraint: c.id,
      kind: c.kind,
      at,
      dx: 12 + 21 * k,
      dy: -12,
      title: glyphTitle(c.kind),
      selected: sel.has(c.id),
    });
  };
  for (const c of sk.constraints) {
    if (isDimension(c.kind)) continue;
    place(c.id, c, c.kind === 'symmetric' ? c.refs[2] : c.refs[0]);
    if (PAIRED.has(c.kind) && c.refs[1] !== undefined && v.line(c.refs[1])) place(`${c.id}#2`, c, c.refs[1]);
  }
  return out;
}
