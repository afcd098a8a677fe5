// Fit-point splines: chord-length C2 cubics, natural at free ends, periodic when closed, as exact Bézier poles.
import type { V2 } from './types';

const CLOSE_TOL = 1e-9;

/**
 * The one rule for a closed spline, used by the model, the regions, the poles and the editor:
 * more than three fit points and the last lies on the first (within 1e-9; a shared point id is exactly that).
 */
export function isClosedSpline(points: readonly V2[]): boolean {
  const n = points.length;
  if (n <= 3) return false;
  const a = points[0];
  const b = points[n - 1];
  return Math.hypot(a[0] - b[0], a[1] - b[1]) <= CLOSE_TOL;
}

const chord = (a: V2, b: V2): number => Math.max(1e-9, Math.hypot(b[0] - a[0], b[1] - a[1]));

/** Solves M X = B for two right-hand columns at once; a zero pivot stands in as 1e-12. */
function solveTwo(M: number[][], B: V2[]): V2[] {
  const n = M.length;
  const a = M.map((row, i) => [...row, B[i][0], B[i][1]]);
  for (let k = 0; k < n; k++) {
    let piv = k;
    for (let i = k + 1; i < n; i++) if (Math.abs(a[i][k]) > Math.abs(a[piv][k])) piv = i;
    if (piv !== k) [a[k], a[piv]] = [a[piv], a[k]];
    if (a[k][k] === 0) a[k][k] = 1e-12;
    for (let i = k + 1; i < n; i++) {
      const f = a[i][k] / a[k][k];
      if (f === 0) continue;
      for (let j = k; j < n + 2; j++) a[i][j] -= f * a[k][j];
    }
  }
  const x: V2[] = new Array(n);
  for (let i = n - 1; i >= 0; i--) {
    let sx = a[i][n];
    let sy = a[i][n + 1];
    for (let j = i + 1; j < n; j++) {
      sx -= a[i][j] * x[j][0];
      sy -= a[i][j] * x[j][1];
    }
    x[i] = [sx / a[i][i], sy / a[i][i]];
  }
  return x;
}

/** The derivative (with respect to chord length) at every given fit point. */
export function splineDerivatives(points: readonly V2[], fixed: readonly (V2 | null | undefined)[] = []): V2[] {
  const closed = isClosedSpline(points);
  const p = closed ? points.slice(0, -1) : points.slice();
  const n = p.length;
  if (n < 2) return points.map(() => [0, 0] as V2);
  const spans = closed ? n : n - 1;
  const h: number[] = [];
  const d: V2[] = [];
  for (let i = 0; i < spans; i++) {
    const a = p[i];
    const b = p[(i + 1) % n];
    h.push(chord(a, b));
    d.push([(b[0] - a[0]) / h[i], (b[1] - a[1]) / h[i]]);
  }
  const handle = (i: number): V2 | null => {
    const own = fixed[i];
    if (own) return own;
    if (closed && i === 0) return fixed[points.length - 1] ?? null;
    return null;
  };
  const M: number[][] = Array.from({ length: n }, () => new Array<number>(n).fill(0));
  const B: V2[] = new Array(n);
  for (let i = 0; i < n; i++) {
    const hd = handle(i);
    if (hd) {
      M[i][i] = 1;
      B[i] = [hd[0], hd[1]];
    } else if (!closed && i === 0) {
      M[0][0] = 2;
      M[0][1] = 1;
      B[0] = [3 * d[0][0], 3 * d[0][1]];
    } else if (!closed && i === n - 1) {
      M[i][i - 1] = 1;
      M[i][i] = 2;
      B[i] = [3 * d[i - 1][0], 3 * d[i - 1][1]];
    } else {
      const prev = (i - 1 + n) % n;
      const next = (i + 1) % n;
      const h0 = h[prev];
      const h1 = h[i];
      M[i][prev] += h1;
      M[i][i] += 2 * (h0 + h1);
      M[i][next] += h0;
      B[i] = [3 * (h1 * d[prev][0] + h0 * d[i][0]), 3 * (h1 * d[prev][1] + h0 * d[i][1])];
    }
  }
  const D = solveTwo(M, B);
  if (closed) D.push([D[0][0], D[0][1]]);
  return D;
}

/** Bézier poles P0, C, C, P1, ...: 3 per span plus one. */
export function splinePoles(points: readonly V2[], fixed: readonly (V2 | null | undefined)[] = []): V2[] {
  if (points.length === 0) return [];
  const D = splineDerivatives(points, fixed);
  const out: V2[] = [[points[0][0], points[0][1]]];
  for (let i = 0; i + 1 < points.length; i++) {
    const a = points[i];
    const b = points[i + 1];
    const h = chord(a, b) / 3;
    out.push([a[0] + h * D[i][0], a[1] + h * D[i][1]]);
    out.push([b[0] - h * D[i + 1][0], b[1] - h * D[i + 1][1]]);
    out.push([b[0], b[1]]);
  }
  return out;
}

function bezier(p0: V2, p1: V2, p2: V2, p3: V2, t: number): V2 {
  const u = 1 - t;
  const a = u * u * u;
  const b = 3 * u * u * t;
  const c = 3 * u * t * t;
  const d = t * t * t;
  return [a * p0[0] + b * p1[0] + c * p2[0] + d * p3[0], a * p0[1] + b * p1[1] + c * p2[1] + d * p3[1]];
}

/** The first pole, then `per` samples of every span. */
export function splineSample(poles: readonly V2[], per = 12): V2[] {
  if (poles.length === 0) return [];
  const out: V2[] = [[poles[0][0], poles[0][1]]];
  for (let s = 0; s + 3 < poles.length; s += 3) {
    for (let j = 1; j <= per; j++) out.push(bezier(poles[s], poles[s + 1], poles[s + 2], poles[s + 3], j / per));
  }
  return out;
}

function handleScale(points: readonly V2[], i: number): number {
  if (points.length < 2) return 1e-9 / 3;
  const j = i === points.length - 1 ? i - 1 : i + 1;
  return chord(points[i], points[j]) / 3;
}

/** Where the handle of fit point i is drawn. */
export function handleEnd(points: readonly V2[], derivatives: readonly V2[], i: number): V2 {
  const h = handleScale(points, i);
  return [points[i][0] + h * derivatives[i][0], points[i][1] + h * derivatives[i][1]];
}

/** The derivative that puts the handle of point i at `at`. */
export function derivativeFromHandle(points: readonly V2[], i: number, at: V2): V2 {
  const h = handleScale(points, i);
  return [(at[0] - points[i][0]) / h, (at[1] - points[i][1]) / h];
}
