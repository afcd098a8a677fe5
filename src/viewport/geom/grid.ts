// The adaptive grids' geometry: spacing, extent, centre, the lines and the distance labels.
import { nice125 } from './camera';

export interface GridLayout {
  /** Spacing of the minor lines, mm. */
  step: number;
  /** Spacing of the major lines (5 steps), mm. */
  big: number;
  /** The centre in the grid's own 2D coordinates, on multiples of big. */
  cx: number;
  cy: number;
  /** Half the side of the square covered, a power of two. */
  half: number;
  /** How far the labels reach from the origin. */
  lim: number;
}

const pow2 = (x: number): number => 2 ** Math.ceil(Math.log2(Math.max(x, 1e-9)));
const roundTo = (v: number, m: number): number => Math.round(v / m) * m;

/**
 * The ground grid for a view: `view` is the larger side of the view in mm; perspective views reach further.
 * The spacing keeps at most about 150 lines to each side; the centre follows the orbit target.
 */
export function groundLayout(
  view: number,
  perspective: boolean,
  snapStep: number,
  target: { x: number; y: number },
  unitMm = 1,
): GridLayout & { extent: number } {
  const extent = view * (perspective ? 3 : 1.6);
  const step = nice125(Math.max(snapStep, extent / 150), unitMm);
  const big = 5 * step;
  const L = extent / 1.6;
  return {
    step,
    big,
    cx: roundTo(target.x, big),
    cy: roundTo(target.y, big),
    half: pow2(extent),
    lim: Math.min(0.6 * L, 14 * big),
    extent,
  };
}

/** The grid of an open sketch, in its plane's coordinates: the snap step, centred on the target. */
export function sketchLayout(view: number, snapStep: number, target: { x: number; y: number }): GridLayout {
  const big = 5 * snapStep;
  return {
    step: snapStep,
    big,
    cx: roundTo(target.x, big),
    cy: roundTo(target.y, big),
    half: pow2(view * 1.6),
    lim: Math.min(0.6 * (view * 0.6), 14 * big),
  };
}

/** What makes a grid worth rebuilding: spacing, centre and extent (to 6 significant digits). */
export const layoutKey = (l: GridLayout): string =>
  [l.step, l.cx, l.cy, l.half].map((v) => Number(v.toPrecision(6))).join(',');

/**
 * The lines of a grid: every step over the square around its centre, extended outwards to multiples of the
 * major spacing, as segments (x0, y0, x1, y1) split into minor and major ones.
 */
export function gridLines(l: GridLayout): { minor: number[]; major: number[] } {
  const minor: number[] = [];
  const major: number[] = [];
  const lo = (c: number) => Math.floor((c - l.half) / l.big) * l.big;
  const hi = (c: number) => Math.ceil((c + l.half) / l.big) * l.big;
  const x0 = lo(l.cx);
  const x1 = hi(l.cx);
  const y0 = lo(l.cy);
  const y1 = hi(l.cy);
  const isMajor = (v: number) => Math.abs(v / l.big - Math.round(v / l.big)) * l.big <= l.step * 1e-3;
  const nx = Math.round((x1 - x0) / l.step);
  for (let i = 0; i <= nx; i++) {
    const x = x0 + i * l.step;
    (isMajor(x) ? major : minor).push(x, y0, x, y1);
  }
  const ny = Math.round((y1 - y0) / l.step);
  for (let i = 0; i <= ny; i++) {
    const y = y0 + i * l.step;
    (isMajor(y) ? major : minor).push(x0, y, x1, y);
  }
  return { minor, major };
}

/** A length in the document unit: at most 4 decimals, no trailing zeros. */
export function gridNumber(mm: number, unitMm = 1): string {
  const v = Math.round((mm / unitMm) * 1e4) / 1e4;
  return String(Object.is(v, -0) ? 0 : v);
}

/**
 * The distance labels: at every major spacing from one spacing out to the limit, both signs, along the
 * grid's x axis while the centre's x is within 2 · limit of 0, and likewise along its y axis.
 */
export function gridLabels(l: GridLayout, unitMm = 1): { x: number; y: number; text: string }[] {
  const out: { x: number; y: number; text: string }[] = [];
  const n = Math.floor(l.lim / l.big + 1e-9);
  const alongX = Math.abs(l.cx) <= 2 * l.lim;
  const alongY = Math.abs(l.cy) <= 2 * l.lim;
  for (let i = 1; i <= n; i++)
    for (const s of [1, -1]) {
      const v = s * i * l.big;
      if (alongX) out.push({ x: v, y: 0, text: gridNumber(v, unitMm) });
      if (alongY) out.push({ x: 0, y: v, text: gridNumber(v, unitMm) });
    }
  return out;
}

/** How far apart on screen the labels along an axis must stand to be told apart: two labels' height. */
export const LABELS_APART_PX = 22;

/**
 * Whether the labels along a grid axis stand apart on screen. `axisDotView` is the cosine between the axis and
 * the view direction: looked at face-on along that axis (the Front view along the ground grid's Z), its labels
 * one major spacing apart all fall on the origin, a pile of numbers, and are left out.
 */
export function axisLabelsApart(axisDotView: number, big: number, worldPerPixel: number): boolean {
  const across = Math.sqrt(Math.max(0, 1 - axisDotView * axisDotView));
  return (big * across) / worldPerPixel >= LABELS_APART_PX;
}
