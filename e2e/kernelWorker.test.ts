// The geometry kernel's worker process in the real program: a crash during a rebuild is answered with a
// text, the page keeps its part, and the same program rebuilds the next change in a new worker.
import type { ChildProcess } from 'node:child_process';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';

/** The page that carries every command to the core, and the fault the next rebuilds ask the worker for. */
const bridge = vi.hoisted(() => ({ page: null as unknown as import('playwright-core').Page, fault: '' }));

vi.mock('../src/kernel/api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../src/kernel/api')>()),
  hasKernel: () => true,
  invoke: async (command: string, args: Record<string, unknown>) => {
    const { invokeThroughPage } = await import('./shellHarness');
    const sent = bridge.fault && command === 'rebuild' ? { ...args, __fault: bridge.fault } : args;
    return invokeThroughPage(bridge.page, command, sent);
  },
}));

import { useStore, initialState } from '../src/model/store';
import { startRebuilder } from '../src/kernel/rebuilder';
import { SketchBuilder } from '../src/sketch/builder';
import { ORIGIN_PLANES, type Feature } from '../src/model/types';
import { launchBrowser, serve, until } from './shellHarness';

const S = () => useStore.getState();
const STOPPED = 'the geometry kernel stopped while rebuilding; nothing was changed';

/** The kernel worker: the one child process of the program. */
function workerOf(proc: ChildProcess): number {
  const children = execFileSync('pgrep', ['-P', String(proc.pid)], { encoding: 'utf8' })
    .trim()
    .split('\n');
  expect(children).toHaveLength(1);
  return Number(children[0]);
}

describe('the kernel worker of the real program', () => {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-worker-'));
  let proc: ChildProcess;
  let context: BrowserContext;
  let page: Page;
  let stop = () => {};

  beforeAll(async () => {
    // No time limit: stalled calls then end only with the worker.
    const served = await serve([], { KORVEL_TEST_HOOKS: '1', KORVEL_KERNEL_TIME_LIMIT: '0' });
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
    bridge.fault = '';
    useStore.setState(initialState());
    stop = startRebuilder();
  });
  afterEach(() => stop());

  it('answers a rebuild whose worker crashed with a text and rebuilds the next change of the kept part', async () => {
    S().startSketch(ORIGIN_PLANES.XY);
    const b = new SketchBuilder();
    b.rect(0, 0, 20, 10);
    expect(S().setSketch(b.sk)).toBe(true);
    const sketchId = S().editSketchId!;
    S().finishSketch();
    S().startCommand('extrude');
    S().updateDraft({ distance: 10 } as Partial<Feature>);
    S().okCommand();
    const extrudeId = S().features[1].id;
    const settled = () => !S().previewing && !S().rebuilding;
    const volumeIs = (v: number) => Math.abs((S().result?.bodies[0]?.volume ?? 0) - v) < 1e-6;
    await until(() => settled() && volumeIs(2000), 'the first rebuild', 600);
    const firstWorker = workerOf(proc);

    const withDistance = (d: number) => S().features.map((f) => (f.id === extrudeId ? { ...f, distance: d } : f));
    bridge.fault = 'abort';
    S().commit(withDistance(20) as Feature[]);
    await until(() => S().message?.text === `Kernel error: ${STOPPED}`, 'the crash text', 600);
    expect(S().features.map((f) => f.id)).toEqual([sketchId, extrudeId]);
    expect((S().features[1] as Feature & { distance: number }).distance).toBe(20);
    expect(S().result!.bodies[0].volume).toBeCloseTo(2000, 6); // the last good result stays on screen
    expect(proc.exitCode).toBeNull();

    bridge.fault = '';
    S().commit(withDistance(30) as Feature[]);
    await until(() => settled() && volumeIs(6000), 'the next rebuild', 600);
    expect(S().meshes[0].faces).toHaveLength(6);
    expect(proc.exitCode).toBeNull();
    expect(workerOf(proc)).not.toBe(firstWorker);
  });

  it('answers every call in flight when the worker dies: the innocent ones from the next worker', async () => {
    const answers = await page.evaluate(async () => {
      const invoke = window.__korvelInvoke!;
      const doc = JSON.stringify({ features: [] });
      const settle = (p: Promise<unknown>) =>
        p.then(
          (r) => (typeof r === 'string' ? r : 'resolved'),
          (e: unknown) => (e instanceof Error ? e.message : String(e)),
        );
      const innocent = [
        settle(invoke('rebuild', { doc, __fault: 'nap' })),
        settle(invoke('rebuild', { doc, __fault: 'nap' })),
        settle(
          invoke('export_model', {
            doc,
            path: '/nonexistent/a.step',
            format: 'step',
            names: null,
            colors: null,
            name: null,
            __fault: 'nap',
          }),
        ),
      ];
      await new Promise((r) => setTimeout(r, 300));
      const crash = settle(invoke('rebuild', { doc, __fault: 'segv' }));
      return Promise.all([...innocent, crash]);
    });
    expect(answers).toEqual(['rested', 'rested', 'rested', STOPPED]);
    const after = await page.evaluate(async () => {
      const r = await window.__korvelInvoke!('rebuild', { doc: JSON.stringify({ features: [] }) });
      return r instanceof ArrayBuffer ? r.byteLength : -1;
    });
    expect(after).toBeGreaterThan(0);
  });
});
