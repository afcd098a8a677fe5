// Small 2D vector helpers shared by the sketch mathematics.
import type { V2 } from "./types";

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
/** Signed distance of q from the infinite line a → b, positive on the left. */
export const signedDist = (q: V2, a: V2, b: V2): number => {
  const d = sub(b, a);
  return cross(d, sub(q, a)) / (len(d) + 1e-12);
};
/** Counter-clockwise angle normalised into [0, 2π). */
export const normAngle = (t: number): number => {
  const two = 2 * Math.PI;
  let r = t % two;
  if (r < 0) r += two;
  return r >= two ? 0 : r;
};
