// Tangent arcs and sides: the direction a tangent arc leaves a line or arc end in, the arc from there to a
// point, the side of a line a point lies on and the sweep of an arc by its centre, start and cursor.
import { add, angleOf, dot, dist, mul, sub, unit } from './geom2';
import type { SketchData, V2 } from './types';

const leftNormal = (u: V2): V2 => [-u[1], u[0]];

const pos = (sk: SketchData, id: string): V2 => {
  const p = sk.points.find((q) => q.id === id);
  return p ? [p.x, p.y] : [0, 0];
};

/** The left normal of a → b and the signed distance of p from that line; null when a and b meet. */
export function sideOf(a: V2, b: V2, p: V2): { n: V2; w: number } | null {
  if (dist(a, b) < 1e-6) return null;
  const n = leftNormal(unit(sub(b, a)));
  return { n, w: dot(sub(p, a), n) };
}

/**
 * The direction leaving point id along the first line or arc ending there, when it may start a tangent arc:
 * the point ends exactly one line, arc or spline that is not construction.
 */
export function tangentStart(sk: SketchData, id: string): { dir: V2; curve: string } | null {
  const enders = sk.entities.filter(
    (e) =>
      !e.construction &&
      ((e.kind === 'line' && (e.p1 === id || e.p2 === id)) ||
        (e.kind === 'arc' && (e.p1 === id || e.p2 === id)) ||
        (e.kind === 'spline' && (e.pts[0] === id || e.pts[e.pts.length - 1] === id))),
  );
  if (enders.length !== 1) return null;
  // the direction comes from the first line or arc ending there, which must be a profile curve itself
  const e = sk.entities.find((x) => (x.kind === 'line' || x.kind === 'arc') && (x.p1 === id || x.p2 === id));
  if (!e || e.construction) return null;
  const P = (x: string) => pos(sk, x);
  if (e.kind === 'line') {
    const other = e.p1 === id ? e.p2 : e.p1;
    const d = unit(sub(P(id), P(other)));
    return d[0] || d[1] ? { dir: d, curve: e.id } : null;
  }
  if (e.kind === 'arc') {
    const r = sub(P(id), P(e.c));
    // counter-clockwise leaving p2, clockwise leaving p1
    const d = e.p2 === id ? unit([-r[1], r[0]]) : unit([r[1], -r[0]]);
    return { dir: d, curve: e.id };
  }
  return null;
}

/** A tangent arc from start leaving along dir to end; null when the end lies on the tangent's line. */
export function tangentArc(start: V2, dir: V2, end: V2): { c: V2; ccw: boolean } | null {
  const n = leftNormal(dir);
  const d = sub(end, start);
  const den = 2 * dot(d, n);
  if (Math.abs(den) < 1e-9) return null;
  const k = dot(d, d) / den;
  return { c: add(start, mul(n, k)), ccw: k > 0 };
}

/** A tangent arc's start: the point it leaves from, along the curve ending there. */
export interface TangentFrom {
  id: string;
  dir: V2;
  curve: string;
}

/** The counter-clockwise sweep in degrees from the start direction to the cursor's, in (0, 360]. */
export function sweepOf(c: V2, s: V2, p: V2): number {
  let a = angleOf(sub(p, c)) - angleOf(sub(s, c));
  while (a <= 0) a += 360;
  while (a > 360) a -= 360;
  return a;
}
