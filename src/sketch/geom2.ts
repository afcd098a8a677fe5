// Small 2D vector helpers shared by the sketch mathematics.
import type { V2 } from './types';

export const add = (a: V2, b: V2): V2 => [a[0] + b[0], a[1] + b[1]];
export const sub = (a: V2, b: V2): V2 => [a[0] - b[0], a[1] - b[1]];
export const mul = (a: V2, k: number): V2 => [a[0] * k, a[1] * k];
export const dot = (a: V2, b: V2): number => a[0] * b[0] + a[1] * b[1];
export const cross = (a: V2, b: V2): number => a[0] * b[1] - a[1] * b[0];
export const len = (a: V2): number => Math.hypot(a[0], a[1]);
/** The distance of two points. */
export const dist = (a: V2, b: V2): number => Math.hypot(a[0] - b[0], a[1] - b[1]);
export const mid = (a: V2, b: V2): V2 => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
/** Unit vector; a zero vector stays zero. */
export const unit = (a: V2): V2 => {
  const l = len(a);
  return l > 0 ? [a[0] / l, a[1] / l] : [0, 0];
};
/** Counter-clockwise angle normalised into [0, 2π). */
export const normAngle = (t: number): number => {
  const two = 2 * Math.PI;
  let r = t % two;
  if (r < 0) r += two;
  return r >= two ? 0 : r;
};

/** Crossing of the infinite lines p + t·r and q + u·s; null when parallel within 1e-12. */
export function lineLine(p: V2, r: V2, q: V2, s: V2): V2 | null {
  const cr = cross(r, s);
  if (Math.abs(cr) <= 1e-12) return null;
  return add(p, mul(r, cross(sub(q, p), s) / cr));
}

/** Both crossings of the infinite line p + t·d with a circle (a tangent gives the point twice). */
export function lineCircle(p: V2, d: V2, c: V2, R: number): V2[] {
  const A = dot(d, d);
  if (A === 0) return [];
  const f = sub(p, c);
  const B = 2 * dot(f, d);
  const disc = B * B - 4 * A * (dot(f, f) - R * R);
  if (disc < -1e-12) return [];
  const sq = Math.sqrt(Math.max(0, disc));
  return [(-B - sq) / (2 * A), (-B + sq) / (2 * A)].map((t) => add(p, mul(d, t)));
}

/** Both crossings of two circles, with 1e-9 slack on touching. */
export function circleCircle(c1: V2, r1: number, c2: V2, r2: number): V2[] {
  const D = dist(c1, c2);
  if (D <= 1e-12 || D < Math.abs(r1 - r2) - 1e-9 || D > r1 + r2 + 1e-9) return [];
  const x = (r1 * r1 - r2 * r2 + D * D) / (2 * D);
  const h = Math.sqrt(Math.max(0, r1 * r1 - x * x));
  const u = unit(sub(c2, c1));
  const m = add(c1, mul(u, x));
  const n: V2 = [-u[1], u[0]];
  return [add(m, mul(n, h)), sub(m, mul(n, h))];
}

/** The direction of a vector in degrees, in [0, 360). */
export const angleOf = (d: V2): number => {
  const a = (Math.atan2(d[1], d[0]) * 180) / Math.PI;
  return a < 0 ? a + 360 : a;
};
