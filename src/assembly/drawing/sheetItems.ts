// The parts list and item balloons of an assembly drawing as sheet primitives on their own layer.
import type { Prim, P2 } from '../../drawing/writers/prims';
import type { V2 } from '../../model/types';
import { fmtMass, type BomRow } from '../ui/bom';

/** Sheet millimetres. */
export const ROW_HEIGHT = 7;
export const COLUMNS = [
  { name: 'ITEM', width: 12 },
  { name: 'QTY', width: 12 },
  { name: 'PART NAME', width: 46 },
  { name: 'MATERIAL', width: 38 },
  { name: 'MASS', width: 26 },
] as const;
export const LIST_WIDTH = COLUMNS.reduce((w, c) => w + c.width, 0);
export const BALLOON_RADIUS = 4;
/** The selection id of the parts list. */
export const PARTS_LIST_ID = 'partsList';

/** One row of the parts list as drawn. */
export interface ListRow {
  item: number;
  id: string;
  qty: number;
  name: string;
  material: string;
  mass: string;
}

/** The parts list's rows: a component's item number is its row in the bill of materials, from 1. */
export function listRows(rows: readonly BomRow[], unit?: Parameters<typeof fmtMass>[1]): ListRow[] {
  return rows.map((r, i) => ({
    item: i + 1,
    id: r.id,
    qty: r.qty,
    name: r.name,
    material: r.material,
    mass: fmtMass(r.mass, unit),
  }));
}

/** What a change of the parts list is measured by: it redraws the sheet without projecting. */
export function listSignature(rows: readonly BomRow[]): string {
  return JSON.stringify(rows.map((r) => [r.id, r.name, r.qty, r.material, Math.round(r.mass * 100)]));
}

/** The list's height on the sheet: a title row, a heading row and one row per part. */
export const listHeight = (rows: number) => ROW_HEIGHT * (rows + 2);

const line = (pts: P2[], w: number, closed = false): Prim => ({
  t: 'pl',
  pts,
  w,
  layer: 'PARTS',
  ...(closed ? { closed } : {}),
});
const text = (x: number, y: number, s: number, t: string, anchor: 'start' | 'middle' | 'end', bold = false): Prim => ({
  t: 'text',
  x,
  y,
  s,
  text: t,
  anchor,
  layer: 'PARTS',
  ...(bold ? { bold } : {}),
});

/** The parts list with its top-left corner at (x, y). */
export function listPrims(x: number, y: number, rows: readonly ListRow[], out: Prim[]): void {
  const n = rows.length;
  const h = listHeight(n);
  const right = x + LIST_WIDTH;
  out.push(
    line(
      [
        [x, y],
        [right, y],
        [right, y + h],
        [x, y + h],
      ],
      0.5,
      true,
    ),
  );
  out.push(text(x + LIST_WIDTH / 2, y + 4.9, 3.2, 'PARTS LIST', 'middle', true));
  for (let i = 1; i <= n + 1; i++)
    out.push(
      line(
        [
          [x, y + ROW_HEIGHT * i],
          [right, y + ROW_HEIGHT * i],
        ],
        i <= 2 ? 0.35 : 0.18,
      ),
    );
  const lefts: number[] = [];
  let left = x;
  for (const c of COLUMNS) {
    lefts.push(left);
    left += c.width;
  }
  for (let c = 1; c < COLUMNS.length; c++)
    out.push(
      line(
        [
          [lefts[c], y + ROW_HEIGHT],
          [lefts[c], y + h],
        ],
        0.25,
      ),
    );
  const centre = (c: number) => lefts[c] + COLUMNS[c].width / 2;
  const heading = y + 11.9;
  out.push(text(centre(0), heading, 2.5, 'ITEM', 'middle', true));
  out.push(text(centre(1), heading, 2.5, 'QTY', 'middle', true));
  out.push(text(lefts[2] + 2, heading, 2.5, 'PART NAME', 'start', true));
  out.push(text(lefts[3] + 2, heading, 2.5, 'MATERIAL', 'start', true));
  out.push(text(centre(4), heading, 2.5, 'MASS', 'middle', true));
  rows.forEach((r, i) => {
    const base = y + ROW_HEIGHT * (i + 2) + 4.9;
    out.push(text(centre(0), base, 3, String(r.item), 'middle'));
    out.push(text(centre(1), base, 3, String(r.qty), 'middle'));
    out.push(text(lefts[2] + 2, base, 3, r.name, 'start'));
    out.push(text(lefts[3] + 2, base, 3, r.material, 'start'));
    out.push(text(right - 2, base, 3, r.mass, 'end'));
  });
}

/** A closed circle of 32 points. */
function circle(c: P2, r: number): P2[] {
  return Array.from({ length: 32 }, (_, i) => {
    const a = (i / 32) * 2 * Math.PI;
    return [c[0] + r * Math.cos(a), c[1] + r * Math.sin(a)] as P2;
  });
}

/** A balloon with the item number, its centre `off` from the anchor a and a leader to a dot on a. */
export function balloonPrims(a: P2, off: V2, item: number, out: Prim[]): void {
  const c: P2 = [a[0] + off[0], a[1] + off[1]];
  const d = Math.hypot(off[0], off[1]) || 1;
  if (d > BALLOON_RADIUS) {
    const edge: P2 = [c[0] - (off[0] / d) * BALLOON_RADIUS, c[1] - (off[1] / d) * BALLOON_RADIUS];
    out.push(line([a, edge], 0.25));
  }
  out.push(line(circle(a, 0.45), 0.9, true));
  out.push(line(circle(c, BALLOON_RADIUS), 0.35, true));
  out.push(text(c[0], c[1] + 1.25, 3.5, String(item), 'middle', true));
}
