// What a dimension's point was placed on, by the name of the model element under it, and where that element
// lies in a view's new lines: a dimension follows the model it measures, or says that it lost it.
import type { DimRef, DrawingDim, DrawingView } from '../../model/types';
import { ORDINAL, type LineOrigin, type P2, type VLine } from '../writers/prims';
import { fitCircle } from './pick';

/** How far (sheet mm) from a drawn line a dimension point still lies on it. */
export const ON_LINE_REACH = 1;

/**
 * How far apart (view mm) the drawn ends of one corner may lie, and how far an element named by its place in a list
 * may lie from where it was and still be the one placed on: the lines' points are 32-bit numbers.
 */
const SAME_CORNER = 1e-3;

const dist = (a: P2, b: P2) => Math.hypot(a[0] - b[0], a[1] - b[1]);

/** The point of the segment a–b nearest q. */
function foot(q: P2, a: P2, b: P2): P2 {
  const dx = b[0] - a[0],
    dy = b[1] - a[1];
  const l2 = dx * dx + dy * dy;
  const t = l2 > 0 ? Math.max(0, Math.min(1, ((q[0] - a[0]) * dx + (q[1] - a[1]) * dy) / l2)) : 0;
  return [a[0] + t * dx, a[1] + t * dy];
}

/** The point of the polyline nearest q. */
function nearestOn(q: P2, pts: readonly P2[]): P2 {
  let best: P2 = pts[0],
    bestD = dist(q, pts[0]);
  for (let i = 0; i + 1 < pts.length; i++) {
    const f = foot(q, pts[i], pts[i + 1]);
    const d = dist(q, f);
    if (d < bestD) [best, bestD] = [f, d];
  }
  return best;
}

const visibleFirst = (a: VLine, b: VLine) => Number(a[0] === 3) - Number(b[0] === 3);

/**
 * The element a dimension point lies on: the corner at a line's end, else the edge that line was drawn from;
 * the circle whose centre it is; or, off every end and centre, the edge it lies on. A point where two corners of
 * the model are drawn (one behind the other) is the visible one's; where two visible elements meet and their
 * names differ it is neither's, as either could be meant. Null where nothing named lies: the point stays where
 * it was placed, whatever the model does.
 */
export function refAt(view: DrawingView, lines: readonly VLine[], p: P2): { p: P2; ref: DimRef } | null {
  const ordered = [...lines].sort(visibleFirst);
  const pick = (found: { visible: boolean; ref: DimRef }[]): DimRef | null => {
    const seen = found.some((f) => f.visible) ? found.filter((f) => f.visible) : found;
    if (!seen.length) return null;
    const first = seen[0].ref;
    return seen.every((f) => f.ref.body === first.body && f.ref.name === first.name && f.ref.on === first.on)
      ? first
      : null;
  };
  const at: { visible: boolean; ref: DimRef }[] = [];
  const ends: { visible: boolean; ref: DimRef }[] = [];
  for (const [kind, pts, origin] of ordered) {
    if (!origin || pts.length < 2) continue;
    const visible = kind !== 3;
    ([0, pts.length - 1] as const).forEach((i, k) => {
      if (dist(pts[i], p) > 1e-9) return;
      const corner = k === 0 ? origin.start : origin.end;
      if (corner) at.push({ visible, ref: { body: origin.body, name: corner, on: 'vertex' } });
      else if (origin.edge) ends.push({ visible, ref: { body: origin.body, name: origin.edge, on: 'edge' } });
    });
    const circle = origin.edge ? fitCircle(pts) : null;
    if (circle && dist(circle.c, p) <= 1e-9)
      at.push({ visible, ref: { body: origin.body, name: origin.edge!, on: 'centre' } });
  }
  const ref = pick(at) ?? pick(ends);
  if (ref) return { p, ref };
  if (at.length || ends.length) return null;
  // Off every end and centre: on the nearest drawn edge within reach, put onto it.
  let best: { p: P2; d: number; visible: boolean; origin?: LineOrigin } | null = null;
  for (const [kind, pts, origin] of ordered) {
    if (pts.length < 2 || (kind === 3 && !view.hidden)) continue;
    const q = nearestOn(p, pts);
    const d = dist(q, p);
    if (d > ON_LINE_REACH / view.scale) continue;
    const visible = kind !== 3;
    if (!best || (visible && !best.visible) || (visible === best.visible && d < best.d))
      best = { p: q, d, visible, origin };
  }
  if (!best?.origin?.edge) return null;
  return { p: best.p, ref: { body: best.origin.body, name: best.origin.edge, on: 'edge' } };
}

function carrying(lines: readonly VLine[], ref: DimRef): VLine[] {
  return lines.filter(([, pts, o]) => o?.body === ref.body && o.edge === ref.name && pts.length >= 2);
}

/** The drawn circle of the edge: its pieces' points together must lie on one. */
function circleOf(lines: readonly VLine[], ref: DimRef) {
  const pieces = carrying(lines, ref);
  return pieces.length ? fitCircle(pieces.flatMap(([, pts]) => pts)) : null;
}

/** Where the element of a linear dimension's point now is; null when it is gone, split or no longer one. */
function pointOf(lines: readonly VLine[], ref: DimRef, old: P2): P2 | null {
  switch (ref.on) {
    case 'vertex': {
      const at: P2[] = [];
      for (const [, pts, o] of lines) {
        if (o?.body !== ref.body || pts.length < 2) continue;
        if (o.start === ref.name) at.push(pts[0]);
        if (o.end === ref.name) at.push(pts[pts.length - 1]);
      }
      if (!at.length || at.some((q) => dist(q, at[0]) > SAME_CORNER)) return null;
      return at[0];
    }
    case 'edge': {
      const pieces = carrying(lines, ref);
      if (!pieces.length) return null;
      let best: P2 | null = null;
      for (const [, pts] of pieces) {
        const q = nearestOn(old, pts);
        if (!best || dist(q, old) < dist(best, old)) best = q;
      }
      return best;
    }
    case 'centre':
      return circleOf(lines, ref)?.c ?? null;
    case 'circle':
      return null;
  }
}

/**
 * Whether the element's name holds a place in a list (a hole's centre by its place, a pattern's copy by its place),
 * as the lines carrying it say: an edit may have handed it to another element, so it only confirms the element
 * found where the point was.
 */
function byPlace(lines: readonly VLine[], ref: DimRef): boolean {
  return lines.some(([, , o]) => {
    if (o?.body !== ref.body || !o.ordinal) return false;
    if (ref.on !== 'vertex') return o.edge === ref.name && (o.ordinal & ORDINAL.edge) !== 0;
    return (
      (o.start === ref.name && (o.ordinal & ORDINAL.start) !== 0) ||
      (o.end === ref.name && (o.ordinal & ORDINAL.end) !== 0)
    );
  });
}

/** Where the element of a point now is, confirmed where its name holds a place in a list; null when it is lost. */
function placeOf(lines: readonly VLine[], ref: DimRef, old: P2): P2 | null {
  const p = pointOf(lines, ref, old);
  return p && (dist(p, old) <= SAME_CORNER || !byPlace(lines, ref)) ? p : null;
}

export type Followed = { dim: DrawingDim; lost: boolean };

/**
 * A dimension after its view was projected again: each point placed on a named element moves with it, a round
 * dimension's centre and radius with its circle. When any of its elements cannot be found (gone, or carried by
 * more than one element, or named by a place in a list and no longer where it was), it keeps all its last points
 * and is lost. A dimension placed on empty paper stays.
 */
export function followDim(dim: DrawingDim, lines: readonly VLine[]): Followed {
  if (!dim.aRef && !dim.bRef) return { dim, lost: false };
  const lost = { dim, lost: true };
  if (dim.kind === 'radius' || dim.kind === 'diameter') {
    const ref = dim.bRef ?? dim.aRef!;
    const circle = circleOf(lines, ref);
    if (!circle || (dist(circle.c, dim.a) > SAME_CORNER && byPlace(lines, ref))) return lost;
    const dx = dim.b[0] - dim.a[0],
      dy = dim.b[1] - dim.a[1];
    const l = Math.hypot(dx, dy);
    const u: P2 = l > 1e-12 ? [dx / l, dy / l] : [1, 0];
    return moved(dim, circle.c, [circle.c[0] + u[0] * circle.r, circle.c[1] + u[1] * circle.r]);
  }
  const a = dim.aRef ? placeOf(lines, dim.aRef, dim.a) : dim.a;
  const b = dim.bRef ? placeOf(lines, dim.bRef, dim.b) : dim.b;
  if (!a || !b) return lost;
  return moved(dim, a, b);
}

function moved(dim: DrawingDim, a: P2, b: P2): Followed {
  const same = dist(a, dim.a) <= 1e-9 && dist(b, dim.b) <= 1e-9;
  return { dim: same ? dim : { ...dim, a: [a[0], a[1]], b: [b[0], b[1]] }, lost: false };
}
