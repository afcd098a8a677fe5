// Text outlines: a line of text in DejaVu Sans as closed polygons in sketch coordinates. The font reader is
// loaded with the font, after start-up, so it is not part of the page's first script.
import type { Font } from 'opentype.js';
import type { V2 } from './types';

export const FONT_URL = '/fonts/DejaVuSans.ttf';
/** Cap height of the font as a share of the em. */
const CAP_HEIGHT = 0.73;
const STEPS = 8;

let font: Font | null = null;
let loading: Promise<void> | null = null;

/** Installs a font from its bytes (the page fetches it; tests and tools read the file). */
export async function setFontBytes(bytes: ArrayBuffer): Promise<void> {
  const { parse } = await import('opentype.js');
  // glyphs are read when a text first asks for them: reading all of them up front held the page for a
  // quarter of a second after start-up
  font = parse(bytes, { lowMemory: true });
}

/** Starts loading the font once; every call returns the same promise. A failure only leaves texts empty. */
export function loadFont(fetcher: (url: string) => Promise<ArrayBuffer> = defaultFetch): Promise<void> {
  if (!loading)
    loading = fetcher(FONT_URL)
      .then((bytes) => setFontBytes(bytes))
      .catch((e: unknown) => console.warn('font load failed', e));
  return loading;
}

async function defaultFetch(url: string): Promise<ArrayBuffer> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`${url}: ${res.status}`);
  return res.arrayBuffer();
}

export const fontReady = (): boolean => font !== null;

interface Cmd {
  type: string;
  x?: number;
  y?: number;
  x1?: number;
  y1?: number;
  x2?: number;
  y2?: number;
}

/** Closed polygons of the text's glyph outlines, the baseline's left end at `at`, `size` the cap height. */
export function textContours(text: string, size: number, at: V2): V2[][] {
  return font ? contoursOf(font, text, size, at) : [];
}

/** The contours of `text` in a given font (see `textContours`). */
export function contoursOf(font: Font, text: string, size: number, at: V2): V2[][] {
  if (!text) return [];
  const em = size / CAP_HEIGHT;
  const upm = font.unitsPerEm;
  const k = em / upm;
  const polys: V2[][] = [];
  let cur: V2[] = [];
  const place = (x: number, y: number): V2 => [at[0] + x, at[1] - y];
  const keep = () => {
    if (cur.length > 2) polys.push(cur);
    cur = [];
  };
  let x = 0;
  const glyphs = Array.from(text, (ch) => font.charToGlyph(ch));
  glyphs.forEach((g, i) => {
    if (i > 0) x += font.getKerningValue(glyphs[i - 1], g) * k;
    let px = 0;
    let py = 0;
    for (const c of g.getPath(x, 0, em).commands as Cmd[]) {
      if (c.type === 'M') {
        keep();
        cur.push(place(c.x!, c.y!));
      } else if (c.type === 'L') {
        cur.push(place(c.x!, c.y!));
      } else if (c.type === 'Q') {
        for (let j = 1; j <= STEPS; j++) {
          const t = j / STEPS;
          const u = 1 - t;
          cur.push(place(u * u * px + 2 * u * t * c.x1! + t * t * c.x!, u * u * py + 2 * u * t * c.y1! + t * t * c.y!));
        }
      } else if (c.type === 'C') {
        for (let j = 1; j <= STEPS; j++) {
          const t = j / STEPS;
          const u = 1 - t;
          const a = u * u * u;
          const b = 3 * u * u * t;
          const d = 3 * u * t * t;
          const e = t * t * t;
          cur.push(place(a * px + b * c.x1! + d * c.x2! + e * c.x!, a * py + b * c.y1! + d * c.y2! + e * c.y!));
        }
      } else if (c.type === 'Z') {
        keep();
      }
      if (c.x !== undefined) [px, py] = [c.x, c.y!];
    }
    x += (g.advanceWidth ?? 0.6 * upm) * k;
  });
  keep();
  return polys.map(dedupe).filter((p) => p.length > 2);
}

function dedupe(poly: V2[]): V2[] {
  const out: V2[] = [];
  for (const p of poly) {
    const q = out[out.length - 1];
    if (!q || Math.hypot(p[0] - q[0], p[1] - q[1]) >= 1e-4) out.push(p);
  }
  if (out.length > 1) {
    const a = out[0];
    const b = out[out.length - 1];
    if (Math.hypot(a[0] - b[0], a[1] - b[1]) < 1e-4) out.pop();
  }
  return out;
}
