import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { signedArea } from './sampling';
import { parse } from 'opentype.js';
import { contoursOf, fontReady, loadFont, setFontBytes, textContours } from './text';

const fontBytes = () => {
  const buf = readFileSync(new URL('../../public/fonts/DejaVuSans.ttf', import.meta.url));
  return buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength);
};

describe('text outlines', () => {
  it('gives nothing and no error before the font is there', () => {
    expect(fontReady()).toBe(false);
    expect(textContours('H', 10, [0, 0])).toEqual([]);
  });

  it('loads the font once, through one shared promise', async () => {
    let calls = 0;
    const fetcher = async () => {
      calls++;
      return fontBytes();
    };
    const a = loadFont(fetcher);
    const b = loadFont(fetcher);
    expect(a).toBe(b);
    await a;
    expect(calls).toBe(1);
    expect(fontReady()).toBe(true);
  });

  it('a font that fails to load warns once and leaves texts empty', async () => {
    vi.resetModules();
    const fresh = await import('./text');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const err = new Error('404');
    await fresh.loadFont(() => Promise.reject(err));
    expect(warn).toHaveBeenCalledWith('font load failed', err);
    expect(fresh.fontReady()).toBe(false);
    expect(fresh.textContours('H', 10, [0, 0])).toEqual([]);
    warn.mockRestore();
  });

  it.each([
    { text: 'H', polys: 1 },
    { text: 'o', polys: 2 },
    { text: 'B', polys: 3 },
    { text: 'HH', polys: 2 },
  ])('$text gives $polys closed polygons', async ({ text, polys }) => {
    await setFontBytes(fontBytes());
    const out = textContours(text, 10, [3, 2]);
    expect(out).toHaveLength(polys);
    for (const p of out) {
      expect(p.length).toBeGreaterThan(2);
      expect(Math.abs(signedArea(p))).toBeGreaterThan(0.1);
      const [a, b] = [p[0], p[p.length - 1]];
      expect(Math.hypot(a[0] - b[0], a[1] - b[1])).toBeGreaterThanOrEqual(1e-4);
    }
  });

  it('gives the outlines, advances and kerning of a font read whole up front, its glyphs read on demand', async () => {
    await setFontBytes(fontBytes());
    const text = 'Korvel AVATAR WAVE 2026 fi ÅÄÖ ß';
    const onDemand = textContours(text, 7.5, [-4, 9]);
    expect(onDemand.length).toBeGreaterThan(30);
    expect(onDemand).toEqual(contoursOf(parse(fontBytes()), text, 7.5, [-4, 9]));
  });

  it("H at size 10 stands about 10 mm tall on the anchor's baseline", async () => {
    await setFontBytes(fontBytes());
    const [poly] = textContours('H', 10, [3, 2]);
    const ys = poly.map((p) => p[1]);
    expect(Math.min(...ys)).toBeCloseTo(2, 6);
    expect(Math.max(...ys) - 2).toBeGreaterThan(9.5);
    expect(Math.max(...ys) - 2).toBeLessThan(10.5);
    expect(Math.min(...poly.map((p) => p[0]))).toBeGreaterThan(3);
  });
});
