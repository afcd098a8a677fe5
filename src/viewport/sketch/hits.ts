// Hit testing in the open sketch: the nearest point, the nearest curve and which of the two a click means.
import { sketchGeom } from '../../sketch/profiles';
import { arcPoints, ellipsePoints } from '../../sketch/sampling';
import { dist, sub, dot, normAngle } from '../../sketch/geom2';
import type { EntityKind, GeomOut, SketchData, SkEntity, V2 } from '../../sketch/types';
import { curvePolylines } from '../geom/sketchLines';
import type { SketchHit } from './framework';

/** The distance of p from the segment a–b. */
export function segDist(p: V2, a: V2, b: V2): number {
  const d = sub(b, a);
  const l2 = dot(d, d);
  const t = l2 > 0 ? Math.max(0, Math.min(1, dot(sub(p, a), d) / l2)) : 0;
  return dist(p, [a[0] + d[0] * t, a[1] + d[1] * t]);
}

export function polyDist(p: V2, pts: readonly V2[], closed: boolean): number {
  let best = Infinity;
  const n = closed ? pts.length : pts.length - 1;
  for (let i = 0; i < n; i++) best = Math.min(best, segDist(p, pts[i], pts[(i + 1) % pts.length]));
  if (pts.length === 1) best = dist(p, pts[0]);
  return best;
}

/** Solved curves by entity id, cached per sketch object (drawing and hit testing read them often). */
const geomCache = new WeakMap<SketchData, Map<string, GeomOut>>();
export function geomOf(sk: SketchData): Map<string, GeomOut> {
  let m = geomCache.get(sk);
  if (!m) {
    m = new Map(sketchGeom(sk).map((g) => [g.id, g]));
    geomCache.set(sk, m);
  }
  return m;
}

export const pos = (sk: SketchData, id: string): V2 => {
  const p = sk.points.find((q) => q.id === id);
  return p ? [p.x, p.y] : [0, 0];
};

/** The distance of p from an entity's curve (Infinity for points and arcs the cursor's angle misses). */
export function entityDist(sk: SketchData, e: SkEntity, p: V2): number {
  switch (e.kind) {
    case 'line':
      return segDist(p, pos(sk, e.p1), pos(sk, e.p2));
    case 'circle':
      return Math.abs(dist(p, pos(sk, e.c)) - Math.abs(e.r));
    case 'arc': {
      const c = pos(sk, e.c);
      const a = pos(sk, e.p1);
      const b = pos(sk, e.p2);
      const r = dist(c, a);
      const start = Math.atan2(a[1] - c[1], a[0] - c[0]);
      const span = normAngle(Math.atan2(b[1] - c[1], b[0] - c[0]) - start) || 2 * Math.PI;
      const at = normAngle(Math.atan2(p[1] - c[1], p[0] - c[0]) - start);
      return at <= span + 1e-12 ? Math.abs(dist(p, c) - r) : Infinity;
    }
    case 'ellipse':
      return polyDist(p, ellipsePoints(pos(sk, e.c), e.r1, e.r2, e.rot), true);
    case 'spline':
    case 'text': {
      const g = geomOf(sk).get(e.id);
      if (!g) return Infinity;
      return Math.min(Infinity, ...curvePolylines(g).map((l) => polyDist(p, l.points, l.closed)));
    }
    case 'point':
      return Infinity;
  }
}

/** The sketch point nearest p within tol. */
export function nearestPoint(sk: SketchData, p: V2, tol: number): { id: string; d: number } | null {
  let best: { id: string; d: number } | null = null;
  for (const q of sk.points) {
    const d = Math.hypot(q.x - p[0], q.y - p[1]);
    if (d <= tol && (!best || d < best.d)) best = { id: q.id, d };
  }
  return best;
}

/** The non-point entity nearest p within 1.3·tol, optionally of the given kinds. */
export function nearestEntity(
  sk: SketchData,
  p: V2,
  tol: number,
  kinds?: readonly EntityKind[],
): { id: string; d: number } | null {
  let best: { id: string; d: number } | null = null;
  for (const e of sk.entities) {
    if (e.kind === 'point' || (kinds && !kinds.includes(e.kind))) continue;
    const d = entityDist(sk, e, p);
    if (d <= 1.3 * tol && (!best || d < best.d)) best = { id: e.id, d };
  }
  return best;
}

/**
 * What a click at p means: a point wins when it is no farther than the curve plus 0.12·tol, so a click
 * right on a small circle's edge takes the circle rather than its centre.
 */
export function hitAt(sk: SketchData, p: V2, tol: number): SketchHit | null {
  const pt = nearestPoint(sk, p, tol);
  const en = nearestEntity(sk, p, tol);
  if (pt && en) return pt.d <= en.d + 0.12 * tol ? { type: 'point', id: pt.id } : { type: 'entity', id: en.id };
  if (pt) return { type: 'point', id: pt.id };
  if (en) return { type: 'entity', id: en.id };
  return null;
}

/** The sketch's points by id, looked up in constant time for a pass over all its entities. */
function pointsById(sk: SketchData): (id: string) => V2 {
  const m = new Map(sk.points.map((q) => [q.id, [q.x, q.y] as V2]));
  return (id) => m.get(id) ?? [0, 0];
}

/** Sample points of an entity for box selection; `at` finds a point by id. */
export function samples(
  sk: SketchData,
  e: SkEntity,
  at: (id: string) => V2 = (id) => pos(sk, id),
): { pts: V2[]; closed: boolean } {
  switch (e.kind) {
    case 'line':
      return { pts: [at(e.p1), at(e.p2)], closed: false };
    case 'circle':
      return { pts: ellipsePoints(at(e.c), Math.abs(e.r), Math.abs(e.r), 0, 48), closed: true };
    case 'arc':
      return { pts: arcPoints(at(e.c), at(e.p1), at(e.p2), 32), closed: false };
    case 'ellipse':
      return { pts: ellipsePoints(at(e.c), e.r1, e.r2, e.rot), closed: true };
    case 'spline': {
      const g = geomOf(sk).get(e.id);
      const l = g ? curvePolylines(g)[0] : undefined;
      return { pts: l ? l.points : e.pts.map(at), closed: false };
    }
    case 'point':
    case 'text':
      return { pts: [at(e.p)], closed: false };
  }
}

/** Whether the segment a–b meets the box (Liang–Barsky clipping). */
function segInBox(a: V2, b: V2, lo: V2, hi: V2): boolean {
  let t0 = 0;
  let t1 = 1;
  const d = sub(b, a);
  const clip = (p: number, q: number) => {
    if (p === 0) return q >= 0;
    const r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      if (r > t0) t0 = r;
    } else {
      if (r < t0) return false;
      if (r < t1) t1 = r;
    }
    return true;
  };
  return clip(-d[0], a[0] - lo[0]) && clip(d[0], hi[0] - a[0]) && clip(-d[1], a[1] - lo[1]) && clip(d[1], hi[1] - a[1]);
}

/**
 * Whether a sampled entity lies in the box: all its samples (window) or any sample or segment (crossing). A
 * crossing test first drops an entity whose samples' bounds, seen through `view`, miss the box: the corners'
 * images hold the image of everything between them (the view maps the plane projectively).
 */
function inBox(
  sampled: { pts: V2[]; closed: boolean },
  lo: V2,
  hi: V2,
  crossing: boolean,
  view?: (p: V2) => V2,
): boolean {
  const inside = (p: V2) => p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1];
  if (crossing && view && sampled.pts.length > 4) {
    let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
    for (const [x, y] of sampled.pts)
      [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
    const corners = [view([x0, y0]), view([x1, y0]), view([x1, y1]), view([x0, y1])];
    if (
      corners.every((c) => c[0] < lo[0]) ||
      corners.every((c) => c[0] > hi[0]) ||
      corners.every((c) => c[1] < lo[1]) ||
      corners.every((c) => c[1] > hi[1])
    )
      return false;
  }
  const pts = view ? sampled.pts.map(view) : sampled.pts;
  if (!crossing) return pts.every(inside);
  if (pts.some(inside)) return true;
  const n = sampled.closed ? pts.length : pts.length - 1;
  for (let i = 0; i < n; i++) if (segInBox(pts[i], pts[(i + 1) % pts.length], lo, hi)) return true;
  return false;
}

/**
 * The entities a selection box takes: window (all samples inside) or crossing (any sample or segment). The
 * box's corners and `view` (which maps sketch points to where the box was drawn, such as screen pixels)
 * share one space; without `view` the box is in sketch coordinates.
 */
export function boxSelect(sk: SketchData, a: V2, b: V2, crossing: boolean, view?: (p: V2) => V2): string[] {
  const lo: V2 = [Math.min(a[0], b[0]), Math.min(a[1], b[1])];
  const hi: V2 = [Math.max(a[0], b[0]), Math.max(a[1], b[1])];
  const at = pointsById(sk);
  return sk.entities.filter((e) => inBox(samples(sk, e, at), lo, hi, crossing, view)).map((e) => e.id);
}

/**
 * How much of the sketch lies under a box, as a count: its points inside the box and its entities that run
 * through it. The box and `view` share one space as in `boxSelect`.
 */
export function sketchUnder(sk: SketchData, a: V2, b: V2, view?: (p: V2) => V2): number {
  const lo: V2 = [Math.min(a[0], b[0]), Math.min(a[1], b[1])];
  const hi: V2 = [Math.max(a[0], b[0]), Math.max(a[1], b[1])];
  const points = sk.points.filter((q) => {
    const p = view ? view([q.x, q.y]) : ([q.x, q.y] as V2);
    return p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1];
  }).length;
  return points + boxSelect(sk, a, b, true, view).length;
}
