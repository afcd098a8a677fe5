// Three-component vectors as plain number triples: the one set of vector helpers of the front end's pure code.

export type Vec3 = [number, number, number];

/** Any triple, also a read-only one or a longer list read by its first three numbers. */
type In = readonly number[];

export const add = (a: In, b: In): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
export const sub = (a: In, b: In): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
export const scale = (a: In, k: number): Vec3 => [a[0] * k, a[1] * k, a[2] * k];
export const dot = (a: In, b: In): number => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
export const cross = (a: In, b: In): Vec3 => [
  a[1] * b[2] - a[2] * b[1],
  a[2] * b[0] - a[0] * b[2],
  a[0] * b[1] - a[1] * b[0],
];
export const len = (a: In): number => Math.hypot(a[0], a[1], a[2]);

/** The unit vector along a; a zero vector stays zero. */
export function normalize(a: In): Vec3 {
  const l = len(a) || 1;
  return [a[0] / l, a[1] / l, a[2] / l];
}
