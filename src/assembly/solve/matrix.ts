// Rigid 4 x 4 transforms as 16 column-major numbers, and a direction square to a given one.
import type { V3 } from '../../model/types';
import { dot, normalize, scale, sub } from '../../lib/vec3';

export type Mat = number[];

/** The matrix of 16 numbers; anything else (absent, wrong length) is the identity. */
export function mat(m: readonly number[] | null | undefined): Mat {
  if (!Array.isArray(m) || m.length !== 16) return identity();
  return m.slice();
}

export function identity(): Mat {
  return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
}

/** The numbers to store: tiny values written as 0, the rest rounded to 10 decimals. */
export function arr(m: readonly number[]): number[] {
  return m.map((v) => {
    if (Math.abs(v) < 1e-12) return 0;
    const r = Math.round(v * 1e10) / 1e10;
    return r === 0 ? 0 : r;
  });
}

export function mul(a: readonly number[], b: readonly number[]): Mat {
  const r = new Array<number>(16);
  for (let c = 0; c < 4; c++) {
    const b0 = b[c * 4],
      b1 = b[c * 4 + 1],
      b2 = b[c * 4 + 2],
      b3 = b[c * 4 + 3];
    for (let row = 0; row < 4; row++) {
      r[c * 4 + row] = a[row] * b0 + a[4 + row] * b1 + a[8 + row] * b2 + a[12 + row] * b3;
    }
  }
  return r;
}

/** Matrices given either way: plain numbers or a flat buffer of many. */
export type ReadSlots = readonly number[] | Float64Array;

/** The 16 numbers at buf[o …] as a plain array. */
export function plain(buf: Float64Array, o: number): Mat {
  const m: Mat = [];
  for (let i = o; i < o + 16; i++) m.push(buf[i]);
  return m;
}

/**
 * out[o …] = a[ao …] · b[bo …], each matrix 16 numbers from its offset: the sums of `mul` without a new
 * array, on flat buffers only so that the solver's inner loop sees one kind of array. out must not
 * overlap a or b.
 */
export function mulTo(out: Float64Array, o: number, a: Float64Array, ao: number, b: Float64Array, bo: number): void {
  for (let c = 0; c < 4; c++) {
    const b0 = b[bo + c * 4],
      b1 = b[bo + c * 4 + 1],
      b2 = b[bo + c * 4 + 2],
      b3 = b[bo + c * 4 + 3];
    for (let row = 0; row < 4; row++) {
      out[o + c * 4 + row] = a[ao + row] * b0 + a[ao + 4 + row] * b1 + a[ao + 8 + row] * b2 + a[ao + 12 + row] * b3;
    }
  }
}

/** out[o …] = the 16 numbers of m (a plain loop: a typed array's `set` from a plain array is slow). */
export function copyTo(out: Float64Array, o: number, m: ReadSlots, mo = 0): void {
  for (let i = 0; i < 16; i++) out[o + i] = m[mo + i];
}

/** The inverse of an affine transform (its last row 0, 0, 0, 1); a singular one gives the identity. */
export function invert(m: readonly number[]): Mat {
  const r = identity();
  invertTo(r, 0, m, 0);
  return r;
}

/** out[o …] = the inverse of m[mo …], as `invert` computes it, without a new array; out may be m. */
export function invertTo(out: number[] | Float64Array, o: number, m: ReadSlots, mo: number): void {
  const p00 = m[mo],
    p10 = m[mo + 1],
    p20 = m[mo + 2],
    p01 = m[mo + 4],
    p11 = m[mo + 5],
    p21 = m[mo + 6],
    p02 = m[mo + 8],
    p12 = m[mo + 9],
    p22 = m[mo + 10];
  const c00 = p11 * p22 - p12 * p21,
    c01 = p12 * p20 - p10 * p22,
    c02 = p10 * p21 - p11 * p20;
  const det = p00 * c00 + p01 * c01 + p02 * c02;
  if (!Number.isFinite(det) || Math.abs(det) < 1e-300) {
    for (let i = 0; i < 16; i++) out[o + i] = i % 5 === 0 ? 1 : 0;
    return;
  }
  const k = 1 / det;
  // the inverse's entries i_rc = cofactor_cr / det
  const i00 = c00 * k,
    i10 = c01 * k,
    i20 = c02 * k;
  const i01 = (p02 * p21 - p01 * p22) * k,
    i11 = (p00 * p22 - p02 * p20) * k,
    i21 = (p01 * p20 - p00 * p21) * k;
  const i02 = (p01 * p12 - p02 * p11) * k,
    i12 = (p02 * p10 - p00 * p12) * k,
    i22 = (p00 * p11 - p01 * p10) * k;
  const tx = m[mo + 12],
    ty = m[mo + 13],
    tz = m[mo + 14];
  out[o] = i00;
  out[o + 1] = i10;
  out[o + 2] = i20;
  out[o + 3] = 0;
  out[o + 4] = i01;
  out[o + 5] = i11;
  out[o + 6] = i21;
  out[o + 7] = 0;
  out[o + 8] = i02;
  out[o + 9] = i12;
  out[o + 10] = i22;
  out[o + 11] = 0;
  out[o + 12] = -(i00 * tx + i01 * ty + i02 * tz);
  out[o + 13] = -(i10 * tx + i11 * ty + i12 * tz);
  out[o + 14] = -(i20 * tx + i21 * ty + i22 * tz);
  out[o + 15] = 1;
}

export function translation(t: readonly number[]): Mat {
  return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, t[0] ?? 0, t[1] ?? 0, t[2] ?? 0, 1];
}

export type AxisIndex = 0 | 1 | 2;

/** The rotation by deg degrees about the frame's X, Y or Z axis. */
export function rotation(axis: AxisIndex, deg: number): Mat {
  const r = (deg * Math.PI) / 180;
  const c = Math.cos(r),
    s = Math.sin(r);
  if (axis === 0) return [1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1];
  if (axis === 1) return [c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1];
  return [c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];
}

/** The step along the frame's X, Y or Z axis. */
export function slide(axis: AxisIndex, d: number): Mat {
  const t: V3 = [0, 0, 0];
  t[axis] = d;
  return translation(t);
}

export function toWorld(T: ReadSlots, p: readonly number[]): V3 {
  return toWorldAt(T, 0, p);
}

/** The point p moved by the placement at T[o …]. */
export function toWorldAt(T: ReadSlots, o: number, p: readonly number[]): V3 {
  return [
    T[o] * p[0] + T[o + 4] * p[1] + T[o + 8] * p[2] + T[o + 12],
    T[o + 1] * p[0] + T[o + 5] * p[1] + T[o + 9] * p[2] + T[o + 13],
    T[o + 2] * p[0] + T[o + 6] * p[1] + T[o + 10] * p[2] + T[o + 14],
  ];
}

export function toLocal(T: readonly number[], p: readonly number[]): V3 {
  return toWorld(invert(T), p);
}

export function dirToWorld(T: readonly number[], d: readonly number[]): V3 {
  return [
    T[0] * d[0] + T[4] * d[1] + T[8] * d[2],
    T[1] * d[0] + T[5] * d[1] + T[9] * d[2],
    T[2] * d[0] + T[6] * d[1] + T[10] * d[2],
  ];
}

export function dirToLocal(T: readonly number[], d: readonly number[]): V3 {
  return dirToWorld(invert(T), d);
}

/** A unit vector square to the unit vector n: the world X (or Y when n is near X) without its part along n. */
export function perp(n: readonly number[]): V3 {
  const w: V3 = Math.abs(n[0]) < 0.9 ? [1, 0, 0] : [0, 1, 0];
  return normalize(sub(w, scale(n, dot(w, n))));
}

/** The unit quaternion [x, y, z, w] of the matrix's rotation. */
export function quaternion(m: ReadSlots): [number, number, number, number] {
  const m00 = m[0],
    m10 = m[1],
    m20 = m[2],
    m01 = m[4],
    m11 = m[5],
    m21 = m[6],
    m02 = m[8],
    m12 = m[9],
    m22 = m[10];
  const trace = m00 + m11 + m22;
  let x: number, y: number, z: number, w: number;
  if (trace > 0) {
    const s = 0.5 / Math.sqrt(trace + 1);
    w = 0.25 / s;
    x = (m21 - m12) * s;
    y = (m02 - m20) * s;
    z = (m10 - m01) * s;
  } else if (m00 > m11 && m00 > m22) {
    const s = 2 * Math.sqrt(1 + m00 - m11 - m22);
    w = (m21 - m12) / s;
    x = 0.25 * s;
    y = (m01 + m10) / s;
    z = (m02 + m20) / s;
  } else if (m11 > m22) {
    const s = 2 * Math.sqrt(1 + m11 - m00 - m22);
    w = (m02 - m20) / s;
    x = (m01 + m10) / s;
    y = 0.25 * s;
    z = (m12 + m21) / s;
  } else {
    const s = 2 * Math.sqrt(1 + m22 - m00 - m11);
    w = (m10 - m01) / s;
    x = (m02 + m20) / s;
    y = (m12 + m21) / s;
    z = 0.25 * s;
  }
  const l = Math.hypot(x, y, z, w) || 1;
  return [x / l, y / l, z / l, w / l];
}
