// A drawing of a real part in Debian's chromium against `korvel --serve`: a base view and a projected
// view placed with the mouse, a dimension, and the sheet exported as PDF, DXF and SVG through the
// core's save commands, each file opened by another program.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { partFileText } from '../src/model/partFile';
import { initialState, useStore } from '../src/model/store';
import { SketchBuilder } from '../src/sketch/builder';
import { ORIGIN_PLANES, type Feature } from '../src/model/types';
import { servedPage, until, type Served } from './shellHarness';

const S = () => useStore.getState();
const run = (cmd: string, args: string[]) => execFileSync(cmd, args, { encoding: 'utf8' });

const NOTE = 'Break edges <0.5> & "deburr"';

/** A 100 x 50 x 20 plate with a hole of radius 8 through it, as a part file. */
function platePartFile(): string {
  useStore.setState(initialState());
  S().startSketch(ORIGIN_PLANES.XY);
  const b = new SketchBuilder();
  b.rect(0, 0, 100, 50);
  b.circle(b.point(50, 25), 8);
  expect(S().setSketch(b.sk)).toBe(true);
  S().finishSketch();
  S().startCommand('extrude');
  // the second region is the plate round its hole (the first is the hole's disc)
  S().updateDraft({ distance: 20, regions: [1] } as Partial<Feature>);
  S().okCommand();
  expect(S().features.map((f) => f.type)).toEqual(['sketch', 'extrude']);
  return partFileText({ ...S().documentData(), name: 'Plate' }, { drawings: [], meshes: [] });
}

describe('a drawing of a part, placed with the mouse and exported', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-drawing-'));
  const out = { pdf: join(dir, 'plate.pdf'), dxf: join(dir, 'plate.dxf'), svg: join(dir, 'plate.svg') };
  const part = join(dir, 'plate.korvel');
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    writeFileSync(part, platePartFile());
    // the dialogs in the order the test asks them: open, then the three exports
    const answers = [part, out.pdf, out.dxf, out.svg].flatMap((p) => ['--dialog-answer', p]);
    ({ served, context, page } = await servedPage(dir, answers));
    await page.keyboard.press('Control+o');
    await until(
      () =>
        page.evaluate((p) => {
          const s = window.__korvelStore!.getState();
          return s.path === p && !s.rebuilding && (s.result?.bodies.length ?? 0) === 1;
        }, part),
      'the opened plate',
      600,
    );
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  /** The page point of a sheet point (mm from the paper's top left). */
  async function onSheet(x: number, y: number): Promise<{ x: number; y: number }> {
    const r = await page.locator('.dw-overlay-box').boundingBox();
    return { x: r!.x + (x / 420) * r!.width, y: r!.y + (y / 297) * r!.height };
  }
  async function clickSheet(x: number, y: number): Promise<void> {
    const p = await onSheet(x, y);
    await page.mouse.click(p.x, p.y);
  }
  const viewRows = () => page.locator('.dw-view').allInnerTexts();
  const projected = () => page.locator('.dw-view.pending').count();

  it('places a base view and a projected view, dimensions the base view and exports the sheet three ways', async () => {
    await page.locator('.ribbon-tab', { hasText: 'Environments' }).click();
    await page.locator('[data-label="Drawing"]').click();
    await page.locator('.dw-overlay-box').waitFor();
    expect(await page.locator('.dw-browser .dw-row').first().innerText()).toBe('Sheet:1 · A3');

    await page.locator('[data-label="Base"]').click();
    expect(await page.locator('.dw-panels .dw-card').first().textContent()).toContain('Base View');
    // The front view of a 100 x 50 part fits A3 at 1:1; its middle goes where the click is.
    await clickSheet(120, 120);
    await until(async () => (await projected()) === 0 && (await viewRows()).length === 1, 'the base view lines', 600);
    expect(await viewRows()).toEqual(['Front (1:1)']);
    expect(await page.locator('[data-status="drawing"]').innerText()).toContain('Drag from a view, or click');

    // Drag from the base view to its right: first angle puts the view seen from the left there.
    const from = await onSheet(120, 120);
    const to = await onSheet(260, 122);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await page.mouse.up();
    await until(
      async () => (await projected()) === 0 && (await viewRows()).length === 2,
      'the projected view lines',
      600,
    );
    expect(await viewRows()).toEqual(['Front (1:1)', 'Left (1:1)']);

    // The plate's bottom edge from corner to corner, the line 12 mm below it.
    await page.keyboard.press('Escape');
    await page.locator('[data-label="Dimension"]').click();
    await clickSheet(70.5, 144.5);
    await clickSheet(169.5, 144.5);
    await clickSheet(120, 160);
    // The hole: a full circle gives a diameter at once.
    await clickSheet(120, 112);
    await page.keyboard.press('Escape');
    // A note typed where the sheet was clicked: the click leaves the focus in the note's field.
    await page.locator('[data-label="Text"]').click();
    await clickSheet(40, 230);
    await page.keyboard.type(NOTE);
    await page.keyboard.press('Enter');
    await page.screenshot({ path: join(dir, 'sheet.png') });

    for (const label of ['Export PDF', 'Export DXF', 'Export SVG']) {
      await page.locator(`[data-label="${label}"]`).click();
      const kind = label.slice(-3);
      await until(
        async () => (await page.locator('.statusbar .message').innerText()) === `${kind} saved`,
        `${kind} saved`,
        600,
      );
    }
    for (const path of Object.values(out)) expect(existsSync(path), path).toBe(true);

    expect(run('qpdf', ['--check', out.pdf])).toContain('No syntax or stream encoding errors found');
    const pdfText = run('pdftotext', ['-raw', out.pdf, '-']);
    for (const t of ['FRONT (1:1)', 'LEFT (1:1)', '100', 'Ø16', 'Plate', NOTE]) expect(pdfText).toContain(t);
    run('pdftoppm', ['-r', '30', '-png', '-singlefile', out.pdf, join(dir, 'pdf')]);
    expect(existsSync(join(dir, 'pdf.png'))).toBe(true);

    const dxf = JSON.parse(
      run('/usr/bin/python3', [
        '-c',
        'import json,sys,ezdxf\nd=ezdxf.readfile(sys.argv[1])\na=d.audit()\nm=d.modelspace()\n' +
          'print(json.dumps({"errors":len(a.errors),"texts":[t.plain_text() for t in m.query("TEXT")],"visible":len(m.query(\'LINE[layer=="VISIBLE"]\'))}))',
        out.dxf,
      ]),
    ) as { errors: number; texts: string[]; visible: number };
    expect(dxf.errors).toBe(0);
    expect(dxf.texts).toEqual(expect.arrayContaining(['FRONT (1:1)', 'LEFT (1:1)', '100', 'Ø16', NOTE]));
    expect(dxf.visible).toBeGreaterThan(8);

    const svg = readFileSync(out.svg, 'utf8');
    expect(svg.startsWith('<svg xmlns="http://www.w3.org/2000/svg" width="420mm" height="297mm"')).toBe(true);
    expect(svg).toContain('>Break edges &lt;0.5&gt; &amp; &quot;deburr&quot;</text>');
    run('rsvg-convert', ['-z', '0.3', '-o', join(dir, 'svg.png'), out.svg]);
    expect(readFileSync(join(dir, 'svg.png')).subarray(1, 4).toString()).toBe('PNG');

    // Saved with the part: the sheet, its views, dimensions and note travel in the file's drawings.
    await page.keyboard.press('Control+s');
    await until(async () => (await page.locator('.statusbar .message').innerText()) === 'Saved', 'the save', 600);
    const saved = JSON.parse(readFileSync(part, 'utf8')) as {
      drawings: { views: { name: string }[]; dims: unknown[]; notes: { text: string }[] }[];
    };
    expect(saved.drawings).toHaveLength(1);
    expect(saved.drawings[0].views.map((v) => v.name)).toEqual(['Front', 'Left']);
    expect(saved.drawings[0].dims).toHaveLength(2);
    expect(saved.drawings[0].notes.map((n) => n.text)).toEqual([NOTE]);
  }, 180_000);

  it('keeps the drawing undo history through a visit to another environment', async () => {
    const notes = () => page.locator('.dw-sheet svg text', { hasText: 'deburr' }).count();
    const undo = page.locator('.topbar button[title^="Undo"]');
    expect(await notes()).toBe(1);
    expect(await undo.isEnabled()).toBe(true);
    // Escape ends the running tool, then leaves for the model; the ribbon brings the drawing back
    await until(
      async () => {
        await page.keyboard.press('Escape');
        return (await page.locator('.dw-overlay-box').count()) === 0;
      },
      'the model environment',
      5,
    );
    await page.locator('.ribbon-tab', { hasText: 'Environments' }).click();
    await page.locator('[data-label="Drawing"]').click();
    await page.locator('.dw-overlay-box').waitFor();
    expect(await undo.isEnabled()).toBe(true);
    await page.keyboard.press('Control+z');
    await until(async () => (await notes()) === 0, 'the note undone', 100);
    await page.keyboard.press('Control+Shift+z');
    await until(async () => (await notes()) === 1, 'the note redone', 100);
  }, 60_000);
});
