// An assembly as a document in Debian's chromium against `korvel --serve`: New → Assembly opens a tab of its
// own, Ctrl+S writes a .korasm file, and Ctrl+O hands that file back to the assembly.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { servedPage, until, type Served } from './shellHarness';

const SHOTS = process.env.KORVEL_SHOTS;

describe('an assembly document', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-assembly-'));
  const file = join(dir, 'Rig.korasm');
  let served: Served;
  let context: BrowserContext;
  let page: Page;

  const tabs = async () => (await page.locator('.topbar .doc-tab').allInnerTexts()).map((t) => t.replace(/\n/g, ''));
  const state = () =>
    page.evaluate(() => {
      const s = window.__korvelStore!.getState();
      return { docName: s.docName, path: s.path, dirty: s.dirty, message: s.message?.text ?? null };
    });
  const newDesign = async (label: string) => {
    await page.locator('.topbar .tabs > button[title^="New design"]').click();
    await page.locator('.new-design .kind', { hasText: label }).click();
    await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
  };

  beforeAll(async () => {
    ({ served, context, page } = await servedPage(dir, ['--dialog-answer', file, '--dialog-answer', file]));
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('opens in a tab of its own, saves as .korasm and opens again from the file', async () => {
    await newDesign('Assembly Design');
    expect(await tabs()).toEqual(['Part1', 'Assembly1']);
    await until(
      async () => (await page.locator('.ribbon-tab', { hasText: 'Assemble' }).count()) > 0,
      'the Assemble tab',
    );
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'assembly-new.png') });

    await page.keyboard.press('Control+s');
    await until(async () => (await state()).message === 'Saved', 'the save');
    expect(existsSync(file)).toBe(true);
    const saved = JSON.parse(readFileSync(file, 'utf8'));
    expect(saved).toEqual({
      format: 'korvel-assembly',
      version: 1,
      name: 'Rig',
      units: 'mm',
      components: [],
      occurrences: [],
      joints: [],
    });
    expect(await state()).toMatchObject({ docName: 'Rig', path: file, dirty: false });
    expect(await tabs()).toEqual(['Part1', 'Rig']);

    // the part tab is no assembly: its ribbon is the part's again
    await page.locator('.topbar .doc-tab', { hasText: 'Part1' }).click();
    await until(
      async () => (await page.locator('.ribbon-tab', { hasText: 'Assemble' }).count()) === 0,
      'the part ribbon',
    );
    await page.locator('.topbar .doc-tab', { hasText: 'Rig' }).locator('button.close').click();
    expect(await tabs()).toEqual(['Part1']);

    await page.keyboard.press('Control+o');
    await until(async () => (await state()).path === file, 'the open');
    const opened = await state();
    expect(opened).toMatchObject({ docName: 'Rig', dirty: false });
    expect(opened.message ?? '').not.toMatch(/fail/i);
    await until(
      async () => (await page.locator('.ribbon-tab', { hasText: 'Assemble' }).count()) > 0,
      'the Assemble tab again',
    );
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'assembly-reopened.png') });
  });
});
