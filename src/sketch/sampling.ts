// Sampling of sketch curves into polylines, and the polygon measures used on them.
import { isClosedSpline } from './spline';
import type { V2 } from './types';

/** Shoelace area, positive when counter-clockwise. */
export function signedArea(poly: readonly V2[]): number {
  let s = 0;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) s += poly[j][0] * poly[i][1] - poly[i][0] * poly[j][1];
  return s / 2;
}

/** Even-odd ray-crossing test. */
export function pointInPoly(p: V2, poly: readonly V2[]): boolean {
  let inside = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const [xi, yi] = poly[i];
    const [xj, yj] = poly[j];
    if (yi > p[1] !== yj > p[1] && p[0] < ((xj - xi) * (p[1] - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

/** n + 1 points counter-clockwise from a to b about c, both ends included. */
export function arcPoints(c: V2, a: V2, b: V2, n = 24): V2[] {
  const r = Math.hypot(a[0] - c[0], a[1] - c[1]);
  const a0 = Math.atan2(a[1] - c[1], a[0] - c[0]);
  let a1 = Math.atan2(b[1] - c[1], b[0] - c[0]);
  while (a1 <= a0 + 1e-12) a1 += 2 * Math.PI;
  const out: V2[] = [];
  for (let i = 0; i <= n; i++) {
    const t = a0 + ((a1 - a0) * i) / n;
    out.push([c[0] + r * Math.cos(t), c[1] + r * Math.sin(t)]);
  }
  return out;
}

/** The point halfway along the counter-clockwise arc from a to b. */
export const arcMid = (c: V2, a: V2, b: V2): V2 => arcPoints(c, a, b, 2)[1];

/** n points of the ellipse, without a repeated end. */
export function ellipsePoints(c: V2, r1: number, r2: number, rot: number, n = 72): V2[] {
  const cs = Math.cos(rot);
  const sn = Math.sin(rot);
  const out: V2[] = [];
  for (let i = 0; i < n; i++) {
    const t = (2 * Math.PI * i) / n;
    const x = r1 * Math.cos(t);
    const y = r2 * Math.sin(t);
    out.push([c[0] + x * cs - y * sn, c[1] + x * sn + y * cs]);
  }
  return out;
}

/** Samples of the natural chord-length cubic through the fit points (a spline without handles). */
export function splinePoints(points: readonly V2[], per = 12): V2[] {
  const n = points.length;
  if (n < 3) return points.map((p) => [p[0], p[1]] as V2);
  const t = [0];
  for (let i = 1; i < n; i++)
    t.push(t[i - 1] + Math.max(1e-9, Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1])));
  const second = [0, 1].map((k) => {
    const v = points.map((p) => p[k]);
    // Thomas algorithm; end rows m = 0.
    const a = new Array<number>(n).fill(0);
    const b = new Array<number>(n).fill(1);
    const c = new Array<number>(n).fill(0);
    const d = new Array<number>(n).fill(0);
    for (let i = 1; i < n - 1; i++) {
      const h0 = t[i] - t[i - 1];
      const h1 = t[i + 1] - t[i];
      a[i] = h0;
      b[i] = 2 * (h0 + h1);
      c[i] = h1;
      d[i] = 6 * ((v[i + 1] - v[i]) / h1 - (v[i] - v[i - 1]) / h0);
    }
    for (let i = 1; i < n; i++) {
      const w = a[i] / b[i - 1];
      b[i] -= w * c[i - 1];
      d[i] -= w * d[i - 1];
    }
    const m = new Array<number>(n).fill(0);
    m[n - 1] = d[n - 1] / b[n - 1];
    for (let i = n - 2; i >= 0; i--) m[i] = (d[i] - c[i] * m[i + 1]) / b[i];
    return m;
  });
  const out: V2[] = [];
  for (let i = 0; i + 1 < n; i++) {
    const h = t[i + 1] - t[i];
    for (let j = 0; j < per; j++) {
      const tt = t[i] + (h * j) / per;
      const A = (t[i + 1] - tt) / h;
      const B = (tt - t[i]) / h;
      const val = (k: number) =>
        A * points[i][k] +
        B * points[i + 1][k] +
        ((A * A * A - A) * second[k][i] + (B * B * B - B) * second[k][i + 1]) * ((h * h) / 6);
      out.push([val(0), val(1)]);
    }
  }
  out.push([points[n - 1][0], points[n - 1][1]]);
  return out;
}

export { isClosedSpline };
