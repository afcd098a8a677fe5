// Where drawing views look from and where they go: standard orientations, automatic scales, the
// projected and section views a click asks for, and moving a view with the views lined up on it.
import type { DrawingView, V3 } from '../../model/types';
import { SCALES } from '../writers/paper';
import { add, cross as crossOf, dot, normalize, scale } from '../../lib/vec3';

export type Orientation = 'Front' | 'Top' | 'Right' | 'Left' | 'Back' | 'Bottom' | 'Iso';
export type Projection = 'first' | 'third';
type P2 = [number, number];

const S3 = 1 / Math.sqrt(3);
const S2 = 1 / Math.sqrt(2);

/** Direction toward the viewer and sheet-right direction of each standard view. */
export const ORIENT: Readonly<Record<Orientation, { dir: V3; xdir: V3 }>> = {
  Front: { dir: [0, 0, 1], xdir: [1, 0, 0] },
  Top: { dir: [0, 1, 0], xdir: [1, 0, 0] },
  Right: { dir: [1, 0, 0], xdir: [0, 0, -1] },
  Left: { dir: [-1, 0, 0], xdir: [0, 0, 1] },
  Back: { dir: [0, 0, -1], xdir: [-1, 0, 0] },
  Bottom: { dir: [0, -1, 0], xdir: [1, 0, 0] },
  Iso: { dir: [S3, S3, S3], xdir: [S2, 0, -S2] },
};

export const ORIENT_NAMES = Object.keys(ORIENT) as Orientation[];

// + 0 turns a negative zero into zero, so a turned axis reads [0, 0, -1] in files and requests.
const clean = (a: V3): V3 => [a[0] + 0, a[1] + 0, a[2] + 0];
const cross = (a: V3, b: V3): V3 => clean(crossOf(a, b));
const scaled = (a: V3, k: number): V3 => clean(scale(a, k));
const plus = (a: V3, b: V3): V3 => clean(add(a, b));
const unit = (a: V3): V3 => clean(normalize(a));

/** The view's up direction: dir × xdir. */
export function ydirOf(view: Pick<DrawingView, 'dir' | 'xdir'>): V3 {
  return cross(view.dir, view.xdir);
}

/** The standard name (Iso excepted) of a direction, or null. */
export function nameOfDir(dir: V3): Orientation | null {
  for (const name of ORIENT_NAMES) {
    if (name !== 'Iso' && dot(ORIENT[name].dir, dir) > 0.9999) return name;
  }
  return null;
}

/** The model's extent [x0, y0, x1, y1] in a view's plane, from the corners of every body's box. */
export function projectedBox(
  boxes: readonly (readonly number[])[],
  dir: V3,
  xdir: V3,
): [number, number, number, number] {
  if (boxes.length === 0) return [-25, -25, 25, 25];
  const up = cross(dir, xdir);
  let x0 = Infinity,
    y0 = Infinity,
    x1 = -Infinity,
    y1 = -Infinity;
  for (const b of boxes) {
    for (let i = 0; i < 8; i++) {
      const c: V3 = [b[i & 1 ? 3 : 0], b[i & 2 ? 4 : 1], b[i & 4 ? 5 : 2]];
      const x = dot(c, xdir),
        y = dot(c, up);
      x0 = Math.min(x0, x);
      x1 = Math.max(x1, x);
      y0 = Math.min(y0, y);
      y1 = Math.max(y1, y);
    }
  }
  return [x0, y0, x1, y1];
}

/** The largest standard scale at which the view takes less than a third of the sheet's width and 38 % of its height. */
export function autoScale(box: readonly number[], sheetW: number, sheetH: number): number {
  const w = box[2] - box[0],
    h = box[3] - box[1];
  return SCALES.find((s) => w * s < 0.33 * sheetW && h * s < 0.38 * sheetH) ?? 0.01;
}

/** What a projected view placed at a sheet point shows and where it goes. */
export interface ProjectedSpec {
  name: string;
  dir: V3;
  xdir: V3;
  x: number;
  y: number;
  iso: boolean;
}

/** The orthographic neighbour beside, above or below the parent, or an isometric view from a diagonal. */
export function projectedFrom(parent: DrawingView, at: P2, projection: Projection): ProjectedSpec {
  const dx = at[0] - parent.x,
    dy = at[1] - parent.y;
  const e = parent.dir,
    x = parent.xdir,
    y = ydirOf(parent);
  if (Math.abs(dx) > 2 * Math.abs(dy) || Math.abs(dy) > 2 * Math.abs(dx)) {
    let dir: V3, xdir: V3, pos: P2;
    if (Math.abs(dx) > Math.abs(dy)) {
      // The view on the right looks from the right in third angle and from the left in first angle.
      const fromRight = dx > 0 === (projection === 'third');
      [dir, xdir] = fromRight ? [x, scaled(e, -1)] : [scaled(x, -1), e];
      pos = [at[0], parent.y];
    } else {
      // Above means dy < 0 (the sheet's y runs down): the top view in third angle, the bottom in first.
      const top = dy < 0 === (projection === 'third');
      [dir, xdir] = [top ? y : scaled(y, -1), x];
      pos = [parent.x, at[1]];
    }
    return { name: nameOfDir(dir) ?? 'Auxiliary', dir, xdir, x: pos[0], y: pos[1], iso: false };
  }
  const sx = dx > 0 ? 1 : -1,
    sy = dy < 0 ? 1 : -1;
  const dir = unit(plus(plus(e, scaled(x, sx)), scaled(y, sy)));
  return { name: 'Iso', dir, xdir: unit(cross(y, dir)), x: at[0], y: at[1], iso: true };
}

/** A section view's frame and cut from a cut point in the parent's plane and the point where it goes. */
export function sectionSpec(
  parent: DrawingView,
  cut: P2,
  at: P2,
): { dir: V3; xdir: V3; origin: V3; vertical: boolean; at: number; x: number; y: number } {
  const dx = at[0] - parent.x,
    dy = at[1] - parent.y;
  const vertical = Math.abs(dx) >= Math.abs(dy);
  const up = ydirOf(parent);
  const origin = plus(scaled(parent.xdir, cut[0]), scaled(up, cut[1]));
  if (vertical) {
    const right = dx > 0;
    return {
      dir: right ? parent.xdir : scaled(parent.xdir, -1),
      xdir: right ? scaled(parent.dir, -1) : parent.dir,
      origin,
      vertical,
      at: cut[0],
      x: at[0],
      y: parent.y,
    };
  }
  const above = dy < 0;
  return {
    dir: above ? up : scaled(up, -1),
    xdir: parent.xdir,
    origin,
    vertical,
    at: cut[1],
    x: parent.x,
    y: at[1],
  };
}

/** The view's id and the ids of every view whose parent chain leads to it. */
export function viewFamily(views: readonly DrawingView[], id: string): string[] {
  const out = [id];
  for (let i = 0; i < out.length; i++) {
    for (const v of views) if (v.parent === out[i] && !out.includes(v.id)) out.push(v.id);
  }
  return out;
}

const SAME = 1e-6;

/**
 * The views after dragging one to a sheet point: a projected view other than Iso keeps its line with
 * its parent, and the children lined up with a moved view's old position follow it, all the way down.
 */
export function movedViews(views: readonly DrawingView[], id: string, at: P2): DrawingView[] {
  const byId = new Map(views.map((v) => [v.id, v]));
  const view = byId.get(id);
  if (!view) return [...views];
  let [tx, ty] = at;
  const parent = view.parent !== undefined ? byId.get(view.parent) : undefined;
  if (view.kind === 'projected' && view.name !== 'Iso' && parent) {
    if (Math.abs(view.y - parent.y) < SAME) ty = view.y;
    else if (Math.abs(view.x - parent.x) < SAME) tx = view.x;
  }
  const shift = new Map<string, P2>();
  const move = (v: DrawingView, d: P2) => {
    shift.set(v.id, d);
    for (const child of views) {
      if (child.parent !== v.id || child.kind === 'flat' || shift.has(child.id)) continue;
      if (Math.abs(child.x - v.x) < SAME || Math.abs(child.y - v.y) < SAME) move(child, d);
    }
  };
  move(view, [tx - view.x, ty - view.y]);
  return views.map((v) => {
    const d = shift.get(v.id);
    return d ? { ...v, x: v.x + d[0], y: v.y + d[1] } : v;
  });
}
