// The form manipulator drawn on the 3D scene in Debian's chromium: its arrows in the axis colours at 115
// pixels a unit whatever the zoom, the hot handle in yellow, and picks where the handles are drawn.
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openScenePage, type ScenePage } from '../scripts/scenePage.mjs';
import { readPng, type Image } from './png';

type Pt = { x: number; y: number };

function pixel(img: Image, p: Pt): number[] {
  const i = (Math.round(p.y) * img.width + Math.round(p.x)) * img.channels;
  return [...img.pixels.subarray(i, i + 3)];
}

/** Red, green, blue or yellow as the strongest channels say. */
function hue(p: number[]): string {
  const [r, g, b] = p;
  if (r > 180 && g > 150 && b < 120) return 'yellow';
  if (r > 150 && g < 130 && b < 130) return 'red';
  if (g > 150 && r < 130 && b < 150) return 'green';
  if (b > 180 && r < 130) return 'blue';
  return `other ${p}`;
}

describe('form manipulator in chromium', () => {
  let sp: ScenePage;
  let page: Page;
  const shot = async () => readPng(await page.screenshot({ clip: { x: 0, y: 0, width: 800, height: 600 } }));
  const call = <T>(name: string, ...args: unknown[]) =>
    page.evaluate(
      ([n, a]) =>
        (window as unknown as { form: Record<string, (...x: unknown[]) => unknown> }).form[n as string](
          ...(a as unknown[]),
        ),
      [name, args] as const,
    ) as Promise<T>;

  beforeAll(async () => {
    sp = await openScenePage({ entry: join(__dirname, 'formManip/page.ts') });
    page = sp.page;
  }, 240_000);
  afterAll(async () => sp?.close());

  it('draws the move arrows in the axis colours where it picks them, the hot one yellow', async () => {
    await call('show', [0, 0, 0], 'ty');
    const img = await shot();
    // on each cone (0.94 units along its axis)
    const tips = await Promise.all([0, 1, 2].map((a) => call<Pt>('along', a, 0.94)));
    expect(tips.map((p) => hue(pixel(img, p)))).toEqual(['red', 'yellow', 'blue']);
    expect(await Promise.all(tips.map((p) => call<string>('pick', p.x, p.y)))).toEqual(['tx', 'ty', 'tz']);
    const c = await call<Pt>('centre');
    expect(await call('pick', c.x + 2, c.y - 2)).toBe('s');
  });

  it('keeps its size on screen when the view zooms', async () => {
    await call('show', [20, 0, 0], null);
    await call('zoom', 2);
    const img = await shot();
    // the cone ends at 1.03 units: past it the view is empty, as it would not be were the drawing twice the size
    const [on, past] = [await call<Pt>('along', 0, 0.94), await call<Pt>('along', 0, 1.15)];
    expect([hue(pixel(img, on)), hue(pixel(img, past)).startsWith('other')]).toEqual(['red', true]);
  });
});
