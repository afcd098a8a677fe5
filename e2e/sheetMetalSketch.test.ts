// A sheet-metal part begun as a new user would: a new Sheet Metal Part, a sketch on the XY origin plane
// picked with the mouse, a rectangle drawn by clicks, a Face, a Flange on one of its edges and the flat pattern.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openShell, until, type Shell } from './shellHarness';
import { sketchPixel } from './sketchPage';

let shell: Shell;

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

const state = () =>
  shell.page.evaluate(() => {
    const s = window.__korvelStore!.getState();
    return {
      env: s.env,
      mode: s.mode,
      picking: s.pickingSketchPlane,
      plane: s.sketch ? s.features.find((f) => f.id === s.editSketchId) : null,
      command: s.command?.kind ?? null,
      types: s.features.map((f) => f.type),
      bodies: s.result?.bodies.length ?? 0,
      status: s.result?.features ?? [],
    };
  });

const scenePixel = async (p: [number, number, number]) => {
  const at = await shell.page.evaluate((q) => window.__korvelScenePixel!(q), p);
  return at!;
};

const commandDone = async (count: number) => {
  const p = shell.page;
  await p.screenshot({ path: `build/e2e-sheet-command-${count}.png` });
  await until(async () => (await p.locator('.dialog-state').innerText()) === 'preview', 'the preview', 1200);
  await p.locator('.dialog-buttons button', { hasText: 'OK' }).click();
  await until(async () => {
    const s = await state();
    return s.command === null && s.types.length === count;
  }, 'the feature to be made');
  await until(() => shell.page.evaluate(() => !window.__korvelStore!.getState().rebuilding), 'the rebuild', 1200);
};

describe('a new sheet-metal part', () => {
  it('a new Sheet Metal part could not start a sketch: XY picked, rectangle, Face, Flange, flat pattern', async () => {
    const p = shell.page;
    await p.locator('.topbar button[title^="New design"]').click();
    await p.locator('.dialog .kind', { hasText: 'Sheet Metal Part' }).click();
    await p.locator('.dialog button', { hasText: 'Create' }).click();
    await until(async () => (await state()).env === 'sheet', 'the sheet-metal environment');

    await p.locator('.viewport-canvas canvas').first().hover();
    await p.keyboard.press('s');
    expect(await state()).toMatchObject({ env: 'sheet', picking: true });
    await p.screenshot({ path: 'build/e2e-sheet-pick-plane.png' });
    const xy = await scenePixel([30, 20, 0]);
    await p.mouse.move(xy.x, xy.y, { steps: 3 });
    await p.mouse.click(xy.x, xy.y);
    await until(async () => (await state()).mode === 'sketch', 'the sketch to open on the clicked plane');
    const opened = await state();
    expect(opened.env).toBe('sheet');
    expect((opened.plane as { plane: { normal: number[] } }).plane.normal).toEqual([0, 0, 1]);

    await p.keyboard.press('r');
    const a = await sketchPixel(p, 0, 0);
    const b = await sketchPixel(p, 80, 50);
    await p.mouse.move(a.x, a.y);
    await p.mouse.click(a.x, a.y);
    await p.mouse.move(b.x, b.y, { steps: 4 });
    await p.mouse.click(b.x, b.y);
    await p.locator('.mode-banner button', { hasText: 'Finish Sketch' }).click();
    await until(async () => (await state()).mode === 'model', 'the sketch to finish');

    await p
      .locator('.ribbon-body button', { hasText: /^Face$/ })
      .first()
      .click();
    await commandDone(2);
    expect(await state()).toMatchObject({ env: 'sheet', bodies: 1 });

    await p
      .locator('.ribbon-body button', { hasText: /^Flange$/ })
      .first()
      .click();
    const t = await p.evaluate(() => window.__korvelStore!.getState().sheet.thickness);
    const edge = await scenePixel([40, 50, t]);
    await p.mouse.move(edge.x, edge.y, { steps: 3 });
    await p.mouse.click(edge.x, edge.y);
    await until(
      () => p.evaluate(() => !!(window.__korvelStore!.getState().command?.draft as { edge?: unknown })?.edge),
      'the picked edge',
    );
    await commandDone(3);
    const made = await state();
    expect(made.types).toEqual(['sketch', 'smFace', 'smFlange']);
    expect(made.status.every((x) => x.ok)).toBe(true);
    await p.screenshot({ path: 'build/e2e-sheet-flange.png' });

    await p.locator('.ribbon-body button', { hasText: 'Flat Pattern' }).first().click();
    await until(async () => (await p.locator('[data-testid="flat-panel"]').count()) === 1, 'the flat pattern panel');
    expect(await p.locator('.flat-head span').textContent()).toMatch(/ · 1 bend$/);
    // the flat-pattern panel was see-through: the view's toolbar showed through it
    const panel = p.locator('[data-testid="flat-panel"]');
    expect(await panel.evaluate((el) => getComputedStyle(el).backgroundColor)).toMatch(/^rgb\(/);
    const box = (await panel.boundingBox())!;
    const under = await p.evaluate(
      ([x, y]) => !!document.elementFromPoint(x, y)?.closest('[data-testid="flat-panel"]'),
      [box.x + box.width / 2, box.y + box.height - 20],
    );
    expect(under).toBe(true);
    await p.screenshot({ path: 'build/e2e-sheet-flat.png' });
    expect(shell.consoleErrors).toEqual([]);
  });
});
