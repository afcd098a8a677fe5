// What the open sketch looks like: its curves grouped by colour and width, its points with their sizes,
// and the loose ends that show where a profile fails to close. Plain data, drawn by the editor.
import { dist } from '../../sketch/geom2';
import type { SketchData, SkEntity, V2 } from '../../sketch/types';
import { ORIGIN_ID } from '../../sketch/types';
import { curvePolylines } from '../geom/sketchLines';
import { C } from '../colors';
import { entityDist, geomOf, pos } from './hits';

export const SEL_COLOR = 0xff4fd8;
export const HOVER_COLOR = 0xff9fe9;
export const FIXED_COLOR = 0xf5c542;
export const CENTER_COLOR = 0x34c759;
export const LOOSE_COLOR = 0xff453a;

export interface LineGroup {
  color: number;
  width: number;
  dashed: boolean;
  /** Segments as x, y pairs of pairs (a, b, a, b …). */
  segs: number[];
}

export interface PointMark {
  p: V2;
  color: number;
  size: number;
}

export interface SketchLook {
  lines: LineGroup[];
  points: PointMark[];
  loose: V2[];
}

/** The ends of non-construction lines, arcs and open splines that touch no other such curve. */
export function looseEnds(sk: SketchData): V2[] {
  const open = sk.entities.filter(
    (e) =>
      !e.construction &&
      (e.kind === 'line' || e.kind === 'arc' || (e.kind === 'spline' && e.pts[0] !== e.pts[e.pts.length - 1])),
  );
  if (open.length < 2) return [];
  const curves = sk.entities.filter((e) => !e.construction && e.kind !== 'point' && e.kind !== 'text');
  const ends = (e: SkEntity): string[] =>
    e.kind === 'line' || e.kind === 'arc'
      ? [e.p1, e.p2]
      : e.kind === 'spline'
        ? [e.pts[0], e.pts[e.pts.length - 1]]
        : [];
  const touches = (p: V2, other: SkEntity): boolean => {
    if (other.kind === 'spline') return other.pts.some((id) => dist(pos(sk, id), p) <= 1e-4);
    if (other.kind === 'arc') {
      const c = pos(sk, other.c);
      return Math.abs(dist(p, c) - dist(c, pos(sk, other.p1))) <= 1e-4;
    }
    if (other.kind === 'line' || other.kind === 'circle') return entityDist(sk, other, p) <= 1e-4;
    return false;
  };
  const out: V2[] = [];
  for (const e of open)
    for (const id of ends(e)) {
      const p = pos(sk, id);
      if (!curves.some((o) => o.id !== e.id && touches(p, o))) out.push(p);
    }
  return out;
}

/** The sketch's curves and points in their colours. */
export function sketchLook(sk: SketchData, sel: ReadonlySet<string>, hover: string | null, done: boolean): SketchLook {
  const groups = new Map<string, LineGroup>();
  const put = (color: number, width: number, dashed: boolean, pts: V2[], closed: boolean) => {
    const key = `${color}/${width}/${dashed}`;
    let g = groups.get(key);
    if (!g) groups.set(key, (g = { color, width, dashed, segs: [] }));
    const n = closed ? pts.length : pts.length - 1;
    for (let i = 0; i < n; i++) {
      const a = pts[i];
      const b = pts[(i + 1) % pts.length];
      g.segs.push(a[0], a[1], b[0], b[1]);
    }
  };
  const fixed = new Set(sk.points.filter((p) => p.fixed).map((p) => p.id));
  const geom = geomOf(sk);
  for (const e of sk.entities) {
    if (e.kind === 'point') continue;
    const g = geom.get(e.id);
    if (!g) continue;
    let color = done ? C.sketchDone : C.sketch;
    let width = 2;
    let dashed = false;
    if (sel.has(e.id)) {
      color = SEL_COLOR;
      width = 4;
    } else if (hover === e.id) {
      color = HOVER_COLOR;
      width = 3;
    } else if (e.construction) {
      color = C.construction;
      dashed = true;
    } else if (e.kind === 'line' && fixed.has(e.p1) && fixed.has(e.p2)) color = FIXED_COLOR;
    for (const l of curvePolylines(g)) put(color, width, dashed, l.points, l.closed);
  }
  const centres = new Set(sk.entities.filter((e) => e.kind === 'point' && e.center).map((e) => (e as { p: string }).p));
  const points: PointMark[] = sk.points.map((p) => {
    const at: V2 = [p.x, p.y];
    if (p.id === ORIGIN_ID) return { p: at, color: FIXED_COLOR, size: 8 };
    if (sel.has(p.id) || hover === p.id) return { p: at, color: SEL_COLOR, size: 10 };
    if (centres.has(p.id)) return { p: at, color: CENTER_COLOR, size: 9 };
    if (p.fixed) return { p: at, color: FIXED_COLOR, size: 6 };
    return { p: at, color: C.sketch, size: 6 };
  });
  return { lines: [...groups.values()], points, loose: looseEnds(sk) };
}
