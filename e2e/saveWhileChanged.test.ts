// Saves in Debian's chromium against `korvel --serve` that meet a change: a part with a large scan saved while a
// mesh or a drawing sheet is added and its tab is left stays unsaved, and closing it asks; a new part saved as
// renamed.korvel holds that name, in the file and in the tab of a new host that opens it.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page, Route } from 'playwright-core';
import { afterAll, afterEach, describe, expect, it } from 'vitest';
import { OFF_THREAD_BYTES } from '../src/components/partFileSave';
import { extrudedRectangle, largeScanPartText } from './parts';
import { BOOT_TIMEOUT_MS, Hosts, until, watchedCall } from './shellHarness';

const SHOTS = process.env.KORVEL_SHOTS;

interface Shown {
  docName: string;
  path: string | null;
  dirty: boolean;
  sidesOff: string[];
  rebuilding: boolean;
  message: string | null;
}

const shown = (page: Page) =>
  page.evaluate((): Shown => {
    const s = window.__korvelStore!.getState();
    return {
      docName: s.docName,
      path: s.path,
      dirty: s.dirty,
      sidesOff: s.sidesOff,
      rebuilding: s.rebuilding,
      message: s.message?.text ?? null,
    };
  });
const tabs = async (page: Page) =>
  (await page.locator('.topbar .doc-tab').allInnerTexts()).map((t) => t.replace(/\n/g, ''));
const newPart = async (page: Page) => {
  await page.locator('.topbar .tabs > button[title^="New design"]').click();
  await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
};
const press = (page: Page, label: string) => page.locator(`.ribbon button[data-label="${label}"]`).click();

/**
 * Holds back the core's answer to the next part-file save, as a write to a slow disk would (the file itself is
 * written at once): `reached` once the save is on its way, `release` lets its answer through.
 */
async function holdTheSave(page: Page): Promise<{ reached: Promise<void>; release: () => void }> {
  let arrived = () => {};
  const reached = new Promise<void>((r) => (arrived = r));
  let release = () => {};
  const held = new Promise<void>((r) => (release = r));
  let taken = false;
  const holding = async (route: Route) => {
    const head = route.request().headers();
    const call = await watchedCall(page, head['x-korvel-channel'], Number(head['x-korvel-call']));
    if (taken || call.path !== '/ipc/save_text_checked') return route.continue();
    taken = true;
    const response = await route.fetch();
    arrived();
    await held;
    await route.fulfill({ response });
    // let go only once the held answer is through: a route let go while its handler runs is handled twice
    await page.unroute('**/ipc-call', holding);
  };
  await page.route('**/ipc-call', holding);
  return { reached, release };
}

// The smallest grid whose arrays (12 bytes a point, 24 a square) pass the size from which the page builds a part's
// file text off its thread and streams it to the host: the save takes the way a large part's takes, while the test
// holds its answer back for as long as it needs.
const LARGE_ENOUGH = Math.ceil(Math.sqrt(OFF_THREAD_BYTES / 36)) + 1;

describe('a change made while the file is written', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-save-change-'));
  const features = extrudedRectangle(20, 10, 10);
  const hosts = new Hosts(dir);

  afterEach(() => hosts.closeAll());

  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  // Each test boots its own hosts (two, for the last), and a boot on a loaded machine takes half a minute and
  // more: the tests wait as a boot does, their own waits failing first where a step never comes.

  // Mended fault: the save of a tab left while its file was written compared only the features, so a mesh or a
  // drawing sheet added meanwhile was taken as saved, though the file lacked it, and the tab closed without asking.
  it.each<[string, string, (page: Page) => Promise<void>, { meshes: number; drawings: number }]>([
    [
      'a mesh',
      'meshes',
      async (page) => {
        await page.evaluate(() => window.__korvelStore!.getState().setEnv('mesh'));
        await page.locator('button', { hasText: 'Create Box' }).click();
      },
      { meshes: 1, drawings: 0 },
    ],
    [
      'a drawing sheet',
      'drawings',
      async (page) => {
        await page.evaluate(() => window.__korvelStore!.getState().setEnv('drawing'));
        await press(page, 'New Sheet');
      },
      { meshes: 1, drawings: 0 },
    ],
  ])(
    'leaves the part unsaved when %s is added and its tab left during the write, and closing it asks',
    async (what, side, add, written) => {
      const big = join(dir, `big-${side}.korvel`);
      writeFileSync(big, largeScanPartText(features, `big-${side}`, LARGE_ENOUGH));
      // the host's dialogs answer in turn: the open, then the two questions on closing
      const page = await hosts.start(side, [big, 'no', 'yes']);
      await page.keyboard.press('Control+o');
      await until(async () => (await shown(page)).path === big, 'the open', 2400);
      await until(async () => !(await shown(page)).rebuilding, 'the rebuild', 2400);
      // an edit, so the save has something to write
      const edited = extrudedRectangle(20, 10, 15);
      await page.evaluate((f) => window.__korvelStore!.getState().commit(f), edited);
      expect((await shown(page)).dirty).toBe(true);

      const save = await holdTheSave(page);
      await page.keyboard.press('Control+s');
      await save.reached;
      await add(page);
      await until(async () => (await shown(page)).sidesOff.includes(side), `${what} taken as a change`);
      await newPart(page);
      expect(await tabs(page)).toEqual([`big-${side}●`, 'Part1']);
      save.release();
      await until(async () => (await shown(page)).message === 'Saved', 'the save', 2400);

      const file = JSON.parse(readFileSync(big, 'utf8'));
      expect(file.features[1].distance).toBe(15);
      expect({ meshes: file.meshes.length, drawings: file.drawings.length }).toEqual(written);
      expect(file.name).toBe(`big-${side}`);
      expect(await tabs(page)).toEqual([`big-${side}●`, 'Part1']);

      await page.locator('.topbar .doc-tab', { hasText: 'big' }).locator('.name').click();
      expect(await shown(page)).toMatchObject({ path: big, dirty: true, sidesOff: [side] });
      if (SHOTS) await page.screenshot({ path: join(SHOTS, `save-change-${side}.png`) });
      // the question answered No keeps the tab, Yes closes it; a tab taken as saved would close at once
      const close = page.locator('.topbar .doc-tab', { hasText: 'big' }).locator('button.close');
      await close.click();
      await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
      expect(await tabs(page)).toEqual([`big-${side}●`, 'Part1']);
      await close.click();
      await until(async () => (await tabs(page)).length === 1, 'the tab closed');
      expect(await tabs(page)).toEqual(['Part1']);
    },
    BOOT_TIMEOUT_MS,
  );

  // Mended fault: the file text was made before the part took the name of its file, so it held "Part1" and
  // opened again as Part1.
  it(
    'writes the name a new part is saved under into its file, and a new host opens it under that name',
    async () => {
      const renamed = join(dir, 'renamed.korvel');
      const page = await hosts.start('first', [renamed]);
      await page.evaluate((f) => window.__korvelStore!.getState().commit(f), features);
      await page.keyboard.press('Control+s');
      await until(async () => (await shown(page)).message === 'Saved', 'the save');
      expect(JSON.parse(readFileSync(renamed, 'utf8')).name).toBe('renamed');
      expect(await tabs(page)).toEqual(['renamed']);
      await hosts.closeNewest();

      const again = await hosts.start('second', [renamed]);
      await again.keyboard.press('Control+o');
      await until(async () => (await shown(again)).path === renamed, 'the open');
      expect((await shown(again)).docName).toBe('renamed');
      expect(await tabs(again)).toEqual(['renamed']);
    },
    BOOT_TIMEOUT_MS,
  );
});
