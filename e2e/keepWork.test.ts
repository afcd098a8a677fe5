// Nothing lost across tabs, other programs and the host, in Debian's chromium against `korvel --serve`: Save As
// onto a file open in another tab or onto an existing file asks; a file another program changed is not written
// over without a question; a host killed and started again on its address leaves the page's work in the page,
// offers it as a download and takes the next save once the new run's address is pasted; the browser's reload asks
// before unsaved work goes.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { depthOf, extrudedPartText, extrudedRectangle } from './parts';
import { pasteAddress, questions, restartableHost, servedPage, until, type Served } from './shellHarness';

const SHOTS = process.env.KORVEL_SHOTS;
const HOST_STOPPED = "The program's host stopped; your open documents are kept in this page.";

interface Shown {
  path: string | null;
  dirty: boolean;
  depth: number | undefined;
  message: string | null;
}

const shown = (page: Page) =>
  page.evaluate((): Shown => {
    const s = window.__korvelStore!.getState();
    const extrude = s.features[1] as { distance?: number } | undefined;
    return { path: s.path, dirty: s.dirty, depth: extrude?.distance, message: s.message?.text ?? null };
  });

/** Gives the active document the rectangle extruded `depth` mm: an edit, unsaved. */
const edit = (page: Page, depth: number) =>
  page.evaluate((f) => window.__korvelStore!.getState().commit(f), extrudedRectangle(20, 10, depth));

const tabs = async (page: Page) =>
  (await page.locator('.topbar .doc-tab').allInnerTexts()).map((t) => t.replace(/\n/g, ''));

describe('two tabs on one file, and a file another program changed', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-keep-'));
  const a = join(dir, 'a.korvel');
  const a2 = join(dir, 'a2.korvel');
  const c = join(dir, 'c.korvel');
  const g = join(dir, 'g.korvel');
  let served: Served;
  let context: BrowserContext;
  let page: Page;
  let asked: string[];
  const pageErrors: string[] = [];

  beforeAll(async () => {
    writeFileSync(a, extrudedPartText('a', 10));
    writeFileSync(c, extrudedPartText('c', 10));
    writeFileSync(g, extrudedPartText('g', 10));
    // the dialogs and questions in the order the tests meet them
    const answers = [a, a, 'no', a, 'yes', a2, c, 'no', g, 'no'];
    ({ served, context, page } = await servedPage(
      dir,
      answers.flatMap((x) => ['--dialog-answer', x]),
    ));
    asked = questions(page);
    page.on('pageerror', (e) => pageErrors.push(e.message));
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it('Save As onto the file of another tab asks; No writes nothing, Yes leaves the other tab its work unsaved', async () => {
    await page.keyboard.press('Control+o');
    await until(async () => (await shown(page)).path === a, 'the open of a.korvel');
    await edit(page, 21);
    await page.locator('.topbar .tabs > button[title^="New design"]').click();
    await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
    await edit(page, 22);
    expect(await tabs(page)).toEqual(['a●', 'Part1●']);

    await page.keyboard.press('Control+Shift+S');
    await until(() => asked.length === 1, 'the question about the other tab');
    expect(asked[0]).toBe(
      'a.korvel is open in another tab, with unsaved changes. Replace the file? That tab keeps its changes, unsaved and without a file.',
    );
    expect(depthOf(a)).toBe(10);
    expect(await shown(page)).toMatchObject({ path: null, dirty: true });

    await page.keyboard.press('Control+Shift+S');
    await until(async () => (await shown(page)).message === 'Saved', 'the save over a.korvel');
    expect(depthOf(a)).toBe(22);
    expect(await tabs(page)).toEqual(['a●', 'a']);

    // the first tab's Ctrl+S no longer writes over the file: it asks where its own work goes
    await page.locator('.topbar .doc-tab').first().click();
    expect(await shown(page)).toMatchObject({ path: null, dirty: true, depth: 21 });
    await page.keyboard.press('Control+s');
    await until(async () => (await shown(page)).path === a2, 'the save of the first tab');
    expect([depthOf(a), depthOf(a2)]).toEqual([22, 21]);
    expect(await tabs(page)).toEqual(['a2', 'a']);

    await page.keyboard.press('Control+Shift+S');
    await until(() => asked.length === 3, 'the question about c.korvel');
    expect(asked).toEqual([asked[0], asked[0], 'c.korvel already exists. Replace it?']);
    expect(depthOf(c)).toBe(10);
    expect(pageErrors).toEqual([]);
  });

  it('a save over a file another program changed asks, and No keeps the file as that program wrote it', async () => {
    await page.keyboard.press('Control+o');
    await until(async () => (await shown(page)).path === g, 'the open of g.korvel');
    await edit(page, 41);
    writeFileSync(g, extrudedPartText('g', 77));
    await page.keyboard.press('Control+s');
    await until(() => asked.length === 4, 'the question about g.korvel');
    expect(asked[3]).toBe('g.korvel was changed by another program since it was opened. Replace it?');
    await until(async () => (await shown(page)).message?.startsWith('Not saved') ?? false, 'the answer');
    expect(depthOf(g)).toBe(77);
    expect(await shown(page)).toMatchObject({ path: g, dirty: true, depth: 41 });
    expect(pageErrors).toEqual([]);
  });

  // The page takes its key out of its address as it loads: the reloaded page once showed a broken program.
  it('the browser’s reload with unsaved work asks first; staying keeps the work, leaving says what to open', async () => {
    const question = page.waitForEvent('dialog');
    void page.reload().catch(() => undefined);
    const dialog = await question;
    expect(dialog.type()).toBe('beforeunload');
    await dialog.dismiss();
    expect(await shown(page)).toMatchObject({ path: g, dirty: true, depth: 41 });

    const again = page.waitForEvent('dialog');
    void page.reload().catch(() => undefined);
    await (await again).accept();
    const banner = page.locator('.host-banner[data-state="noKey"]');
    await banner.waitFor();
    expect(await banner.locator('.update-head').innerText()).toBe(
      'This page was opened without its key, so it reaches no program.',
    );
    expect(await banner.locator('.update-line').innerText()).toContain(
      'Open the address the program printed when it started, http://127.…/#token=…',
    );
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'reloaded-without-key.png') });
  });
});

describe('a host killed and started again on its address', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-host-'));
  const saved = join(dir, 'kept.korvel');
  let host: Awaited<ReturnType<typeof restartableHost>>;

  beforeAll(async () => {
    host = await restartableHost(dir);
  });

  afterAll(() => host?.close());

  it('says so, offers the document as a download, and saves once the host is back', async () => {
    const { first, page } = host;
    await edit(page, 33);
    first.proc.kill('SIGKILL');
    const banner = page.locator('.host-banner');
    await banner.waitFor();
    expect(await banner.locator('.update-head').innerText()).toBe(HOST_STOPPED);
    // the top bar's pill no longer says the kernel is ready
    expect(await page.locator('.topbar .pill').innerText()).toBe('Host stopped · documents kept in this page');
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'host-stopped.png') });

    // a save meanwhile ends in words, not an uncaught error
    await page.keyboard.press('Control+s');
    await until(async () => (await shown(page)).message?.startsWith('Save failed') ?? false, 'the failed save');
    expect((await shown(page)).message).toBe(
      "Save failed: the program's host stopped; your open documents are kept in this page",
    );
    // closing the tab asks in the page itself, and No keeps it
    await page.locator('.topbar .doc-tab.active button.close').click();
    const ask = page.locator('.host-ask .ask-message');
    await ask.waitFor();
    expect(await ask.innerText()).toBe('Close Part1 without saving?');
    await page.locator('.host-ask button', { hasText: 'No' }).click();
    expect(await tabs(page)).toEqual(['Part1●']);

    const downloading = page.waitForEvent('download');
    await banner.locator('button', { hasText: 'Download Part1' }).click();
    const download = await downloading;
    expect(download.suggestedFilename()).toBe('Part1.korvel');
    const text = readFileSync((await download.path())!, 'utf8');
    const file = JSON.parse(text) as { format: string; features: { distance?: number }[] };
    expect([file.format, file.features[1].distance]).toEqual(['korvel', 33]);

    // the next run prints an address of its own and serves the page's again, but nothing of the earlier run
    // opens it: the page keeps waiting, its work still offered as downloads, until the new address is pasted
    const second = await host.restart([saved]);
    expect(second.token).not.toBe(first.token);
    await new Promise((r) => setTimeout(r, 2500));
    expect(await banner.locator('button', { hasText: 'Download Part1' }).count()).toBe(1);
    await pasteAddress(page, second);
    await until(async () => (await page.locator('.topbar .pill').innerText()).startsWith('Kernel ready'), 'the pill');
    await page.keyboard.press('Control+s');
    await until(async () => (await shown(page)).path === saved, 'the save through the host started again');
    expect(depthOf(saved)).toBe(33);
    expect(await shown(page)).toMatchObject({ dirty: false, message: 'Saved' });
    expect(host.pageErrors).toEqual([]);
  });
});
