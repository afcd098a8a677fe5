// A part made in the part store rebuilds in the real core: the store's rebuild loop sends its kernel
// document through the page's command bridge in Debian's chromium and reads the bundle back.
import type { ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

/** The page that carries every command of this test to the core. */
const bridge = vi.hoisted(() => ({ page: null as unknown as import('playwright-core').Page }));

vi.mock('../src/kernel/api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../src/kernel/api')>()),
  hasKernel: () => true,
  invoke: async (command: string, args: Record<string, unknown>) => {
    const { invokeThroughPage } = await import('./shellHarness');
    return invokeThroughPage(bridge.page, command, args);
  },
}));

import { useStore, initialState } from '../src/model/store';
import { startRebuilder } from '../src/kernel/rebuilder';
import { SketchBuilder } from '../src/sketch/builder';
import { ORIGIN_PLANES, type Feature } from '../src/model/types';
import { launchBrowser, serve, until } from './shellHarness';

const S = () => useStore.getState();

/** Waits until the shown result is the rebuild of exactly these features. */
async function rebuilt(ids: string[]): Promise<void> {
  await until(
    () => !S().rebuilding && JSON.stringify(S().result?.features.map((f) => f.id)) === JSON.stringify(ids),
    `a rebuild of ${ids}`,
    600,
  );
}

/** Draws a closed w × h rectangle in a new sketch on XY and finishes it. */
function sketchRectangle(w: number, h: number): string {
  S().startSketch(ORIGIN_PLANES.XY);
  const b = new SketchBuilder();
  b.rect(0, 0, w, h);
  expect(S().setSketch(b.sk)).toBe(true);
  const id = S().editSketchId!;
  S().finishSketch();
  return id;
}

describe('a part from the store rebuilt by the core', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-rebuild-'));
  let proc: ChildProcess;
  let context: BrowserContext;
  let page: Page;
  let stop = () => {};

  beforeAll(async () => {
    const served = await serve();
    proc = served.proc;
    ({ context, page } = await launchBrowser(join(dir, 'profile')));
    await page.goto(served.url);
    await page.waitForFunction(() => typeof window.__korvelInvoke === 'function');
    bridge.page = page;
  });

  afterAll(async () => {
    await context?.close();
    proc?.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  beforeEach(() => {
    useStore.setState(initialState());
    stop = startRebuilder();
  });
  afterEach(() => stop());

  it.each([
    ['one way', { direction: 'one', distance: 10 }, 2000, [0, 0, 0, 20, 10, 10]],
    ['symmetric', { direction: 'symmetric', distance: 10 }, 2000, [0, 0, -5, 20, 10, 5]],
    ['two ways', { direction: 'two', distance: 10, distance2: 5 }, 3000, [0, 0, -5, 20, 10, 10]],
  ])('extrudes a 20 × 10 rectangle %s to the right volume', async (_n, params, volume, bbox) => {
    const sketchId = sketchRectangle(20, 10);
    S().startCommand('extrude');
    expect(S().command!.draft).toMatchObject({ sketch: sketchId, regions: [0] });
    S().updateDraft(params as Partial<Feature>);
    const id = S().command!.draft.id;
    await rebuilt([sketchId, id]);
    expect(S().previewing).toBe(true);
    S().okCommand();
    expect(S().features.map((f) => f.id)).toEqual([sketchId, id]);
    await until(() => !S().previewing && !S().rebuilding, 'the rebuild of the confirmed part', 600);
    const r = S().result!;
    expect(r.features).toEqual([
      { id: sketchId, ok: true },
      { id, ok: true },
    ]);
    expect(r.bodies).toHaveLength(1);
    expect(r.bodies[0].volume).toBeCloseTo(volume, 6);
    r.bodies[0].bbox.forEach((v, i) => expect(v).toBeCloseTo(bbox[i], 4));
    expect(r.bodies[0].key).toBe(id);
    expect(S().meshes).toHaveLength(1);
    expect(S().meshes[0].indices.length).toBeGreaterThan(0);
    expect(S().meshes[0].faces).toHaveLength(6);
  });

  it('shows a feature the core cannot build as a toast of its name and error', async () => {
    const sketchId = sketchRectangle(5, 5);
    const broken = {
      id: 'fx',
      name: 'Extrusion7',
      type: 'extrude',
      sketch: 'nope',
      regions: [0],
      distance: 3,
      distance2: 3,
      direction: 'one',
      through: false,
      reverse: false,
      operation: 'new',
    } as Feature;
    S().commit([...S().features, broken]);
    await rebuilt([sketchId, 'fx']);
    expect(S().result!.features[1]).toEqual({ id: 'fx', ok: false, error: 'sketch not found' });
    expect(S().message).toEqual({ text: 'Extrusion7: sketch not found', level: 'error' });
  });
});
