// The tangent handles of selected splines: where and how they are drawn, which end is under the cursor, and
// setting or freeing a fit point's derivative from a handle end.
import { derivativeFromHandle, handleEnd, splineDerivatives } from '../../sketch/spline';
import { dist } from '../../sketch/geom2';
import type { SketchData, SkSpline, V2 } from '../../sketch/types';
import { viewColors } from '../colors';
import { pos } from './hits';

/** A handle whose point is free, and one whose derivative is set. */
export const HANDLE_FREE = 0x9aa0aa;
export const HANDLE_SET = 0x34c759;

export interface HandleEnd {
  spline: string;
  /** The fit point's index. */
  i: number;
  /** The fit point. */
  fit: V2;
  /** The handle end and its mirror image through the fit point. */
  end: V2;
  mirror: V2;
  /** The derivative at this point is set. */
  set: boolean;
}

const closedIds = (e: SkSpline) => e.pts.length > 3 && e.pts[0] === e.pts[e.pts.length - 1];

/** The handles of the splines that are selected or have a selected fit point. */
export function splineHandles(sk: SketchData, sel: ReadonlySet<string>): HandleEnd[] {
  const out: HandleEnd[] = [];
  for (const e of sk.entities) {
    if (e.kind !== 'spline' || !(sel.has(e.id) || e.pts.some((id) => sel.has(id)))) continue;
    const pts = e.pts.map((id) => pos(sk, id));
    const der = splineDerivatives(pts, e.tangents ?? []);
    const n = closedIds(e) ? pts.length - 1 : pts.length;
    for (let i = 0; i < n; i++) {
      const end = handleEnd(pts, der, i);
      const fit = pts[i];
      out.push({
        spline: e.id,
        i,
        fit,
        end,
        mirror: [2 * fit[0] - end[0], 2 * fit[1] - end[1]],
        set: !!e.tangents?.[i],
      });
    }
  }
  return out;
}

/** One handle end: which spline, which fit point, and whether it is the mirrored end. */
export interface HandleRef {
  spline: string;
  i: number;
  mirrored: boolean;
}

/** Segments of one colour and width, in sketch coordinates (x, y pairs, two points per segment). */
export interface HandleStroke {
  segs: number[];
  color: number;
  width: number;
  dashed?: boolean;
}

/**
 * How the handles are drawn: a dashed line through both ends and a diamond (half-size w) at each end, in the
 * colour of a free or a set point; the end under the cursor, which a press would drag, in the hover colour.
 */
export function handleStrokes(handles: readonly HandleEnd[], hovered: HandleRef | null, w: number): HandleStroke[] {
  const out: HandleStroke[] = [];
  for (const h of handles) {
    const color = h.set ? HANDLE_SET : HANDLE_FREE;
    out.push({ segs: [...h.mirror, ...h.end], color, width: 1.2, dashed: true });
    for (const [q, mirrored] of [
      [h.end, false],
      [h.mirror, true],
    ] as const) {
      const hot = !!hovered && hovered.spline === h.spline && hovered.i === h.i && hovered.mirrored === mirrored;
      const [x, y] = q;
      out.push({
        segs: [x - w, y, x, y + w, x, y + w, x + w, y, x + w, y, x, y - w, x, y - w, x - w, y],
        color: hot ? viewColors.hover : color,
        width: hot ? 2.4 : 1.6,
      });
    }
  }
  return out;
}

/** The handle end within reach of p: which spline, which point, and whether the mirrored end was taken. */
export function handleAt(handles: readonly HandleEnd[], p: V2, reach: number): HandleRef | null {
  let best: (HandleRef & { d: number }) | null = null;
  for (const h of handles)
    for (const [q, mirrored] of [
      [h.end, false],
      [h.mirror, true],
    ] as const) {
      const d = dist(q, p);
      if (d <= reach && (!best || d < best.d)) best = { spline: h.spline, i: h.i, mirrored, d };
    }
  return best && { spline: best.spline, i: best.i, mirrored: best.mirrored };
}

/**
 * The sketch with the derivative of fit point i set from a handle end at `at` (mirrored back first when
 * the mirrored end was dragged), or freed with null. A closed spline sets its first and last entry
 * together; a list with nothing set is removed. Null when nothing changes.
 */
export function withTangent(
  sk: SketchData,
  spline: string,
  i: number,
  at: V2 | null,
  mirrored = false,
): SketchData | null {
  const e = sk.entities.find((x): x is SkSpline => x.id === spline && x.kind === 'spline');
  if (!e) return null;
  const pts = e.pts.map((id) => pos(sk, id));
  let value: V2 | null = null;
  if (at) {
    const fit = pts[i];
    const end: V2 = mirrored ? [2 * fit[0] - at[0], 2 * fit[1] - at[1]] : at;
    if (dist(end, fit) <= 1e-6) return null;
    value = derivativeFromHandle(pts, i, end);
  }
  const list: (V2 | null)[] = Array.from({ length: e.pts.length }, (_, k) => e.tangents?.[k] ?? null);
  list[i] = value;
  if (closedIds(e) && (i === 0 || i === e.pts.length - 1)) {
    list[0] = value;
    list[e.pts.length - 1] = value;
  }
  const next = structuredClone(sk);
  const ne = next.entities.find((x): x is SkSpline => x.id === spline)!;
  if (list.some((t) => t)) ne.tangents = list;
  else delete ne.tangents;
  return next;
}
