// Helpers of the sketch editor's browser tests: where a sketch point shows on the page, and the open sketch.
import type { Page } from 'playwright-core';
import { until } from './shellHarness';

export type Pixel = { x: number; y: number };

/** The client pixel of a sketch point, once the view has stopped moving. */
export async function sketchPixel(p: Page, x: number, y: number): Promise<Pixel> {
  const at = () => p.evaluate(([a, b]) => window.__korvelSketchPixel?.(a, b) ?? null, [x, y]);
  let last = await at();
  await until(async () => {
    await new Promise((r) => setTimeout(r, 150));
    const now = await at();
    const still = !!now && !!last && Math.hypot(now.x - last.x, now.y - last.y) < 0.5;
    last = now;
    return still;
  }, 'the sketch view to settle');
  return last!;
}

/** The open sketch as the store holds it. */
export const openSketchOf = (p: Page) => p.evaluate(() => window.__korvelStore!.getState().sketch);

/** Clicks at these sketch points in turn, the pointer moving to each over a few steps (tools follow it). */
export async function clickSketch(p: Page, ...points: [number, number][]): Promise<void> {
  for (const [x, y] of points) {
    const at = await sketchPixel(p, x, y);
    await p.mouse.move(at.x, at.y, { steps: 4 });
    await p.mouse.click(at.x, at.y);
  }
}
