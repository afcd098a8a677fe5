// The Form environment in Debian's chromium against `korvel --serve`: Create Form, place the box, pick a face of its
// top, drag it up with the manipulator's arrow, Finish Form, and the part gains a form body whose cage and
// volume match a cage made here and rebuilt by the core on its own; and the largest box the panel offers,
// 64 faces a side, previews smooth from the page's own subdivision.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { invokeThroughPage, openShell, until, type Shell } from './shellHarness';
import { PRIM_DEFAULTS, frameOf, placeCage, primitive, type Cage } from '../src/form/cage';
import { ORIGIN_PLANES, type Feature, type FormFeature, type V3 } from '../src/model/types';
import { kernelDoc } from '../src/kernel/doc';
import { parseRebuild } from '../src/kernel/bundle';

let shell: Shell;

beforeAll(async () => {
  shell = await openShell();
});

afterAll(async () => {
  await shell?.close();
});

const pixel = (p: V3) => shell.page.evaluate((q) => window.__korvelScenePixel!(q)!, p);

const frames = () =>
  shell.page.evaluate(
    () => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)))),
  );

const panelButton = (text: string) => shell.page.locator('.form-panel .dialog-buttons button', { hasText: text });

/**
 * Clicks a panel button from a task of the page's own. While the page draws a large preview each frame takes
 * seconds, and a click from outside waits for the button to stay put over several frames, with the input's own
 * short timeout; the page's own click waits for nothing but its turn.
 */
const clickInPage = (text: string) =>
  shell.page.evaluate((t) => {
    const button = [...document.querySelectorAll<HTMLButtonElement>('.form-panel .dialog-buttons button')].find((b) =>
      b.textContent?.includes(t),
    );
    if (!button) throw new Error(`no ${t} button in the form panel`);
    setTimeout(() => button.click(), 0);
  }, text);

/** The default box as Create Form places it: on the ground plane at the origin. */
const placedBox = (): Cage => placeCage(primitive({ ...PRIM_DEFAULTS.box }), frameOf(ORIGIN_PLANES.XZ));

/** The volume of the one body the core builds from a form feature of this cage. */
async function coreVolume(cage: Cage): Promise<number> {
  const feature = { id: 'check', name: 'check', type: 'form', ...cage } as unknown as Feature;
  const bytes = (await invokeThroughPage(shell.page, 'rebuild', { doc: kernelDoc([feature]) })) as ArrayBuffer;
  const r = parseRebuild(bytes);
  expect(r.features).toEqual([{ id: 'check', ok: true }]);
  expect(r.bodies).toHaveLength(1);
  return r.bodies[0].volume;
}

describe('the Form environment', () => {
  it('adds a box, moves its top with the manipulator, and Finish Form gives the part a form body', async () => {
    const { page } = shell;
    await page.locator('.ribbon button', { hasText: 'Create Form' }).first().click();
    await until(async () => (await page.locator('.form-panel .dialog-title').textContent()) === 'Box', 'the box panel');
    await panelButton('OK').click();
    await until(
      async () => (await page.locator('.form-panel .dialog-title').textContent()) === 'Edit Form',
      'Edit Form',
    );
    // the box display shows the cage's own faces, where a click lands on the face it is drawn over
    await page.keyboard.press('Alt+1');
    await frames();

    // one quad of the top, at y = 20
    const quad = await pixel([10, 20, 10]);
    await page.mouse.click(quad.x, quad.y);
    await until(
      async () => (await page.locator('.form-panel').textContent())!.includes('Selection: 1 face'),
      'the face picked',
    );
    await frames();

    // the manipulator sits at the face's middle with its z arrow along its normal (+Y), 115 px a unit
    const c = await pixel([10, 20, 10]);
    const axes = await Promise.all(
      (
        [
          [11, 20, 10],
          [10, 21, 10],
          [10, 20, 11],
        ] as V3[]
      ).map(pixel),
    );
    const per = axes.map((q) => [q.x - c.x, q.y - c.y]);
    const pxPerMm = Math.sqrt(per.reduce((s, [x, y]) => s + x * x + y * y, 0) / 2);
    const unitMm = 115 / pxPerMm;
    const up = per[1];
    const grab = { x: c.x + up[0] * 0.85 * unitMm, y: c.y + up[1] * 0.85 * unitMm };
    const lift = 15;
    await page.mouse.move(grab.x, grab.y);
    await page.mouse.down();
    for (let k = 1; k <= 10; k++)
      await page.mouse.move(grab.x + (up[0] * lift * k) / 10, grab.y + (up[1] * lift * k) / 10);
    await page.mouse.up();
    await frames();
    if (process.env.FORM_SHOTS) await page.screenshot({ path: `${process.env.FORM_SHOTS}/dragged.png` });

    // the panel's centre of the selection tells how far the drag went
    const y = Number(await page.locator('.form-panel input[aria-label="Y"]').inputValue());
    const d = Math.round((y - 20) * 10) / 10;
    expect(d).toBeGreaterThan(lift - 2);
    expect(d).toBeLessThan(lift + 2);

    await panelButton('Finish Form').click();
    await until(
      () =>
        page.evaluate(() => {
          const s = window.__korvelStore!.getState();
          return s.env === 'model' && !s.rebuilding && s.result?.features.length === 1 && s.result.bodies.length === 1;
        }),
      'the form rebuilt in the part',
      600,
    );
    const part = await page.evaluate(() => {
      const s = window.__korvelStore!.getState();
      return {
        features: s.features,
        past: s.past.length,
        volume: s.result!.bodies[0].volume,
        ok: s.result!.features[0].ok,
      };
    });
    expect(part.ok).toBe(true);
    expect(part.past).toBe(1);
    const f = part.features[0] as FormFeature;
    expect(f).toMatchObject({ type: 'form', name: 'Form1' });

    // the cage made here: the default box with the four corners of that quad (x, z in 0…20 on the top) raised
    const expected = placedBox();
    const onQuad = (p: V3) => Math.abs(p[1] - 20) < 1e-9 && p[0] > -1e-9 && p[2] > -1e-9;
    expected.verts = expected.verts.map((p) => (onQuad(p) ? [p[0], p[1] + d, p[2]] : p));
    expect(expected.verts.filter((p) => p[1] > 20)).toHaveLength(4);
    expect(f.faces).toEqual(expected.faces);
    f.verts.forEach((p, i) => p.forEach((x, k) => expect(x).toBeCloseTo(expected.verts[i][k], 4)));

    // the part's body is the core's body of that cage; it grew from the unmoved box's and stays inside the cage
    expect(part.volume).toBeCloseTo(await coreVolume(expected), 6);
    const unmoved = await coreVolume(placedBox());
    expect(part.volume).toBeGreaterThan(unmoved);
    expect(part.volume).toBeLessThan(40 ** 3 + 20 * 20 * d);

    // one undo step takes the whole form session back out of the part
    await page.keyboard.press('Control+z');
    await until(() => page.evaluate(() => window.__korvelStore!.getState().features.length === 0), 'the undo');
  });
  it('previews a box of 64 faces a side smooth without asking the core', async () => {
    const { page } = shell;
    await page.locator('.ribbon button', { hasText: 'Create Form' }).first().click();
    await until(async () => (await page.locator('.form-panel .dialog-title').textContent()) === 'Box', 'the box panel');
    // The placed box's smooth preview is made anew as each count changes: at 64 a side it holds the page as long as
    // the preview after OK does (up to a minute with software GL on a busy machine), longer than a locator waits.
    const held = { timeout: 180_000 };
    for (const label of ['Length faces', 'Width faces', 'Height faces']) {
      const field = page.locator(`.form-panel input[aria-label="${label}"]`);
      await field.fill('100', held);
      await field.press('Tab', held);
      // the panel holds each count at the most it offers
      await until(async () => (await field.inputValue(held)) === '64', `${label} held at 64`, 1200);
    }
    const before = shell.sent.length;
    const started = Date.now();
    // the preview is made in the click, and a click from outside would wait for it
    await clickInPage('OK');
    // 6 × 64 × 64 quads, subdivided twice for the box's corners: 393,216 patches of 2 × 2 cells
    await until(
      // read in the page, without a locator's timeout, while the preview may hold the page a long moment
      async () =>
        (await page.evaluate(() => document.querySelector('.form-panel')?.textContent ?? '')).includes(
          '24576 faces · closed → solid body',
        ),
      'the 64-a-side box in the form',
      1200,
    );
    const smooth = 393_216 * 2 * 2 * 2;
    const body = () => page.evaluate(() => window.__korvelSceneTriangles!('form-body'));
    await until(async () => (await body())?.includes(smooth) === true, 'the smooth preview', 1200);
    await page.evaluate(() => window.__korvelNextFrame!());
    console.log(`the 64-a-side box previewed ${Date.now() - started} ms after OK`);
    expect(shell.sent.slice(before).map((c) => c.command)).not.toContain('rebuild');

    // the page goes on drawing the three million triangles of the preview until the panel is gone
    await clickInPage('Cancel');
    await until(() => page.evaluate(() => window.__korvelStore!.getState().env === 'model'), 'the form closed', 600);
    expect(await page.evaluate(() => window.__korvelStore!.getState().features.length)).toBe(0);
    // software GL draws the preview's three million triangles slowly on a loaded machine
  }, 300_000);
});
