// What a designer trips on in the program's own page, in Debian's chromium against `korvel --serve`, each with
// a screenshot in build/: the sketch's tracking line after a typed rectangle and Escape, and its end held to a
// typed distance and let go by Escape, the one card while a sketch plane is chosen, no tool tip left over the
// ribbon on entering the Drawing environment, and the part shown above the flat pattern panel.
import { readFileSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { contourFlangePart } from './parts';
import { readPng } from './png';
import { openShell, until, type Shell } from './shellHarness';
import { sketchPixel, type Pixel } from './sketchPage';

let shell: Shell;

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

/** Pixels of the sketch glyph yellow (the tracking line's colour) along a segment of the page's screenshot. */
function yellowAlong(file: string, from: { x: number; y: number }, to: { x: number; y: number }): number {
  const img = readPng(readFileSync(file));
  const length = Math.hypot(to.x - from.x, to.y - from.y);
  let n = 0;
  // the origin's own yellow marker is left out
  for (let d = 12; d < length - 4; d++) {
    const cx = from.x + ((to.x - from.x) * d) / length;
    const cy = from.y + ((to.y - from.y) * d) / length;
    let hit = false;
    for (let oy = -2; oy <= 2 && !hit; oy++) {
      for (let ox = -2; ox <= 2 && !hit; ox++) {
        const [x, y] = [Math.round(cx) + ox, Math.round(cy) + oy];
        const o = (y * img.width + x) * img.channels;
        const [r, g, b] = [img.pixels[o], img.pixels[o + 1], img.pixels[o + 2]];
        hit = r > 180 && g > 140 && b < 120 && r - b > 90;
      }
    }
    if (hit) n++;
  }
  return n;
}

/**
 * A new sketch on XY with a rectangle from the origin typed as 80 Tab 40 Enter, the Rectangle tool still on; the
 * origin's pixel.
 */
async function typedRectangle(p: Page): Promise<Pixel> {
  await p.evaluate(() =>
    window.__korvelStore!.getState().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }),
  );
  await p.keyboard.press('r');
  const origin = await sketchPixel(p, 0, 0);
  await p.mouse.move(origin.x, origin.y, { steps: 3 });
  await p.mouse.click(origin.x, origin.y);
  const away = await sketchPixel(p, 30, 20);
  await p.mouse.move(away.x, away.y, { steps: 4 });
  await until(async () => (await p.locator('.dyn-input').count()) === 2, 'the width and height boxes');
  await p.keyboard.type('80');
  await p.keyboard.press('Tab');
  await p.keyboard.type('40');
  await p.keyboard.press('Enter');
  await until(
    async () => (await p.evaluate(() => window.__korvelStore!.getState().sketch?.entities.length ?? 0)) === 4,
    'the rectangle',
  );
  return origin;
}

/** Pictures of the page drawn before and after Escape; the sketch tool after it. */
async function escapeBetween(p: Page, before: string, after: string): Promise<string> {
  await p.evaluate(() => window.__korvelNextFrame?.());
  await p.screenshot({ path: before });
  await p.keyboard.press('Escape');
  await p.evaluate(() => window.__korvelNextFrame?.());
  await p.screenshot({ path: after });
  return p.evaluate(() => window.__korvelStore!.getState().sketchTool);
}

async function finishSketch(p: Page): Promise<void> {
  await p.locator('.mode-banner button', { hasText: 'Finish Sketch' }).click();
  await until(async () => (await p.evaluate(() => window.__korvelStore!.getState().mode)) === 'model', 'model mode');
}

describe('small faults a designer meets', () => {
  it('the tracking line stays after Escape: a rectangle typed 80 Tab 40, then Escape, leaves no guide line', async () => {
    const p = shell.page;
    const origin = await typedRectangle(p);
    const last = await sketchPixel(p, -40, -30);
    await p.mouse.move(last.x, last.y, { steps: 6 });
    expect(
      await escapeBetween(p, 'build/e2e-looks-rect-before-escape.png', 'build/e2e-looks-rect-after-escape.png'),
    ).toBe('select');
    // the line is there before Escape, so the measure finds it
    expect(yellowAlong('build/e2e-looks-rect-before-escape.png', origin, last)).toBeGreaterThan(20);
    expect(yellowAlong('build/e2e-looks-rect-after-escape.png', origin, last)).toBe(0);
    await finishSketch(p);
  });

  it('the tracking line follows a typed distance and, after Escape, the resting cursor, with no pointer move', async () => {
    const p = shell.page;
    const origin = await typedRectangle(p);
    // the cursor rests 25 mm from the rectangle's corner at the origin; the next corner is typed 80 mm from it
    const rest = await sketchPixel(p, -20, -15);
    const held = await sketchPixel(p, -64, -48);
    await p.mouse.move(rest.x, rest.y, { steps: 6 });
    await until(async () => (await p.locator('.dyn-input input').first().inputValue()) === '25', 'the distance box');
    await p.keyboard.type('80');
    await p.keyboard.press('Tab');
    expect(await escapeBetween(p, 'build/e2e-looks-tracking-held.png', 'build/e2e-looks-tracking-released.png')).toBe(
      'rect',
    );
    // held: the line runs on past the cursor to the typed distance; let go: it ends at the cursor again
    expect(yellowAlong('build/e2e-looks-tracking-held.png', rest, held)).toBeGreaterThan(20);
    expect(yellowAlong('build/e2e-looks-tracking-released.png', origin, rest)).toBeGreaterThan(10);
    expect(yellowAlong('build/e2e-looks-tracking-released.png', rest, held)).toBe(0);
    await p.keyboard.press('Escape');
    await finishSketch(p);
  });

  it('Start 2D Sketch shows one card, not two that say the same', async () => {
    const p = shell.page;
    await p.locator('.ribbon button', { hasText: 'Start 2D Sketch' }).first().click();
    await until(
      () => p.evaluate(() => window.__korvelStore!.getState().pickingSketchPlane),
      'the choice of a sketch plane',
    );
    await p.screenshot({ path: 'build/e2e-looks-new-sketch.png' });
    const cards = await p.locator('.mode-banner, .tool-card').allInnerTexts();
    expect(cards.filter((t) => /new 2d sketch/i.test(t))).toHaveLength(1);
    await p.keyboard.press('Escape');
    await until(async () => !(await p.evaluate(() => window.__korvelStore!.getState().pickingSketchPlane)), 'cancel');
  });

  it('no tool tip is left over the ribbon after entering the Drawing environment', async () => {
    const p = shell.page;
    await p.locator('.ribbon-tab', { hasText: 'Environments' }).click();
    const button = p.locator('[data-label="Drawing"]');
    const box = (await button.boundingBox())!;
    await p.mouse.move(box.x + box.width / 2, box.y + box.height / 2, { steps: 3 });
    await p.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await until(() => p.evaluate(() => window.__korvelStore!.getState().env === 'drawing'), 'the drawing environment');
    // the pointer rests where the Drawing button was, now over a button of the drawing's ribbon
    await new Promise((r) => setTimeout(r, 1500));
    await p.screenshot({ path: 'build/e2e-looks-enter-drawing.png' });
    expect(await p.locator('.tip-card').count()).toBe(0);
    await p.keyboard.press('Escape');
  });

  it('the flat pattern panel and the part are both visible: the view moves the part above the panel', async () => {
    const p = shell.page;
    await p.evaluate(() => window.__korvelStore!.getState().setEnv('model'));
    await p.evaluate((f) => {
      const s = window.__korvelStore!.getState();
      s.commit(f as never);
      s.setEnv('sheet');
    }, contourFlangePart());
    await until(() => p.evaluate(() => !!window.__korvelStore!.getState().result?.flat), 'the flat pattern');
    await p.evaluate(() => window.__korvelStore!.getState().requestView('fit'));
    await p.locator('.ribbon button', { hasText: 'Flat Pattern' }).first().click();
    await until(async () => (await p.locator('[data-testid="flat-panel"]').count()) === 1, 'the flat pattern panel');
    const corners = () =>
      p.evaluate(() => {
        const [x0, y0, z0, x1, y1, z1] = window.__korvelStore!.getState().result!.bodies[0].bbox;
        const out: { x: number; y: number }[] = [];
        for (const x of [x0, x1])
          for (const y of [y0, y1]) for (const z of [z0, z1]) out.push(window.__korvelScenePixel!([x, y, z])!);
        return out;
      });
    // the view flies to its fit: wait until the part's corners stand still
    let last = JSON.stringify(await corners());
    await until(async () => {
      await new Promise((r) => setTimeout(r, 300));
      const now = JSON.stringify(await corners());
      const still = now === last;
      last = now;
      return still;
    }, 'the view to settle');
    await p.evaluate(() => window.__korvelNextFrame?.());
    await p.screenshot({ path: 'build/e2e-looks-flat-pattern.png' });
    const panel = (await p.locator('[data-testid="flat-panel"]').boundingBox())!;
    const view = (await p.locator('.viewport-canvas').boundingBox())!;
    for (const c of await corners()) {
      // every corner of the part between the view's top and the panel's top
      expect(c.y).toBeLessThan(panel.y);
      expect(c.y).toBeGreaterThan(view.y);
    }
    await p.locator('.flat-close').click();
    await until(async () => (await p.locator('[data-testid="flat-panel"]').count()) === 0, 'the panel to close');
    expect(shell.consoleErrors).toEqual([]);
  });
});
