// The kernel bridge of tests that run the front end here and reach the core through a page of
// `korvel --serve` in Debian's chromium: mock '../src/kernel/api' with this module and open the page first.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type Page } from 'playwright-core';
import { BROWSER_ARGS, CHROMIUM, serve } from './shellHarness';

/** The page that carries every command to the core. */
const bridge: { page: Page | null } = { page: null };

export const hasKernel = () => true;

export async function invoke(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  if (!bridge.page) throw new Error('the page bridge is not open');
  const answer = await bridge.page.evaluate(
    async ([c, a]) => {
      try {
        const r = await window.__korvelInvoke!(c, a);
        return r instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(r)) } : { json: r };
      } catch (e) {
        return { error: e instanceof Error ? e.message : String(e) };
      }
    },
    [command, args] as const,
  );
  if ('error' in answer) throw new Error(answer.error);
  return 'bytes' in answer ? new Uint8Array(answer.bytes!).buffer : answer.json;
}

/** Serves the program, opens its page and routes `invoke` through it; answers the closer. */
export async function openBridge(): Promise<() => Promise<void>> {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-bridge-'));
  const served = await serve();
  const context = await chromium.launchPersistentContext(join(dir, 'profile'), {
    executablePath: CHROMIUM,
    headless: true,
    args: BROWSER_ARGS,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(served.url);
  await page.waitForFunction(() => typeof window.__korvelInvoke === 'function');
  bridge.page = page;
  return async () => {
    bridge.page = null;
    await context.close();
    served.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  };
}
