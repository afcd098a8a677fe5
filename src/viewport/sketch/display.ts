// What the open sketch looks like: its curves grouped by colour and width, its points with their sizes,
// and the loose ends that show where a profile fails to close. Plain data, drawn by the editor.
import { dist } from '../../sketch/geom2';
import type { SketchData, SkEntity, V2 } from '../../sketch/types';
import { ORIGIN_ID } from '../../sketch/types';
import { curvePolylines } from '../geom/sketchLines';
import { viewColors } from '../colors';
import { geomOf, segDist } from './hits';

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

/** How near an end must come to another curve to touch it. */
const TOUCH = 1e-4;

/**
 * Curves bucketed by the grid cells their boxes (grown by the touch distance) cover, so that an end is only
 * tried against the curves near it; a curve spanning many cells is tried against every end instead. The cells
 * follow the sketch's proportions, about one curve to a cell.
 */
class CurveGrid<T> {
  private readonly cells = new Map<number, T[]>();
  private readonly wide: T[] = [];
  private readonly x0: number;
  private readonly y0: number;
  private readonly w: number;
  private readonly h: number;
  private readonly nx: number;
  private readonly ny: number;

  constructor(items: { item: T; box: [number, number, number, number] }[]) {
    let [x0, y0, x1, y1] = [Infinity, Infinity, -Infinity, -Infinity];
    for (const { box } of items) {
      x0 = Math.min(x0, box[0]);
      y0 = Math.min(y0, box[1]);
      x1 = Math.max(x1, box[2]);
      y1 = Math.max(y1, box[3]);
    }
    const spanX = Math.max(x1 - x0, TOUCH);
    const spanY = Math.max(y1 - y0, TOUCH);
    const n = Math.max(1, items.length);
    this.nx = Math.max(1, Math.min(n, Math.ceil(Math.sqrt((n * spanX) / spanY))));
    this.ny = Math.max(1, Math.min(n, Math.ceil(Math.sqrt((n * spanY) / spanX))));
    this.x0 = x0;
    this.y0 = y0;
    this.w = spanX / this.nx;
    this.h = spanY / this.ny;
    for (const { item, box } of items) {
      const [i0, j0] = this.cell(box[0], box[1]);
      const [i1, j1] = this.cell(box[2], box[3]);
      if ((i1 - i0 + 1) * (j1 - j0 + 1) > 16) {
        this.wide.push(item);
        continue;
      }
      for (let i = i0; i <= i1; i++)
        for (let j = j0; j <= j1; j++) {
          const k = i * (this.ny + 1) + j;
          const list = this.cells.get(k);
          if (list) list.push(item);
          else this.cells.set(k, [item]);
        }
    }
  }

  private cell(x: number, y: number): [number, number] {
    return [
      Math.max(0, Math.min(this.nx, Math.floor((x - this.x0) / this.w))),
      Math.max(0, Math.min(this.ny, Math.floor((y - this.y0) / this.h))),
    ];
  }

  /** True when `test` holds for one of the curves whose boxes may hold p. */
  some(p: V2, test: (item: T) => boolean): boolean {
    const [i, j] = this.cell(p[0], p[1]);
    return !!this.cells.get(i * (this.ny + 1) + j)?.some(test) || this.wide.some(test);
  }
}

/** The ends of non-construction lines, arcs and open splines that touch no other such curve. */
export function looseEnds(sk: SketchData): V2[] {
  const open = sk.entities.filter(
    (e) =>
      !e.construction &&
      (e.kind === 'line' || e.kind === 'arc' || (e.kind === 'spline' && e.pts[0] !== e.pts[e.pts.length - 1])),
  );
  if (open.length < 2) return [];
  const points = new Map(sk.points.map((q) => [q.id, q]));
  const at = (id: string): V2 => {
    const q = points.get(id);
    return q ? [q.x, q.y] : [0, 0];
  };
  const curves = sk.entities.filter((e) => !e.construction && e.kind !== 'point' && e.kind !== 'text');
  const ends = (e: SkEntity): string[] =>
    e.kind === 'line' || e.kind === 'arc'
      ? [e.p1, e.p2]
      : e.kind === 'spline'
        ? [e.pts[0], e.pts[e.pts.length - 1]]
        : [];
  const touches = (p: V2, other: SkEntity): boolean => {
    if (other.kind === 'spline') return other.pts.some((id) => dist(at(id), p) <= TOUCH);
    if (other.kind === 'arc') {
      const c = at(other.c);
      return Math.abs(dist(p, c) - dist(c, at(other.p1))) <= TOUCH;
    }
    if (other.kind === 'line') return segDist(p, at(other.p1), at(other.p2)) <= TOUCH;
    if (other.kind === 'circle') return Math.abs(dist(p, at(other.c)) - Math.abs(other.r)) <= TOUCH;
    return false;
  };
  // the box each kind of curve can be touched within
  const boxOf = (e: SkEntity): [number, number, number, number] | null => {
    const around = (pts: V2[], r = 0): [number, number, number, number] => {
      const g = r + 2 * TOUCH;
      const xs = pts.map((q) => q[0]);
      const ys = pts.map((q) => q[1]);
      return [Math.min(...xs) - g, Math.min(...ys) - g, Math.max(...xs) + g, Math.max(...ys) + g];
    };
    if (e.kind === 'line') return around([at(e.p1), at(e.p2)]);
    if (e.kind === 'circle') return around([at(e.c)], Math.abs(e.r));
    if (e.kind === 'arc') return around([at(e.c)], dist(at(e.c), at(e.p1)));
    if (e.kind === 'spline') return around(e.pts.map(at));
    return null;
  };
  const grid = new CurveGrid(
    curves.flatMap((item) => {
      const box = boxOf(item);
      return box && box.every(Number.isFinite) ? [{ item, box }] : [];
    }),
  );
  const out: V2[] = [];
  for (const e of open)
    for (const id of ends(e)) {
      const p = at(id);
      if (!grid.some(p, (o) => o.id !== e.id && touches(p, o))) out.push(p);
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
    let color = done ? viewColors.sketchDone : viewColors.sketch;
    let width = 2;
    let dashed = false;
    if (sel.has(e.id)) {
      color = SEL_COLOR;
      width = 4;
    } else if (hover === e.id) {
      color = HOVER_COLOR;
      width = 3;
    } else if (e.construction) {
      color = viewColors.construction;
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
    return { p: at, color: viewColors.sketch, size: 6 };
  });
  return { lines: [...groups.values()], points, loose: looseEnds(sk) };
}
