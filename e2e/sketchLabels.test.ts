// The sketch editor's page labels in Debian's chromium against `korvel --serve`: a dimension's label takes a
// click with the Dimension tool, hands the wheel and a middle drag to the view, offers Edit and Drive
// Dimension on a right click, and the Measure tool's result shows as several lines that clicks go through.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openShell, until, type Shell } from './shellHarness';
import { openSketchOf, sketchPixel, type Pixel } from './sketchPage';

let shell: Shell;

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

const pixel = (x: number, y: number) => sketchPixel(shell.page, x, y);
const sketchOf = async () => (await openSketchOf(shell.page))!;
const toolOf = () => shell.page.evaluate(() => window.__korvelStore!.getState().sketchTool);

/** The middle of a sketch line in sketch coordinates. */
async function lineMiddle(i: number): Promise<[number, number]> {
  const sk = await sketchOf();
  const line = sk.entities.filter((e) => e.kind === 'line')[i] as { p1: string; p2: string };
  const [a, b] = [line.p1, line.p2].map((id) => sk.points.find((q) => q.id === id)!);
  return [(a.x + b.x) / 2, (a.y + b.y) / 2];
}

/** The centre of the first dimension label. */
async function labelCentre(): Promise<Pixel> {
  const box = (await shell.page.locator('.sk-label.dim').first().boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

describe("the sketch editor's labels in the page", () => {
  it('take the Dimension tool’s click, hand wheel and middle drag to the view, and offer the dimension’s menu', async () => {
    const p = shell.page;
    await p.evaluate(() =>
      window.__korvelStore!.getState().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }),
    );
    await p.keyboard.press('r');
    const a = await pixel(6, 7);
    const b = await pixel(33, 24);
    await p.mouse.move(a.x, a.y);
    await p.mouse.click(a.x, a.y);
    await p.mouse.move(b.x, b.y, { steps: 4 });
    await p.mouse.click(b.x, b.y);
    await until(async () => (await sketchOf()).entities.length === 4, 'the rectangle');

    // a first dimension, then a click on its label with the Dimension tool still on opens it for editing
    await p.keyboard.press('d');
    const mid = await lineMiddle(0);
    const on = await pixel(...mid);
    const place = await pixel(mid[0], mid[1] - 6);
    await p.mouse.move(on.x, on.y);
    await p.mouse.click(on.x, on.y);
    await p.mouse.move(place.x, place.y, { steps: 4 });
    await p.mouse.click(place.x, place.y);
    await until(async () => (await p.locator('.dim-input').count()) === 1, 'the new dimension’s value box');
    await p.keyboard.type('40');
    await p.keyboard.press('Enter');
    await until(async () => (await p.locator('.dim-input').count()) === 0, 'the value box to close');
    expect(await toolOf()).toBe('dimension');
    const label = await labelCentre();
    await p.mouse.move(label.x, label.y);
    await p.mouse.click(label.x, label.y);
    await until(async () => (await p.locator('.dim-input').count()) === 1, 'the existing dimension’s value box');
    expect(await p.locator('.dim-input .dim-label').innerText()).toBe('d0');
    await p.keyboard.press('Control+a');
    await p.keyboard.type('50');
    await p.keyboard.press('Enter');
    await until(async () => (await p.locator('.dim-input').count()) === 0, 'the edit to apply');
    const dims = (await sketchOf()).constraints.filter((c) => c.kind === 'distance');
    expect(dims.map((c) => [c.name, c.value])).toEqual([['d0', 50]]);
    // while a new dimension follows the cursor, a click on that label places the new one instead
    const side = await pixel(...(await lineMiddle(1)));
    await p.mouse.move(side.x, side.y);
    await p.mouse.click(side.x, side.y);
    const over = await labelCentre();
    await p.mouse.move(over.x, over.y, { steps: 4 });
    await p.mouse.click(over.x, over.y);
    await until(async () => (await p.locator('.dim-input').count()) === 1, 'the new dimension’s value box');
    expect(await p.locator('.dim-input .dim-label').count()).toBe(0);
    await p.keyboard.press('Escape');
    await until(async () => (await p.locator('.dim-input').count()) === 0, 'the value box to close');
    await p.keyboard.press('Escape');
    await until(async () => (await toolOf()) === 'select', 'the select tool');

    // the wheel over the label zooms the view, a middle drag from it pans the view
    const span = async () => {
      const [o, x] = [await pixel(0, 0), await pixel(10, 0)];
      return Math.hypot(x.x - o.x, x.y - o.y);
    };
    const before = await span();
    const w = await labelCentre();
    await p.mouse.move(w.x, w.y);
    await p.mouse.wheel(0, -400);
    expect(await span()).toBeGreaterThan(1.1 * before);
    const o1 = await pixel(0, 0);
    const m = await labelCentre();
    await p.mouse.move(m.x, m.y);
    await p.mouse.down({ button: 'middle' });
    await p.mouse.move(m.x + 60, m.y + 40, { steps: 6 });
    await p.mouse.up({ button: 'middle' });
    const o2 = await pixel(0, 0);
    expect(Math.hypot(o2.x - o1.x - 60, o2.y - o1.y - 40)).toBeLessThan(6);

    // a right click on the label offers the dimension's own menu; Drive Dimension opens its drive panel
    const r = await labelCentre();
    await p.mouse.click(r.x, r.y, { button: 'right' });
    await until(async () => (await p.locator('.mm').count()) === 1, 'the marking menu');
    expect(await p.locator('.mm-btn[data-slot="n"]').innerText()).toBe('Edit Dimension');
    await p.locator('.mm-btn[data-slot="sw"]', { hasText: 'Drive Dimension' }).click();
    await until(async () => (await p.locator('.drive-panel').count()) === 1, 'the drive panel');
    expect(await p.locator('.drive-panel .card-title').innerText()).toMatch(/^Drive d0\s+length/);
    // the panel leaves the sketch banner (with Finish Sketch) and the step card in sight
    const panel = (await p.locator('.drive-panel').boundingBox())!;
    for (const other of ['.mode-banner', '.tool-card']) {
      const o = (await p.locator(other).first().boundingBox())!;
      const apart =
        o.x >= panel.x + panel.width ||
        panel.x >= o.x + o.width ||
        o.y >= panel.y + panel.height ||
        panel.y >= o.y + o.height;
      expect(apart, other).toBe(true);
    }
    await p.locator('.drive-panel button[title="Close"]').click();
    expect(await p.locator('.drive-panel').count()).toBe(0);

    // the Measure tool's text keeps its lines, and a click through it still reaches the sketch
    await p.evaluate(() => window.__korvelStore!.getState().setSketchTool('measure'));
    const right = await pixel(...(await lineMiddle(1)));
    await p.mouse.move(right.x, right.y);
    await p.mouse.click(right.x, right.y);
    await until(async () => (await p.locator('.sk-layer > .measure').count()) === 1, 'the measured text');
    const look = await p
      .locator('.sk-layer > .measure')
      .evaluate((el) => [getComputedStyle(el).whiteSpace, getComputedStyle(el).pointerEvents, el.clientHeight]);
    expect(look.slice(0, 2)).toEqual(['pre', 'none']);
    // three lines of 11 px text stand taller than two
    expect(look[2]).toBeGreaterThan(33);
    expect((await p.locator('.sk-layer > .measure').innerText()).split('\n')).toHaveLength(3);
    const text = await p.locator('.sk-layer > .measure').boundingBox();
    const through = { x: text!.x + 4, y: text!.y + 4 };
    expect(await p.evaluate(([x, y]) => document.elementFromPoint(x, y)?.tagName, [through.x, through.y])).toBe(
      'CANVAS',
    );
    await p.screenshot({ path: 'build/e2e-sketch-labels.png' });
    expect(shell.consoleErrors).toEqual([]);
  });

  it('turns the view on a right drag without opening the menu, and opens the menu on a right click', async () => {
    const p = shell.page;
    await p.evaluate(() => window.__korvelStore!.getState().setSketchTool('select'));
    const a = await pixel(60, 60);
    const before = await pixel(0, 0);
    await p.mouse.move(a.x, a.y);
    await p.mouse.down({ button: 'right' });
    await p.mouse.move(a.x + 80, a.y + 30, { steps: 8 });
    await p.mouse.up({ button: 'right' });
    const after = await pixel(0, 0);
    expect(Math.hypot(after.x - before.x, after.y - before.y)).toBeGreaterThan(10);
    expect(await p.locator('.mm').count()).toBe(0);

    const b = await pixel(60, 60);
    await p.mouse.click(b.x, b.y, { button: 'right' });
    await until(async () => (await p.locator('.mm').count()) === 1, 'the marking menu');
    await p.keyboard.press('Escape');
    await until(async () => (await p.locator('.mm').count()) === 0, 'the menu closed');
  });
});
