// An assembly's drawing in Debian's chromium against `korvel --serve`: an assembly of two plates opened
// from its file, its front view projected through the core, a parts list placed from the ribbon, Auto
// Balloon, and the sheet exported as PDF, which qpdf checks and pdftotext reads.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { assemblyFileText } from '../src/assembly/types/file';
import { IDENTITY } from '../src/assembly/types/records';
import { blankSheet } from '../src/drawing/store';
import { initialState, useStore } from '../src/model/store';
import { SketchBuilder } from '../src/sketch/builder';
import { ORIGIN_PLANES, type Feature } from '../src/model/types';
import { openPage, serve, until, type Served } from './shellHarness';

const S = () => useStore.getState();
const run = (cmd: string, args: string[]) => execFileSync(cmd, args, { encoding: 'utf8' });

/** The features of a 60 x 30 x 10 plate. */
function plateFeatures(): Feature[] {
  useStore.setState(initialState());
  S().startSketch(ORIGIN_PLANES.XY);
  const b = new SketchBuilder();
  b.rect(0, 0, 60, 30);
  expect(S().setSketch(b.sk)).toBe(true);
  S().finishSketch();
  S().startCommand('extrude');
  S().updateDraft({ distance: 10 } as Partial<Feature>);
  S().okCommand();
  expect(S().features.map((f) => f.type)).toEqual(['sketch', 'extrude']);
  return S().features;
}

/** Two plates side by side, one in aluminium, and a sheet with the assembly's front view. */
function assemblyText(): string {
  const features = plateFeatures();
  const moved = [...IDENTITY];
  moved[12] = 80;
  const sheet = blankSheet(1);
  sheet.views = [
    {
      id: 'front',
      name: 'Front',
      kind: 'base',
      dir: [0, 0, 1],
      xdir: [1, 0, 0],
      x: 200,
      y: 120,
      scale: 1,
      hidden: false,
    },
  ] as typeof sheet.views;
  return assemblyFileText({
    name: 'Plates',
    units: 'mm',
    doc: {
      components: [
        { id: 'plate', name: 'Plate', part: { features } },
        { id: 'cover', name: 'Cover', part: { features, material: 'Aluminium 6061' } },
      ],
      occurrences: [
        { id: 'o1', comp: 'plate', name: 'Plate:1', T: [...IDENTITY], grounded: true },
        { id: 'o2', comp: 'cover', name: 'Cover:1', T: moved },
      ],
      joints: [],
    },
    drawings: [sheet],
  });
}

describe('an assembly drawing with a parts list', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-asm-drawing-'));
  const file = join(dir, 'plates.korasm');
  const pdf = join(dir, 'plates.pdf');
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    writeFileSync(file, assemblyText());
    served = await serve(['--dialog-answer', file, '--dialog-answer', pdf], { XDG_CACHE_HOME: join(dir, 'cache') });
    ({ context, page } = await openPage(served, dir));
    await page.keyboard.press('Control+o');
    await until(
      () => page.evaluate((p) => window.__korvelStore!.getState().path === p, file),
      'the opened assembly',
      600,
    );
  }, 120_000);

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  async function clickSheet(x: number, y: number): Promise<void> {
    const r = await page.locator('.dw-overlay-box').boundingBox();
    await page.mouse.click(r!.x + (x / 420) * r!.width, r!.y + (y / 297) * r!.height);
  }
  const status = () => page.locator('.statusbar .message').innerText();

  it('projects the front view, places the parts list and balloons, and exports a sound PDF', async () => {
    // what the Assemble tab's Drawing button runs
    await page.evaluate(() => window.__korvelStore!.getState().setEnv('drawing'));
    await page.locator('.dw-overlay-box').waitFor();
    await page.locator('[data-label="Update Views"]').click();
    await until(async () => (await page.locator('.dw-view.pending').count()) === 0, 'the front view lines', 600);

    await until(
      async () => (await page.locator('.dw-panels').innerText()).includes('views follow it'),
      'the assembly card',
      100,
    );
    await page.locator('[data-label="Parts List"]').click();
    await clickSheet(20, 200);
    await page.locator('[data-label="Auto Balloon"]').click();
    await until(async () => (await status()) === '2 balloons added', '2 balloons added', 600);
    await page.screenshot({ path: process.env.KORVEL_SHOT ?? join(dir, 'sheet.png') });

    await page.locator('[data-label="Export PDF"]').click();
    await until(async () => (await status()) === 'PDF saved', 'PDF saved', 600);
    expect(existsSync(pdf)).toBe(true);
    expect(run('qpdf', ['--check', pdf])).toContain('No syntax or stream encoding errors found');
    const words = run('pdftotext', ['-layout', pdf, '-']);
    for (const text of ['PARTS LIST', 'PART NAME', 'Plate', 'Cover', 'Aluminium 6061', 'Steel S235'])
      expect(words).toContain(text);
  });
});
