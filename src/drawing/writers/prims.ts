// The flat drawing primitives every writer reads, the projected lines of a view, and the mapping
// between a view's plane and the sheet.
import type { DrawingView } from '../../model/types';

export type P2 = [number, number];

/** Layers carry the meaning of a primitive into every format; PARTS holds an assembly's parts list and balloons. */
export type Layer =
  'VISIBLE' | 'TANGENT' | 'HIDDEN' | 'BEND' | 'HATCH' | 'CUT' | 'DIM' | 'FRAME' | 'TITLE' | 'TEXT' | 'PARTS';

export interface PolylinePrim {
  t: 'pl';
  pts: P2[];
  /** line width, mm */
  w: number;
  /** dash pattern, mm */
  dash?: number[];
  color?: string;
  /** A warning: drawn in `color` on paper too, where every other line is black. */
  alert?: boolean;
  closed?: boolean;
  layer: Layer;
}

export interface TextPrim {
  t: 'text';
  x: number;
  /** base line */
  y: number;
  /** height, mm */
  s: number;
  text: string;
  anchor?: 'start' | 'middle' | 'end';
  color?: string;
  /** A warning: written in `color` on paper too, where every other text is black. */
  alert?: boolean;
  layer: Layer;
  bold?: boolean;
}

/** Sheet millimetres, y downwards. */
export type Prim = PolylinePrim | TextPrim;

/** A box [x0, y0, x1, y1] on the sheet (mm, y downwards). */
export type Box = [number, number, number, number];

/** How wide the widest writer sets `text` at the height `s` (mm). */
export function textWidth(text: string, s: number): number {
  return [...text].length * s * 1.35 * 0.52;
}

/**
 * Where a text lies on the sheet, as wide as the widest writer sets it (the PDF's font is a third larger than the
 * screen's, each character a little over half its size wide), from its cap height to its descenders.
 */
export function textBox(t: Pick<TextPrim, 'x' | 'y' | 's' | 'text' | 'anchor'>): Box {
  const w = textWidth(t.text, t.s);
  const x0 = t.anchor === 'middle' ? t.x - w / 2 : t.anchor === 'end' ? t.x - w : t.x;
  return [x0, t.y - t.s, x0 + w, t.y + 0.3 * t.s];
}

/** Whether two boxes overlap. */
export function overlaps(a: Box, b: Box): boolean {
  return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

/** A primitive's "#rrggbb" or "#rgb" colour as red, green and blue from 0 to 1; null for any other text. */
export function rgbOf(color: string | undefined): [number, number, number] | null {
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(color ?? '');
  if (!m) return null;
  const hex = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1];
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255) as [number, number, number];
}

/**
 * What a projected polyline was drawn from: the key of the body holding the model edge, the edge's name, and the
 * names of the corners at the line's first and last point; null where there is none.
 */
export interface LineOrigin {
  body: string;
  edge: string | null;
  start: string | null;
  end: string | null;
  /**
   * Which of the names hold a place in a list (`ORDINAL` bits): an edit may hand such a name to another element, so
   * it only confirms the element found where a dimension was, and never leads it elsewhere. Absent: none.
   */
  ordinal?: number;
}

/** The bits of `LineOrigin.ordinal`, as the core writes them. */
export const ORDINAL = { edge: 1, start: 2, end: 4 } as const;

/**
 * One projected polyline of a view: kind (0 sharp, 1 smooth, 2 outline, 3 hidden, 4 section boundary, 5 bend), its
 * points in the view plane, and what it was drawn from when the core says.
 */
export type VLine = [number, P2[], LineOrigin?];

/** The bounding box [x0, y0, x1, y1] of a view's lines; [-10, -10, 10, 10] without any. */
export function viewBox(lines: readonly VLine[] | undefined): [number, number, number, number] {
  let x0 = Infinity,
    y0 = Infinity,
    x1 = -Infinity,
    y1 = -Infinity;
  for (const [, pts] of lines ?? []) {
    for (const [x, y] of pts) {
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    }
  }
  return x0 <= x1 ? [x0, y0, x1, y1] : [-10, -10, 10, 10];
}

/** The middle of the lines' box: the view-plane point drawn at the view's sheet position. */
export function viewCenter(lines: readonly VLine[] | undefined): P2 {
  const [x0, y0, x1, y1] = viewBox(lines);
  return [(x0 + x1) / 2, (y0 + y1) / 2];
}

type Placed = Pick<DrawingView, 'x' | 'y' | 'scale'>;

/** A view-plane point on the sheet (the sheet's y runs down, the view's up). */
export function toSheet(view: Placed, centre: P2, p: P2): P2 {
  return [view.x + (p[0] - centre[0]) * view.scale, view.y - (p[1] - centre[1]) * view.scale];
}

/** The view-plane point under a sheet point. */
export function fromSheet(view: Placed, centre: P2, q: P2): P2 {
  return [centre[0] + (q[0] - view.x) / view.scale, centre[1] - (q[1] - view.y) / view.scale];
}
