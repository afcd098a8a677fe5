// Faults a designer met, in Debian's chromium against `korvel --serve`: a save took other files of the folder that
// only looked like its temporaries; the file keys did nothing from a text field; an export onto a hard link of an
// open part closed that part's tab; a title block kept the part's old name; a dimension on a flat pattern never
// followed the flange it measured; a dimension's value overprinted a view's label and a section letter in the PDF.
import { execFileSync } from 'node:child_process';
import {
  existsSync,
  linkSync,
  lstatSync,
  mkdtempSync,
  readFileSync,
  readlinkSync,
  rmSync,
  statSync,
  symlinkSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DETACHED_COLOUR } from '../src/drawing/writers/sheet';
import { FRONT, SECTION } from '../src/drawing/writers/sheetFixture';
import { partFileText } from '../src/model/partFile';
import { useStore } from '../src/model/store';
import type { DrawingSheet, Feature } from '../src/model/types';
import { extrudedPartText, extrudedRectangle, rectangleSketch } from './parts';
import { dxfDimTextColours, dxfDimTexts, shown, tabs } from './pageFiles';
import { questions, servedPage, until, type Served } from './shellHarness';

const run = (cmd: string, args: string[]) => execFileSync(cmd, args, { encoding: 'utf8' });
const hourAgo = () => new Date(Date.now() - 3600_000);
/** Gives `path` the mark a save's temporary file carries while it is written: what a killed save leaves. */
const markAsLeftover = (path: string) =>
  run('/usr/bin/python3', [
    '-c',
    "import os,sys\nos.setxattr(sys.argv[1], 'user.korvel.temporary', b'save in progress')",
    path,
  ]);

/** A new part in a tab of its own, as the New dialog makes it, holding `features`. */
async function newPartTab(page: Page, features: Feature[]): Promise<void> {
  const before = (await tabs(page)).length;
  await page.keyboard.press('Control+n');
  await page.locator('.dialog button', { hasText: 'Create' }).click();
  await until(async () => (await tabs(page)).length === before + 1, 'the new tab');
  await page.evaluate((f) => window.__korvelStore!.getState().commit(f as never), features);
}
const settledRebuild = (page: Page, bodies = 1) =>
  until(
    () =>
      page.evaluate((n) => {
        const s = window.__korvelStore!.getState();
        return !s.rebuilding && (s.result?.bodies.length ?? 0) === n;
      }, bodies),
    `a rebuild with ${bodies} bodies`,
    1200,
  );

describe('files a designer keeps beside the parts', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-designer-'));
  const leftover = join(dir, '.a.korvel-tmp-ABC123.korvel');
  const notes = join(dir, '.notes.korvel-tmp-backup.txt');
  const olderPart = join(dir, '.b.korvel-tmp-Xy12Zw.korvel');
  const a = join(dir, 'a.korvel');
  const b = join(dir, 'b.korvel');
  const refused = join(dir, '.c.korvel-tmp-QWE123.korvel');
  const bracket = join(dir, 'bracket.korvel');
  const linked = join(dir, 'a-link.step');
  let served: Served;
  let context: BrowserContext;
  let page: Page;
  let asked: string[];
  // a killed save's own leftover of a.korvel, open in no tab: the one file the saves may take
  const abandoned = join(dir, '.a.korvel-tmp-Qq1234.korvel');
  // a link of the temporary shape to the notes, and a killed export's leftover of another extension, an hour old
  const link = join(dir, '.a.korvel-tmp-Ln4567.korvel');
  const otherExtension = join(dir, '.a.korvel-tmp-Zz9876.step');
  const leftoverText = extrudedPartText('a leftover', 12);
  const olderText = extrudedPartText('an older part', 7);

  beforeAll(async () => {
    writeFileSync(leftover, leftoverText);
    writeFileSync(notes, 'my notes');
    writeFileSync(olderPart, olderText);
    writeFileSync(abandoned, 'half a part');
    writeFileSync(otherExtension, 'half a STEP file');
    symlinkSync(notes, link);
    // the part in the tab is a killed save's leftover too, marked as one until it is opened
    for (const f of [leftover, abandoned, otherExtension]) markAsLeftover(f);
    for (const f of [notes, olderPart, otherExtension]) utimesSync(f, hourAgo(), hourAgo());
    // the dialogs and questions in the order the tests meet them
    const answers = [leftover, a, refused, b, bracket, a, linked, 'yes'];
    ({ served, context, page } = await servedPage(
      dir,
      answers.flatMap((x) => ['--dialog-answer', x]),
    ));
    asked = questions(page);
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  // The row: the part ".a.korvel-tmp-ABC123.korvel" went at the next save of a.korvel while its tab said
  // saved, and the text file an hour old with it.
  it('a part and a text file named like temporaries, one open in a tab, survive saves of other parts', async () => {
    await page.keyboard.press('Control+o');
    await until(async () => (await shown(page)).path === leftover, 'the leftover opened');
    await settledRebuild(page);
    for (const [target, depth] of [
      [a, 20],
      [b, 30],
    ] as const) {
      await newPartTab(page, extrudedRectangle(20, 10, depth));
      await settledRebuild(page);
      await page.keyboard.press('Control+s');
      if (target === b) {
        // Save As under a temporary's name is refused with a text first, and writes nothing
        await until(async () => (await shown(page)).message?.startsWith('Not saved') ?? false, 'the refusal');
        expect((await shown(page)).message).toBe(
          'Not saved: .c.korvel-tmp-QWE123.korvel is named like the temporary files Korvel writes while saving. Choose another name.',
        );
        expect(existsSync(refused)).toBe(false);
        await page.keyboard.press('Control+Shift+s');
      }
      await until(async () => (await shown(page)).path === target, `the save of ${target}`);
    }
    expect(readFileSync(leftover, 'utf8')).toBe(leftoverText);
    expect(readFileSync(notes, 'utf8')).toBe('my notes');
    expect(readFileSync(olderPart, 'utf8')).toBe(olderText);
    expect(readFileSync(otherExtension, 'utf8')).toBe('half a STEP file');
    expect([lstatSync(link).isSymbolicLink(), readlinkSync(link)]).toEqual([true, notes]);
    // the sweep itself still works: the leftover nobody opened went with the save of its part
    expect(existsSync(abandoned)).toBe(false);
    expect(await tabs(page)).toEqual(['a leftover', 'a', 'b']);
    await page.locator('.topbar .doc-tab').first().locator('.name').click();
    expect(await shown(page)).toMatchObject({ path: leftover, dirty: false });
  }, 240_000);

  // The row: Ctrl+S in a title-block value did nothing, and in a browser went to its own "Save page".
  it('Ctrl+S from a title-block field and from a note being typed saves them, and the browser never sees the key', async () => {
    await newPartTab(page, extrudedRectangle(40, 20, 5));
    await settledRebuild(page);
    await page.evaluate(() => {
      const w = window as unknown as { __fileKeyPrevented: boolean[] };
      w.__fileKeyPrevented = [];
      window.addEventListener(
        'keydown',
        (e) => {
          if (e.ctrlKey && e.key.toLowerCase() === 's') w.__fileKeyPrevented.push(e.defaultPrevented);
        },
        true,
      );
      window.__korvelStore!.getState().setEnv('drawing');
    });
    const material = page.locator('.dw-field', { hasText: 'Material' }).locator('input');
    await material.waitFor();
    await material.click();
    await material.fill('');
    await page.keyboard.type('S235 JR');
    await page.keyboard.press('Control+s');
    await until(async () => (await shown(page)).path === bracket, 'the save from the field');
    const drawings = () => (JSON.parse(readFileSync(bracket, 'utf8')) as { drawings: DrawingSheet[] }).drawings;
    expect(drawings()[0].title.material).toBe('S235 JR');
    // saved under a new name, the title block's part name follows it
    expect([drawings()[0].title.title, drawings()[0].title.partNo]).toEqual(['bracket', 'bracket']);
    expect(await material.inputValue()).toBe('S235 JR');

    // a note typed and not yet ended with Enter goes in as Enter would take it
    await page.locator('[data-label="Text"]').click();
    const box = (await page.locator('.dw-overlay-box').boundingBox())!;
    await page.mouse.click(box.x + box.width * 0.2, box.y + box.height * 0.2);
    await page.locator('.dw-note-input').waitFor();
    await page.keyboard.type('Deburr all edges');
    await page.keyboard.press('Control+s');
    await until(() => drawings()[0].notes.some((n) => n.text === 'Deburr all edges'), 'the note saved');
    await until(async () => !(await shown(page)).dirty, 'the part held as saved');
    expect(await shown(page)).toMatchObject({ path: bracket, dirty: false, message: 'Saved' });
    const prevented = await page.evaluate(
      () => (window as unknown as { __fileKeyPrevented: boolean[] }).__fileKeyPrevented,
    );
    expect(prevented).toEqual([true, true]);

    // Ctrl+O from the field opens: the dialog's answer is a file open in a tab, which comes forward
    await material.click();
    await page.keyboard.press('Control+o');
    await until(async () => (await shown(page)).path === a, 'the tab of a.korvel');
  }, 240_000);

  // The row: "…open in another tab. Replace the file and close that tab?", then a new file in place of the
  // link, a.korvel unchanged, and its tab closed anyway.
  it('an export onto a hard link of an open part says the part keeps its version, and closes no tab', async () => {
    await page.evaluate(() => window.__korvelStore!.getState().setEnv('model'));
    linkSync(a, linked);
    const before = readFileSync(a, 'utf8');
    const tabsBefore = await tabs(page);
    await page.locator('.ribbon-tab.file').click();
    await page.locator('.menu.file .menu-item', { hasText: 'Export STEP' }).click();
    await until(async () => (await shown(page)).message === 'Exported a-link.step', 'the export', 1200);
    expect(asked).toEqual([
      "a-link.step is another name (a hard link) of this document's file, a.korvel. The export gives a-link.step a file of its own: a.korvel keeps the version it has, and stays this document's file. Export?",
    ]);
    expect(readFileSync(a, 'utf8')).toBe(before);
    expect(statSync(linked).ino).not.toBe(statSync(a).ino);
    expect(readFileSync(linked, 'utf8')).toMatch(/^ISO-10303-21;/);
    expect(await tabs(page)).toEqual(tabsBefore);
    expect(await shown(page)).toMatchObject({ path: a, dirty: false });
  }, 240_000);
});

// The row: the flange 20 → 30 grew the pattern from 84.524 to 94.524, and the dimension across it still read
// 84.52 in the page, the DXF and the PDF, in the normal colour, with no message.
describe('a dimension on a flat pattern', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-flat-dims-'));
  const out = { pdf: join(dir, 'flat.pdf'), svg: join(dir, 'flat.svg'), dxf: join(dir, 'flat.dxf') };
  const gone = { pdf: join(dir, 'gone.pdf'), svg: join(dir, 'gone.svg'), dxf: join(dir, 'gone.dxf') };
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  /** A face 60 × 40, 2 thick, with a flange of `length` on its far edge (bend R 2, k-factor 0.44). */
  function flangedPart(length: number): Feature[] {
    const sketch = rectangleSketch(60, 40);
    return [
      sketch,
      {
        id: 'f1',
        name: 'Face1',
        type: 'smFace',
        sketch: sketch.id,
        regions: [0],
        thickness: 2,
        bendRadius: 2,
        kFactor: 0.44,
        reverse: false,
      },
      { id: 'fl1', name: 'Flange1', type: 'smFlange', edge: { body: 0, p: [60, 20, 2] }, angle: 90, length },
    ] as Feature[];
  }

  beforeAll(async () => {
    ({ served, context, page } = await servedPage(
      dir,
      [out.pdf, out.svg, out.dxf, gone.pdf, gone.svg, gone.dxf].flatMap((x) => ['--dialog-answer', x]),
    ));
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  const message = () => page.locator('.statusbar .message').innerText();
  /** The dimension values on the sheet, with their colour. */
  const values = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('.dw-sheet svg text')]
        .filter((t) => /^\d+(\.\d+)?$/.test(t.textContent ?? ''))
        .map((t) => `${t.textContent} ${t.getAttribute('fill')}`),
    );
  /** The page point of a sheet point (mm from the A3 paper's top left). */
  async function clickSheet(x: number, y: number): Promise<void> {
    const r = (await page.locator('.dw-overlay-box').boundingBox())!;
    await page.mouse.click(r.x + (x / 420) * r.width, r.y + (y / 297) * r.height);
  }
  /** The part with its flange `length` long: made at first, then the flange's length edited as the user would. */
  async function flatPattern(length: number): Promise<void> {
    await page.evaluate(
      ([f, l]) => {
        const s = window.__korvelStore!.getState();
        const features = s.features.length ? s.features : (f as Feature[]);
        s.commit(features.map((x) => (x.id === 'fl1' ? ({ ...x, length: l } as Feature) : x)) as never);
      },
      [flangedPart(length), length] as const,
    );
    await until(
      () =>
        page.evaluate((l) => {
          const s = window.__korvelStore!.getState();
          const flat = s.result?.flat;
          if (s.rebuilding || !flat) return false;
          const xs = flat.outline.flat().map((p) => p[0]);
          return Math.abs(Math.max(...xs) - Math.min(...xs) - (64.524 + l)) < 1e-2;
        }, length),
      `the flat pattern of the flange ${length}`,
      1200,
    );
  }
  async function exportAs(...kinds: string[]): Promise<void> {
    for (const kind of kinds) {
      await page.locator(`[data-label="Export ${kind}"]`).click();
      await until(async () => (await message()) === `${kind} saved`, `${kind} saved`, 600);
    }
  }

  it('follows the flange from 20 to 30 on the sheet and in the PDF, SVG and DXF', async () => {
    await flatPattern(20);
    await page.evaluate(() => window.__korvelStore!.getState().setEnv('drawing'));
    await page.locator('[data-label="Flat Pattern View"]').click();
    await until(async () => (await page.locator('.dw-sheet svg polyline').count()) > 4, 'the flat view');
    // The view's middle stands at (126, 103.95) at 1:1: the pattern's corners (0, 0) and (84.524, 0) lie at
    // (83.738, 123.95) and (168.262, 123.95) on the sheet.
    await page.locator('[data-label="Dimension"]').click();
    await clickSheet(83.9, 123.8);
    await clickSheet(168.1, 123.8);
    await clickSheet(126, 140);
    await page.keyboard.press('Escape');
    await until(async () => (await values()).length === 1, 'the dimension');
    expect((await values())[0]).toMatch(/^84\.52 /);

    await page.evaluate(() => window.__korvelStore!.getState().setEnv('model'));
    await flatPattern(30);
    await page.evaluate(() => window.__korvelStore!.getState().setEnv('drawing'));
    await until(async () => (await values()).some((v) => v.startsWith('94.52 ')), 'the followed value', 600);
    expect(await values()).toHaveLength(1);
    expect(await page.locator('.statusbar .message', { hasText: 'lost' }).count()).toBe(0);
    await page.screenshot({ path: 'build/e2e-flat-dims-followed.png' });

    await exportAs('PDF', 'SVG', 'DXF');
    const pdf = run('pdftotext', ['-raw', out.pdf, '-']);
    expect(pdf).toContain('94.52');
    expect(pdf).not.toContain('84.52');
    const svg = readFileSync(out.svg, 'utf8');
    expect(svg).toContain('>94.52<');
    expect(svg).not.toContain('>84.52<');
    expect(dxfDimTexts(out.dxf)).toEqual(['94.52']);
    run('pdftoppm', ['-r', '100', '-png', '-singlefile', out.pdf, 'build/e2e-flat-dims-pdf']);
  }, 300_000);

  /** Changes the part's features as `edit` says and shows the drawing at once, before the rebuild answers. */
  async function editThenDrawing(edit: 'flange 40' | 'no sheet metal'): Promise<void> {
    await page.evaluate((what) => {
      const s = window.__korvelStore!.getState();
      s.setEnv('model');
      s.commit(
        s.features.map((x) => {
          if (what === 'flange 40') return x.id === 'fl1' ? ({ ...x, length: 40 } as typeof x) : x;
          return x.type === 'sketch' ? x : { ...x, suppressed: true };
        }),
      );
      s.setEnv('drawing');
    }, edit);
  }

  // A flat view showed the pattern of the result it was drawn from: a rebuild that answered after the drawing opened
  // never reached it, and a part left without sheet metal kept the last pattern's dimension as if attached.
  it('follows a rebuild that answers after the drawing opened, and is shown detached once the sheet metal is gone', async () => {
    await editThenDrawing('flange 40');
    await until(async () => (await values()).some((v) => v.startsWith('104.52 ')), 'the late rebuild followed', 1200);
    expect(await values()).toHaveLength(1);
    expect(await values()).not.toContain(`104.52 ${DETACHED_COLOUR}`);

    await editThenDrawing('no sheet metal');
    await until(
      async () => (await message()) === '1 dimension lost its geometry in the model and stays where it was',
      'the detached dimension told',
      1200,
    );
    expect(await values()).toEqual([`104.52 ${DETACHED_COLOUR}`]);
    await page.screenshot({ path: 'build/e2e-flat-dims-detached.png' });
    await exportAs('PDF', 'SVG', 'DXF');
    expect(run('pdftotext', ['-raw', gone.pdf, '-'])).toMatch(/104\.52\s*!/);
    expect(readFileSync(gone.pdf, 'latin1')).toMatch(
      /0\.898 0\.282 0\.302 rg\nBT \/F1 [\d.]+ Tf [\d.]+ [\d.]+ Td \(104\.52\) Tj/,
    );
    const svg = readFileSync(gone.svg, 'utf8');
    expect(svg).toContain(`fill="${DETACHED_COLOUR}">104.52<`);
    expect(svg).toContain(`fill="${DETACHED_COLOUR}">!<`);
    expect(dxfDimTextColours(gone.dxf)).toEqual([
      ['!', 1],
      ['104.52', 1],
    ]);
  }, 300_000);
});

// The row: in the drawing's PDF a dimension's value overprinted the view's label and the section letter under
// it. The sheet as a file holds it: a plate 100 × 50 seen from the front at 1:1, its section A-A cut at x 50, and a
// width dimension placed 8 mm under the plate, where the label and the letter stand.
describe("a dimension's value among a drawing's labels", () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-dim-labels-'));
  const part = join(dir, 'plate.korvel');
  const pdf = join(dir, 'plate.pdf');
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  const sheet: DrawingSheet = {
    id: 'sh1',
    name: 'Sheet:1',
    paper: 'A3',
    landscape: true,
    views: [
      { ...FRONT, scale: 1 },
      { ...SECTION, scale: 1 },
    ],
    dims: [
      { id: 'under', view: FRONT.id, a: [0, 0], b: [100, 0], kind: 'horizontal', offset: 8 },
      { id: 'beside', view: FRONT.id, a: [45, 50], b: [45, -12], kind: 'vertical', offset: 0 },
    ],
    notes: [],
    title: { title: 'Plate', drawnBy: '', material: '', partNo: 'PL-1', scale: '1:1', date: '2026-01-01', company: '' },
    projection: 'first',
  };

  beforeAll(async () => {
    extrudedRectangle(100, 50, 20);
    writeFileSync(
      part,
      partFileText(
        { ...useStore.getState().documentData(), name: 'Plate' },
        { drawings: [sheet], meshes: [], projection: 'first' },
      ),
    );
    ({ served, context, page } = await servedPage(
      dir,
      [part, pdf].flatMap((x) => ['--dialog-answer', x]),
    ));
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  /** The PDF's words as poppler places them, in points from the page's top left. */
  function words(path: string): { text: string; box: [number, number, number, number] }[] {
    const html = run('pdftotext', ['-bbox', path, '-']);
    return [
      ...html.matchAll(/<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g),
    ].map((m) => ({ text: m[5], box: [+m[1], +m[2], +m[3], +m[4]] }));
  }
  const overlap = (a: readonly number[], b: readonly number[]) =>
    a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

  it('keeps every value clear of the labels, the section letters and the other values', async () => {
    await page.keyboard.press('Control+o');
    await until(async () => (await shown(page)).path === part, 'the plate opened');
    await settledRebuild(page);
    await page.evaluate(() => window.__korvelStore!.getState().setEnv('drawing'));
    await until(async () => (await page.locator('.dw-sheet svg polyline').count()) > 8, 'the projected views', 1200);
    await page.locator('[data-label="Export PDF"]').click();
    await until(async () => (await page.locator('.statusbar .message').innerText()) === 'PDF saved', 'PDF saved', 600);
    const all = words(pdf);
    const values = all.filter((w) => w.text === '100' || w.text === '62');
    const labels = all.filter((w) => ['FRONT', '(1:1)', 'SECTION', 'A-A', 'A'].includes(w.text));
    expect(values.map((w) => w.text).sort()).toEqual(['100', '62']);
    // the two labels' three words and the cut line's two letters
    expect(labels.map((w) => w.text).sort()).toEqual(['(1:1)', '(1:1)', 'A', 'A', 'A-A', 'FRONT', 'SECTION']);
    for (const v of values) {
      for (const l of labels) expect(overlap(v.box, l.box), `${v.text} on ${l.text}`).toBe(false);
      for (const w of values) if (w !== v) expect(overlap(v.box, w.box), `${v.text} on ${w.text}`).toBe(false);
    }
    run('pdftoppm', ['-r', '100', '-png', '-singlefile', pdf, 'build/e2e-dim-labels-pdf']);
  }, 300_000);
});
