// The shell the browser tests of what a user sees at window sizes share: a box part on disk that the file
// dialogs answer for an assembly's two inserts, new documents from the New dialog, and that assembly.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { BOX_PART } from './boxPart';
import { openShell, until, type Shell } from './shellHarness';

/** The shell at a window size, with a box part to insert twice; `close` also removes the part. */
export async function openFitShell(size: { width: number; height: number }): Promise<Shell> {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-fit-'));
  const box = join(dir, 'box.korvel');
  writeFileSync(box, JSON.stringify(BOX_PART));
  const shell = await openShell({ ...size }, [box, box]);
  await shell.page.locator('.ribbon-body .rb-large').first().waitFor();
  const close = shell.close;
  return {
    ...shell,
    close: async () => {
      await close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** A new document of this kind from the New dialog, in a tab of its own. */
export async function newDesign(p: Page, kind: 'Part Design' | 'Assembly Design'): Promise<void> {
  await p.locator('.topbar .tabs > button[title^="New design"]').click();
  await p.locator('.dialog .kind', { hasText: kind }).click();
  await p.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
  await until(async () => (await p.locator('.dialog').count()) === 0, 'the new tab');
}

/** A new assembly with the box part inserted twice. */
export async function twoBoxAssembly(p: Page): Promise<void> {
  await newDesign(p, 'Assembly Design');
  await until(async () => (await p.locator('.asm-browser').count()) === 1, 'the assembly browser');
  await p.waitForFunction(() => window.__korvelAsm !== undefined);
  for (const n of [1, 2]) {
    await p.locator('.ribbon button', { hasText: 'Insert Part' }).first().click();
    await until(
      () => p.evaluate((k) => (window.__korvelAsm!.getState().doc?.occurrences.length ?? 0) === k, n),
      `part ${n} inserted`,
    );
  }
}
