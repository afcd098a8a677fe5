// Plane and axis constructions of the work features: faces, three points, angled planes, axes from picks.
import type { AxisRef, PlaneDef, V3 } from './types';
import { add, cross, dot, len, normalize, scale, sub } from '../lib/vec3';

/** A sketch plane on a picked face: origin where the face plane is nearest the world origin. */
export function planeFromFace(point: V3, normal: V3): PlaneDef {
  const n = normalize(normal);
  const origin = scale(n, dot(point, n));
  let x: V3 = Math.abs(n[1]) > 0.9 ? [1, 0, 0] : normalize([n[2], 0, -n[0]]);
  x = normalize(sub(x, scale(n, dot(x, n))));
  return { origin, xDir: x, normal: n };
}

export function planeFrom3(points: V3[]): PlaneDef | null {
  if (points.length < 3) return null;
  const [p0, p1, p2] = points;
  const u = sub(p1, p0);
  const v = sub(p2, p0);
  const n = cross(u, v);
  if (len(u) === 0 || len(v) === 0 || len(n) < 1e-6 * len(u) * len(v)) return null;
  return { origin: p0, xDir: normalize(u), normal: normalize(n) };
}

export function offsetPlane(plane: PlaneDef, d: number): PlaneDef {
  return { ...plane, origin: add(plane.origin, scale(normalize(plane.normal), d)) };
}

/** A plane through a line, turned by deg from the base plane about that line, then moved by offset. */
export function anglePlane(base: PlaneDef, axis: { origin: V3; dir: V3 }, deg: number, offset = 0): PlaneDef {
  const d = normalize(axis.dir);
  let q = sub(base.normal, scale(d, dot(base.normal, d)));
  if (len(q) < 1e-6) q = cross(d, Math.abs(d[0]) < 0.9 ? [1, 0, 0] : [0, 1, 0]);
  q = normalize(q);
  const c = cross(d, q);
  const a = (deg * Math.PI) / 180;
  const plane = { origin: axis.origin, xDir: d, normal: normalize(add(scale(q, Math.cos(a)), scale(c, Math.sin(a)))) };
  return offsetPlane(plane, offset);
}

export function hingeError(base: PlaneDef, axis: { origin: V3; dir: V3 }): string | null {
  return Math.abs(dot(normalize(axis.dir), normalize(base.normal))) > 1e-3
    ? 'The line to turn around must lie in (or run parallel to) the base face - pick another line or base'
    : null;
}

/** Moves a plane onto normal n through point o, keeping its x axis as square to the old one as it can. */
export function rebasePlane(plane: PlaneDef, n0: V3, o: V3): PlaneDef {
  const n = normalize(n0);
  let x = sub(plane.xDir, scale(n, dot(plane.xDir, n)));
  if (len(x) < 1e-6) x = Math.abs(n[0]) < 0.9 ? [1, 0, 0] : [0, 1, 0];
  const origin = sub(plane.origin, scale(n, dot(sub(plane.origin, o), n)));
  return { origin, xDir: normalize(x), normal: n };
}

export type AxisAnswer = { origin: V3; dir: V3; label: string } | { error: string } | null;

/** The axis that a work axis's picks define, an error text, or null while the picks are incomplete. */
export function axisFromRefs(refs: AxisRef[]): AxisAnswer {
  if (refs.length === 0) return null;
  if (refs.length === 1) {
    const r = refs[0];
    if (r.kind === 'line') return { origin: r.origin, dir: normalize(r.dir), label: r.what ?? 'on line' };
    if (r.kind === 'plane') {
      return { origin: r.at, dir: normalize(r.plane.normal), label: 'normal to face (pick a point or a 2nd plane)' };
    }
    return null;
  }
  if (refs.length !== 2) return null;
  const [a, b] = refs;
  const point = a.kind === 'point' ? a : b.kind === 'point' ? b : null;
  const other = point === a ? b : a;
  if (a.kind === 'point' && b.kind === 'point') {
    if (len(sub(b.p, a.p)) < 1e-6) return { error: 'Both clicks are on the same point - pick another point' };
    return { origin: a.p, dir: normalize(sub(b.p, a.p)), label: 'through 2 points' };
  }
  if (point && other.kind === 'line') {
    return { origin: point.p, dir: normalize(other.dir), label: 'through point, parallel to line' };
  }
  if (point && other.kind === 'plane') {
    return { origin: point.p, dir: normalize(other.plane.normal), label: 'normal to plane through point' };
  }
  if (a.kind === 'plane' && b.kind === 'plane') {
    const na = normalize(a.plane.normal);
    const nb = normalize(b.plane.normal);
    const dir = cross(na, nb);
    if (len(dir) < 1e-6) return { error: 'The two planes are parallel - they do not meet in a line' };
    const d1 = dot(na, a.plane.origin);
    const d2 = dot(nb, b.plane.origin);
    const k = dot(na, nb);
    const c1 = (d1 - d2 * k) / (1 - k * k);
    const c2 = (d2 - d1 * k) / (1 - k * k);
    return { origin: add(scale(na, c1), scale(nb, c2)), dir: normalize(dir), label: 'intersection of 2 planes' };
  }
  return null;
}
