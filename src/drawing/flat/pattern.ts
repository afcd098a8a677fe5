// The flat pattern as drawn and exported: its bounds, the bend notes, the DXF text and the panel's drawing sizes.
import type { FlatPattern } from '../../kernel/bundle';
import { CONTINUOUS, DXF_Z, dxfHead, dxfValue, lineTypeOf, type DxfLayer } from '../writers/dxf';

type V2 = [number, number];

export interface FlatBounds {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  w: number;
  h: number;
}

const finite = (p: readonly number[]): boolean => Number.isFinite(p[0]) && Number.isFinite(p[1]);

/**
 * The box around every outline point; bend points do not widen it. Points that are not finite numbers
 * are left out, and an outline without any point has no bounds (null) rather than an infinite box.
 */
export function flatBounds(flat: FlatPattern): FlatBounds | null {
  let x0 = Infinity,
    y0 = Infinity,
    x1 = -Infinity,
    y1 = -Infinity;
  for (const line of flat.outline)
    for (const p of line) {
      if (!finite(p)) continue;
      x0 = Math.min(x0, p[0]);
      y0 = Math.min(y0, p[1]);
      x1 = Math.max(x1, p[0]);
      y1 = Math.max(y1, p[1]);
    }
  if (x0 > x1) return null;
  return { x0, y0, x1, y1, w: x1 - x0, h: y1 - y0 };
}

/** "UP 90° R2": the side, the angle to a whole degree and the inner radius as the plain number it is. */
export function bendNote(b: { up: boolean; angle: number; radius: number }): string {
  return `${b.up ? 'UP' : 'DOWN'} ${Math.round(b.angle)}° R${b.radius}`;
}

// the bends' line type: a dash and a dot
const BEND_LINE = lineTypeOf([6, 1.5, 1, 1.5]);

/**
 * The pattern as DXF R12 group pairs in millimetres: outline segments on OUTLINE, bend lines dash-dotted
 * on BEND with their notes on BEND_NOTES, every coordinate moved so the outline's lower-left corner is
 * the origin, with 4 decimals. The tables define the bends' line type and the layers used. Segments and
 * notes whose points are not finite are left out. It is plain ASCII: `dxfBytes` gives the bytes to save.
 */
export function flatPatternDxf(flat: FlatPattern): string {
  const b = flatBounds(flat);
  const ox = b ? b.x0 : 0,
    oy = b ? b.y0 : 0;
  const x = (v: number) => (v - ox).toFixed(4);
  const y = (v: number) => (v - oy).toFixed(4);
  const z = DXF_Z;
  const body: (string | number)[] = [];
  let outlined = false,
    bent = false;
  for (const line of flat.outline)
    for (let i = 0; i + 1 < line.length; i++) {
      const [p, q] = [line[i], line[i + 1]];
      if (!finite(p) || !finite(q)) continue;
      outlined = true;
      body.push(0, 'LINE', 8, 'OUTLINE', 62, 7, 10, x(p[0]), 20, y(p[1]), 30, z, 11, x(q[0]), 21, y(q[1]), 31, z);
    }
  for (const bend of flat.bends) {
    if (!finite(bend.a) || !finite(bend.b)) continue;
    bent = true;
    body.push(0, 'LINE', 8, 'BEND', 62, 1, 6, BEND_LINE.name);
    body.push(10, x(bend.a[0]), 20, y(bend.a[1]), 30, z, 11, x(bend.b[0]), 21, y(bend.b[1]), 31, z);
    const mx = (bend.a[0] + bend.b[0]) / 2,
      my = (bend.a[1] + bend.b[1]) / 2;
    body.push(0, 'TEXT', 8, 'BEND_NOTES', 10, x(mx), 20, y(my + 1), 30, z, 40, 2.5, 1, dxfValue(bendNote(bend)));
  }
  const layers: DxfLayer[] = [
    ...(outlined ? [{ name: 'OUTLINE', color: 7, lineType: CONTINUOUS }] : []),
    ...(bent
      ? [
          { name: 'BEND', color: 1, lineType: BEND_LINE },
          { name: 'BEND_NOTES', color: 1, lineType: CONTINUOUS },
        ]
      : []),
  ];
  return [...dxfHead(layers, bent ? [BEND_LINE] : []), ...body, 0, 'ENDSEC', 0, 'EOF'].join('\n');
}

/** What the panel draws: the view box with y negated, and the stroke, dash and text sizes. */
export interface FlatDrawing {
  viewBox: string;
  outline: string[];
  bends: { a: V2; b: V2; text: V2; note: string }[];
  outlineWidth: number;
  bendWidth: number;
  dash: string;
  textSize: number;
  /** The view box's width and height, in the pattern's millimetres. */
  width: number;
  height: number;
}

/** The smallest height on screen, in pixels, at which a bend note reads: that of the view's other labels. */
export const NOTE_MIN_PX = 11;

/**
 * The size of the bend notes in the drawing's units, for the drawing shown `shown` pixels wide and high (its
 * whole view box fitted in): their share of the pattern, but never smaller on screen than `NOTE_MIN_PX`, so a
 * large pattern in the small panel keeps notes one can read.
 */
export function noteSize(d: FlatDrawing, shown: { width: number; height: number } | null): number {
  if (!shown || shown.width <= 0 || shown.height <= 0) return d.textSize;
  const perPixel = Math.max(d.width / shown.width, d.height / shown.height);
  return Math.max(d.textSize, NOTE_MIN_PX * perPixel);
}

/**
 * The panel's drawing of a pattern, null without an outline point. Lines and bends with points that are
 * not finite are left out, so the picture never holds an infinite or undefined number.
 */
export function flatDrawing(flat: FlatPattern): FlatDrawing | null {
  const b = flatBounds(flat);
  if (!b) return null;
  const m = Math.max(b.w, b.h);
  const p = 0.08 * m;
  const outline = flat.outline
    .filter((line) => line.length > 1 && line.every(finite))
    .map((line) => line.map((q) => `${q[0]},${-q[1]}`).join(' '));
  const bends = flat.bends
    .filter((bend) => finite(bend.a) && finite(bend.b))
    .map((bend) => ({
      a: [bend.a[0], -bend.a[1]] as V2,
      b: [bend.b[0], -bend.b[1]] as V2,
      text: [(bend.a[0] + bend.b[0]) / 2, -(bend.a[1] + bend.b[1]) / 2 - 0.01 * m] as V2,
      note: bendNote(bend),
    }));
  return {
    viewBox: `${b.x0 - p} ${-b.y1 - p} ${b.w + 2 * p} ${b.h + 2 * p}`,
    outline,
    bends,
    outlineWidth: 0.003 * m,
    bendWidth: 0.002 * m,
    dash: `${0.02 * b.w} ${0.008 * b.w}`,
    textSize: 0.03 * m,
    width: b.w + 2 * p,
    height: b.h + 2 * p,
  };
}
