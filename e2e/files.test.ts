// Part files and exchange files through the File menu and keys in Debian's chromium against `korvel --serve`:
// a part saved, closed and opened again in another tab comes back as the same body, its STEP export
// reads back through the import feature, and an IGES file given to Import STEP is refused; the reason a file
// did not open stays on screen, and a wrong value in a part file is told at its feature and key.
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Feature } from '../src/model/types';
import { TOAST_MS } from '../src/model/store/view';
import { extrudedRectangle, largeScanPartText } from './parts';
import { servedPage, until, watchCalls, watchedCall, type Served } from './shellHarness';

const SHOTS = process.env.KORVEL_SHOTS;

/** A 20 × 10 rectangle extruded 10 mm. */
const bracketFeatures = (): Feature[] => extrudedRectangle(20, 10, 10);

interface Shown {
  docName: string;
  path: string | null;
  dirty: boolean;
  features: string[];
  bodies: { volume: number; key: string }[];
  rebuilding: boolean;
  message: string | null;
}

describe('part files in tabs', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-files-'));
  const part = join(dir, 'my "bracket" part.korvel');
  const step = join(dir, 'my bracket.step');
  const iges = join(dir, 'hammer.iges');
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  const shown = () =>
    page.evaluate((): Shown => {
      const s = window.__korvelStore!.getState();
      return {
        docName: s.docName,
        path: s.path,
        dirty: s.dirty,
        features: s.features.map((f) => f.type),
        bodies: (s.result?.bodies ?? []).map((b) => ({ volume: b.volume, key: b.key })),
        rebuilding: s.rebuilding,
        message: s.message?.text ?? null,
      };
    });
  const tabs = async () => (await page.locator('.topbar .doc-tab').allInnerTexts()).map((t) => t.replace(/\n/g, ''));
  const activeTab = () => page.locator('.topbar .doc-tab.active .name').innerText();
  const settled = async (bodies: number) => {
    await until(async () => {
      const s = await shown();
      return !s.rebuilding && s.bodies.length === bodies;
    }, `a rebuild with ${bodies} bodies`);
    return shown();
  };
  const fileMenu = async (item: string) => {
    await page.locator('.ribbon-tab.file').click();
    await page.locator('.menu.file .menu-item', { hasText: item }).click();
  };
  const shot = async (name: string) => {
    if (SHOTS) await page.screenshot({ path: join(SHOTS, `${name}.png`) });
  };

  beforeAll(async () => {
    // OpenCASCADE's sample IGES file (Debian's occt-misc), else the start of one
    const sample = '/usr/share/opencascade/data/iges/hammer.iges';
    if (existsSync(sample)) copyFileSync(sample, iges);
    else writeFileSync(iges, `${' '.repeat(72)}S      1\n`);
    // the dialogs in the order the test asks them: save, open, export, import, import
    const answers = [part, part, step, step, iges].flatMap((p) => ['--dialog-answer', p]);
    ({ served, context, page } = await servedPage(dir, answers));
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('saves a part, closes it, opens it in another tab and gets the same body back', async () => {
    const features = bracketFeatures();
    await page.evaluate((f) => window.__korvelStore!.getState().commit(f), features);
    const made = await settled(1);
    expect(made.bodies[0].volume).toBeCloseTo(2000, 6);
    expect(made.dirty).toBe(true);
    expect(await tabs()).toEqual(['Part1●']);
    await shot('1-made');

    await page.keyboard.press('Control+s');
    await until(async () => (await shown()).message === 'Saved', 'the save');
    expect(existsSync(part)).toBe(true);
    const file = JSON.parse(readFileSync(part, 'utf8'));
    // the file holds the name it is saved under
    expect([file.format, file.name, file.features.length]).toEqual(['korvel', 'my "bracket" part', 2]);
    expect(await shown()).toMatchObject({ docName: 'my "bracket" part', path: part, dirty: false });
    expect(await tabs()).toEqual(['my "bracket" part']);

    // a second tab, then the saved one closed: no question, it has no changes
    await page.locator('.topbar .tabs > button[title^="New design"]').click();
    await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
    expect(await tabs()).toEqual(['my "bracket" part', 'Part1']);
    await page.locator('.topbar .doc-tab', { hasText: 'bracket' }).locator('button.close').click();
    expect(await tabs()).toEqual(['Part1']);
    expect((await shown()).features).toEqual([]);

    await page.keyboard.press('Control+o');
    await until(async () => (await shown()).path === part, 'the open');
    const back = await settled(1);
    expect(back.docName).toBe('my "bracket" part'); // the name stored in the file
    expect(back.features).toEqual(['sketch', 'extrude']);
    expect(back.bodies).toEqual(made.bodies);
    expect(back.dirty).toBe(false);
    expect(await activeTab()).toBe('my "bracket" part');
    await shot('2-reopened');
  });

  it('exports the part as STEP and reads it back through the import feature', async (ctx) => {
    const before = await shown();
    await fileMenu('Export STEP…');
    await until(async () => (await shown()).message === 'Exported my bracket.step', 'the export');
    const text = readFileSync(step, 'utf8');
    expect(text.startsWith('ISO-10303-21;')).toBe(true);
    expect(text).toContain(`PRODUCT('my "bracket" part'`);

    await fileMenu('Import STEP…');
    await until(async () => (await shown()).features.length === 3, 'the import feature');
    const status = await page.evaluate(async () => {
      const store = window.__korvelStore!;
      const done = () => {
        const s = store.getState();
        return !s.rebuilding && s.result?.features.length === 3 ? s.result.features[2] : null;
      };
      while (!done()) await new Promise((r) => setTimeout(r, 50));
      return { ...done()!, path: (store.getState().features[2] as { path?: string }).path };
    });
    expect(status.path).toBe(step);
    await shot('3-imported');
    // a build whose rebuild has no import arm yet says so for the feature; nothing more can be read back
    if (status.error === 'the import feature is not available in this build') ctx.skip();
    expect(status.ok).toBe(true);
    const after = await settled(2);
    expect(after.features).toEqual(['sketch', 'extrude', 'import']);
    expect(after.bodies[1].volume).toBeCloseTo(before.bodies[0].volume, 3);
    expect(after.dirty).toBe(true);
  });

  // Mended fault: any file became an import feature that then failed in the tree.
  it('refuses an IGES file given to Import STEP and adds nothing', async () => {
    const before = await shown();
    await fileMenu('Import STEP…');
    await until(async () => (await shown()).message === 'hammer.iges is not a STEP file', 'the refusal');
    expect((await shown()).features).toEqual(before.features);
  });
});

// Mended fault: the reason a File › Open failed showed for a moment, until the tab it came back to rebuilt and
// cleared it (or put its own feature's failure over it).
type Told = { text: string | null; at: number };

/**
 * Runs `act`, which opens a file that is not there, and checks on the page's own clock that the reason stays on
 * the status line as long as any other message does: a busy machine that sees it late must not find it gone.
 */
async function keptAsLongAsAnyMessage(page: Page, act: () => Promise<void>): Promise<void> {
  const reason = /^Could not open missing\.korvel: No such file or directory/;
  await page.evaluate(() => {
    const w = window as unknown as { __told?: Told[] };
    if (!w.__told)
      window.__korvelStore!.subscribe((s, prev) => {
        if (s.message !== prev.message) w.__told!.push({ text: s.message?.text ?? null, at: performance.now() });
      });
    w.__told = [];
  });
  await act();
  const told = () =>
    page.evaluate(() => ({
      list: (window as unknown as { __told: Told[] }).__told,
      now: performance.now(),
    }));
  // the reason's time on screen: until the next message (or none) took its place, or until now
  const shown = async () => {
    const { list, now } = await told();
    const at = list.findIndex((t) => t.text !== null && reason.test(t.text));
    if (at < 0) return null;
    return (at + 1 < list.length ? list[at + 1].at : now) - list[at].at;
  };
  await until(async () => (await shown()) !== null, 'the reason');
  await until(async () => (await shown())! >= TOAST_MS, 'the reason shown as long as a message');
}

describe('files that do not open as they are', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-open-fails-'));
  const good = join(dir, 'good.korvel');
  const missing = join(dir, 'missing.korvel');
  const ten = join(dir, 'ten.korvel');
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    // a part whose second extrusion fails, so the tab it comes back to has a failure of its own to tell
    const features = [...bracketFeatures(), { ...bracketFeatures()[1], id: 'e2', name: 'Broken', sketch: 'gone' }];
    writeFileSync(good, JSON.stringify({ format: 'korvel', version: 1, name: 'Good', features }));
    // laid out by hand, with a length written as a word
    const [sketch, extrusion] = bracketFeatures();
    const wrong = {
      format: 'korvel',
      version: 1,
      name: 'Ten',
      features: [sketch, { ...extrusion, name: 'Bracket', distance: 'ten' }],
    };
    writeFileSync(ten, JSON.stringify(wrong, null, 2));
    const answers = [good, missing, ten, missing].flatMap((p) => ['--dialog-answer', p]);
    ({ served, context, page } = await servedPage(dir, answers));
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('keeps the reason on screen as long as any other message', async () => {
    const state = () =>
      page.evaluate(() => {
        const s = window.__korvelStore!.getState();
        return { path: s.path, rebuilding: s.rebuilding, bodies: s.result?.bodies.length ?? 0 };
      });
    await page.keyboard.press('Control+o');
    await until(async () => {
      const s = await state();
      return s.path === good && !s.rebuilding && s.bodies === 1;
    }, 'the good part');
    await keptAsLongAsAnyMessage(page, () => page.keyboard.press('Control+o'));
    expect((await state()).path).toBe(good);
  });

  // Mended fault: the core's reader told a wrong value at a line and column of the document the page
  // built from the file, a place the user cannot find.
  it('tells a wrong value in a part file at its feature and key', async () => {
    const line = page.locator('.statusbar .message');
    await page.keyboard.press('Control+o');
    await until(async () => /Bracket/.test(await line.innerText()), 'the fault');
    expect(await line.innerText()).toMatch(
      /^Kernel error: document error: invalid type: string "ten", expected .+ in Bracket at `distance`$/,
    );
  });

  // Mended fault: with a part the kernel refuses in front, "Could not open missing.korvel: …" was replaced after a
  // few milliseconds by that part's "Kernel error: …", told again when its tab came back.
  it('keeps the reason on screen in front of a part the kernel refuses', async () => {
    const line = page.locator('.statusbar .message');
    expect(await line.innerText()).toMatch(/^Kernel error: /);
    await keptAsLongAsAnyMessage(page, () => page.keyboard.press('Control+o'));
    expect(await page.evaluate(() => window.__korvelStore!.getState().path)).toBe(ten);
  });
});

// A large part file is read and parsed off the page's thread, the status line saying so meanwhile, and it
// opens as the same document: saved again at once, it is the same text, sent to the host in pieces.
describe('a large part file', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-large-'));
  const big = join(dir, 'big.korvel');
  let text = '';
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    text = largeScanPartText(bracketFeatures());
    writeFileSync(big, text);
    ({ served, context, page } = await servedPage(dir, ['--dialog-answer', big]));
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('shows how far the open is, reads it in a worker and opens the same document', async () => {
    const said: string[] = [];
    await page.exposeFunction('__said', (t: string) => said.push(t));
    await page.evaluate(() =>
      window.__korvelStore!.subscribe((s, prev) => {
        if (s.message && s.message !== prev.message)
          (window as unknown as { __said(t: string): void }).__said(s.message.text);
      }),
    );
    // the core's answer held back a moment, as a large file's read from a slow disk would be
    await page.route('**/ipc-call', async (route) => {
      const head = route.request().headers();
      const call = await watchedCall(page, head['x-korvel-channel'], Number(head['x-korvel-call']));
      if (call.path !== '/ipc/load_text') return route.continue();
      const response = await route.fetch();
      await new Promise((r) => setTimeout(r, 1500));
      await route.fulfill({ response });
    });
    // the reader's worker comes with the page's own script, fetched from nowhere: the answers the page's
    // workers give while the file opens are counted instead
    await page.evaluate(() => {
      const Made = window.Worker;
      const page = window as unknown as { __workerAnswers: number };
      page.__workerAnswers = 0;
      window.Worker = class extends Made {
        constructor(url: string | URL, options?: WorkerOptions) {
          super(url, options);
          this.addEventListener('message', () => page.__workerAnswers++);
        }
      };
    });
    await page.keyboard.press('Control+o');
    await until(() => page.evaluate(() => window.__korvelStore!.getState().path !== null), 'the open');
    expect(said).toContain('Opening big.korvel…');
    const answers = await page.evaluate(() => (window as unknown as { __workerAnswers: number }).__workerAnswers);
    expect(answers).toBeGreaterThan(0);
    await until(() => page.evaluate(() => !window.__korvelStore!.getState().rebuilding), 'the rebuild');
    expect(await page.evaluate(() => window.__korvelStore!.getState().dirty)).toBe(false);
    // the save sends its text in pieces as they are made, ahead of the save that names them
    // (the calls go sealed: the page tells them; a piece's text and the upload the save names are added by the
    // worker that sends them, and the file read back is those pieces joined)
    const sent: { command: string; args: Record<string, unknown> }[] = [];
    watchCalls(page, (c) => {
      const m = /^\/ipc\/(save_[a-z_]+)$/.exec(c.path);
      if (m) sent.push({ command: m[1], args: c.args });
    });
    await page.keyboard.press('Control+s');
    await until(() => page.evaluate(() => window.__korvelStore!.getState().message?.text === 'Saved'), 'the save');
    expect(readFileSync(big, 'utf8')).toBe(text);
    const pieces = sent.filter((c) => c.command === 'save_upload_piece');
    expect(pieces.length).toBeGreaterThan(1);
    expect(new Set(pieces.map((c) => c.args.upload)).size).toBe(1);
    expect(pieces.map((c) => c.args.index)).toEqual(pieces.map((_, i) => i));
    const save = sent.find((c) => c.command === 'save_text_checked')!;
    expect(save.args).toMatchObject({ path: big });
    expect(save.args).not.toHaveProperty('text');
  });
});
