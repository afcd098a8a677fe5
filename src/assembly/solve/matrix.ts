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

/** The inverse of an affine transform (its last row 0, 0, 0, 1); a singular one gives the identity. */
export function invert(m: readonly number[]): Mat {
  const p00 = m[0],
    p10 = m[1],
    p20 = m[2],
    p01 = m[4],
    p11 = m[5],
    p21 = m[6],
    p02 = m[8],
    p12 = m[9],
    p22 = m[10];
  const c00 = p11 * p22 - p12 * p21,
    c01 = p12 * p20 - p10 * p22,
    c02 = p10 * p21 - p11 * p20;
  const det = p00 * c00 + p01 * c01 + p02 * c02;
  if (!Number.isFinite(det) || Math.abs(det) < 1e-300) return identity();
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
  const tx = m[12],
    ty = m[13],
    tz = m[14];
  return [
    i00,
    i10,
    i20,
    0,
    i01,
    i11,
    i21,
    0,
    i02,
    i12,
    i22,
    0,
    -(i00 * tx + i01 * ty + i02 * tz),
    -(i10 * tx + i11 * ty + i12 * tz),
    -(i20 * tx + i21 * ty + i22 * tz),
    1,
  ];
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

export function toWorld(T: readonly number[], p: readonly number[]): V3 {
  return [
    T[0] * p[0] + T[4] * p[1] + T[8] * p[2] + T[12],
    T[1] * p[0] + T[5] * p[1] + T[9] * p[2] + T[13],
    T[2] * p[0] + T[6] * p[1] + T[10] * p[2] + T[14],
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
export function quaternion(m: readonly number[]): [number, number, number, number] {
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
