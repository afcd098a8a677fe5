// Paper sizes, drawing scales and their texts: what every sheet, view and title block is measured in.
import type { PaperSize } from '../../model/types';

/** Width x height of each paper in landscape, mm. */
export const PAPER: Readonly<Record<PaperSize, readonly [number, number]>> = {
  A4: [297, 210],
  A3: [420, 297],
  A2: [594, 420],
  A1: [841, 594],
  A0: [1189, 841],
};

export const PAPER_SIZES: readonly PaperSize[] = ['A4', 'A3', 'A2', 'A1', 'A0'];

/** The sheet's width and height in mm, swapped for portrait. */
export function sheetSize(sheet: { paper: PaperSize; landscape: boolean }): [number, number] {
  const [w, h] = PAPER[sheet.paper];
  return sheet.landscape ? [w, h] : [h, w];
}

/** Sheet mm per model mm, largest first. */
export const SCALES: readonly number[] = [10, 5, 4, 2, 1, 0.5, 0.4, 0.25, 0.2, 0.1, 0.05, 0.02, 0.01];

/** 2:1 for enlargements, 1:4 for reductions. */
export function scaleText(s: number): string {
  return s >= 1 ? `${s}:1` : `1:${Math.round(1 / s)}`;
}
