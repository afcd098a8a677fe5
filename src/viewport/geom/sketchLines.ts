// Sketch curves as line segments and polylines in their plane's 2D coordinates, for drawing and picking.
import { arcPoints, ellipsePoints, splinePoints } from '../../sketch/sampling';
import { splineSample } from '../../sketch/spline';
import { textContours } from '../../sketch/text';
import type { GeomOut, V2 } from '../../sketch/types';

/**
 * Appends the segments (x, y, 0 pairs) of a line from a to b, a circle about c of radius r (72 segments)
 * or an arc from a to b counter-clockwise about c (36 segments) to a flat position list.
 */
export function pushGeom(
  out: number[],
  kind: 'line' | 'circle' | 'arc',
  a?: V2 | null,
  b?: V2 | null,
  c?: V2 | null,
  r?: number,
): void {
  const poly = (pts: V2[], closed: boolean) => {
    const n = closed ? pts.length : pts.length - 1;
    for (let i = 0; i < n; i++) {
      const p = pts[i];
      const q = pts[(i + 1) % pts.length];
      out.push(p[0], p[1], 0, q[0], q[1], 0);
    }
  };
  if (kind === 'line' && a && b) out.push(a[0], a[1], 0, b[0], b[1], 0);
  else if (kind === 'circle' && c && r != null) poly(ellipsePoints(c, Math.abs(r), Math.abs(r), 0, 72), true);
  else if (kind === 'arc' && a && b && c) poly(arcPoints(c, a, b, 36), false);
}

/** A curve's drawn polylines: one for most curves, one closed contour per glyph loop for text; none for points. */
export function curvePolylines(g: GeomOut): { points: V2[]; closed: boolean }[] {
  switch (g.k) {
    case 'line':
      return g.a && g.b ? [{ points: [g.a, g.b], closed: false }] : [];
    case 'circle':
      return g.c && g.r != null
        ? [{ points: ellipsePoints(g.c, Math.abs(g.r), Math.abs(g.r), 0, 72), closed: true }]
        : [];
    case 'arc':
      return g.a && g.b && g.c ? [{ points: arcPoints(g.c, g.a, g.b, 36), closed: false }] : [];
    case 'ellipse':
      return g.c ? [{ points: ellipsePoints(g.c, g.r ?? 0, g.r2 ?? 0, g.rot ?? 0), closed: true }] : [];
    case 'spline': {
      const pts = g.poles ? splineSample(g.poles) : splinePoints(g.pts ?? []);
      return pts.length > 1 ? [{ points: pts, closed: false }] : [];
    }
    case 'text':
      return g.a && g.text ? textContours(g.text, g.r ?? 0, g.a).map((points) => ({ points, closed: true })) : [];
    case 'point':
      return [];
  }
}

/** The segments (x, y, 0 pairs) of a curve's polylines. */
export function curveSegments(g: GeomOut): number[] {
  const out: number[] = [];
  for (const { points, closed } of curvePolylines(g)) {
    const n = closed ? points.length : points.length - 1;
    for (let i = 0; i < n; i++) {
      const p = points[i];
      const q = points[(i + 1) % points.length];
      out.push(p[0], p[1], 0, q[0], q[1], 0);
    }
  }
  return out;
}
