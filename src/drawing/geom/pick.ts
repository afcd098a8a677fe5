// What lies under the pointer on a drawing sheet: views, snap points, projected circles, notes, and
// the dimension that three clicks describe.
import type { DrawingDim, DrawingNote, DrawingSheet, DrawingView, LenUnit } from '../../model/types';
import {
  fromSheet,
  toSheet,
  viewBox,
  viewCenter,
  type LineOrigin,
  type P2,
  type Prim,
  type VLine,
} from '../writers/prims';
import { dimensionPrims } from '../writers/sheet';

export type Lines = Readonly<Record<string, VLine[]>>;

/** The sheet box [x0, y0, x1, y1] of a view's lines. */
export function sheetBoxOf(view: DrawingView, lines: readonly VLine[] | undefined): [number, number, number, number] {
  const [x0, y0, x1, y1] = viewBox(lines);
  const c = viewCenter(lines);
  const a = toSheet(view, c, [x0, y1]),
    b = toSheet(view, c, [x1, y0]);
  return [a[0], a[1], b[0], b[1]];
}

/** The most recently placed view whose lines' box, grown by 3 mm, holds the sheet point. */
export function viewAt(views: readonly DrawingView[], lines: Lines, q: P2): DrawingView | null {
  for (let i = views.length - 1; i >= 0; i--) {
    const [x0, y0, x1, y1] = sheetBoxOf(views[i], lines[views[i].id]);
    if (q[0] >= x0 - 3 && q[0] <= x1 + 3 && q[1] >= y0 - 3 && q[1] <= y1 + 3) return views[i];
  }
  return null;
}

export interface Circle {
  c: P2;
  r: number;
}

/** The circle through the points at 0, n/3 and 2n/3 when every point lies on it; needs 5 points. */
export function fitCircle(pts: readonly P2[]): Circle | null {
  const n = pts.length;
  if (n < 5) return null;
  const [a, b, c] = [pts[0], pts[Math.floor(n / 3)], pts[Math.floor((2 * n) / 3)]];
  const d = 2 * (a[0] * (b[1] - c[1]) + b[0] * (c[1] - a[1]) + c[0] * (a[1] - b[1]));
  if (Math.abs(d) < 1e-9) return null;
  const sa = a[0] * a[0] + a[1] * a[1],
    sb = b[0] * b[0] + b[1] * b[1],
    sc = c[0] * c[0] + c[1] * c[1];
  const centre: P2 = [
    (sa * (b[1] - c[1]) + sb * (c[1] - a[1]) + sc * (a[1] - b[1])) / d,
    (sa * (c[0] - b[0]) + sb * (a[0] - c[0]) + sc * (b[0] - a[0])) / d,
  ];
  const r = Math.hypot(a[0] - centre[0], a[1] - centre[1]);
  const tol = Math.max(0.01, 0.01 * r);
  for (const p of pts) if (Math.abs(Math.hypot(p[0] - centre[0], p[1] - centre[1]) - r) > tol) return null;
  return { c: centre, r };
}

const dist = (a: P2, b: P2) => Math.hypot(a[0] - b[0], a[1] - b[1]);

/** The nearest line end or circle centre within 3 sheet mm, in view-plane coordinates; else the point itself. */
export function snap(view: DrawingView, lines: readonly VLine[], p: P2): P2 {
  let best = p,
    bestD = 3 / view.scale;
  for (const [kind, pts] of lines) {
    if ((kind === 3 && !view.hidden) || pts.length === 0) continue;
    const circle = fitCircle(pts);
    for (const q of [pts[0], pts[pts.length - 1], ...(circle ? [circle.c] : [])]) {
      const d = dist(p, q);
      if (d < bestD) [best, bestD] = [q, d];
    }
  }
  return best;
}

/**
 * The first drawn circle (or arc) whose radius is within 2 sheet mm of the point's distance from its centre, with
 * what it was drawn from.
 */
export function circleAt(
  view: DrawingView,
  lines: readonly VLine[],
  p: P2,
): (Circle & { closed: boolean; origin?: LineOrigin }) | null {
  for (const [kind, pts, origin] of lines) {
    if (kind === 3) continue;
    const circle = fitCircle(pts);
    if (circle && Math.abs(dist(p, circle.c) - circle.r) < 2 / view.scale) {
      return { ...circle, closed: dist(pts[0], pts[pts.length - 1]) <= 1e-3, ...(origin ? { origin } : {}) };
    }
  }
  return null;
}

/**
 * A first dimension click that lands on a circle or arc dimensions it at once (Ø for a whole circle,
 * R for an arc), unless the point snapped away to something that is not on that circle.
 */
export function circleDimension(
  view: DrawingView,
  lines: readonly VLine[],
  p: P2,
  note: (r: number) => string | null,
): Omit<DrawingDim, 'id'> | null {
  const circle = circleAt(view, lines, p);
  if (!circle) return null;
  const s = snap(view, lines, p);
  const moved = dist(s, p) > 1e-9;
  if (moved && Math.abs(dist(s, circle.c) - circle.r) > 1e-3 * Math.max(1, circle.r)) return null;
  const d = dist(p, circle.c);
  const u: P2 = d > 1e-12 ? [(p[0] - circle.c[0]) / d, (p[1] - circle.c[1]) / d] : [1, 0];
  const text = note(circle.r);
  return {
    view: view.id,
    a: circle.c,
    b: [circle.c[0] + u[0] * circle.r, circle.c[1] + u[1] * circle.r],
    kind: circle.closed ? 'diameter' : 'radius',
    offset: 8,
    ...(text ? { text } : {}),
    ...circleRefs(circle.origin),
  };
}

/** A round dimension's points on its circle by the circle's name: its centre, and a point on it. */
function circleRefs(origin: LineOrigin | undefined): Pick<DrawingDim, 'aRef' | 'bRef'> {
  if (!origin?.edge) return {};
  return {
    aRef: { body: origin.body, name: origin.edge, on: 'centre' },
    bRef: { body: origin.body, name: origin.edge, on: 'circle' },
  };
}

/** The third click: the kind from where it lies beside the two points' span on the sheet, and its offset. */
export function linearDimension(
  view: DrawingView,
  lines: readonly VLine[],
  a: P2,
  b: P2,
  click: P2,
): Omit<DrawingDim, 'id'> {
  const c = viewCenter(lines);
  const A = toSheet(view, c, a),
    B = toSheet(view, c, b);
  const inX = click[0] >= Math.min(A[0], B[0]) && click[0] <= Math.max(A[0], B[0]);
  const inY = click[1] >= Math.min(A[1], B[1]) && click[1] <= Math.max(A[1], B[1]);
  // Above or below the span measures across it, beside it measures along it, inside it corner to corner.
  const kind: DrawingDim['kind'] = !inY ? 'horizontal' : !inX ? 'vertical' : 'aligned';
  let dir: P2 = kind === 'horizontal' ? [1, 0] : kind === 'vertical' ? [0, 1] : [B[0] - A[0], B[1] - A[1]];
  const l = Math.hypot(dir[0], dir[1]) || 1;
  dir = [dir[0] / l, dir[1] / l];
  const n: P2 = [-dir[1], dir[0]];
  const offset = (click[0] - A[0]) * n[0] + (click[1] - A[1]) * n[1];
  return { view: view.id, a, b, kind, offset };
}

/** The note whose text box (one line per row, 0.6 of its size per character) holds the point. */
export function noteAt(notes: readonly DrawingNote[], q: P2): DrawingNote | null {
  for (let i = notes.length - 1; i >= 0; i--) {
    const n = notes[i];
    const chars = Math.max(...n.text.split('\n').map((r) => r.length));
    if (q[0] >= n.x - 1 && q[0] <= n.x + chars * n.size * 0.6 && q[1] >= n.y - n.size && q[1] <= n.y + 1) return n;
  }
  return null;
}

/** How far (sheet mm) from a dimension's lines a press still takes it. */
const DIM_REACH = 1;

/** The distance from a point to the segment a–b. */
export function segmentDistance(q: P2, a: P2, b: P2): number {
  const dx = b[0] - a[0],
    dy = b[1] - a[1];
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.max(0, Math.min(1, ((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / l2)) : 0;
  return Math.hypot(q[0] - a[0] - t * dx, q[1] - a[1] - t * dy);
}

// A text's box as the notes measure theirs: 0.6 of its height per character, from its height above the base line
// to 1 mm below it, shifted by its anchor.
function onText(p: Extract<Prim, { t: 'text' }>, q: P2): boolean {
  const w = p.text.length * p.s * 0.6;
  const x0 = p.x - (p.anchor === 'middle' ? w / 2 : p.anchor === 'end' ? w : 0);
  return q[0] >= x0 - 1 && q[0] <= x0 + w + 1 && q[1] >= p.y - p.s && q[1] <= p.y + 1;
}

/**
 * The dimension drawn under a sheet point: its text, or within 1 mm of its lines and arrows. The one drawn last
 * wins, so the one on top is the one taken.
 */
export function dimAt(sheet: DrawingSheet, lines: Lines, q: P2, unit: LenUnit = 'mm'): DrawingDim | null {
  const drawn = dimensionPrims(sheet, lines, { unit });
  for (let i = sheet.dims.length - 1; i >= 0; i--) {
    const d = sheet.dims[i];
    const prims = drawn.get(d.id);
    if (!prims) continue;
    const hit = prims.some((p) =>
      p.t === 'text'
        ? onText(p, q)
        : p.pts.some((a, k) => {
            const b = p.pts[k + 1] ?? (p.closed ? p.pts[0] : undefined);
            return b !== undefined && segmentDistance(q, a, b) <= DIM_REACH;
          }),
    );
    if (hit) return d;
  }
  return null;
}

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 20;

/** The zoom after a wheel step, and the pan that keeps the sheet point under the pointer in place. */
export function wheelZoom(zoom: number, pan: P2, pointer: P2, deltaY: number): { zoom: number; pan: P2 } {
  const next = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom * Math.exp(-deltaY * 0.0015)));
  const k = next / zoom;
  return { zoom: next, pan: [pointer[0] - (pointer[0] - pan[0]) * k, pointer[1] - (pointer[1] - pan[1]) * k] };
}

export { fromSheet, toSheet, viewCenter };
