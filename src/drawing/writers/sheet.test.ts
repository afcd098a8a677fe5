import { describe, expect, it } from 'vitest';
import type { DrawingSheet } from '../../model/types';
import { dxfBytes, dxfValue, lineTypeOf, toDxf } from './dxf';
import { hatchLoops, joinLoops } from './hatch';
import { scaleText, sheetSize } from './paper';
import { pdfString, toPdf } from './pdf';
import { fromSheet, overlaps, textBox, toSheet, viewBox, type P2, type Prim, type TextPrim } from './prims';
import { buildSheet, DETACHED_COLOUR, dimensionPrims, dimValue } from './sheet';
import { plateLines, plateSheet, rect, FRONT } from './sheetFixture';
import { toSvg } from './svg';

const texts = (prims: Prim[]) => prims.filter((p): p is TextPrim => p.t === 'text');
const textOf = (prims: Prim[], value: string) => texts(prims).find((t) => t.text === value);
const ascii = (bytes: Uint8Array) => String.fromCharCode(...bytes);
const empty = (patch: Partial<DrawingSheet> = {}) => plateSheet({ views: [], dims: [], notes: [], ...patch });

describe('paper and scales', () => {
  it.each([
    [10, '10:1'],
    [2, '2:1'],
    [1, '1:1'],
    [0.5, '1:2'],
    [0.4, '1:3'],
    [0.25, '1:4'],
    [0.01, '1:100'],
  ])('scale %s reads %s', (s, text) => expect(scaleText(s)).toBe(text));

  it('swaps width and height for portrait', () => {
    expect(sheetSize({ paper: 'A4', landscape: true })).toEqual([297, 210]);
    expect(sheetSize({ paper: 'A0', landscape: false })).toEqual([841, 1189]);
  });

  it.each([
    [12.5, 'mm', '12.5'],
    [10, 'mm', '10'],
    [3.14159, 'mm', '3.14'],
    [-0.001, 'mm', '0'],
    [99.999, 'mm', '100'],
    [6.35, 'in', '.250'],
    [-12.7, 'in', '-.500'],
    [31.75, 'in', '1.250'],
  ] as const)('dimension value %s in %s is %s', (mm, unit, text) => expect(dimValue(mm, unit)).toBe(text));
});

describe('view placement on the sheet', () => {
  it('maps the middle of the lines to the view position, y upwards, and back', () => {
    const centre: P2 = [50, 25];
    const view = { ...FRONT, scale: 0.5 };
    expect(toSheet(view, centre, [50, 25])).toEqual([120, 120]);
    expect(toSheet(view, centre, [100, 50])).toEqual([145, 107.5]);
    expect(fromSheet(view, centre, toSheet(view, centre, [3, -7]))).toEqual([3, -7]);
    expect(viewBox([])).toEqual([-10, -10, 10, 10]);
  });
});

describe('buildSheet', () => {
  it('gives a sheet without views only its frame, title block and projection symbol', () => {
    const prims = buildSheet(empty(), {});
    const layers = new Set(prims.map((p) => p.layer));
    expect([...layers].sort()).toEqual(['FRAME', 'TITLE']);
    // frame, title border, 2 row lines, 2 column lines, cone and two circles
    expect(prims.filter((p) => p.t === 'pl')).toHaveLength(9);
    expect(prims[0]).toMatchObject({
      t: 'pl',
      closed: true,
      w: 0.7,
      pts: [
        [20, 10],
        [410, 10],
        [410, 287],
        [20, 287],
      ],
    });
    expect(textOf(prims, 'Plate')).toMatchObject({ x: 233, y: 259.5, s: 5, bold: true });
    expect(textOf(prims, 'Tavisk')).toMatchObject({ x: 407, anchor: 'end' });
    expect(textOf(prims, 'SHEET / SIZE')).toMatchObject({ x: 352, y: 279, s: 1.8 });
    expect(textOf(prims, '1 · A3')).toMatchObject({ x: 352, y: 284.5, s: 3 });
    expect(textOf(prims, 'PART NUMBER')).toMatchObject({ x: 232, y: 267 });
    expect(ascii(toPdf([{ sheet: empty(), prims }])).match(/\/Type \/Page /g)).toHaveLength(1);
  });

  it('writes Untitled for an empty title', () => {
    const sheet = empty();
    sheet.title = { ...sheet.title, title: '' };
    expect(textOf(buildSheet(sheet, {}), 'Untitled')).toBeDefined();
  });

  it('sets a long title and long cell values smaller, then cut short, never into the company or the next cell', () => {
    const sheet = empty();
    const long = 'Bracket for the left rear wheel arch of the prototype, revision seven';
    const partNo = 'BRK-4471-LEFT-REAR-WHEEL-ARCH-REV7';
    sheet.title = { ...sheet.title, title: `${long}, as saved by the workshop`, partNo, material: long };
    const prims = buildSheet(sheet, {});
    const title = texts(prims).filter((t) => t.layer === 'TITLE');
    // the title block of an A3 sheet runs from x 230 to 410, its cells 60 wide
    for (const t of title) {
      const [x0, , x1] = textBox(t);
      expect(x0, t.text).toBeGreaterThanOrEqual(230);
      expect(x1, t.text).toBeLessThanOrEqual(410);
      for (const u of title)
        if (u !== t) expect(overlaps(textBox(t), textBox(u)), `${t.text} on ${u.text}`).toBe(false);
    }
    // the part number is set smaller and kept whole, within its cell
    const number = textOf(prims, partNo)!;
    expect(number.s).toBeLessThan(3);
    expect(textBox(number)[2]).toBeLessThanOrEqual(290);
    // the material and the title, too long for that, are cut short at three fifths of their height
    const material = title.find((t) => t.x === 292 && t.y === 272.5)!;
    const top = title.find((t) => t.bold && t.anchor !== 'end')!;
    for (const [t, whole, s] of [
      [material, long, 1.8],
      [top, `${long}, as saved by the workshop`, 3],
    ] as const) {
      expect(t.s).toBeCloseTo(s, 9);
      expect(t.text.endsWith('...')).toBe(true);
      expect(whole.startsWith(t.text.slice(0, -3))).toBe(true);
    }
    expect(textOf(prims, 'Tavisk')).toMatchObject({ s: 3.5, x: 407, anchor: 'end' });
  });

  it.each([
    ['first', 204, 220],
    ['third', 216, 206],
  ] as const)(
    'draws the %s-angle symbol with the cone at x %s and the circles about x %s',
    (projection, coneX, circleX) => {
      const prims = buildSheet(empty({ projection }), {});
      const [cone, outer] = prims.filter((p) => p.t === 'pl' && p.w === 0.35) as Extract<Prim, { t: 'pl' }>[];
      expect(cone.pts[0]).toEqual([coneX, 257]);
      const xs = outer.pts.map((p) => p[0]);
      expect((Math.min(...xs) + Math.max(...xs)) / 2).toBeCloseTo(circleX, 9);
    },
  );

  it('writes an inch document in inches and says so above the title block', () => {
    const sheet = plateSheet({
      dims: [{ id: 'd', view: 'v1', a: [0, 0], b: [6.35, 0], kind: 'horizontal', offset: 5 }],
    });
    const inch = buildSheet(sheet, plateLines(), { unit: 'in' });
    expect(textOf(inch, '.250')).toBeDefined();
    expect(textOf(inch, 'UNLESS OTHERWISE SPECIFIED DIMENSIONS ARE IN INCHES')).toMatchObject({
      x: 230,
      y: 248.5,
      s: 2.5,
    });
    const mm = buildSheet(sheet, plateLines());
    expect(textOf(mm, '6.35')).toBeDefined();
    expect(texts(mm).some((t) => t.text.startsWith('UNLESS'))).toBe(false);
  });

  it('styles the view lines by kind and leaves hidden lines out of every format when the view hides them', () => {
    const lines = plateLines();
    const shown = buildSheet(plateSheet(), lines);
    expect(shown.filter((p) => p.layer === 'HIDDEN')).toHaveLength(1);
    expect(shown.find((p) => p.layer === 'HIDDEN')).toMatchObject({ w: 0.25, dash: [2, 1] });
    const sheet = plateSheet();
    sheet.views = sheet.views.map((v) => ({ ...v, hidden: false }));
    const prims = buildSheet(sheet, lines);
    expect(prims.some((p) => p.layer === 'HIDDEN')).toBe(false);
    expect(toSvg(sheet, prims, true)).not.toContain('stroke-dasharray="2 1"');
    expect(toDxf(prims, 297)).not.toContain('HIDDEN');
    expect(ascii(toPdf([{ sheet, prims }]))).not.toContain('[5.67 2.83] 0 d');
  });

  it('labels each view under its lines, and draws the section cut line with its letters on the parent', () => {
    const prims = buildSheet(plateSheet(), plateLines());
    // The front view's lines span y 0..50 about their middle: the bottom lies 25 below the position.
    expect(textOf(prims, 'FRONT (1:1)')).toMatchObject({ x: 120, y: 152, s: 3, anchor: 'middle' });
    expect(textOf(prims, 'SECTION A-A (1:1)')).toMatchObject({ x: 260, y: 152 });
    const cut = prims.find((p) => p.layer === 'CUT');
    // x = 50 of the parent is its middle; the pad is 6 mm beyond the lines' box.
    expect(cut).toMatchObject({
      w: 0.35,
      dash: [8, 1.5, 1, 1.5],
      pts: [
        [120, 151],
        [120, 89],
      ],
    });
    const letters = texts(prims).filter((t) => t.text === 'A');
    expect(letters.map((t) => [t.x, t.y])).toEqual([
      [120, 156],
      [120, 87],
    ]);
    expect(letters[0]).toMatchObject({ s: 4, bold: true, anchor: 'middle' });
  });

  it('hatches the cut face between its pieces, outside the hole', () => {
    const prims = buildSheet(plateSheet(), plateLines());
    const hatch = prims.filter((p) => p.layer === 'HATCH') as Extract<Prim, { t: 'pl' }>[];
    expect(hatch.length).toBeGreaterThan(10);
    // The section view's cut: x 250..270 on the sheet, y 95..110 and 130..145 (the hole's gap between).
    for (const h of hatch) {
      const [[ax, ay], [bx, by]] = h.pts;
      expect(Math.abs(bx - ax - (by - ay))).toBeLessThan(1e-9); // 45 degrees, down the sheet
      const mid: P2 = [(ax + bx) / 2, (ay + by) / 2];
      expect(mid[0]).toBeGreaterThanOrEqual(250 - 1e-9);
      expect(mid[0]).toBeLessThanOrEqual(270 + 1e-9);
      expect(mid[1] < 110 + 1e-9 || mid[1] > 130 - 1e-9).toBe(true);
    }
  });

  it('hatches a ring even-odd: the hole stays empty and the lines are 2.5 apart', () => {
    const outer = rect(0, 0, 40, 40);
    const hole = rect(10, 10, 30, 30).reverse();
    const segments = hatchLoops(joinLoops([outer, hole]));
    const length = segments.reduce((s, [a, b]) => s + Math.hypot(b[0] - a[0], b[1] - a[1]), 0);
    // Hatch lines 2.5 apart cover the area (1600 - 400) with about area / spacing of length.
    expect(length).toBeGreaterThan(1200 / 2.5 - 40);
    expect(length).toBeLessThan(1200 / 2.5 + 40);
    for (const [a, b] of segments) {
      const m = [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
      expect(m[0] > 10 && m[0] < 30 && m[1] > 10 && m[1] < 30).toBe(false);
    }
  });

  it('joins pieces that meet end to end, turning the ones that run the other way', () => {
    const loops = joinLoops([
      [
        [0, 0],
        [10, 0],
      ],
      [
        [10, 10],
        [10, 0.02],
      ],
      [
        [10, 10],
        [0, 10],
        [0, 0],
      ],
    ]);
    expect(loops).toHaveLength(1);
    expect(loops[0]).toEqual([
      [0, 0],
      [10, 0],
      [10, 10],
      [0, 10],
      [0, 0],
    ]);
  });

  it('places linear, radius and diameter dimensions with their values and arrows', () => {
    const prims = buildSheet(plateSheet(), plateLines());
    // The offset runs along the left normal (-dy, dx) in sheet coordinates: -10 puts a horizontal
    // dimension 10 above its first point and a vertical one 10 to the right.
    expect(textOf(prims, '100')).toMatchObject({ x: 120, y: 133.8, s: 3.5, anchor: 'middle', layer: 'DIM' });
    expect(textOf(prims, '50')).toMatchObject({ x: 178.5, y: 120, anchor: 'end' });
    expect(textOf(prims, 'Ø20')).toMatchObject({ x: 139, y: 119, anchor: 'start' });
    expect(textOf(prims, '111.8')).toBeDefined(); // the aligned one, corner to corner
    const arrows = prims.filter((p) => p.layer === 'DIM' && p.t === 'pl' && p.closed) as Extract<Prim, { t: 'pl' }>[];
    expect(arrows).toHaveLength(2 + 2 + 2 + 2);
    const [tip, c1, c2] = arrows[0].pts;
    expect(Math.hypot(c1[0] - c2[0], c1[1] - c2[1])).toBeCloseTo(1.6, 9);
    expect(Math.hypot((c1[0] + c2[0]) / 2 - tip[0], (c1[1] + c2[1]) / 2 - tip[1])).toBeCloseTo(3, 9);
  });

  it('uses a dimension text in place of the measured value, and a radius leader from the centre', () => {
    const sheet = plateSheet({
      dims: [
        { id: 'r', view: 'v1', a: [50, 25], b: [40, 25], kind: 'radius', offset: 5 },
        { id: 't', view: 'v1', a: [0, 0], b: [100, 0], kind: 'horizontal', offset: 5, text: 'M10x1.5' },
      ],
    });
    const prims = buildSheet(sheet, plateLines());
    expect(textOf(prims, 'R10')).toMatchObject({ x: 104, y: 119, anchor: 'end' });
    expect(textOf(prims, 'M10x1.5')).toBeDefined();
    expect(textOf(prims, '100')).toBeUndefined();
    const leader = prims.find((p) => p.layer === 'DIM' && p.t === 'pl' && !p.closed);
    expect(leader).toMatchObject({
      pts: [
        [120, 120],
        [105, 120],
      ],
    });
  });

  it('draws a detached dimension in its own colour with a marker after its value, on screen and on paper', () => {
    const sheet = plateSheet();
    const plain = buildSheet(sheet, plateLines());
    const shown = buildSheet(sheet, plateLines(), { detached: new Set(['d3']) });
    // the marker: a circle and a "!" just after the value, added to what was drawn
    const value = textOf(shown, 'Ø20')!;
    const at = shown.indexOf(value);
    const [ring, mark] = shown.slice(at + 1, at + 3);
    expect(ring).toMatchObject({ t: 'pl', layer: 'DIM', color: DETACHED_COLOUR });
    // round to its start, not closed: a closed shape of the layer would be filled over the "!"
    expect((ring as Extract<Prim, { t: 'pl' }>).closed).toBeUndefined();
    expect((ring as Extract<Prim, { t: 'pl' }>).pts.at(-1)).toEqual((ring as Extract<Prim, { t: 'pl' }>).pts[0]);
    expect(mark).toMatchObject({ t: 'text', text: '!', layer: 'DIM', color: DETACHED_COLOUR });
    // everything else where it was; only the diameter's lines, arrows and value in the colour
    const rest = shown.filter((p) => p !== ring && p !== mark);
    const bare = (p: Prim) => ({ ...p, color: undefined, alert: undefined });
    expect(rest.map(bare)).toEqual(plain.map(bare));
    const coloured = rest.filter((p) => p.color === DETACHED_COLOUR);
    expect(shown.filter((p) => p.alert)).toEqual(
      [...coloured, ring, mark].sort((a, b) => shown.indexOf(a) - shown.indexOf(b)),
    );
    expect(coloured.map((p) => (p.t === 'text' ? p.text : p.closed ? 'arrow' : 'leader'))).toEqual([
      'leader',
      'arrow',
      'arrow',
      'Ø20',
    ]);
    // on screen and printed alike the colour shows, and only there: every other dimension is black on paper
    expect(toSvg(sheet, shown, false)).toContain(`fill="${DETACHED_COLOUR}">Ø20<`);
    const printed = toSvg(sheet, shown, true);
    expect(printed).toContain(`fill="${DETACHED_COLOUR}">Ø20<`);
    expect(printed).toContain(`fill="${DETACHED_COLOUR}">!<`);
    expect(printed.match(new RegExp(DETACHED_COLOUR, 'g'))).toHaveLength(1 + 2 * 2 + 1 + 1 + 1);
    expect(toSvg(sheet, plain, true)).not.toContain(DETACHED_COLOUR);
  });

  // Mended: the marker stood where the screen's font ends the value; a PDF sets it a third larger, and the marker
  // covered its last digit on paper.
  it.each([
    ['horizontal', 'd1'],
    ['vertical', 'd2'],
    ['diameter to the right', 'd3'],
    ['aligned', 'd4'],
    ['diameter up to the left', 'up'],
    ['radius down to the right', 'down'],
    ['aligned at 45 degrees', 'steep'],
  ])('places the marker of a detached %s dimension clear of its value in any font and of its own lines', (_n, id) => {
    const sheet = plateSheet();
    sheet.dims.push(
      { id: 'up', view: 'v1', a: [50, 25], b: [43, 32], kind: 'diameter', offset: 4, text: 'Ø20 (max) thru' },
      { id: 'down', view: 'v1', a: [50, 25], b: [53, 16], kind: 'radius', offset: 6 },
      { id: 'steep', view: 'v1', a: [0, 0], b: [30, 30], kind: 'aligned', offset: 5 },
    );
    sheet.dims = sheet.dims.filter((d) => d.id === id);
    const prims = buildSheet(sheet, plateLines(), { detached: new Set([id]) }).filter((p) => p.alert);
    const value = prims.find((p): p is TextPrim => p.t === 'text' && p.text !== '!')!;
    const ring = prims.find((p) => p.t === 'pl' && p.pts.length > 4 && !p.closed) as Extract<Prim, { t: 'pl' }>;
    const xs = ring.pts.map((p) => p[0]),
      ys = ring.pts.map((p) => p[1]);
    const c: P2 = [(Math.min(...xs) + Math.max(...xs)) / 2, (Math.min(...ys) + Math.max(...ys)) / 2];
    // the value's box at its widest: a PDF's Helvetica, 1.35 times the size, up to 0.78 of it per character (Ø)
    const w = value.text.length * value.s * 1.35 * 0.78;
    const x0 = value.anchor === 'middle' ? value.x - w / 2 : value.anchor === 'end' ? value.x - w : value.x;
    const [y0, y1] = [value.y - value.s * 1.35 * 0.75, value.y + value.s * 1.35 * 0.25];
    const gapX = Math.max(x0 - (c[0] + 1.8), c[0] - 1.8 - (x0 + w), 0),
      gapY = Math.max(y0 - (c[1] + 1.8), c[1] - 1.8 - y1, 0);
    expect(gapX > 0 || gapY > 0).toBe(true);
    // every line, leader and arrow of the dimension passes outside the ring
    for (const p of prims) {
      if (p.t !== 'pl' || p === ring) continue;
      const pts = p.closed ? [...p.pts, p.pts[0]] : p.pts;
      for (let i = 0; i + 1 < pts.length; i++) {
        const [a, b] = [pts[i], pts[i + 1]];
        const d: P2 = [b[0] - a[0], b[1] - a[1]];
        const t = Math.max(
          0,
          Math.min(1, ((c[0] - a[0]) * d[0] + (c[1] - a[1]) * d[1]) / (d[0] ** 2 + d[1] ** 2 || 1)),
        );
        expect(Math.hypot(c[0] - a[0] - t * d[0], c[1] - a[1] - t * d[1])).toBeGreaterThan(1.8 + p.w / 2);
      }
    }
  });

  it('writes each line of a note 1.5 sizes below the last, and appends the environment primitives last', () => {
    const extra: Prim = { t: 'text', x: 1, y: 1, s: 2, text: 'parts list', layer: 'TEXT' };
    const prims = buildSheet(plateSheet(), plateLines(), { extra: (_s, _l, out) => out.push(extra) });
    expect(textOf(prims, 'Break sharp edges')).toMatchObject({ x: 30, y: 30, s: 3.5 });
    expect(textOf(prims, 'All dimensions in mm')).toMatchObject({ x: 30, y: 35.25 });
    expect(prims[prims.length - 1]).toBe(extra);
  });
});

// The row: in the PDF a dimension's value overprinted the section letter and the view's label below the view.
describe('a dimension value among the labels', () => {
  type Dim = DrawingSheet['dims'][number];
  // under the front view (sheet y 145): its label at y 152, the section's letter at y 156
  const under: Dim = { id: 'u', view: 'v1', a: [0, 0], b: [100, 0], kind: 'horizontal', offset: 8 };
  // beside the plate's right edge, running down past the label and the letter
  const beside: Dim = { id: 's', view: 'v1', a: [45, 50], b: [45, -12], kind: 'vertical', offset: 0 };
  const clear: Dim = { id: 'c', view: 'v1', a: [0, 50], b: [100, 50], kind: 'horizontal', offset: -12 };
  const round: Dim = { id: 'r', view: 'v1', a: [50, 25], b: [50, 15], kind: 'radius', offset: 4 };

  it.each<[string, Dim[]]>([
    ['a horizontal value on the label and the letter', [under]],
    ['a vertical value on the letter', [beside]],
    ['two values where one would go', [under, { ...under, id: 'u2', b: [90, 0] }]],
    ['a radius ending on the label', [round]],
  ])('%s keeps clear of every label, letter and value, in the page and the PDF', (_n, dims) => {
    for (const detached of [new Set<string>(), new Set(dims.map((d) => d.id))]) {
      const prims = buildSheet(plateSheet({ dims, notes: [] }), plateLines(), { detached });
      const labels = texts(prims).filter((t) => t.layer !== 'DIM');
      const values = texts(prims).filter((t) => t.layer === 'DIM' && t.text !== '!');
      expect(values).toHaveLength(dims.length);
      for (const v of values) {
        for (const t of labels) expect(overlaps(textBox(v), textBox(t)), `${v.text} on ${t.text}`).toBe(false);
        for (const w of values) if (w !== v) expect(overlaps(textBox(v), textBox(w))).toBe(false);
      }
    }
  });

  it('a value with room keeps its usual place above its line', () => {
    const prims = buildSheet(plateSheet({ dims: [clear], notes: [] }), plateLines());
    const value = texts(prims).find((t) => t.layer === 'DIM')!;
    // the line 12 mm above the plate's top (sheet y 95), the value 1.2 mm above it, centred
    expect([value.x, value.y, value.anchor]).toEqual([120, 95 - 12 - 1.2, 'middle']);
  });

  it('is picked where the sheet draws it', () => {
    const sheet = plateSheet({ dims: [under], notes: [] });
    const drawn = texts(dimensionPrims(sheet, plateLines()).get('u')!)[0];
    const onSheet = texts(buildSheet(sheet, plateLines())).find((t) => t.layer === 'DIM')!;
    expect([drawn.x, drawn.y]).toEqual([onSheet.x, onSheet.y]);
  });
});

describe('writers', () => {
  const sheet = plateSheet();
  const prims = buildSheet(sheet, plateLines());

  it('writes an SVG of the paper size with one element per primitive, black on white for print', () => {
    const svg = toSvg(sheet, prims, true);
    expect(
      svg.startsWith('<svg xmlns="http://www.w3.org/2000/svg" width="420mm" height="297mm" viewBox="0 0 420 297">'),
    ).toBe(true);
    expect(svg.match(/<(polyline|polygon|text) /g)).toHaveLength(prims.length);
    expect(svg).toContain(
      '<polygon points="20.000,10.000 410.000,10.000 410.000,287.000 20.000,287.000" fill="none" stroke="#000"',
    );
    expect(svg).not.toMatch(/fill="#(?!000"|fff)/);
    const tangent: Prim = {
      t: 'pl',
      pts: [
        [0, 0],
        [1, 1],
      ],
      w: 0.18,
      color: '#888',
      layer: 'TANGENT',
    };
    const screen = toSvg(sheet, [...prims, tangent], false, 'blueprint');
    expect(screen).toContain('fill="#123a6e"');
    expect(screen).toContain('stroke="#888"'); // a line's own colour wins on screen
  });

  it('fills closed dimension arrows in every format and strokes other closed shapes', () => {
    const svg = toSvg(sheet, prims, true);
    expect(svg.match(/<polygon [^>]*fill="#000"/g)?.length).toBe(8);
    const pdf = ascii(toPdf([{ sheet, prims }]));
    expect(pdf.match(/h B/g)).toHaveLength(8);
    expect(pdf).toContain('h S');
  });

  it('writes a warning (a detached dimension) in its own colour to PDF and DXF, and nothing else in colour', () => {
    const marked = buildSheet(sheet, plateLines(), { detached: new Set(['d3']) });
    const alerts = marked.filter((p) => p.alert);
    expect(alerts.length).toBeGreaterThan(0);
    // PDF: each inside a saved state that sets its colour for strokes and fills, so black returns after it
    const pdf = ascii(toPdf([{ sheet, prims: marked }]));
    const rgb = '0.898 0.282 0.302';
    expect(pdf.match(new RegExp(`\\nq\\n${rgb} RG ${rgb} rg\\n`, 'g'))).toHaveLength(alerts.length);
    expect(pdf.match(/\b(RG|rg)\b/g)).toHaveLength(2 * alerts.length);
    expect(pdf.match(/\nQ\n/g)).toHaveLength(alerts.length);
    expect(ascii(toPdf([{ sheet, prims }]))).not.toMatch(/\b(RG|rg)\b|\nq\n/);
    // DXF: the colour red (1) on every entity a warning makes, and on no other
    const rows = toDxf(marked, 297).split('\n');
    const entities = rows
      .slice(rows.indexOf('ENTITIES') + 1)
      .join('\n')
      .split(/^0\n/m)
      .filter((e) => /^(LINE|TEXT)\n/.test(e));
    const colours = entities.map((e) => /(?:^|\n)62\n(\d+)(?:\n|$)/.exec(e)?.[1] ?? null);
    const made = (p: Prim) => (p.t === 'text' ? 1 : p.closed && p.pts.length > 2 ? p.pts.length : p.pts.length - 1);
    expect(colours.filter((c) => c !== null)).toEqual(Array(alerts.reduce((n, p) => n + made(p), 0)).fill('1'));
    expect(entities).toHaveLength(marked.reduce((n, p) => n + made(p), 0));
  });

  // Mended fault: z was written as the integer 0, and a reader that takes it for an integer stops at the first text.
  it('writes a closed polyline of four points as four DXF lines, y up, four decimals, every coordinate a real', () => {
    const square: Prim = { t: 'pl', pts: rect(10, 10, 20, 30).slice(0, 4), w: 0.5, closed: true, layer: 'VISIBLE' };
    const dxf = toDxf([square], 297).split('\n');
    expect(dxf.filter((l) => l === 'LINE')).toHaveLength(4);
    const at = dxf.indexOf('LINE');
    expect(dxf.slice(at + 1, at + 16)).toEqual([
      '8',
      'VISIBLE',
      '10',
      '10.0000',
      '20',
      '287.0000',
      '30',
      '0.0',
      '11',
      '20.0000',
      '21',
      '287.0000',
      '31',
      '0.0',
      '0',
    ]);
    expect(dxf.slice(0, 8)).toEqual(['0', 'SECTION', '2', 'HEADER', '9', '$INSUNITS', '70', '4']);
    expect(dxf.slice(-4)).toEqual(['0', 'ENDSEC', '0', 'EOF']);
  });

  // Mended fault: texts were written in the Windows code page the header declares, which FreeCAD 0.20 ignores:
  // it took the bytes of "Ø", "°" and "·" for UTF-8 and could not read those texts. Now every text is plain
  // ASCII, with AutoCAD's control codes for Ø, ° and ± and the nearest ASCII for other signs.
  it.each([
    ['the diameter, degree and plus-minus signs', 'Ø10 ±0.1 90° ⌀4', '%%c10 %%p0.1 90%%d %%c4'],
    ['the middle dot, the en dash and the euro', '1 · A3 – €', '1 - A3 - EUR'],
    ['accented letters', 'Müller, Škoda, façade', 'Muller, Skoda, facade'],
    ['a sign without an ASCII form, as the code readers decode', 'OK ✓', 'OK \\U+2713'],
    ['a backslash beside such a code', 'a\\b ✓', 'a\\U+005Cb \\U+2713'],
    ['percent signs that could read as a code', '50%%d', '50%%%%%%d'],
    ['a percent sign beside a sign written as a code', '5%Ø', '5%%%%%c'],
    ['a lone percent sign', '50%', '50%'],
    ['a control character', 'a\tb\u0085', 'a b '],
  ])('writes %s into DXF texts in plain ASCII', (_label, input, value) => {
    expect(dxfValue(input)).toBe(value);
    expect([...dxfBytes(value)].every((b) => b >= 0x20 && b < 0x7f)).toBe(true);
  });

  // Mended fault: signs without an ASCII form fell to "?" or, through their decomposition, to another sign: "GAP ≠ 0"
  // was written "GAP = 0", the opposite meaning.
  it.each([
    ['GAP ≠ 0', 'GAP <> 0'],
    ['GAP =\u0338 0', 'GAP <> 0'],
    ['a ≮ b', 'a \\U+226E b'],
    ['10\u00a0mm, 5\u2009mm, 3\u202fmm', '10 mm, 5 mm, 3 mm'],
    ['\u22120.1', '-0.1'],
    ['\u22058', '%%c8'],
    ['Cafe\u0301 \u0301', 'Cafe '],
    ['x \u20d2 y', 'x \\U+20D2 y'],
    ['\u{1F600}', '\\U+D83D\\U+DE00'],
  ])('writes %j into DXF with its meaning kept', (input, value) => {
    expect(dxfValue(input)).toBe(value);
  });

  // Mended fault: the small letter ø of a name was written as the diameter code, so "Søren" read "SØren".
  it('writes the small letter ø as its bare letter, never as the diameter sign', () => {
    expect(dxfValue('Søren, Ø8 ⌀8')).toBe('Soren, %%c8 %%c8');
  });

  it('declares R12 and its code page, and defines every line type its lines use before the entities', () => {
    const dashed = (dash: number[], layer: 'HIDDEN' | 'CUT' | 'BEND'): Prim => ({
      t: 'pl',
      pts: rect(0, 0, 10, 10).slice(0, 2),
      w: 0.25,
      dash,
      layer,
    });
    const prims: Prim[] = [
      { t: 'pl', pts: rect(0, 0, 10, 10), w: 0.5, layer: 'VISIBLE' },
      dashed([2, 1], 'HIDDEN'),
      dashed([8, 1.5, 1, 1.5], 'CUT'),
      dashed([6, 1.5, 1, 1.5], 'BEND'),
      dashed([5, 2, 1, 2, 1, 2], 'CUT'),
    ];
    const rows = toDxf(prims, 297).split('\n');
    // a header variable's value follows its name and group code
    const variable = (name: string) => rows[rows.indexOf(name) + 2];
    expect(variable('$ACADVER')).toBe('AC1009');
    expect(variable('$DWGCODEPAGE')).toBe('ANSI_1252');
    const tables = rows.indexOf('TABLES');
    expect(tables).toBeGreaterThan(0);
    expect(tables).toBeLessThan(rows.indexOf('ENTITIES'));
    const defined = rows.flatMap((r, i) => (r === 'LTYPE' && rows[i + 1] === '2' ? [rows[i + 2]] : []));
    expect(defined).toEqual(['CONTINUOUS', 'HIDDEN', 'CENTER', 'DASHDOT', 'PHANTOM']);
    // the hidden line's pattern: a dash of 2 and a gap of 1
    const hidden = rows.indexOf('HIDDEN', rows.indexOf('LTYPE'));
    expect(rows.slice(hidden + 1, hidden + 16)).toEqual([
      '70',
      '0',
      '3',
      'Hidden __ __ __ __',
      '72',
      '65',
      '73',
      '2',
      '40',
      '3.0000',
      '49',
      '2.0000',
      '49',
      '-1.0000',
      '0',
    ]);
    // each layer takes the type of its first line; a line of another type on it names its own
    const layer = (name: string) => {
      const at = rows.findIndex((r, i) => r === 'LAYER' && rows[i + 4] === name);
      return rows[rows.indexOf('6', at) + 1];
    };
    // every layer record opens with a handle of its own (FreeCAD's reader counts on it)
    const records = rows.flatMap((r, i) => (r === 'LAYER' && rows[i - 1] === '0' ? [rows.slice(i + 1, i + 5)] : []));
    expect(records.map(([handleCode, , nameCode]) => [handleCode, nameCode])).toEqual(Array(4).fill(['5', '2']));
    expect(new Set(records.map(([, handle]) => handle)).size).toBe(4);
    expect(records.map(([, , , name]) => name)).toEqual(['VISIBLE', 'HIDDEN', 'CUT', 'BEND']);
    expect([layer('VISIBLE'), layer('HIDDEN'), layer('CUT'), layer('BEND')]).toEqual([
      'CONTINUOUS',
      'HIDDEN',
      'CENTER',
      'DASHDOT',
    ]);
    const lineTypes = rows.flatMap((r, i) =>
      r === 'LINE' ? [`${rows[i + 2]}:${rows[i + 3] === '6' ? rows[i + 4] : '-'}`] : [],
    );
    expect(lineTypes).toEqual([
      ...Array(4).fill('VISIBLE:-'),
      'HIDDEN:HIDDEN',
      'CUT:CENTER',
      'BEND:DASHDOT',
      'CUT:PHANTOM',
    ]);
  });

  it.each([
    [undefined, 'CONTINUOUS'],
    [[2, 1], 'HIDDEN'],
    [[4, 2], 'HIDDEN'],
    [[8, 1.5, 1, 1.5], 'CENTER'],
    [[10, 2, 2, 2], 'CENTER'],
    [[6, 1.5, 1, 1.5], 'DASHDOT'],
    [[8, 1.5, 1, 1.5, 1, 1.5], 'PHANTOM'],
  ])('draws the dash pattern %j as the line type %s', (dash, name) => expect(lineTypeOf(dash).name).toBe(name));

  it('writes DXF texts with height, justification and the alignment point at the insertion point', () => {
    const dxf = toDxf([{ t: 'text', x: 10, y: 20, s: 3.5, text: 'Ø10', anchor: 'middle', layer: 'DIM' }], 297);
    expect(dxf).toContain(
      [
        'TEXT',
        '8',
        'DIM',
        '10',
        '10.0000',
        '20',
        '277.0000',
        '30',
        '0.0',
        '40',
        '3.500',
        '1',
        '%%c10',
        '72',
        '1',
        '11',
        '10.0000',
        '21',
        '277.0000',
        '31',
        '0.0',
      ].join('\n'),
    );
  });

  // Mended fault: a line break inside a DXF text value ended the value early, so every group after
  // it was read out of step and the file was no longer valid.
  it('keeps a DXF file in step when a text holds line breaks', () => {
    const dxf = toDxf([{ t: 'text', x: 0, y: 0, s: 2, text: 'one\ntwo\r\nthree\rfour', layer: 'TEXT' }], 100);
    const rows = dxf.split('\n');
    expect(rows.length % 2).toBe(0);
    for (let i = 0; i < rows.length; i += 2) expect(rows[i]).toMatch(/^-?\d+$/);
    expect(rows).toContain('one two three four');
  });

  it('writes PDF text with its font, size and escapes, moved left for centred and end anchors', () => {
    const text = (anchor: TextPrim['anchor'], bold = false): Prim => ({
      t: 'text',
      x: 100,
      y: 50,
      s: 3.5,
      text: 'Ø10 (max)',
      anchor,
      bold,
      layer: 'DIM',
    });
    const pdf = ascii(toPdf([{ sheet, prims: [text('start'), text('middle', true), text('end')] }]));
    // size 3.5 mm x 72/25.4 x 1.35 = 13.39 pt; width 9 characters x size x 0.52
    expect(pdf).toContain('BT /F1 13.39 Tf 283.46 700.157 Td (\\33010 \\(max\\)) Tj ET');
    expect(pdf).toContain(`BT /F2 13.39 Tf ${(283.4646 - (9 * 13.3937 * 0.52) / 2).toFixed(2)} 700.157 Td`);
    expect(pdf).toContain(`BT /F1 13.39 Tf ${(283.4646 - 9 * 13.3937 * 0.52).toFixed(2)} 700.157 Td`);
  });

  // Mended fault: characters were written as their code modulo 256 after escaping, so a character
  // such as U+0128 or U+015C became an unescaped parenthesis or backslash and broke the page.
  it.each([
    ['a parenthesis look-alike', 'Ĩ(', '?\\('],
    ['a backslash look-alike', 'Ŝ', '?'],
    ['a WinAnsi extra', '€ – ‘x’', '\\200 \\226 \\221x\\222'],
    ['Latin-1', 'Ø ·', '\\330 \\267'],
    ['a control character', 'a\tb', 'a?b'],
    ['a line break', 'a\nb', 'a b'],
  ])('maps %s into the PDF string safely', (_label, input, expected) => expect(pdfString(input)).toBe(expected));

  // Mended fault: texts reached the SVG with only & and < escaped and with characters XML forbids.
  it('escapes SVG texts and drops characters XML forbids', () => {
    const svg = toSvg(
      sheet,
      [{ t: 'text', x: 0, y: 0, s: 2, text: `a "b" & 'c' <d> \u0001e\nf`, layer: 'TEXT' }],
      true,
    );
    expect(svg).toContain('>a &quot;b&quot; &amp; &apos;c&apos; &lt;d&gt; e f</text>');
  });

  it('writes two sheets as a two-page PDF whose pages keep their own sizes, with a cross-reference table that points at every object', () => {
    const a3 = plateSheet();
    const a4: DrawingSheet = { ...empty(), paper: 'A4', landscape: false };
    const bytes = toPdf([
      { sheet: a3, prims: buildSheet(a3, plateLines()) },
      { sheet: a4, prims: buildSheet(a4, {}) },
    ]);
    const pdf = ascii(bytes);
    expect(pdf.startsWith('%PDF-1.4\n')).toBe(true);
    expect(pdf).toContain('/Kids [5 0 R 7 0 R] /Count 2');
    expect(pdf).toContain('/MediaBox [0 0 1190.551 841.890]');
    expect(pdf).toContain('/MediaBox [0 0 595.276 841.890]');
    const xref = Number(pdf.match(/startxref\n(\d+)\n%%EOF\n$/)![1]);
    expect(pdf.slice(xref, xref + 4)).toBe('xref');
    const offsets = [...pdf.slice(xref).matchAll(/(\d{10}) 00000 n \n/g)].map((m) => Number(m[1]));
    expect(offsets).toHaveLength(8);
    offsets.forEach((o, i) => expect(pdf.slice(o).startsWith(`${i + 1} 0 obj\n`)).toBe(true));
    for (const m of pdf.matchAll(/<< \/Length (\d+) >>\nstream\n/g)) {
      const start = m.index! + m[0].length;
      expect(pdf.slice(start + Number(m[1]), start + Number(m[1]) + 10)).toBe('\nendstream');
    }
  });
});
