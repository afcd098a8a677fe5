// Work in an open sketch or form is the document's work, and each window answers only its own questions: in
// Debian's chromium against `korvel --serve`, whose questions and file prompts the page itself shows.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Dialog, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Feature, FormFeature, SketchFeature } from '../src/model/types';
import { rectangleSketch } from './parts';
import { postJson } from './rawHttp';
import { clickSketch } from './sketchPage';
import { BOOTING, openPage, serve, until, watchCalls, type Served } from './shellHarness';

const SHOTS = process.env.KORVEL_SHOTS;

interface Shown {
  tabs: string[];
  path: string | null;
  mode: string;
  env: string;
  /** The open sketch's entities, or null without one. */
  drawn: number | null;
  message: string | null;
}

const shown = async (page: Page): Promise<Shown> => ({
  tabs: (await page.locator('.topbar .doc-tab').allInnerTexts()).map((t) => t.replace(/\n/g, '')),
  ...(await page.evaluate(() => {
    const s = window.__korvelStore!.getState();
    const drawn = s.sketch?.entities.length ?? null;
    return { path: s.path, mode: s.mode, env: s.env, drawn, message: s.message?.text ?? null };
  })),
});

/** The features of a part file on disk. */
const featuresOf = (path: string) => (JSON.parse(readFileSync(path, 'utf8')) as { features: Feature[] }).features;

/** The next dialog the page shows, once it shows it. */
const nextDialog = (page: Page): Promise<Dialog> => page.waitForEvent('dialog');

/** Answers the next prompt or question of the page (null: Cancel) as soon as it shows. */
function answerNext(page: Page, value: string | null): void {
  page.once('dialog', (d) => void (value === null ? d.dismiss() : d.accept(value)));
}

describe('work in an open sketch or form, and the windows of one host', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-inplace-'));
  const block = join(dir, 'Block.korvel');
  let served: Served;
  let context: BrowserContext;
  let a: Page;
  const pageErrors: string[] = [];

  beforeAll(async () => {
    const sketch = rectangleSketch(20, 10);
    writeFileSync(block, JSON.stringify({ format: 'korvel', version: 1, name: 'Block', features: [sketch] }));
    // no dialog answers given: every question and path prompt is the page's own to show
    served = await serve([], { XDG_CACHE_HOME: join(dir, 'cache') });
    ({ context, page: a } = await openPage(served, dir));
    a.on('pageerror', (e) => pageErrors.push(e.message));
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('a line drawn in an opened saved sketch marks the tab; closing it asks, Cancel keeps the line; a reload asks', async () => {
    answerNext(a, block);
    await a.keyboard.press('Control+o');
    await until(async () => (await shown(a)).path === block, 'the open of Block.korvel');
    await a.locator('.tree-row', { hasText: 'Sketch1' }).dblclick();
    await until(async () => (await shown(a)).mode === 'sketch', 'the sketch to open');
    expect((await shown(a)).tabs).toEqual(['Block']);
    await a.keyboard.press('l');
    await clickSketch(a, [5, 2], [15, 8]);
    await a.keyboard.press('Escape');
    await until(async () => (await shown(a)).drawn === 5, 'the line in the sketch');
    expect((await shown(a)).tabs).toEqual(['Block●']);
    if (SHOTS) await a.screenshot({ path: join(SHOTS, 'sketch-unsaved.png') });

    // the question holds the page until it is answered, the click with it
    const question = nextDialog(a);
    const clicked = a.locator('.topbar .doc-tab.active button.close').click();
    const asked = await question;
    expect([asked.type(), asked.message()]).toEqual(['confirm', 'Close Block without saving?']);
    await asked.dismiss();
    await clicked;
    expect(await shown(a)).toMatchObject({ tabs: ['Block●'], mode: 'sketch', drawn: 5 });

    const leave = nextDialog(a);
    void a.reload().catch(() => undefined);
    const left = await leave;
    expect(left.type()).toBe('beforeunload');
    await left.dismiss();
    expect(await shown(a)).toMatchObject({ tabs: ['Block●'], mode: 'sketch', drawn: 5 });
    expect(featuresOf(block).map((f) => (f as SketchFeature).sketch.entities.length)).toEqual([4]);
    expect(pageErrors).toEqual([]);
  });

  it('two lines in a new sketch and Ctrl+S: the file holds the lines, and the tab is saved', async () => {
    const lines = join(dir, 'Lines.korvel');
    await a.locator('.topbar .tabs > button[title^="New design"]').click();
    await a.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
    // parking the block finished its sketch into it: still unsaved, now as a change of the part
    expect((await shown(a)).tabs).toEqual(['Block●', 'Part1']);
    await a.locator('.folder-row', { hasText: 'Origin' }).click();
    await a.locator('.tree-row', { hasText: 'XY Plane' }).dblclick();
    await until(async () => (await shown(a)).mode === 'sketch', 'the new sketch');
    await clickSketch(a, [0, 0], [10, 0], [10, 10]);
    await a.keyboard.press('Escape');
    await until(async () => (await shown(a)).drawn === 2, 'two lines');
    expect((await shown(a)).tabs).toEqual(['Block●', 'Part1●']);

    answerNext(a, lines);
    await a.keyboard.press('Control+s');
    await until(async () => (await shown(a)).message === 'Saved', 'the save');
    const [sketch] = featuresOf(lines) as SketchFeature[];
    expect(sketch.sketch.entities.map((e) => e.kind)).toEqual(['line', 'line']);
    // the sketch stays open, as saved
    expect(await shown(a)).toMatchObject({ tabs: ['Block●', 'Lines'], mode: 'sketch', drawn: 2, path: lines });
    expect(pageErrors).toEqual([]);
  });

  it('a form with its box placed is unsaved at once, and Save writes the form the view shows', async () => {
    const formed = join(dir, 'Formed.korvel');
    await a.locator('.topbar .tabs > button[title^="New design"]').click();
    await a.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
    await a.locator('.ribbon button', { hasText: 'Create Form' }).first().click();
    const panel = a.locator('.form-panel .dialog-title');
    await until(async () => (await panel.textContent()) === 'Box', 'the box panel');
    expect((await shown(a)).tabs).toEqual(['Block●', 'Lines', 'Part1●']);
    await a.locator('.form-panel .dialog-buttons button', { hasText: 'OK' }).click();
    await until(async () => (await panel.textContent()) === 'Edit Form', 'Edit Form');
    // the cage the view shows, as its panel counts it
    const faces = Number(/(?:^|\s)(\d+) faces · /.exec(await a.locator('.form-panel').innerText())?.[1]);
    expect(faces).toBeGreaterThan(0);

    answerNext(a, formed);
    await a.keyboard.press('Control+s');
    await until(async () => (await shown(a)).message === 'Saved', 'the save');
    const saved = featuresOf(formed);
    expect(saved.map((f) => [f.type, (f as FormFeature).faces.length])).toEqual([['form', faces]]);
    expect(await shown(a)).toMatchObject({ tabs: ['Block●', 'Lines', 'Formed'], env: 'model' });
    expect(pageErrors).toEqual([]);
  });

  it("two windows: A's close question and Save prompt show only in A, and B's answer to them is refused", async () => {
    const b = await context.newPage();
    let bPage = '';
    let bReady = false;
    // B names itself to the host by its channel
    watchCalls(b, (c) => {
      bPage ||= c.channel;
      bReady ||= c.path === '/ipc/app_ready';
    });
    const bDialogs: string[] = [];
    b.on('dialog', (d) => {
      bDialogs.push(d.message());
      void d.dismiss();
    });
    await b.goto(served.url, BOOTING);
    await until(() => bReady, "B's boot", 3000);
    expect(bPage).toMatch(/^[0-9a-f]{32}$/);
    // B edits a document of its own meanwhile
    await b.evaluate((f) => window.__korvelStore!.getState().commit([f]), rectangleSketch(5, 5));

    /** B answers every dialog the host could be holding: the answers taken, and the refusals. */
    const bAnswersAll = async () => {
      const headers = { 'X-Korvel-Token': served.token, 'X-Korvel-Page': bPage, Host: `${served.host}:${served.port}` };
      const got: { status: number; body: string }[] = [];
      for (let id = 1; id <= 60; id++)
        got.push(await postJson(served, '/ipc-dialog', headers, JSON.stringify({ id, value: 'yes' })));
      return {
        taken: got.filter((r) => r.status === 200).length,
        refused: got.filter((r) => r.status === 403).map((r) => r.body),
      };
    };

    await a.bringToFront();
    await a.evaluate((f) => window.__korvelStore!.getState().commit([f]), rectangleSketch(8, 4));
    expect((await shown(a)).tabs).toEqual(['Block●', 'Lines', 'Formed●']);
    const question = nextDialog(a);
    const clicked = a.locator('.topbar .doc-tab.active button.close').click();
    const asked = await question;
    expect(asked.message()).toBe('Close Formed without saving?');
    expect(await bAnswersAll()).toEqual({ taken: 0, refused: ['the dialog was asked in another page'] });
    await asked.dismiss();
    await clicked;
    await until(async () => (await shown(a)).tabs.length === 3, 'the answer');
    expect((await shown(a)).tabs).toEqual(['Block●', 'Lines', 'Formed●']);

    const copy = join(dir, 'Copy.korvel');
    const prompt = nextDialog(a);
    const pressed = a.keyboard.press('Control+Shift+S');
    const saveAs = await prompt;
    expect(saveAs.type()).toBe('prompt');
    expect(await bAnswersAll()).toEqual({ taken: 0, refused: ['the dialog was asked in another page'] });
    await saveAs.accept(copy);
    await pressed;
    await until(async () => (await shown(a)).path === copy, "A's save at A's path");
    expect(featuresOf(copy).map((f) => f.type)).toEqual(['sketch']);
    expect(bDialogs).toEqual([]);
    expect((await shown(b)).tabs).toEqual(['Part1●']);
    await b.close();
    expect(pageErrors).toEqual([]);
  });

  it('a rectangle saved from its open sketch: the sketch stays open, undo steps back in it, and the file rebuilds', async () => {
    const framed = join(dir, 'Framed.korvel');
    await a.locator('.topbar .tabs > button[title^="New design"]').click();
    await a.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
    // the browser's folders stay as they were left in the other tabs
    const xy = a.locator('.tree-row', { hasText: 'XY Plane' });
    if (!(await xy.isVisible())) await a.locator('.folder-row', { hasText: 'Origin' }).click();
    await xy.dblclick();
    await until(async () => (await shown(a)).mode === 'sketch', 'the new sketch');
    await a.keyboard.press('r');
    await clickSketch(a, [0, 0], [20, 10]);
    await until(async () => (await shown(a)).drawn === 4, 'the rectangle');
    expect((await shown(a)).tabs.at(-1)).toBe('Part1●');

    answerNext(a, framed);
    await a.keyboard.press('Control+s');
    await until(async () => (await shown(a)).message === 'Saved', 'the save');
    const [sketch] = featuresOf(framed) as SketchFeature[];
    expect([sketch.sketch.entities.length, sketch.regions.length]).toEqual([4, 1]);
    expect(await shown(a)).toMatchObject({ mode: 'sketch', drawn: 4, path: framed });
    expect((await shown(a)).tabs.at(-1)).toBe('Framed');
    if (SHOTS) await a.screenshot({ path: join(SHOTS, 'sketch-saved-open.png') });

    // the undo after the save is the sketch's own: its last step, and the document is unsaved again
    await a.keyboard.press('Escape');
    await a.keyboard.press('Control+z');
    await until(async () => (await shown(a)).drawn === 0, 'the rectangle undone');
    expect(await shown(a)).toMatchObject({ mode: 'sketch', tabs: expect.arrayContaining(['Framed●']) });
    await a.keyboard.press('Control+y');
    await until(async () => (await shown(a)).drawn === 4, 'the rectangle back');
    expect((await shown(a)).tabs.at(-1)).toBe('Framed');

    // the file, opened again, rebuilds: its sketch and an extrusion of its profile, no feature failed
    await a.locator('.mode-banner button', { hasText: 'Finish Sketch' }).click();
    await a.locator('.topbar .doc-tab.active button.close').click();
    await until(async () => !(await shown(a)).tabs.includes('Framed'), 'the saved tab closed without a question');
    answerNext(a, framed);
    await a.keyboard.press('Control+o');
    await until(async () => (await shown(a)).path === framed, 'the open of Framed.korvel');
    await a.evaluate(() => window.__korvelStore!.getState().startCommand('extrude'));
    await a.evaluate(() => window.__korvelStore!.getState().okCommand());
    const built = async () =>
      a.evaluate(() => {
        const s = window.__korvelStore!.getState();
        return s.rebuilding || !s.result ? null : s.result.features.map((f) => [f.ok, s.result!.bodies.length]);
      });
    await until(async () => (await built())?.length === 2, 'the rebuild');
    expect(await built()).toEqual([
      [true, 1],
      [true, 1],
    ]);
    expect(pageErrors).toEqual([]);
  });

  it('a 3D sketch drawn in one tab is still there after a switch to another tab and back', async () => {
    await a.locator('.topbar .tabs > button[title^="New design"]').click();
    await a.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
    await a.evaluate(() => window.__korvelStore!.getState().startCommand('sketch3d'));
    const box = (await a.locator('.viewport-canvas').boundingBox())!;
    const points = () => a.evaluate(() => window.__korvelStore!.getState().command?.draft);
    for (const [fx, fy] of [
      [0.3, 0.6],
      [0.5, 0.4],
      [0.6, 0.7],
    ]) {
      const n = ((await points()) as { points: unknown[] }).points.length;
      await a.mouse.move(box.x + box.width * fx, box.y + box.height * fy, { steps: 4 });
      await a.mouse.click(box.x + box.width * fx, box.y + box.height * fy);
      await until(async () => ((await points()) as { points: unknown[] }).points.length === n + 1, 'a point');
    }
    const drawn = await points();
    const name = (await shown(a)).tabs.at(-1)!;
    expect(name).toMatch(/●$/);

    await a.locator('.topbar .doc-tab', { hasText: 'Lines' }).click();
    await until(async () => (await shown(a)).path?.endsWith('Lines.korvel') === true, 'the switch');
    expect(await a.evaluate(() => window.__korvelStore!.getState().command)).toBeNull();
    expect((await shown(a)).tabs).toContain(name);
    await a.locator('.topbar .doc-tab', { hasText: name.replace('●', '') }).click();
    await until(async () => (await points()) != null, 'the 3D sketch back');
    expect(await points()).toEqual(drawn);
    expect(await a.locator('.dialog-title').innerText()).toBe('3D Sketch');
    if (SHOTS) await a.screenshot({ path: join(SHOTS, 'sketch3d-parked.png') });
    // Save says what to do instead of writing the part without the points
    await a.keyboard.press('Control+s');
    await until(async () => (await shown(a)).message === 'Finish or cancel 3D Sketch before saving', 'the refusal');
    expect(pageErrors).toEqual([]);
  });
});
