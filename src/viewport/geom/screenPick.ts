// Screen-space picks of thin drawings: 3D sketch polylines, work axes and corners near the pointer.
import type { V3 } from '../../model/types';
import { screenSegment } from '../../lib/screen';

type Screen = (p: V3) => { x: number; y: number };

const lerp3 = (a: V3, b: V3, t: number): V3 => [
  a[0] + (b[0] - a[0]) * t,
  a[1] + (b[1] - a[1]) * t,
  a[2] + (b[2] - a[2]) * t,
];

/**
 * The 3D sketch under a point: the nearest polyline point within tol + 3 px (its segment is the one it
 * starts, the last point's the one it ends), else the nearest segment within tol px with the point
 * interpolated along it by the screen parameter.
 */
export function pickPolylines(
  x: number,
  y: number,
  polys: readonly { id: string; pts: V3[] }[],
  toScreen: Screen,
  tol = 8,
): { sketch: string; seg: number; vertex: number | null; point: V3 } | null {
  let best: { sketch: string; seg: number; vertex: number | null; point: V3 } | null = null;
  let bestD = tol + 3;
  const screens = polys.map((p) => p.pts.map(toScreen));
  polys.forEach((p, k) =>
    screens[k].forEach((s, i) => {
      const d = Math.hypot(s.x - x, s.y - y);
      if (d <= bestD) {
        bestD = d;
        best = { sketch: p.id, seg: Math.min(i, p.pts.length - 2), vertex: i, point: [...p.pts[i]] };
      }
    }),
  );
  if (best) return best;
  bestD = tol;
  polys.forEach((p, k) => {
    const s = screens[k];
    for (let i = 0; i + 1 < s.length; i++) {
      const r = screenSegment(x, y, s[i].x, s[i].y, s[i + 1].x, s[i + 1].y);
      if (r.dist <= bestD) {
        bestD = r.dist;
        best = { sketch: p.id, seg: i, vertex: null, point: lerp3(p.pts[i], p.pts[i + 1], r.t) };
      }
    }
  });
  return best;
}

/** The drawn work axis nearest on screen within tol px, except the skipped one. */
export function pickAxes(
  x: number,
  y: number,
  axes: readonly { id: string; origin: V3; dir: V3; a: V3; b: V3 }[],
  toScreen: Screen,
  skip?: string | null,
  tol = 7,
): { id: string; origin: V3; dir: V3; point: V3 } | null {
  let best: { id: string; origin: V3; dir: V3; point: V3 } | null = null;
  let bestD = tol;
  for (const ax of axes) {
    if (skip && ax.id === skip) continue;
    const a = toScreen(ax.a);
    const b = toScreen(ax.b);
    const r = screenSegment(x, y, a.x, a.y, b.x, b.y);
    if (r.dist <= bestD) {
      bestD = r.dist;
      best = { id: ax.id, origin: [...ax.origin], dir: [...ax.dir], point: lerp3(ax.a, ax.b, r.t) };
    }
  }
  return best;
}

/**
 * The corner nearest on screen within a radius that passes the sight test, or null. Candidates are tested
 * nearest first, so the sight test (a ray cast) runs only as often as needed.
 */
export function nearestCorner(
  x: number,
  y: number,
  candidates: readonly V3[],
  toScreen: Screen,
  radius: number,
  inSight: (p: V3) => boolean,
): V3 | null {
  const near: { p: V3; d: number }[] = [];
  for (const p of candidates) {
    const s = toScreen(p);
    const d = Math.hypot(s.x - x, s.y - y);
    if (d <= radius) near.push({ p, d });
  }
  near.sort((a, b) => a.d - b.d);
  for (const c of near) if (inSight(c.p)) return [...c.p];
  return null;
}

/** The first and last point of every edge polyline with at least two points. */
export function edgeEnds(edges: readonly Float32Array[]): V3[] {
  const out: V3[] = [];
  for (const e of edges) {
    if (e.length < 6) continue;
    const n = e.length;
    out.push([e[0], e[1], e[2]], [e[n - 3], e[n - 2], e[n - 1]]);
  }
  return out;
}

/** A pickable curve of a finished sketch: its segments as pairs of points (x, y, z). */
export interface SketchCurveSegments {
  sketch: string;
  geom: string;
  segments: ArrayLike<number>;
}

/**
 * The sketch curve under a point: of the segments within tol px on screen, the one whose point under the
 * pointer lies nearest along the view (`depth`), with that point interpolated by the screen parameter.
 */
export function pickSketchCurves(
  x: number,
  y: number,
  curves: readonly SketchCurveSegments[],
  toScreen: Screen,
  depth: (p: V3) => number,
  tol = 10,
): { distance: number; sketch: string; geom: string; point: V3 } | null {
  let best: { distance: number; sketch: string; geom: string; point: V3 } | null = null;
  for (const c of curves) {
    const s = c.segments;
    for (let i = 0; i + 5 < s.length; i += 6) {
      const a: V3 = [s[i], s[i + 1], s[i + 2]];
      const b: V3 = [s[i + 3], s[i + 4], s[i + 5]];
      const sa = toScreen(a);
      const sb = toScreen(b);
      const hit = screenSegment(x, y, sa.x, sa.y, sb.x, sb.y);
      if (hit.dist > tol) continue;
      const point = lerp3(a, b, hit.t);
      const distance = depth(point);
      if (!best || distance < best.distance) best = { distance, sketch: c.sketch, geom: c.geom, point };
    }
  }
  return best;
}
