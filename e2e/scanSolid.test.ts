// A scan turned into a solid, in Debian's chromium against `korvel --serve`: New → Mesh / Scan, OpenCASCADE's
// shape.stl (Debian's occt-misc) imported and converted by Mesh to Solid, then its body checked after a switch to
// another tab and back, and after a save, a close and an open in a new host.
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { BOOT_TIMEOUT_MS, openShell, statusTexts, until, type Shell } from './shellHarness';

const SHAPE = '/usr/share/opencascade/data/stl/shape.stl';
const SHOTS = process.env.KORVEL_SHOTS;

interface Shown {
  path: string | null;
  features: string[];
  statuses: string[];
  volumes: number[];
  rebuilding: boolean;
  message: string | null;
}

const shown = (page: Page) =>
  page.evaluate((): Shown => {
    const s = window.__korvelStore!.getState();
    return {
      path: s.path,
      features: s.features.map((f) => f.type),
      statuses: (s.result?.features ?? []).map((f) => f.error ?? 'ok'),
      volumes: (s.result?.bodies ?? []).map((b) => b.volume),
      rebuilding: s.rebuilding,
      message: s.message?.text ?? null,
    };
  });

/** Keeps every error toast the page shows from now on, however briefly (`errors` reads them). */
const watchErrors = (page: Page) =>
  page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { __errors: string[] }).__errors = seen;
    window.__korvelStore!.subscribe((s, prev) => {
      if (s.message && s.message !== prev.message && s.message.level === 'error') seen.push(s.message.text);
    });
  });
const errors = (page: Page) => page.evaluate(() => (window as unknown as { __errors: string[] }).__errors);

/** The part once the rebuilds asked for after `since` rebuild commands are all answered. */
async function settledAfter(shell: Shell, since: number): Promise<Shown> {
  const rebuilds = () => shell.sent.filter((c) => c.command === 'rebuild').length;
  await until(async () => rebuilds() > since && !(await shown(shell.page)).rebuilding, 'the rebuild', 1200);
  return shown(shell.page);
}
const rebuildsSent = (shell: Shell) => shell.sent.filter((c) => c.command === 'rebuild').length;

describe.skipIf(!existsSync(SHAPE))('a scan converted to a solid', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-scan-solid-'));
  const part = join(dir, 'shape scan.korvel');
  const reduced = join(dir, 'reduced.korvel');
  const shells: Shell[] = [];
  // The host the first test opens its saved part in, once that test is through: the second test needs no host of
  // its own and goes on in it, its file dialogs answering that test's import and save after the first's open.
  let leftOpen: Shell | undefined;

  afterAll(async () => {
    for (const s of shells) await s.close();
    rmSync(dir, { recursive: true, force: true });
  });

  // Mended fault: the rebuild after a tab switch or an open ran before the document's meshes were back, and
  // nothing rebuilt when they came: the feature said "mesh body not found" and the part had no body.
  it(
    'keeps its body through a tab switch and back, and through a save, close and open',
    async () => {
      const shell = await openShell(undefined, [SHAPE, part]);
      shells.push(shell);
      const page = shell.page;
      await watchErrors(page);
      const status = await statusTexts(page);
      const tabs = async () => (await page.locator('.topbar .doc-tab .name').allInnerTexts()).map((t) => t.trim());
      const shot = async (name: string) => {
        if (SHOTS) await page.screenshot({ path: join(SHOTS, `scan-solid-${name}.png`) });
      };

      await page.locator('.topbar .tabs > button[title^="New design"]').click();
      await page.locator('.new-design .kind', { hasText: 'Mesh / Scan' }).click();
      await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
      expect(await tabs()).toEqual(['Part1', 'Scan1']);
      await page.locator('.ribbon button[data-label="Import Mesh"]').click();
      expect(await status.next(/^shape\.stl: /, 'the import')).toMatch(/ triangles, 0 hole\(s\)$/);

      let since = rebuildsSent(shell);
      await page.locator('.ribbon button[data-label="Mesh to Solid"]').click();
      const made = await settledAfter(shell, since);
      expect(made.features).toEqual(['meshSolid']);
      expect(made.statuses).toEqual(['ok']);
      expect(made.volumes).toHaveLength(1);
      expect(made.volumes[0]).toBeGreaterThan(0);
      await shot('1-converted');

      await page.locator('.topbar .doc-tab', { hasText: 'Part1' }).locator('.name').click();
      await until(async () => (await shown(page)).features.length === 0, 'the other tab');
      since = rebuildsSent(shell);
      await page.locator('.topbar .doc-tab', { hasText: 'Scan1' }).locator('.name').click();
      const back = await settledAfter(shell, since);
      expect(back.statuses).toEqual(['ok']);
      expect(back.volumes).toEqual(made.volumes);
      expect(await errors(page)).toEqual([]);
      await shot('2-switched-back');

      await page.keyboard.press('Control+s');
      await status.next(/^Saved$/, 'the save');
      await shell.close();
      shells.pop();

      const again = await openShell(undefined, [part, SHAPE, reduced]);
      shells.push(again);
      await watchErrors(again.page);
      since = rebuildsSent(again);
      await again.page.keyboard.press('Control+o');
      await until(async () => (await shown(again.page)).path === part, 'the open');
      const opened = await settledAfter(again, since);
      expect(opened.features).toEqual(['meshSolid']);
      expect(opened.statuses).toEqual(['ok']);
      expect(opened.volumes).toEqual(made.volumes);
      expect(await errors(again.page)).toEqual([]);
      if (SHOTS) await again.page.screenshot({ path: join(SHOTS, 'scan-solid-3-opened.png') });
      leftOpen = again;
    },
    BOOT_TIMEOUT_MS,
  );

  // Mended fault: a mesh change undone back to the saved file left the part marked unsaved.
  it(
    'clears the unsaved mark when Reduce is undone back to the saved meshes, and sets it again on redo',
    async () => {
      const shell = leftOpen ?? (await openShell(undefined, [SHAPE, reduced]));
      if (shell !== leftOpen) shells.push(shell);
      const page = shell.page;
      const marked = async () => (await page.locator('.topbar .doc-tab.active').innerText()).includes('●');
      const dirty = () => page.evaluate(() => window.__korvelStore!.getState().dirty);
      const status = await statusTexts(page);
      await page.locator('.topbar .tabs > button[title^="New design"]').click();
      await page.locator('.new-design .kind', { hasText: 'Mesh / Scan' }).click();
      await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
      await page.locator('.ribbon button[data-label="Import Mesh"]').click();
      await status.next(/^shape\.stl: /, 'the import');
      await page.keyboard.press('Control+s');
      await status.next(/^Saved$/, 'the save');
      expect([await dirty(), await marked()]).toEqual([false, false]);

      await page.locator('.ribbon button[data-label="Reduce"]').click();
      await status.next(/^Reduced to /, 'the reduction');
      expect([await dirty(), await marked()]).toEqual([true, true]);
      await page.keyboard.press('Control+z');
      await until(async () => !(await dirty()), 'the undo');
      expect(await marked()).toBe(false);
      await page.keyboard.press('Control+y');
      await until(async () => await dirty(), 'the redo');
      expect(await marked()).toBe(true);
    },
    BOOT_TIMEOUT_MS,
  );
});
