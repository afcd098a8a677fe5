// The code of the environments not shown at start runs on first use, in Debian's chromium against
// `korvel --serve`: the page is ready with the main script alone, and fetches the rest once start-up is over,
// while its host has just proved itself (once the host may be gone, another program may hold its address), so
// opening the drawing or the studio fetches nothing; a piece of code that fails to load is told as an error
// toast while the window stays usable.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  BOOT_TIMEOUT_MS,
  BOOTING,
  launchBrowser,
  serve,
  servedPage,
  until,
  untilAppReady,
  type Served,
} from './shellHarness';

declare global {
  interface Window {
    /** The scripts the page had asked for when start-up ended. */
    __scriptsAtReady?: string[];
  }
}

// software WebGL that chromium allows for pages (the scene tests' set-up)
const WEBGL_ARGS = ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];

/** Notes the scripts loaded when the page marks start-up as over (before anything waiting for it runs). */
const NOTE_SCRIPTS_AT_READY = () => {
  document.addEventListener(
    'korvel:app-ready',
    () => {
      window.__scriptsAtReady = performance
        .getEntriesByType('resource')
        .map((r) => r.name)
        .filter((n) => n.endsWith('.js'));
    },
    { once: true },
  );
};

/** The chunks' names without their hashes: "assets/Drawing-AbC123.js" is "Drawing". */
const chunkNames = (urls: string[]) =>
  [...new Set(urls.map((u) => /\/assets\/([A-Za-z_.]+)-[\w-]+\.js$/.exec(u)?.[1] ?? u))].sort();

const loadedNow = (page: Page) =>
  page.evaluate(() =>
    performance
      .getEntriesByType('resource')
      .map((r) => r.name)
      .filter((n) => n.endsWith('.js')),
  );

const setEnv = (page: Page, env: string) =>
  page.evaluate((e) => window.__korvelStore!.getState().setEnv(e as 'model'), env);
/**
 * Keeps every toast the page shows from now on, so that a test reads them however long after they went (a toast
 * goes after a few seconds, which a busy machine can spend between two steps of a test).
 */
const keepToasts = (page: Page) =>
  page.evaluate(() => {
    const shown: unknown[] = [];
    (window as unknown as { toastsShown: unknown[] }).toastsShown = shown;
    window.__korvelStore!.subscribe((now, before) => {
      if (now.message && now.message !== before.message) shown.push(now.message);
    });
  });
const toastsShown = (page: Page) => page.evaluate(() => (window as unknown as { toastsShown: unknown[] }).toastsShown);

describe('the environments not shown at start', () => {
  let dir = '';
  let served: Served | undefined;
  let context: BrowserContext | undefined;

  beforeEach(() => {
    dir = mkdtempSync(join(tmpdir(), 'korvel-chunks-'));
  });
  afterEach(async () => {
    await context?.close();
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it(
    'run their code on first use, all of it fetched once start-up is over: opening them fetches nothing more',
    async () => {
      let page: Page;
      ({ served, context, page } = await servedPage(dir, [], { args: WEBGL_ARGS, initScript: NOTE_SCRIPTS_AT_READY }));
      const atReady = await page.evaluate(() => window.__scriptsAtReady ?? []);
      expect(chunkNames(atReady)).toEqual(['main']);

      // every script of the build, as its page pins them, is fetched while the host that just answered is proven
      const built = await page.evaluate(() =>
        Object.keys(
          (JSON.parse(document.querySelector('script[type="importmap"]')!.textContent!) as { integrity: object })
            .integrity,
        ).filter((u) => u.endsWith('.js')),
      );
      expect(chunkNames(built)).toEqual(expect.arrayContaining(['Drawing', 'Studio', 'main', 'tracer']));
      await until(
        async () => chunkNames(await loadedNow(page)).join() === chunkNames(built).join(),
        'every script fetched after start-up',
      );
      const fetched = await loadedNow(page);

      await page.evaluate(() => window.__korvelViewWarmed!());
      await setEnv(page, 'drawing');
      await page.locator('.dw-card').first().waitFor({ timeout: 60_000 });
      await setEnv(page, 'render');
      await until(
        () => page.evaluate(() => !!document.querySelector('.ribbon') && !window.__korvelStore!.getState().message),
        'the studio without an error',
      );
      expect(await loadedNow(page)).toEqual(fetched);
    },
    BOOT_TIMEOUT_MS,
  );

  it(
    'that fail to load are told as an error toast, and the window stays usable',
    async () => {
      served = await serve([], { XDG_CACHE_HOME: join(dir, 'cache') });
      let page: Page;
      ({ context, page } = await launchBrowser(join(dir, 'profile'), { args: WEBGL_ARGS }));
      // from the start: the studio's warm-up asks for its code soon after start-up
      await context.route(/\/assets\/(Drawing|Studio)-[\w-]+\.js$/, (r) => r.abort());
      await page.goto(served.url, BOOTING);
      await untilAppReady(served);
      await page.waitForFunction(() => window.__korvelStore !== undefined);

      await keepToasts(page);
      await setEnv(page, 'drawing');
      const alert = page.locator('[role="alert"]');
      await alert.waitFor({ timeout: 60_000 });
      expect(await alert.innerText()).toMatch(/^The drawing workspace could not be loaded: /);
      expect(await toastsShown(page)).toContainEqual(
        expect.objectContaining({ level: 'error', text: await alert.innerText() }),
      );

      await setEnv(page, 'model');
      await setEnv(page, 'render');
      await until(
        () =>
          page.evaluate(() =>
            /^The render studio could not be loaded: /.test(window.__korvelStore!.getState().message?.text ?? ''),
          ),
        'the studio load failure told',
      );
      // the 3D view stays in place and keeps drawing
      await page.evaluate(() => window.__korvelNextFrame!());
      expect(await page.locator('canvas').count()).toBeGreaterThan(0);
    },
    BOOT_TIMEOUT_MS,
  );
});
