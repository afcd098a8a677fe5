// One file, one tab, in Debian's chromium against `korvel --serve`: a file reached through a bind mount (or, where
// the test may not mount, a hard link) and through a hard link opens in the tab it already has, also while that
// tab still reads it; an export onto a file open as a document asks the open-tab question and No keeps it; a host
// stopped after its save replaced the file and before it answered leaves no false question for the next save.
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { shown, tabs } from './pageFiles';
import { depthOf, extrudedPartText, extrudedRectangle, largeScanPartText } from './parts';
import { invokeThroughPage, questions, restartableHost, servedPage, until, type Served } from './shellHarness';

const SHOTS = process.env.KORVEL_SHOTS;

const edit = (page: Page, depth: number) =>
  page.evaluate((f) => window.__korvelStore!.getState().commit(f), extrudedRectangle(20, 10, depth));

/** The paths the page asks its host to name from now on, in order: an open asks it of its file as it begins. */
function namesAsked(page: Page): string[] {
  const asked: string[] = [];
  page.on('request', (req) => {
    if (req.method() === 'POST' && new URL(req.url()).pathname === '/ipc/file_identity')
      asked.push((JSON.parse(req.postData() || '{}') as { path: string }).path);
  });
  return asked;
}

/**
 * Waits until an open of each of `paths` has begun (each file's name asked of the host) and has gone where it goes:
 * the host answers the page's questions about files in the order they were asked, so once a question asked after
 * the opens' own is answered, theirs were, and each open went on with its answers.
 */
async function untilOpensDecided(page: Page, named: string[], paths: string[], anyFile: string): Promise<void> {
  await until(() => paths.every((p) => named.includes(p)), `the opens of ${paths.join(' and ')}`);
  await invokeThroughPage(page, 'file_stamp', { path: anyFile });
}

/** The folder `real` again at `mnt` through a bind mount, where this test may mount: true when it could. */
function bindMount(real: string, mnt: string): boolean {
  mkdirSync(mnt);
  try {
    execFileSync('mount', ['--bind', real, mnt], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

describe('every name of one file is one tab', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-one-tab-'));
  const real = join(dir, 'real');
  const a = join(real, 'a.korvel');
  const big = join(real, 'big.korvel');
  const hard = join(dir, 'hard.korvel');
  const bigHard = join(dir, 'big-hard.korvel');
  let mounted = false;
  let other = '';
  let served: Served;
  let context: BrowserContext;
  let page: Page;
  let asked: string[];
  let named: string[];
  const pageErrors: string[] = [];
  const fileMenu = async (item: string) => {
    await page.locator('.ribbon-tab.file').click();
    await page.locator('.menu.file .menu-item', { hasText: item }).click();
  };

  beforeAll(async () => {
    mkdirSync(real);
    writeFileSync(a, extrudedPartText('a', 10));
    writeFileSync(big, largeScanPartText(extrudedRectangle(20, 10, 10), 'big'));
    linkSync(a, hard);
    linkSync(big, bigHard);
    mounted = bindMount(real, join(dir, 'mnt'));
    // without a mount, a second path to the same file through a hard link of its own
    other = mounted ? join(dir, 'mnt', 'a.korvel') : join(dir, 'second.korvel');
    if (!mounted) linkSync(a, other);
    const answers = [a, other, hard, big, bigHard, a, 'no', a, 'no'];
    ({ served, context, page } = await servedPage(
      dir,
      answers.flatMap((x) => ['--dialog-answer', x]),
    ));
    asked = questions(page);
    named = namesAsked(page);
    page.on('pageerror', (e) => pageErrors.push(e.message));
  });

  afterAll(async () => {
    await context?.close();
    served?.proc.kill();
    if (mounted) execFileSync('umount', ['-l', join(dir, 'mnt')], { stdio: 'ignore' });
    rmSync(dir, { recursive: true, force: true });
  });

  it('opens a file again through a bind mount (or a second path) and a hard link in its own tab', async () => {
    await page.keyboard.press('Control+o');
    await until(async () => (await shown(page)).path === a, 'the open of a.korvel');
    expect(statSync(other).ino).toBe(statSync(a).ino);
    for (const name of [other, hard]) {
      await page.keyboard.press('Control+o');
      // the dialog's answer is taken, and nothing else opens
      await untilOpensDecided(page, named, [name], a);
      expect(await tabs(page), name).toEqual(['a']);
      expect((await shown(page)).path).toBe(a);
    }
  });

  it('a second open while the first still reads a large file goes to the tab that reads it', async () => {
    await page.keyboard.press('Control+o');
    await page.keyboard.press('Control+o');
    // the host hands the two dialogs their answers on threads of its own, so either name may come back first:
    // the tab holds the one whose open came first, and the other open goes to it
    const names = [big, bigHard];
    await until(async () => names.includes((await shown(page)).path ?? ''), 'the open of big.korvel', 2400);
    await untilOpensDecided(page, named, names, a);
    expect(await tabs(page)).toEqual(['a', 'big']);
    expect(names).toContain((await shown(page)).path);
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'one-tab-per-file.png') });
  });

  it('an export onto the file of another tab, or of this one, asks the open-tab question; No keeps the file', async () => {
    const before = readFileSync(a, 'utf8');
    await fileMenu('Export STEP…');
    await until(() => asked.length === 1, 'the question about a.korvel');
    expect(asked[0]).toBe('a.korvel is open in another tab. Replace the file and close that tab?');
    await page.locator('.topbar .doc-tab', { hasText: /^a/ }).locator('.name').click();
    await until(async () => (await shown(page)).path === a, 'the tab of a.korvel');
    await fileMenu('Export STL…');
    await until(() => asked.length === 2, 'the question about its own file');
    expect(asked[1]).toBe(
      "a.korvel is this document's own file. Replace it with the export? The document stays open, unsaved and without a file.",
    );
    await page.evaluate(() => new Promise((r) => setTimeout(r, 500)));
    expect(readFileSync(a, 'utf8')).toBe(before);
    expect(await tabs(page)).toEqual(['a', 'big']);
    expect(await shown(page)).toMatchObject({ path: a, dirty: false });
    expect(pageErrors).toEqual([]);
  });
});

describe('a host stopped after its save replaced the file and before it answered', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-unanswered-'));
  const g = join(dir, 'g.korvel');
  let host: Awaited<ReturnType<typeof restartableHost>>;

  beforeAll(async () => {
    writeFileSync(g, extrudedPartText('g', 10));
    host = await restartableHost(dir, [g]);
  });

  afterAll(() => host?.close());

  // The row: the next Ctrl+S asked "g.korvel was changed by another program…" about the page's own save.
  it('the next save knows the file holds its own last save and asks nothing', async () => {
    const { page } = host;
    await page.keyboard.press('Control+o');
    await until(async () => (await shown(page)).path === g, 'the open of g.korvel');
    await edit(page, 31);
    // the host writes the file, then stops before its answer reaches the page
    await page.route('**/ipc/save_text_checked', async (route) => {
      await route.fetch();
      host.first.proc.kill('SIGKILL');
      await route.abort('connectionreset');
    });
    await page.keyboard.press('Control+s');
    await until(async () => (await shown(page)).message?.startsWith('Save failed') ?? false, 'the unanswered save');
    await page.unroute('**/ipc/save_text_checked');
    expect(depthOf(g)).toBe(31);
    expect(await shown(page)).toMatchObject({ path: g, dirty: true });

    await host.restart([]);
    const asked = questions(page);
    await page.locator('.host-banner').waitFor({ state: 'detached' });
    await edit(page, 32);
    await page.keyboard.press('Control+s');
    await until(async () => (await shown(page)).message === 'Saved', 'the save through the host started again');
    expect(asked).toEqual([]);
    expect(depthOf(g)).toBe(32);
    expect(await shown(page)).toMatchObject({ path: g, dirty: false });
    expect(host.pageErrors).toEqual([]);
  });
});
