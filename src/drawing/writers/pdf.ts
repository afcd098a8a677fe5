// Sheets as a PDF 1.4 file: one page per sheet at its paper size, lines and Helvetica texts, black but for warnings.
import type { DrawingSheet } from '../../model/types';
import { sheetSize } from './paper';
import { rgbOf, type Prim } from './prims';
import { oneLine } from './text';

const K = 72 / 25.4; // points per mm

// Windows-1252 codes of the characters above Latin-1 that the encoding holds.
const WIN_ANSI_EXTRA: Readonly<Record<string, number>> = {
  '€': 0x80,
  '‚': 0x82,
  ƒ: 0x83,
  '„': 0x84,
  '…': 0x85,
  '†': 0x86,
  '‡': 0x87,
  ˆ: 0x88,
  '‰': 0x89,
  Š: 0x8a,
  '‹': 0x8b,
  Œ: 0x8c,
  Ž: 0x8e,
  '‘': 0x91,
  '’': 0x92,
  '“': 0x93,
  '”': 0x94,
  '•': 0x95,
  '–': 0x96,
  '—': 0x97,
  '˜': 0x98,
  '™': 0x99,
  š: 0x9a,
  '›': 0x9b,
  œ: 0x9c,
  ž: 0x9e,
  Ÿ: 0x9f,
};

/** The WinAnsi byte of a character; one the fonts cannot show becomes "?". */
function winAnsi(c: string): number {
  const code = c.codePointAt(0)!;
  if ((code >= 0x20 && code < 0x7f) || (code >= 0xa0 && code <= 0xff)) return code;
  return WIN_ANSI_EXTRA[c] ?? 0x3f;
}

/**
 * A PDF string literal's body. Each character is mapped to its font byte first and escaped after,
 * so no character can stand in for a parenthesis or a backslash; bytes above ASCII are written as
 * octal escapes (Ø as \330), which keeps the content stream plain ASCII.
 */
export function pdfString(s: string): string {
  let out = '';
  for (const c of oneLine(s)) {
    const b = winAnsi(c);
    if (b === 0x28 || b === 0x29 || b === 0x5c) out += '\\' + String.fromCharCode(b);
    else if (b >= 0x80) out += '\\' + b.toString(8).padStart(3, '0');
    else out += String.fromCharCode(b);
  }
  return out;
}

/** A warning's colour, for its strokes and fills, as the operators that set it; null for black ink. */
function alertColour(p: Prim): string | null {
  const rgb = p.alert ? rgbOf(p.color) : null;
  if (!rgb) return null;
  const c = rgb.map((v) => v.toFixed(3)).join(' ');
  return `${c} RG ${c} rg`;
}

function content(H: number, prims: readonly Prim[]): string {
  const ops = ['1 J 1 j'];
  const y = (v: number) => ((H - v) * K).toFixed(3);
  const x = (v: number) => (v * K).toFixed(3);
  for (const p of prims) {
    if (p.t === 'pl' && p.pts.length === 0) continue;
    // a warning is drawn in its colour inside a saved state, so everything after it is black again
    const colour = alertColour(p);
    if (colour) ops.push('q', colour);
    if (p.t === 'pl') {
      if (!colour) ops.push(`${p.layer === 'TANGENT' ? 0.5 : 0} G`);
      ops.push(`${(p.w * K).toFixed(3)} w`);
      ops.push(p.dash?.length ? `[${p.dash.map((d) => (d * K).toFixed(2)).join(' ')}] 0 d` : '[] 0 d');
      ops.push(`${x(p.pts[0][0])} ${y(p.pts[0][1])} m`);
      for (const q of p.pts.slice(1)) ops.push(`${x(q[0])} ${y(q[1])} l`);
      ops.push(p.closed ? (p.layer === 'DIM' ? 'h B' : 'h S') : 'S');
    } else {
      const size = p.s * K * 1.35;
      const body = oneLine(p.text);
      const width = [...body].length * size * 0.52;
      const shift = p.anchor === 'middle' ? width / 2 : p.anchor === 'end' ? width : 0;
      ops.push(
        `BT /${p.bold ? 'F2' : 'F1'} ${size.toFixed(2)} Tf ${(p.x * K - shift).toFixed(2)} ${y(p.y)} Td ` +
          `(${pdfString(body)}) Tj ET`,
      );
    }
    if (colour) ops.push('Q');
  }
  return ops.join('\n');
}

/** The file's bytes: every sheet a page of its own paper size. */
export function toPdf(
  pages: readonly { sheet: Pick<DrawingSheet, 'paper' | 'landscape'>; prims: readonly Prim[] }[],
): Uint8Array {
  const objects: string[] = [];
  const kids = pages.map((_, i) => `${5 + 2 * i} 0 R`).join(' ');
  objects.push('<< /Type /Catalog /Pages 2 0 R >>');
  objects.push(`<< /Type /Pages /Kids [${kids}] /Count ${pages.length} >>`);
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>');
  objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>');
  pages.forEach(({ sheet, prims }, i) => {
    const [W, H] = sheetSize(sheet);
    const stream = content(H, prims);
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${(W * K).toFixed(3)} ${(H * K).toFixed(3)}] ` +
        `/Contents ${6 + 2 * i} 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> >>`,
    );
    objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  });
  let file = '%PDF-1.4\n';
  const offsets: number[] = [];
  objects.forEach((body, i) => {
    offsets.push(file.length);
    file += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = file.length;
  file += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) file += `${String(o).padStart(10, '0')} 00000 n \n`;
  file += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  // Every character above is ASCII, so offsets counted in characters are byte offsets.
  const bytes = new Uint8Array(file.length);
  for (let i = 0; i < file.length; i++) bytes[i] = file.charCodeAt(i) & 0xff;
  return bytes;
}
