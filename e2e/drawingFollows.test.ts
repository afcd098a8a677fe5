// A drawing's dimensions follow the model they measure, in Debian's chromium against `korvel --serve`: a plate
// 180 wide with a hole of 20, opened from a file whose sheet already holds a dimension of an older version (which
// says nothing of what it was placed on). Its width and its hole are dimensioned with the mouse; the sketch is
// then edited as a user would (200 wide, hole 24), and the sheet, its PDF and its DXF read the new values; the
// model's undo brings the old ones back; the hole taken away leaves its dimension detached, with a message.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DETACHED_COLOUR } from '../src/drawing/writers/sheet';
import { partFileText } from '../src/model/partFile';
import { initialState, useStore } from '../src/model/store';
import { SketchBuilder } from '../src/sketch/builder';
import { ORIGIN_PLANES, type DrawingSheet, type Feature } from '../src/model/types';
import { dxfDimTextColours, dxfDimTexts } from './pageFiles';
import { servedPage, until, type Served } from './shellHarness';

const S = () => useStore.getState();
const run = (cmd: string, args: string[]) => execFileSync(cmd, args, { encoding: 'utf8' });

/**
 * The plate's features: sketch "width" x 100 with its width as the dimension "width", extruded 10; a circle at
 * (50, 50) with its diameter as the dimension "hole", cut through it.
 */
function plateFeatures(): Feature[] {
  useStore.setState(initialState());
  S().startSketch(ORIGIN_PLANES.XY);
  const b = new SketchBuilder();
  const p = [b.point(0, 0, true), b.point(180, 0), b.point(180, 100), b.point(0, 100)];
  const l = p.map((a, i) => b.line(a, p[(i + 1) % 4]));
  l.forEach((id, i) => b.con(i % 2 ? 'vertical' : 'horizontal', [id]));
  b.con('distance', [l[0]], { value: 180, name: 'width' });
  b.con('distance', [l[3]], { value: 100, name: 'height' });
  expect(S().setSketch(b.sk)).toBe(true);
  S().finishSketch();
  S().startCommand('extrude');
  S().updateDraft({ distance: 10 } as Partial<Feature>);
  S().okCommand();
  S().startSketch(ORIGIN_PLANES.XY);
  const h = new SketchBuilder();
  const c = h.circle(h.point(50, 50, true), 10);
  h.con('diameter', [c], { value: 20, name: 'hole' });
  expect(S().setSketch(h.sk)).toBe(true);
  S().finishSketch();
  S().startCommand('extrude');
  S().updateDraft({ distance: 10, operation: 'cut' } as Partial<Feature>);
  S().okCommand();
  expect(S().features.map((f) => f.type)).toEqual(['sketch', 'extrude', 'sketch', 'extrude']);
  return S().features;
}

/**
 * A sheet saved before dimensions kept what they were placed on: the plate's front view at 1:2 with its middle at
 * (200, 150), and a width dimension across its top from x 0 to 160, where the plate ended then.
 */
const OLD_SHEET: DrawingSheet = {
  id: 'sh1',
  name: 'Sheet:1',
  paper: 'A3',
  landscape: true,
  views: [
    {
      id: 'v1',
      name: 'Front',
      kind: 'base',
      dir: [0, 0, 1],
      xdir: [1, 0, 0],
      x: 200,
      y: 150,
      scale: 0.5,
      hidden: true,
    },
  ],
  dims: [{ id: 'd0', view: 'v1', a: [0, 100], b: [160, 100], kind: 'horizontal', offset: -12 }],
  notes: [],
  title: { title: 'Plate', drawnBy: '', material: '', partNo: 'PL-2', scale: '1:2', date: '2026-01-01', company: '' },
  projection: 'first',
};

describe('dimensions that follow the model they measure', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-follow-dims-'));
  const part = join(dir, 'plate.korvel');
  const out = { pdf: join(dir, 'plate.pdf'), dxf: join(dir, 'plate.dxf') };
  const lost = { pdf: join(dir, 'lost.pdf'), dxf: join(dir, 'lost.dxf'), svg: join(dir, 'lost.svg') };
  let features: Feature[];
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    features = plateFeatures();
    writeFileSync(
      part,
      partFileText(
        { ...S().documentData(), name: 'Plate' },
        { drawings: [OLD_SHEET], meshes: [], projection: 'first' },
      ),
    );
    const answers = [part, out.pdf, out.dxf, lost.pdf, lost.dxf, lost.svg].flatMap((p) => ['--dialog-answer', p]);
    ({ served, context, page } = await servedPage(dir, answers));
    await page.keyboard.press('Control+o');
    await settled('the opened plate');
  }, 600_000);

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  async function settled(what: string): Promise<void> {
    await until(
      () =>
        page.evaluate((p) => {
          const s = window.__korvelStore!.getState();
          return s.path === p && !s.rebuilding && s.mode === 'model' && (s.result?.bodies.length ?? 0) === 1;
        }, part),
      what,
      1200,
    );
  }

  /** The page point of a sheet point (mm from the paper's top left). */
  async function onSheet(x: number, y: number): Promise<{ x: number; y: number }> {
    const r = await page.locator('.dw-overlay-box').boundingBox();
    return { x: r!.x + (x / 420) * r!.width, y: r!.y + (y / 297) * r!.height };
  }
  async function clickSheet(x: number, y: number): Promise<void> {
    const p = await onSheet(x, y);
    await page.mouse.click(p.x, p.y);
  }
  const message = () => page.locator('.statusbar .message').innerText();
  /** The dimension texts on the sheet, with their colour. */
  const dimTexts = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('.dw-sheet svg text')]
        .filter((t) => /^(Ø?\d+|!)$/.test(t.textContent ?? ''))
        .map((t) => `${t.textContent} ${t.getAttribute('fill')}`),
    );
  const values = async () => (await dimTexts()).map((t) => t.split(' ')[0]).sort();

  async function exportAs(...kinds: string[]): Promise<void> {
    for (const kind of kinds) {
      await page.locator(`[data-label="Export ${kind}"]`).click();
      await until(async () => (await message()) === `${kind} saved`, `${kind} saved`, 600);
    }
  }

  async function toDrawing(): Promise<void> {
    await page.locator('.ribbon-tab', { hasText: 'Environments' }).click();
    await page.locator('[data-label="Drawing"]').click();
    await page.locator('.dw-overlay-box').waitFor();
    await until(async () => (await page.locator('.dw-view.pending').count()) === 0, 'the projected views', 1200);
  }
  async function toModel(): Promise<void> {
    await until(
      async () => {
        await page.keyboard.press('Escape');
        return (await page.locator('.dw-overlay-box').count()) === 0;
      },
      'the model environment',
      20,
    );
  }
  /** Opens the sketch from the browser, types the dimension's new value and finishes the sketch. */
  async function editDimension(sketchId: string, name: string, value: string): Promise<void> {
    await page.locator(`.tree-row[data-id="${sketchId}"]`).dblclick();
    await until(async () => (await page.evaluate(() => window.__korvelStore!.getState().mode)) === 'sketch', 'sketch');
    const label = page.locator(`.sk-label.dim[title^="${name} ="]`);
    await until(async () => (await label.count()) === 1, `the dimension ${name}`);
    await label.click();
    await until(async () => (await page.locator('.dim-input').count()) === 1, 'the value box');
    await page.keyboard.press('Control+a');
    await page.keyboard.type(value);
    await page.keyboard.press('Enter');
    await until(async () => (await page.locator('.dim-input').count()) === 0, 'the value box to close');
    await page.locator('.mode-banner button', { hasText: 'Finish Sketch' }).click();
    await settled(`the plate after ${name} = ${value}`);
  }

  it("keeps the older dimension's points, and follows the width and the hole through an edit, into PDF and DXF, and back on undo", async () => {
    await toDrawing();
    // the older dimension reads what its points say, and nothing is lost
    expect(await values()).toEqual(['160']);
    expect(await page.locator('.statusbar .message', { hasText: 'lost' }).count()).toBe(0);

    // The plate's bottom corners (0, 0) and (180, 0) lie at (155, 175) and (245, 175) on the sheet; its hole of
    // radius 10 about (180, 150), 5 on the sheet.
    await page.locator('[data-label="Dimension"]').click();
    await clickSheet(155.6, 174.4);
    await clickSheet(244.4, 174.4);
    await clickSheet(200, 190);
    await clickSheet(185, 150);
    await page.keyboard.press('Escape');
    await until(async () => (await values()).length === 3, 'the two new dimensions');
    expect(await values()).toEqual(['160', '180', 'Ø20']);

    await toModel();
    await editDimension(features[0].id, 'width', '200');
    await editDimension(features[2].id, 'hole', '24');
    await toDrawing();
    await until(async () => (await values()).join() === '160,200,Ø24', 'the followed values');
    await page.screenshot({ path: 'build/e2e-dims-followed.png' });

    await exportAs('PDF', 'DXF');
    const pdf = run('pdftotext', ['-raw', out.pdf, '-']);
    for (const t of ['200', 'Ø24', '160']) expect(pdf).toContain(t);
    expect(pdf).not.toMatch(/\b180\b/);
    expect(pdf).not.toContain('Ø20');
    expect(dxfDimTexts(out.dxf)).toEqual(['160', '200', 'Ø24']);

    // The model's own undo, twice: the hole and then the width as they were.
    await toModel();
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await until(
      () =>
        page.evaluate(() => {
          const s = window.__korvelStore!.getState();
          const width = s.features[0] as { sketch: { constraints: { name?: string; value?: number }[] } };
          return !s.rebuilding && width.sketch.constraints.find((c) => c.name === 'width')?.value === 180;
        }),
      'the undone width',
      1200,
    );
    await toDrawing();
    await until(async () => (await values()).join() === '160,180,Ø20', 'the values before the edit');

    // Saved with the part: the new dimensions say what they were placed on, the older one still does not.
    await page.keyboard.press('Control+s');
    await until(async () => (await message()) === 'Saved', 'the save', 600);
    const saved = JSON.parse(readFileSync(part, 'utf8')) as { drawings: DrawingSheet[] };
    const dims = saved.drawings[0].dims;
    expect(dims[0]).toEqual(OLD_SHEET.dims[0]);
    expect(dims.slice(1).map((d) => [d.kind, d.aRef?.on, d.bRef?.on])).toEqual([
      ['horizontal', 'vertex', 'vertex'],
      ['diameter', 'centre', 'circle'],
    ]);
    expect(dims[2].aRef?.name).toBe(dims[2].bRef?.name);
    expect(dims[1].aRef?.body).toBe(dims[2].aRef?.body);
  }, 600_000);

  it('leaves the dimension of a hole that an edit took away detached, where it was, and says so', async () => {
    await toModel();
    await page.evaluate((id) => window.__korvelStore!.getState().toggleSuppress(id), features[3].id);
    await until(
      () =>
        page.evaluate(() => {
          const s = window.__korvelStore!.getState();
          return (
            !s.rebuilding &&
            s.result?.features.length === 4 &&
            (s.features[3] as { suppressed?: boolean }).suppressed === true
          );
        }),
      'the plate without its hole',
      1200,
    );
    await toDrawing();
    await until(
      async () => (await message()) === '1 dimension lost its geometry in the model and stays where it was',
      'the message',
      600,
    );
    const shown = await dimTexts();
    expect(shown).toContain(`Ø20 ${DETACHED_COLOUR}`);
    expect(shown).toContain(`! ${DETACHED_COLOUR}`);
    expect(shown.filter((t) => t.endsWith(DETACHED_COLOUR))).toHaveLength(2);
    // selected (its value lies right of the leader's end, at (194, 149)), its panel says what happened
    await clickSheet(196, 148);
    await until(async () => (await page.locator('.dw-detached').count()) === 1, "the detached dimension's panel");
    await page.screenshot({ path: 'build/e2e-dims-detached.png' });
    const near = await onSheet(190, 150);
    await page.screenshot({
      path: 'build/e2e-dims-detached-close.png',
      clip: { x: near.x - 260, y: near.y - 150, width: 520, height: 300 },
    });

    // The files carry it as the sheet shows it: its colour and its marker; the dimensions that follow stay black.
    await exportAs('PDF', 'DXF', 'SVG');
    expect(run('pdftotext', ['-raw', lost.pdf, '-'])).toMatch(/Ø20\s*!/);
    const stream = readFileSync(lost.pdf, 'latin1');
    expect(stream).toMatch(/0\.898 0\.282 0\.302 rg\nBT \/F1 [\d.]+ Tf [\d.]+ [\d.]+ Td \(\\330\d+\) Tj ET/);
    expect(stream).not.toMatch(/rg\nBT [^\n]*\((160|180)\) Tj/);
    expect(dxfDimTextColours(lost.dxf)).toEqual([
      ['!', 1],
      ['160', 256],
      ['180', 256],
      ['Ø20', 1],
    ]);
    const svg = readFileSync(lost.svg, 'utf8');
    expect(svg).toContain(`fill="${DETACHED_COLOUR}">Ø20<`);
    expect(svg).toContain(`fill="${DETACHED_COLOUR}">!<`);
    expect(svg).toContain('fill="#000">180<');
    run('pdftoppm', ['-r', '100', '-png', '-singlefile', lost.pdf, 'build/e2e-dims-detached-pdf']);
  }, 300_000);

  it('finds the same dimensions attached and detached after the file is saved and opened again in a new session', async () => {
    await page.keyboard.press('Control+s');
    await until(async () => (await message()) === 'Saved', 'the save', 600);
    await context.close();
    served.proc.kill();
    ({ served, context, page } = await servedPage(dir, ['--dialog-answer', part]));
    await page.keyboard.press('Control+o');
    await settled('the reopened plate');
    await toDrawing();
    await until(
      async () => (await message()) === '1 dimension lost its geometry in the model and stays where it was',
      'the message after reopening',
      600,
    );
    const shown = (await dimTexts()).sort();
    expect(shown.filter((t) => t.endsWith(DETACHED_COLOUR)).sort()).toEqual([
      `! ${DETACHED_COLOUR}`,
      `Ø20 ${DETACHED_COLOUR}`,
    ]);
    expect(await values()).toEqual(['!', '160', '180', 'Ø20']);

    // the hole back: its dimension finds its circle again, and nothing reads as lost
    await toModel();
    await page.evaluate((id) => window.__korvelStore!.getState().toggleSuppress(id), features[3].id);
    await until(
      () =>
        page.evaluate(() => {
          const s = window.__korvelStore!.getState();
          return !s.rebuilding && !(s.features[3] as { suppressed?: boolean }).suppressed;
        }),
      'the plate with its hole again',
      1200,
    );
    await toDrawing();
    await until(async () => (await values()).join() === '160,180,Ø20', 'the hole dimension attached again');
    expect((await dimTexts()).filter((t) => t.endsWith(DETACHED_COLOUR))).toEqual([]);
  }, 300_000);
});
