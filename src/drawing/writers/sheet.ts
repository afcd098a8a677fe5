// One drawing sheet as a flat list of primitives: frame, title block, projection symbol, the views
// with their labels, hatching and cut lines, dimensions and notes.
import type { DrawingDim, DrawingSheet, DrawingView, LenUnit } from '../../model/types';
import { fixed, negZero } from '../../model/units';
import { hatchLoops, joinLoops } from './hatch';
import { scaleText, sheetSize } from './paper';
import {
  overlaps,
  textBox,
  textWidth,
  toSheet,
  viewBox,
  viewCenter,
  type Box,
  type Layer,
  type P2,
  type Prim,
  type TextPrim,
  type VLine,
} from './prims';

export interface SheetOptions {
  /** The document's unit: an inch document writes its dimensions in inches and says so. */
  unit?: LenUnit;
  /** The first- or third-angle symbol when the sheet names none. */
  projection?: 'first' | 'third';
  /** Appends primitives of an environment (an assembly's parts list and balloons) after the rest. */
  extra?: (sheet: DrawingSheet, lines: Readonly<Record<string, VLine[]>>, out: Prim[]) => void;
  /**
   * Dimensions that lost their model geometry, drawn in their own colour with a marker beside the value, on screen
   * and on paper alike: a value the model no longer confirms never goes out looking like one it does.
   */
  detached?: ReadonlySet<string>;
}

/** The colour of a detached dimension and its marker, apart from every paper's dimension colour. */
export const DETACHED_COLOUR = '#e5484d';

const DETACHED = { color: DETACHED_COLOUR, alert: true } as const;

/** A dimension's text height, and the radius of a detached dimension's marker. */
const DIM_TEXT = 3.5;
const MARK_R = 1.8;

type LineStyle = { layer: Layer; w: number; dash?: number[]; color?: string };

// Kind 3 is drawn only for views that show hidden lines; kind 4 also bounds the hatching.
const KIND_STYLE: Readonly<Record<number, LineStyle>> = {
  0: { layer: 'VISIBLE', w: 0.5 },
  1: { layer: 'TANGENT', w: 0.18, color: '#888' },
  2: { layer: 'VISIBLE', w: 0.5 },
  3: { layer: 'HIDDEN', w: 0.25, dash: [2, 1] },
  4: { layer: 'VISIBLE', w: 0.5 },
  5: { layer: 'BEND', w: 0.25, dash: [6, 1.5, 1, 1.5] },
};

const TITLE_W = 180;
const TITLE_H = 36;

const add = (a: P2, b: P2): P2 => [a[0] + b[0], a[1] + b[1]];
const sub = (a: P2, b: P2): P2 => [a[0] - b[0], a[1] - b[1]];
const mul = (a: P2, k: number): P2 => [a[0] * k, a[1] * k];
const dot = (a: P2, b: P2): number => a[0] * b[0] + a[1] * b[1];
function unit(v: P2): P2 {
  const l = Math.hypot(v[0], v[1]);
  return l > 1e-12 ? [v[0] / l, v[1] / l] : [1, 0];
}

function pl(pts: P2[], w: number, layer: Layer, more: Partial<Prim> = {}): Prim {
  return { t: 'pl', pts, w, layer, ...more } as Prim;
}

function text(x: number, y: number, s: number, value: string, layer: Layer, more: Partial<Prim> = {}): Prim {
  return { t: 'text', x, y, s, text: value, layer, ...more } as Prim;
}

/** A measured length in the document's unit: mm to two decimals without trailing zeros, inches as .250. */
export function dimValue(mm: number, unitName: LenUnit = 'mm'): string {
  if (unitName === 'in') return negZero(fixed(mm / 25.4, 3)).replace(/^(-?)0\./, '$1.');
  const s = negZero(fixed(mm, 2));
  return s.includes('.') ? s.replace(/0+$/, '').replace(/\.$/, '') : s;
}

function frameAndTitle(sheet: DrawingSheet, W: number, H: number, out: Prim[]): void {
  out.push(
    pl(
      [
        [20, 10],
        [W - 10, 10],
        [W - 10, H - 10],
        [20, H - 10],
      ],
      0.7,
      'FRAME',
      { closed: true },
    ),
  );
  const left = W - 190,
    top = H - 46,
    right = left + TITLE_W,
    bottom = top + TITLE_H;
  out.push(
    pl(
      [
        [left, top],
        [right, top],
        [right, bottom],
        [left, bottom],
      ],
      0.5,
      'FRAME',
      { closed: true },
    ),
  );
  for (const dy of [12, 24])
    out.push(
      pl(
        [
          [left, top + dy],
          [right, top + dy],
        ],
        0.25,
        'FRAME',
      ),
    );
  for (const dx of [60, 120])
    out.push(
      pl(
        [
          [left + dx, top + 12],
          [left + dx, bottom],
        ],
        0.25,
        'FRAME',
      ),
    );
  const t = sheet.title;
  // the company takes at most half the top row, the title the rest
  const company = fitted(t.company, 3.5, (TITLE_W - 6) / 2);
  const companyWidth = company.text ? textWidth(company.text, company.s) + 2 : 0;
  const title = fitted(t.title || 'Untitled', 5, TITLE_W - 6 - companyWidth);
  out.push(text(left + 3, top + 8.5, title.s, title.text, 'TITLE', { bold: true }));
  out.push(text(right - 3, top + 8.5, company.s, company.text, 'TITLE', { bold: true, anchor: 'end' }));
  const cells: [string, string][] = [
    ['Part number', t.partNo],
    ['Material', t.material],
    ['Scale', t.scale],
    ['Drawn by', t.drawnBy],
    ['Date', t.date],
    ['Sheet / Size', `${sheet.name.replace('Sheet:', '')} · ${sheet.paper}`],
  ];
  cells.forEach(([label, value], i) => {
    const x = left + (i % 3) * 60,
      y = top + 12 + Math.floor(i / 3) * 12;
    out.push(text(x + 2, y + 4, 1.8, label.toUpperCase(), 'TITLE'));
    const fit = fitted(value, 3, 60 - 4);
    out.push(text(x + 2, y + 9.5, fit.s, fit.text, 'TITLE'));
  });
}

/**
 * A title-block value within `room` mm: a long one (a part saved under a long name) set smaller, down to three fifths
 * of its height, and beyond that cut short with "...", so that it never runs into the next cell or the company.
 */
function fitted(value: string, s: number, room: number): { text: string; s: number } {
  const width = textWidth(value, s);
  if (width <= room) return { text: value, s };
  const h = Math.max(0.6 * s, (s * room) / width);
  if (textWidth(value, h) <= room + 1e-9) return { text: value, s: h };
  const keep = Math.max(0, Math.floor(room / textWidth('x', h)) - 3);
  return { text: `${[...value].slice(0, keep).join('')}...`, s: h };
}

function circle(c: P2, r: number): P2[] {
  return Array.from({ length: 32 }, (_, i): P2 => {
    const a = (i / 32) * 2 * Math.PI;
    return [c[0] + r * Math.cos(a), c[1] + r * Math.sin(a)];
  });
}

// A truncated cone beside its end view: the order tells first angle (cone, then circles) from third.
function projectionSymbol(origin: P2, projection: 'first' | 'third', out: Prim[]): void {
  const [coneX, circleX] = projection === 'first' ? [0, 16] : [12, 2];
  const cone: P2[] = [
    [0, -4],
    [8, -6],
    [8, 6],
    [0, 4],
  ];
  out.push(
    pl(
      cone.map((p) => add(origin, [p[0] + coneX, p[1]])),
      0.35,
      'FRAME',
      { closed: true },
    ),
  );
  for (const r of [6, 4]) out.push(pl(circle(add(origin, [circleX, 0]), r), 0.35, 'FRAME', { closed: true }));
}

function viewLabel(view: DrawingView): string {
  const name =
    view.kind === 'section' ? `SECTION ${view.name}` : view.kind === 'flat' ? 'FLAT PATTERN' : view.name.toUpperCase();
  return `${name} (${scaleText(view.scale)})`;
}

function drawView(view: DrawingView, lines: readonly VLine[], out: Prim[]): void {
  const centre = viewCenter(lines);
  const cut: P2[][] = [];
  for (const [kind, pts] of lines) {
    const style = KIND_STYLE[kind];
    if (!style || (kind === 3 && !view.hidden) || pts.length < 2) continue;
    const mapped = pts.map((p) => toSheet(view, centre, p));
    out.push(pl(mapped, style.w, style.layer, { dash: style.dash, color: style.color }));
    if (kind === 4) cut.push(mapped);
  }
  for (const [a, b] of hatchLoops(joinLoops(cut))) out.push(pl([a, b], 0.18, 'HATCH'));
  const bottom = toSheet(view, centre, [0, viewBox(lines)[1]])[1];
  out.push(text(view.x, bottom + 7, 3, viewLabel(view), 'TEXT', { anchor: 'middle' }));
}

// The cut line of a section view, drawn on its parent with the section's letter at both ends.
function cutLine(section: DrawingView, parent: DrawingView, lines: readonly VLine[], out: Prim[]): void {
  const s = section.section!;
  const [x0, y0, x1, y1] = viewBox(lines);
  const pad = 6 / parent.scale;
  const centre = viewCenter(lines);
  const ends: [P2, P2] = s.vertical
    ? [
        [s.at, y0 - pad],
        [s.at, y1 + pad],
      ]
    : [
        [x0 - pad, s.at],
        [x1 + pad, s.at],
      ];
  const [a, b] = ends.map((p) => toSheet(parent, centre, p));
  out.push(pl([a, b], 0.35, 'CUT', { dash: [8, 1.5, 1, 1.5] }));
  const offsets: [P2, P2] = s.vertical
    ? [
        [0, 5],
        [0, -2],
      ]
    : [
        [-4, 1],
        [4, 1],
      ];
  [a, b].forEach((p, i) => {
    const q = add(p, offsets[i]);
    out.push(text(q[0], q[1], 4, s.label, 'TEXT', { bold: true, anchor: 'middle' }));
  });
}

function arrow(tip: P2, towards: P2, out: Prim[], more: Partial<Prim> = {}): void {
  const d = unit(towards);
  const n: P2 = [-d[1], d[0]];
  const base = sub(tip, mul(d, 3));
  out.push(pl([tip, add(base, mul(n, 0.8)), sub(base, mul(n, 0.8))], 0.25, 'DIM', { closed: true, ...more }));
}

// A circled "!" about c, beside a detached dimension's value. It is placed by the dimension's lines, never by the
// value's width: every writer sets the text in its own font and size (a PDF's is a third larger than the screen's).
function detachedMarker(c: P2, out: Prim[]): void {
  // drawn round to its start rather than closed: a closed shape of the layer is filled, as its arrows are
  const ring = circle(c, MARK_R);
  out.push(pl([...ring, ring[0]], 0.3, 'DIM', DETACHED));
  out.push(text(c[0], c[1] + 0.95, 2.6, '!', 'DIM', { anchor: 'middle', bold: true, ...DETACHED }));
}

/** One place for a dimension's value: its base point and anchor, and where a detached one's marker goes then. */
type LabelPlace = { x: number; y: number; anchor: 'start' | 'middle' | 'end'; mark: P2 };

/**
 * A dimension's line, extension lines, arrows and text, appended to `out`; a detached one in its own colour. The
 * value takes the first of its places that keeps clear of the texts in `taken` (views' labels, section letters,
 * values placed before), else the first, and adds its own box there.
 */
export function dimension(
  dim: DrawingDim,
  view: DrawingView,
  lines: readonly VLine[],
  unitName: LenUnit,
  out: Prim[],
  detached = false,
  taken: Box[] = [],
): void {
  const centre = viewCenter(lines);
  const A = toSheet(view, centre, dim.a);
  const B = toSheet(view, centre, dim.b);
  const color = detached ? DETACHED : {};
  const line = (p: P2, q: P2) => out.push(pl([p, q], 0.25, 'DIM', color));
  // the value, and a detached one's marker, at the first free place
  const label = (value: string, places: LabelPlace[]) => {
    const shown = dim.text ?? value;
    const at = (p: LabelPlace): Pick<TextPrim, 'x' | 'y' | 's' | 'text' | 'anchor'> => ({
      x: p.x,
      y: p.y,
      s: DIM_TEXT,
      text: shown,
      anchor: p.anchor,
    });
    // a detached one's marker keeps clear too: it is read with the value
    const footprint = (p: LabelPlace): Box[] =>
      detached
        ? [textBox(at(p)), [p.mark[0] - MARK_R, p.mark[1] - MARK_R, p.mark[0] + MARK_R, p.mark[1] + MARK_R]]
        : [textBox(at(p))];
    const place =
      places.find((p) => footprint(p).every((mine) => !taken.some((box) => overlaps(mine, box)))) ?? places[0];
    taken.push(...footprint(place));
    out.push(text(place.x, place.y, DIM_TEXT, shown, 'DIM', { anchor: place.anchor, ...color }));
    if (detached) detachedMarker(place.mark, out);
  };

  if (dim.kind === 'radius' || dim.kind === 'diameter') {
    const u = unit(sub(B, A));
    const r = Math.hypot(dim.b[0] - dim.a[0], dim.b[1] - dim.a[1]);
    const opposite = sub(A, sub(B, A));
    const outer = add(B, mul(u, dim.offset));
    line(dim.kind === 'diameter' ? opposite : A, outer);
    arrow(B, u, out, color);
    if (dim.kind === 'diameter') arrow(opposite, mul(u, -1), out, color);
    const right = u[0] > 0;
    const value = dim.kind === 'diameter' ? `Ø${dimValue(2 * r, unitName)}` : `R${dimValue(r, unitName)}`;
    const side = right ? 1 : -1;
    const anchor = right ? 'start' : 'end';
    // above the leader's end, else below it; a detached one's marker on the other side, beyond the leader's end
    label(value, [
      { x: outer[0] + side, y: outer[1] - 1, anchor, mark: [outer[0] + 2.6 * side, outer[1] + 2.4] },
      { x: outer[0] + side, y: outer[1] + 1 + DIM_TEXT, anchor, mark: [outer[0] + 2.6 * side, outer[1] - 2.4] },
    ]);
    return;
  }
  const dir: P2 = dim.kind === 'horizontal' ? [1, 0] : dim.kind === 'vertical' ? [0, 1] : unit(sub(B, A));
  const n: P2 = [-dir[1], dir[0]];
  const t = dot(sub(B, A), dir);
  const p1 = add(A, mul(n, dim.offset));
  const p2 = add(add(A, mul(dir, t)), mul(n, dim.offset));
  line(p1, p2);
  // Extension lines start 1 mm off the measured point and run 2 mm past the dimension line.
  for (const [from, foot] of [
    [A, p1],
    [B, p2],
  ] as [P2, P2][]) {
    const along = Math.hypot(foot[0] - from[0], foot[1] - from[1]) > 1e-9 ? unit(sub(foot, from)) : n;
    line(add(from, mul(along, 1)), add(foot, mul(along, 2)));
  }
  const sense = t < 0 ? -1 : 1;
  arrow(p1, mul(dir, -sense), out, color);
  arrow(p2, mul(dir, sense), out, color);
  const mid = mul(add(p1, p2), 0.5);
  const value = dimValue(Math.abs(t) / view.scale, unitName);
  // The value stands by the middle of the line, on its usual side, else on the other, else beyond either end; a
  // detached one's marker 3 mm off the middle on the side the value left free (it clears a line at up to 45 degrees
  // by its radius and more).
  if (Math.abs(dir[0]) >= Math.abs(dir[1])) {
    const [left, right] = p1[0] <= p2[0] ? [p1, p2] : [p2, p1];
    // beyond an end, the value stands level with the line, and a marker under its first letter
    const level = DIM_TEXT / 2 - 0.4;
    const under = level + 0.3 * DIM_TEXT + MARK_R + 0.2;
    label(value, [
      { x: mid[0], y: mid[1] - 1.2, anchor: 'middle', mark: [mid[0], mid[1] + 3] },
      { x: mid[0], y: mid[1] + 1.2 + DIM_TEXT, anchor: 'middle', mark: [mid[0], mid[1] - 3] },
      { x: right[0] + 2, y: right[1] + level, anchor: 'start', mark: [right[0] + 2 + MARK_R, right[1] + under] },
      { x: left[0] - 2, y: left[1] + level, anchor: 'end', mark: [left[0] - 2 - MARK_R, left[1] + under] },
    ]);
  } else {
    const [top, bottom] = p1[1] <= p2[1] ? [p1, p2] : [p2, p1];
    // beyond an end, the value stands on the line's run, and a marker beyond it
    label(value, [
      { x: mid[0] - 1.5, y: mid[1], anchor: 'end', mark: [mid[0] + 3, mid[1]] },
      { x: mid[0] + 1.5, y: mid[1], anchor: 'start', mark: [mid[0] - 3, mid[1]] },
      { x: top[0], y: top[1] - 2, anchor: 'middle', mark: [top[0], top[1] - 2 - DIM_TEXT - MARK_R - 0.2] },
      {
        x: bottom[0],
        y: bottom[1] + 2 + DIM_TEXT,
        anchor: 'middle',
        mark: [bottom[0], bottom[1] + 2 + 1.3 * DIM_TEXT + MARK_R + 0.2],
      },
    ]);
  }
}

/** Frame, title block, projection symbol and the views with their labels and cut lines. */
function sheetBase(sheet: DrawingSheet, lines: Readonly<Record<string, VLine[]>>, options: SheetOptions): Prim[] {
  const [W, H] = sheetSize(sheet);
  const out: Prim[] = [];
  frameAndTitle(sheet, W, H, out);
  const left = W - 190,
    top = H - 46;
  projectionSymbol([left - 26, top + 10], sheet.projection ?? options.projection ?? 'first', out);
  if ((options.unit ?? 'mm') === 'in')
    out.push(text(left, top - 2.5, 2.5, 'UNLESS OTHERWISE SPECIFIED DIMENSIONS ARE IN INCHES', 'TEXT'));
  const byId = new Map(sheet.views.map((v) => [v.id, v]));
  for (const view of sheet.views) {
    drawView(view, lines[view.id] ?? [], out);
    const parent = view.parent !== undefined ? byId.get(view.parent) : undefined;
    if (view.kind === 'section' && view.section && parent) cutLine(view, parent, lines[parent.id] ?? [], out);
  }
  return out;
}

/**
 * The dimensions after what `drawn` holds, each handed with its primitives to `each` in order. Mended: a dimension's
 * value overprinted a view's label or a section letter; each now keeps clear of the texts drawn before it.
 */
function sheetDimensions(
  sheet: DrawingSheet,
  lines: Readonly<Record<string, VLine[]>>,
  options: SheetOptions,
  drawn: readonly Prim[],
  each: (dim: DrawingDim, prims: Prim[]) => void,
): void {
  const byId = new Map(sheet.views.map((v) => [v.id, v]));
  const taken = drawn.flatMap((p) => (p.t === 'text' ? [textBox(p)] : []));
  for (const dim of sheet.dims) {
    const view = byId.get(dim.view);
    if (!view) continue;
    const prims: Prim[] = [];
    dimension(dim, view, lines[view.id] ?? [], options.unit ?? 'mm', prims, options.detached?.has(dim.id), taken);
    each(dim, prims);
  }
}

/** Each dimension's primitives where the sheet draws them, by its id. */
export function dimensionPrims(
  sheet: DrawingSheet,
  lines: Readonly<Record<string, VLine[]>>,
  options: SheetOptions = {},
): Map<string, Prim[]> {
  const out = new Map<string, Prim[]>();
  sheetDimensions(sheet, lines, options, sheetBase(sheet, lines, options), (dim, prims) => out.set(dim.id, prims));
  return out;
}

/** The sheet's primitives in drawing order. */
export function buildSheet(
  sheet: DrawingSheet,
  lines: Readonly<Record<string, VLine[]>>,
  options: SheetOptions = {},
): Prim[] {
  const out = sheetBase(sheet, lines, options);
  sheetDimensions(sheet, lines, options, out, (_dim, prims) => out.push(...prims));
  for (const note of sheet.notes) {
    note.text
      .split(/\r\n|\r|\n/)
      .forEach((row, i) => out.push(text(note.x, note.y + i * note.size * 1.5, note.size, row, 'TEXT')));
  }
  options.extra?.(sheet, lines, out);
  return out;
}
