// A sheet as an ASCII DXF R12 file in millimetres, y up: lines and texts on the primitives' layers.
import type { Prim } from './prims';
import { oneLine } from './text';

const JUSTIFY = { start: 0, middle: 1, end: 2 } as const;

const CONTROL: Readonly<Record<string, string>> = { Ø: '%%c', ø: '%%c', '°': '%%d', '±': '%%p' };

/**
 * A text as one group value. A group value is one line of the file, so a line break inside a text
 * would be read as the next group code and leave the rest of the file out of step: it becomes a space.
 * R12 files carry no encoding of their own (readers take them as the Windows code page), so the value
 * stays ASCII: the diameter, degree and plus-minus signs as the format's own %%c, %%d and %%p, any
 * other character beyond ASCII as \U+XXXX, and in a text that holds "%%" every percent sign as "%%%",
 * so nothing typed is read as a code.
 */
export function dxfValue(s: string): string {
  const line = oneLine(s);
  let out = '';
  for (const c of line.includes('%%') ? line.replace(/%/g, '%%%') : line) {
    const code = c.codePointAt(0)!;
    if (code >= 0x20 && code < 0x7f) out += c;
    else if (CONTROL[c]) out += CONTROL[c];
    else if (code < 0x20 || code === 0x7f) out += ' ';
    else if (code <= 0xffff) out += `\\U+${code.toString(16).toUpperCase().padStart(4, '0')}`;
    else out += '?';
  }
  return out;
}

/** The file's text for the primitives of a sheet `height` millimetres high. */
export function toDxf(prims: readonly Prim[], height: number): string {
  const g: (string | number)[] = [
    0,
    'SECTION',
    2,
    'HEADER',
    9,
    '$INSUNITS',
    70,
    4,
    0,
    'ENDSEC',
    0,
    'SECTION',
    2,
    'ENTITIES',
  ];
  const x = (v: number) => v.toFixed(4);
  const y = (v: number) => (height - v).toFixed(4);
  for (const p of prims) {
    if (p.t === 'pl') {
      const n = p.pts.length;
      const segments = p.closed && n > 2 ? n : n - 1;
      for (let i = 0; i < segments; i++) {
        const a = p.pts[i],
          b = p.pts[(i + 1) % n];
        g.push(0, 'LINE', 8, dxfValue(p.layer), 10, x(a[0]), 20, y(a[1]), 30, 0, 11, x(b[0]), 21, y(b[1]), 31, 0);
      }
    } else {
      const px = x(p.x),
        py = y(p.y);
      g.push(0, 'TEXT', 8, dxfValue(p.layer), 10, px, 20, py, 30, 0, 40, p.s.toFixed(3), 1, dxfValue(p.text));
      g.push(72, JUSTIFY[p.anchor ?? 'start'], 11, px, 21, py, 31, 0);
    }
  }
  g.push(0, 'ENDSEC', 0, 'EOF');
  return g.join('\n');
}
