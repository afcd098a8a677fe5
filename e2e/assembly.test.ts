// An assembly as a user makes it in Debian's chromium against `korvel --serve`: two saved parts inserted,
// joined by a revolute joint, driven, checked for interference, saved and opened again, exported as STEP and
// read back through the import feature.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { useStore } from '../src/model/store';
import { PART_FORMAT, partFileText } from '../src/model/partFile';
import type { Feature } from '../src/model/types';
import { rectangleSketch } from './parts';
import { servedPage, until, type Served } from './shellHarness';

const SHOTS = process.env.KORVEL_SHOTS;

/** A part file of a w × h rectangle extruded by t, as the part store saves it. */
function boxPart(name: string, w: number, h: number, t: number): string {
  const S = useStore.getState;
  rectangleSketch(w, h);
  S().startCommand('extrude');
  S().updateDraft({ distance: t } as Partial<Feature>);
  S().okCommand();
  return partFileText(
    { format: PART_FORMAT, version: 1, name, units: 'mm', features: S().features, appearances: {} },
    { drawings: [], meshes: [] },
  );
}

interface AsmShown {
  occs: { id: string; name: string; T: number[] }[];
  joints: { name: string; type: string; values: number[] }[];
  results: number;
  tool: string | null;
  busy: boolean | null;
  hits: number | null;
  bodies: { bbox: number[] }[];
  message: string | null;
  path: string | null;
}

describe('an assembly in the browser', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-asm-'));
  const plate = join(dir, 'plate.korvel');
  const block = join(dir, 'block.korvel');
  const asm = join(dir, 'linkage.korasm');
  const step = join(dir, 'linkage.step');
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  const shown = () =>
    page.evaluate((): AsmShown => {
      const a = window.__korvelAsm!.getState();
      const s = window.__korvelStore!.getState();
      const t = a.tool;
      return {
        occs: (a.doc?.occurrences ?? []).map((o) => ({ id: o.id, name: o.name, T: o.T })),
        joints: (a.doc?.joints ?? []).map((j) => ({ name: j.name, type: j.type, values: j.values })),
        results: Object.values(a.results).filter((r) => r.res).length,
        tool: t?.kind ?? null,
        busy: t?.kind === 'interference' ? t.busy : null,
        hits: t?.kind === 'interference' ? (t.hits?.length ?? null) : null,
        bodies: (s.result?.bodies ?? []).map((b) => ({ bbox: b.bbox })),
        message: s.message?.text ?? null,
        path: s.path,
      };
    });
  const shot = async (name: string) => {
    if (SHOTS) await page.screenshot({ path: join(SHOTS, `asm-${name}.png`) });
  };
  const ribbon = (label: string) => page.locator('.ribbon button', { hasText: label }).first();
  const fileMenu = async (item: string) => {
    await page.locator('.ribbon-tab.file').click();
    await page.locator('.menu.file .menu-item', { hasText: item }).click();
  };
  /** The client pixel of a world point in the 3D view. */
  const pixel = async (p: number[]) => {
    const at = await page.evaluate((q) => window.__korvelScenePixel!(q as [number, number, number]), p);
    if (!at) throw new Error('no 3D view');
    return at;
  };
  const clickAt = async (p: number[]) => {
    const at = await pixel(p);
    await page.mouse.move(at.x - 3, at.y);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.up();
  };
  /** The top face's centre of a composed body. */
  const topOf = (b: { bbox: number[] }) => [(b.bbox[0] + b.bbox[3]) / 2, (b.bbox[1] + b.bbox[4]) / 2, b.bbox[5]];

  beforeAll(async () => {
    writeFileSync(plate, boxPart('Plate', 60, 40, 6));
    writeFileSync(block, boxPart('Block', 20, 20, 30));
    // the dialogs in the order the test asks them: two inserts, save, open, export, import
    const answers = [plate, block, asm, asm, step, step].flatMap((p) => ['--dialog-answer', p]);
    ({ served, context, page } = await servedPage(dir, answers));
    await page.waitForFunction(() => window.__korvelAsm !== undefined);
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('inserts two parts, joins them with a revolute joint and drives it', async () => {
    await page.locator('.topbar .tabs > button[title^="New design"]').click();
    await page.locator('.dialog .kind', { hasText: 'Assembly Design' }).click();
    await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
    await until(async () => (await page.locator('.asm-browser').count()) === 1, 'the assembly browser');
    await shot('1-empty');

    for (const n of [1, 2]) {
      await ribbon('Insert Part').click();
      await until(async () => {
        const s = await shown();
        return s.occs.length === n && s.results === n && s.bodies.length === n;
      }, `part ${n} inserted and composed`);
    }
    let s = await shown();
    expect(s.occs.map((o) => o.name)).toEqual(['plate:1', 'block:1']);
    await expect.poll(() => page.locator('.asm-browser .tree-row').allInnerTexts()).toEqual(['plate:1', 'block:1']);
    await page.evaluate(() => window.__korvelStore!.getState().requestView('fit'));
    // the fit's flight is over by the first frame past its length: one drawn after the wait, so that the pixels
    // below are read from the fitted camera however late a busy page draws
    await page.waitForTimeout(600);
    await page.evaluate(() => window.__korvelNextFrame!());
    await shot('2-inserted');

    // the view's pointer: the name beside the cursor, a click selects, a right click opens the view's menu
    const [plateAt, blockAt] = [await pixel(topOf(s.bodies[0])), await pixel(topOf(s.bodies[1]))];
    await page.mouse.move(blockAt.x - 2, blockAt.y);
    await page.mouse.move(blockAt.x, blockAt.y);
    await expect.poll(() => page.locator('.asm-tip').innerText()).toBe('block:1');
    await page.mouse.click(blockAt.x, blockAt.y);
    await expect
      .poll(async () => await page.locator('.asm-browser .tree-row.selected').allInnerTexts())
      .toEqual(['block:1']);
    await shot('2-hover');
    await page.mouse.click(plateAt.x, plateAt.y, { button: 'right' });
    await expect
      .poll(() => page.locator('.menu .menu-item').allInnerTexts())
      .toEqual(['Open Part', 'Joint', 'Move', 'Unground', 'Insert Another', 'Hide', 'Delete']);
    await page.keyboard.press('Escape');
    await expect.poll(() => page.locator('.menu').count()).toBe(0);

    // component 1 (the block) moves onto component 2 (the plate): top face centre to top face centre
    await ribbon('Joint').click();
    expect((await shown()).tool).toBe('joint');
    const [plateBody, blockBody] = s.bodies;
    await clickAt(topOf(blockBody));
    await until(async () => (await page.locator('.asm-joint').getAttribute('data-step')) === '1', 'component 1 picked');
    await clickAt(topOf(plateBody));
    await until(async () => (await page.locator('.asm-joint').getAttribute('data-step')) === '2', 'component 2 picked');
    await page.locator('.asm-joint .joint-type', { hasText: 'Revolute' }).click();
    await shot('3-joint');
    await page.locator('.asm-joint .btn.primary', { hasText: 'OK' }).click();
    s = await shown();
    expect(s.joints).toEqual([{ name: 'Revolute1', type: 'revolute', values: [0] }]);
    await expect.poll(() => page.locator('.asm-browser [data-joint]').allInnerTexts()).toEqual(['Revolute1']);

    await ribbon('Drive Joints').click();
    const field = page.locator('.asm-drive input[aria-label="Value"]');
    await field.fill('45');
    await until(async () => (await shown()).joints[0].values[0] === 45, 'the driven value');
    await page.locator('.asm-drive .btn.primary', { hasText: 'OK' }).click();
    s = await shown();
    expect(s.tool).toBeNull();
    // the block turned 45° about the plate's Z: its X axis now runs diagonally
    const T = s.occs[1].T;
    expect(Math.abs(T[0])).toBeCloseTo(Math.SQRT1_2, 6);
    expect(Math.abs(T[1])).toBeCloseTo(Math.SQRT1_2, 6);
    await shot('4-driven');
  });

  it('checks interference', async () => {
    await ribbon('Interference').click();
    await until(async () => (await shown()).busy === false, 'the interference check');
    const s = await shown();
    await expect.poll(() => page.locator('.asm-report .dialog-state').innerText()).toBe(`${s.hits} found`);
    await shot('5-interference');
    await page.locator('.asm-report .btn.primary', { hasText: 'Done' }).click();
    expect((await shown()).tool).toBeNull();
  });

  it('saves the assembly and opens it again', async () => {
    const before = await shown();
    await page.keyboard.press('Control+s');
    await until(async () => (await shown()).message === 'Saved', 'the save');
    const file = JSON.parse(readFileSync(asm, 'utf8'));
    expect([file.format, file.components.length, file.occurrences.length, file.joints.length]).toEqual([
      'korvel-assembly',
      2,
      2,
      1,
    ]);

    await page.locator('.topbar .tabs > button[title^="New design"]').click();
    await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
    await until(async () => (await shown()).occs.length === 0, 'a part tab');
    await page.locator('.topbar .doc-tab', { hasText: 'linkage' }).locator('button.close').click();
    await page.keyboard.press('Control+o');
    await until(async () => {
      const s = await shown();
      return s.occs.length === 2 && s.results === 2 && s.bodies.length === 2;
    }, 'the assembly opened again');
    const back = await shown();
    expect(back.joints).toEqual(before.joints);
    back.occs.forEach((o, i) => o.T.forEach((v, k) => expect(v).toBeCloseTo(before.occs[i].T[k], 6)));
    await shot('6-reopened');
  });

  it('exports the assembly as STEP and reads it back through the import feature', async (ctx) => {
    await fileMenu('Export STEP');
    await until(async () => /^Export/.test((await shown()).message ?? ''), 'the export');
    expect((await shown()).message).toBe('Exported linkage.step (2 parts, 2 components)');
    const text = readFileSync(step, 'utf8');
    expect(text.startsWith('ISO-10303-21;')).toBe(true);
    expect(text).toContain("PRODUCT('plate'");
    expect(text).toContain("PRODUCT('block'");

    await page.locator('.topbar .tabs > button[title^="New design"]').click();
    await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
    await until(async () => (await shown()).occs.length === 0, 'a part tab');
    await fileMenu('Import STEP');
    const status = await page.evaluate(async () => {
      const store = window.__korvelStore!;
      const done = () => {
        const s = store.getState();
        return !s.rebuilding && s.result?.features.length === 1 ? s.result.features[0] : null;
      };
      while (!done()) await new Promise((r) => setTimeout(r, 50));
      return done()!;
    });
    await shot('7-imported');
    if (status.error === 'the import feature is not available in this build') ctx.skip();
    expect(status.ok).toBe(true);
    const bodies = await page.evaluate(() => window.__korvelStore!.getState().result?.bodies.map((b) => b.volume));
    // both parts come back, placed: the plate's 60 × 40 × 6 and the block's 20 × 20 × 30
    expect(bodies?.reduce((sum, v) => sum + v, 0)).toBeCloseTo(14400 + 12000, 3);
  });
});
