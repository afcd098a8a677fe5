// The render studio in Debian's chromium against `korvel --serve`: a path-traced render of a box reaches its
// sample count and Save Image writes it as a PNG; where the graphics lack float render targets the studio shows
// its raster preview with the message saying why.
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, describe, expect, it } from 'vitest';
import { NO_FLOAT_TARGETS } from '../src/render/floatTargets';
import { extrudedRectangle } from './parts';
import { readPng } from './png';
import { openPage, serve, until, untilDone, type Served } from './shellHarness';

/** A folder to keep the saved render in, to look at it. */
const SHOTS = process.env.KORVEL_SHOTS;

// software WebGL that chromium allows for pages (the scene tests' set-up)
const WEBGL_ARGS = ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'];

/** Hides the float colour buffer extension from every WebGL context, as a driver without it would. */
const WITHOUT_FLOAT_TARGETS = () => {
  const proto = WebGL2RenderingContext.prototype as unknown as { getExtension(name: string): unknown };
  const original = proto.getExtension;
  proto.getExtension = function (this: WebGL2RenderingContext, name: string) {
    return name === 'EXT_color_buffer_float' ? null : original.call(this, name);
  };
};

describe('the render studio', () => {
  // software WebGL on a shared machine takes minutes to compile the tracer and seconds per sample
  const SAMPLES = 2;
  // longer than compiling the tracer ever took, the one step that shows no progress
  const TRACER_STALL_MS = 300_000;
  const opened: { dir: string; served?: Served; context?: BrowserContext }[] = [];

  afterAll(async () => {
    for (const { dir, served, context } of opened) {
      await context?.close();
      served?.proc.kill();
      rmSync(dir, { recursive: true, force: true });
    }
  });

  /**
   * The program with a box part, entered into the render studio with a few samples at a small scale, in a folder
   * of its own (`dir`); its save dialog answers `render.png` there.
   */
  async function studio(withoutFloat: boolean): Promise<{ page: Page; dir: string }> {
    const dir = mkdtempSync(join(tmpdir(), 'korvel-render-'));
    const open: (typeof opened)[number] = { dir };
    opened.push(open);
    const served = (open.served = await serve(['--dialog-answer', join(dir, 'render.png')], {
      XDG_CACHE_HOME: join(dir, 'cache'),
    }));
    const { context, page } = await openPage(served, dir, {
      args: WEBGL_ARGS,
      viewport: { width: 1000, height: 640 },
      initScript: withoutFloat ? WITHOUT_FLOAT_TARGETS : undefined,
    });
    open.context = context;
    await page.evaluate((f) => window.__korvelStore!.getState().commit(f), extrudedRectangle(40, 20, 10));
    await page.waitForFunction(() => {
      const s = window.__korvelStore!.getState();
      return !s.rebuilding && (s.result?.bodies.length ?? 0) === 1;
    });
    await page.evaluate(
      ([n]) => {
        const s = window.__korvelStore!.getState();
        s.setRender({ raytrace: true, maxSamples: n, scale: 0.5 });
        s.setEnv('render');
      },
      [SAMPLES],
    );
    return { page, dir };
  }

  // The path trace and the preview need no program of their own: they share one, the preview after the trace.
  let withFloat: ReturnType<typeof studio> | undefined;
  const sharedStudio = () => (withFloat ??= studio(false));

  const progress = (page: Page) => page.locator('.render-progress').innerText();

  it('path traces up to the sample count and saves the picture as a PNG', async () => {
    const { page, dir } = await sharedStudio();
    const png = join(dir, 'render.png');
    // headless chromium compiles programs in the foreground: the tracer waits for Render Image
    await page.locator('button[data-label="Render Image"]').first().click();
    // the page answers nothing while it compiles the tracer, minutes on two busy cores: only a readout that
    // stays the same that long fails the wait
    const last = await untilDone(
      (timeout) => page.locator('.render-progress').innerText({ timeout }),
      (text) => text.includes(`${SAMPLES} / ${SAMPLES}`),
      'the last sample',
      TRACER_STALL_MS,
    );
    expect(last).toContain('Render complete');
    // the render holds at its count
    await page.waitForTimeout(1000);
    expect(await progress(page)).toContain(`${SAMPLES} / ${SAMPLES}`);

    await page.locator('button[data-label="Save Image"]').first().click();
    await until(() => existsSync(png), 'the saved render');
    if (SHOTS) {
      copyFileSync(png, join(SHOTS, 'render-studio.png'));
      await page.screenshot({ path: join(SHOTS, 'render-studio-window.png') });
    }
    const img = readPng(new Uint8Array(readFileSync(png)));
    const canvas = await page.locator('.viewport-canvas canvas').first().boundingBox();
    expect(img.width).toBe(Math.round(canvas!.width));
    // a lit stage, not an empty picture: the gradient and the box give many different colours
    const colours = new Set<number>();
    for (let i = 0; i < img.pixels.length; i += img.channels * 97)
      colours.add((img.pixels[i] << 16) | (img.pixels[i + 1] << 8) | img.pixels[i + 2]);
    expect(colours.size).toBeGreaterThan(20);
  }, 900_000);

  it('shows the gradient behind the realtime preview in the orthographic view, with the ground off', async () => {
    const { page } = await sharedStudio();
    await page.evaluate(() => {
      const s = window.__korvelStore!.getState();
      s.setView({ perspective: false });
      s.setRender({ raytrace: false, ground: false, lighting: 'studio' });
    });
    const canvas = page.locator('.viewport-canvas canvas').first();
    // a frame drawn after the settings, however late a busy page draws
    await page.waitForTimeout(1500);
    await page.evaluate(() => window.__korvelNextFrame!());
    const shot = readPng(await canvas.screenshot());
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'render-studio-ortho.png') });
    // the corners show the studio's gradient (white at the top to grey below), not the black of no backdrop
    const at = (x: number, y: number) => {
      const i = (y * shot.width + x) * shot.channels;
      return [shot.pixels[i], shot.pixels[i + 1], shot.pixels[i + 2]];
    };
    for (const [x, y] of [
      [4, 4],
      [shot.width - 5, 4],
      [4, shot.height - 5],
      [shot.width - 5, shot.height - 5],
    ])
      expect(Math.min(...at(x, y))).toBeGreaterThan(60);
    expect(at(shot.width >> 1, 4)[0]).toBeGreaterThan(at(shot.width >> 1, shot.height - 5)[0]);
  }, 300_000);

  it('shows the raster preview and says why where float render targets are missing', async () => {
    const { page } = await studio(true);
    await until(async () => (await progress(page)) === NO_FLOAT_TARGETS, 'the fallback message');
    if (SHOTS) await page.screenshot({ path: join(SHOTS, 'render-studio-fallback.png') });
    // the Render Image button is not shown as running: there is nothing to run it
    const renderImage = page.locator('button[data-label="Render Image"]').first();
    expect(await renderImage.getAttribute('class')).not.toContain('rb-active');
  });
});
