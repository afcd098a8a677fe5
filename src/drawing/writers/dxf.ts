// A sheet as an ASCII DXF R12 file in millimetres, y up: lines and texts on the primitives' layers, in their
// layers' colours but for warnings, dashed lines on line types the file defines, texts in plain ASCII with the control codes for Ø, ° and ± and the
// `\U+XXXX` codes for characters without a stand-in.
import { rgbOf, type Prim } from './prims';
import { oneLine } from './text';

const JUSTIFY = { start: 0, middle: 1, end: 2 } as const;

/** A line type: its name, the description other programs list, and its dashes and gaps in millimetres. */
export interface LineType {
  name: string;
  description: string;
  /** dash, gap, dash, gap … as the PDF and SVG writers take them; empty for a solid line */
  pattern: readonly number[];
}

export const CONTINUOUS: LineType = { name: 'CONTINUOUS', description: 'Solid line', pattern: [] };

// The dashes the sheets draw, each under the name other CAD programs know for its kind of line.
const LINE_TYPES: readonly LineType[] = [
  { name: 'HIDDEN', description: 'Hidden __ __ __ __', pattern: [2, 1] },
  { name: 'CENTER', description: 'Center ____ _ ____ _', pattern: [8, 1.5, 1, 1.5] },
  { name: 'DASHDOT', description: 'Dash dot __ . __ . __', pattern: [6, 1.5, 1, 1.5] },
  { name: 'PHANTOM', description: 'Phantom ____ _ _ ____', pattern: [8, 1.5, 1, 1.5, 1, 1.5] },
];

const byName = (name: string): LineType => LINE_TYPES.find((t) => t.name === name)!;

/**
 * The line type a dash pattern is drawn with: the one of the same pattern, else by its kind: dashes alone
 * are hidden lines, one dot between dashes a centre line, more a phantom line.
 */
export function lineTypeOf(dash: readonly number[] | undefined): LineType {
  if (!dash?.length) return CONTINUOUS;
  const same = LINE_TYPES.find((t) => t.pattern.length === dash.length && t.pattern.every((v, i) => v === dash[i]));
  if (same) return same;
  return byName(dash.length <= 2 ? 'HIDDEN' : dash.length <= 4 ? 'CENTER' : 'PHANTOM');
}

/** A layer of the file: its name, colour number (7 black or white) and the line type its lines take. */
export interface DxfLayer {
  name: string;
  color: number;
  lineType: LineType;
}

// The seven colours every DXF reader shows alike, by their numbers (7 is black on white paper, white on black).
const ACI: readonly [number, [number, number, number]][] = [
  [1, [1, 0, 0]],
  [2, [1, 1, 0]],
  [3, [0, 1, 0]],
  [4, [0, 1, 1]],
  [5, [0, 0, 1]],
  [6, [1, 0, 1]],
  [7, [1, 1, 1]],
];

/**
 * The colour group of a primitive: a warning's own colour, as the nearest of the seven standard colours; none for
 * every other primitive, which takes its layer's.
 */
function colourGroup(p: Prim): (string | number)[] {
  const rgb = p.alert ? rgbOf(p.color) : null;
  if (!rgb) return [];
  const d = (c: readonly number[]) => c.reduce((s, v, i) => s + (v - rgb[i]) ** 2, 0);
  const [aci] = ACI.reduce((best, c) => (d(c[1]) < d(best[1]) ? c : best));
  return [62, aci];
}

/** The code page the header declares; the texts are plain ASCII, which it shares with every other. */
export const DXF_CODE_PAGE = 'ANSI_1252';

// The signs drawings use most, as the control codes every DXF reader knows (AutoCAD's own).
const CONTROL_CODES: ReadonlyMap<string, string> = new Map([
  ['Ø', '%%c'],
  ['\u2300', '%%c'], // the diameter sign
  ['\u2205', '%%c'], // the empty set, which keyboards and fonts give for the diameter
  ['°', '%%d'],
  ['±', '%%p'],
]);

// The nearest plain ASCII for other signs: readers that ignore the file's code page (FreeCAD 0.20 takes the
// bytes for UTF-8) still read every text.
const ASCII_FALLBACK: ReadonlyMap<string, string> = new Map([
  ['\u2212', '-'], // the minus sign
  ['\u2010', '-'], // the hyphen
  ['\u2011', '-'], // the non-breaking hyphen
  ['\u2260', '<>'], // never "=", which its decomposition would leave
  ['\u2032', "'"], // the prime
  ['\u2033', '"'], // the double prime
  ['·', '-'],
  ['•', '-'],
  ['–', '-'],
  ['—', '-'],
  ['×', 'x'],
  ['÷', '/'],
  ['‘', "'"],
  ['’', "'"],
  ['‚', "'"],
  ['“', '"'],
  ['”', '"'],
  ['„', '"'],
  ['«', '"'],
  ['»', '"'],
  ['…', '...'],
  ['µ', 'u'],
  ['μ', 'u'],
  ['¹', '1'],
  ['²', '2'],
  ['³', '3'],
  ['¼', '1/4'],
  ['½', '1/2'],
  ['¾', '3/4'],
  ['≤', '<='],
  ['≥', '>='],
  ['≈', '~'],
  ['€', 'EUR'],
  ['£', 'GBP'],
  ['©', '(c)'],
  ['®', '(R)'],
  ['ß', 'ss'],
  // the small letter of Danish and Norwegian names, which has no decomposition; its capital is the diameter
  ['ø', 'o'],
  ['Æ', 'AE'],
  ['æ', 'ae'],
  ['Œ', 'OE'],
  ['œ', 'oe'],
]);

// Combining marks that only accent the letter before them; the overlays among them (U+0334 to U+0338: a
// stroke through "=" makes "≠") change what the sign means and are never dropped.
const isAccentMark = (code: number) => code >= 0x300 && code <= 0x36f && (code < 0x334 || code > 0x338);

/** How DXF readers (AutoCAD, ezdxf) read a character that has no ASCII form: `\U+` and its UTF-16 code units. */
const dxfUnicode = (c: string) =>
  [...Array(c.length).keys()].map((i) => `\\U+${c.charCodeAt(i).toString(16).toUpperCase().padStart(4, '0')}`).join('');

/**
 * One character as ASCII: a space for any kind of space or control character, its control code, its fallback,
 * nothing for an accent written as its own mark, the letter without its accents, else its `\U+XXXX` code.
 */
function asciiOf(c: string): string {
  const code = c.codePointAt(0)!;
  if (code < 0x20 || (code >= 0x7f && code < 0xa0) || c === '\u2028' || c === '\u2029') return ' ';
  if (code < 0x7f) return c;
  if (/^\p{Zs}$/u.test(c)) return ' '; // no-break, thin, figure and other spaces
  const fallback = CONTROL_CODES.get(c) ?? ASCII_FALLBACK.get(c);
  if (fallback) return fallback;
  if (isAccentMark(code)) return '';
  const [base, ...marks] = [...c.normalize('NFD')];
  if (/^[\x20-\x7e]$/.test(base) && marks.length && marks.every((m) => isAccentMark(m.codePointAt(0)!))) return base;
  return dxfUnicode(c);
}

/**
 * A text as one group value, in plain ASCII, which every reader takes whatever code page it assumes, and which
 * reads back with its meaning. A group value is one line of the file, so a line break or any other control
 * character becomes a space, as does every kind of space; "Ø" (and "⌀", "∅"), "°" and "±" are written as the
 * control codes %%c, %%d and %%p, other signs as a stand-in of the same meaning ("−" as "-", "≠" as "<>", "é"
 * as "e"), an accent written as its own mark is left out, and anything else as its `\U+XXXX` code. Where the
 * value holds a control code, every percent sign of the text is written as "%%%", and where it holds a `\U+`
 * code every backslash as `\U+005C`, so nothing typed is read as a code.
 */
export function dxfValue(s: string): string {
  const chars = [...oneLine(s).normalize('NFC')];
  const coded = s.includes('%%') || chars.some((c) => CONTROL_CODES.has(c));
  const out = chars.map((c) => (c === '%' && coded ? '%%%' : asciiOf(c)));
  if (!/\\U\+[0-9A-Fa-f]{4}/.test(out.join(''))) return out.join('');
  return out.map((v, i) => (chars[i] === '\\' ? dxfUnicode('\\') : v)).join('');
}

/** The file's bytes: its text is plain ASCII, one byte a character (anything else would become "?"). */
export function dxfBytes(text: string): Uint8Array {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    out[i] = code < 0x80 ? code : 0x3f;
  }
  return out;
}

/**
 * A z coordinate. Every coordinate is written as a real: some readers take a whole number in a coordinate
 * group for an integer and stop reading.
 */
export const DXF_Z = '0.0';

// the handles of the layer records, clear of those that readers give the tables' own records
const LAYER_HANDLES = 0x100;

/**
 * The header and the tables of a file: millimetres, R12, the code page of its texts, every line type its
 * layers and lines use (CONTINUOUS always) and its layers; the ENTITIES section opens after them.
 */
export function dxfHead(layers: readonly DxfLayer[], lineTypes: readonly LineType[]): (string | number)[] {
  const types = [CONTINUOUS, ...new Set([...layers.map((l) => l.lineType), ...lineTypes])].filter(
    (t, i, all) => all.findIndex((u) => u.name === t.name) === i,
  );
  const g: (string | number)[] = [0, 'SECTION', 2, 'HEADER', 9, '$INSUNITS', 70, 4];
  g.push(9, '$ACADVER', 1, 'AC1009', 9, '$DWGCODEPAGE', 3, DXF_CODE_PAGE, 0, 'ENDSEC');
  g.push(0, 'SECTION', 2, 'TABLES', 0, 'TABLE', 2, 'LTYPE', 70, types.length);
  for (const t of types) {
    const total = t.pattern.reduce((s, v) => s + v, 0);
    g.push(0, 'LTYPE', 2, t.name, 70, 0, 3, t.description, 72, 65, 73, t.pattern.length, 40, total.toFixed(4));
    // dashes are positive lengths, gaps negative
    t.pattern.forEach((v, i) => g.push(49, (i % 2 ? -v : v).toFixed(4)));
  }
  g.push(0, 'ENDTAB', 0, 'TABLE', 2, 'LAYER', 70, layers.length);
  // each layer record opens with its handle: FreeCAD's reader takes the pair after "LAYER" to be one and
  // skips it, and without a handle it loses the layer's name and colour
  layers.forEach((l, i) => {
    g.push(0, 'LAYER', 5, (LAYER_HANDLES + i).toString(16).toUpperCase(), 2, dxfValue(l.name));
    g.push(70, 0, 62, l.color, 6, l.lineType.name);
  });
  g.push(0, 'ENDTAB', 0, 'ENDSEC', 0, 'SECTION', 2, 'ENTITIES');
  return g;
}

/**
 * The file's text for the primitives of a sheet `height` millimetres high, in plain ASCII: `dxfBytes` gives
 * the bytes to save.
 */
export function toDxf(prims: readonly Prim[], height: number): string {
  // a layer draws its lines in the line type of its first polyline; a line of another type names its own
  const layers = new Map<string, DxfLayer>();
  const typed = new Set<string>();
  for (const p of prims) {
    if (!layers.has(p.layer)) layers.set(p.layer, { name: p.layer, color: 7, lineType: CONTINUOUS });
    if (p.t === 'pl' && !typed.has(p.layer)) {
      typed.add(p.layer);
      layers.get(p.layer)!.lineType = lineTypeOf(p.dash);
    }
  }
  const used = prims.flatMap((p) => (p.t === 'pl' ? [lineTypeOf(p.dash)] : []));
  const g = dxfHead([...layers.values()], used);
  const x = (v: number) => v.toFixed(4);
  const y = (v: number) => (height - v).toFixed(4);
  const z = DXF_Z;
  for (const p of prims) {
    if (p.t === 'pl') {
      const type = lineTypeOf(p.dash);
      const own = type !== CONTINUOUS || layers.get(p.layer)!.lineType !== CONTINUOUS ? [6, type.name] : [];
      const n = p.pts.length;
      const segments = p.closed && n > 2 ? n : n - 1;
      for (let i = 0; i < segments; i++) {
        const a = p.pts[i],
          b = p.pts[(i + 1) % n];
        g.push(0, 'LINE', 8, dxfValue(p.layer), ...own, ...colourGroup(p), 10, x(a[0]), 20, y(a[1]), 30, z);
        g.push(11, x(b[0]), 21, y(b[1]));
        g.push(31, z);
      }
    } else {
      const px = x(p.x),
        py = y(p.y);
      g.push(0, 'TEXT', 8, dxfValue(p.layer), ...colourGroup(p), 10, px, 20, py, 30, z, 40, p.s.toFixed(3));
      g.push(1, dxfValue(p.text));
      g.push(72, JUSTIFY[p.anchor ?? 'start'], 11, px, 21, py, 31, z);
    }
  }
  g.push(0, 'ENDSEC', 0, 'EOF');
  return g.join('\n');
}
