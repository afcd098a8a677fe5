// The boot sequence's steps, order and minimum times, and the warm-up part it rebuilds.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { boot, firstEdgeMiddle, frame, warmFeatures, warmKernel, type BootDeps } from './boot';
import type { RebuildResult } from './kernel/bundle';
import { emptyMesh } from './kernel/meshBlob';
import type { Feature } from './model/types';

interface Call {
  at: number;
  command: string;
  args: Record<string, unknown>;
}

function harness(over: { warmMs?: number; warmFails?: boolean; fontsMs?: number; kernel?: boolean }) {
  const calls: Call[] = [];
  const delay = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));
  const deps: BootDeps = {
    hasKernel: () => over.kernel ?? true,
    splashStatus: async (text, pct) =>
      void calls.push({ at: Date.now(), command: 'splash_status', args: { text, pct } }),
    appReady: async () => {
      calls.push({ at: Date.now(), command: 'app_ready', args: {} });
      throw new Error('no splash');
    },
    now: () => Date.now(),
    frame,
    fontsReady: () => delay(over.fontsMs ?? 0),
    warmKernel: async () => {
      await delay(over.warmMs ?? 0);
      if (over.warmFails) throw new Error('kernel error');
    },
  };
  return { deps, calls };
}

describe('boot', () => {
  beforeEach(() => {
    vi.useFakeTimers({ now: 0 });
    // a hidden window gets no animation frames: the frame wait must end on its own
    vi.stubGlobal('requestAnimationFrame', () => 0);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each([
    { name: 'fast kernel', warmMs: 100, fontsMs: 50, readyAt: 1200, lastStep: 'Ready' },
    { name: 'slow warm-up', warmMs: 5000, fontsMs: 0, readyAt: 60 + 5000 + 60 + 150, lastStep: 'Ready' },
    { name: 'failed warm-up', warmMs: 10, fontsMs: 0, warmFails: true, readyAt: 1200, lastStep: 'Ready' },
  ])('$name: steps in order and app_ready at $readyAt ms', async ({ warmMs, fontsMs, warmFails, readyAt }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { deps, calls } = harness({ warmMs, fontsMs, warmFails });
    const done = boot(deps);
    await vi.runAllTimersAsync();
    await done;
    expect(calls.map((c) => [c.command, c.args.text ?? null, c.args.pct ?? null])).toEqual([
      ['splash_status', 'Interface loaded', 35],
      ['splash_status', 'Starting the OpenCASCADE kernel…', 50],
      ['splash_status', 'Preparing the viewport…', 90],
      ['splash_status', 'Ready', 100],
      ['app_ready', null, null],
    ]);
    // each frame wait ends after 60 ms without animation frames
    expect(calls[0].at).toBe(60);
    expect(calls[4].at).toBe(readyAt);
    expect(calls[4].at - calls[3].at).toBeGreaterThanOrEqual(150);
    expect(warn.mock.calls.length).toBe(warmFails ? 1 : 0);
    if (warmFails) expect(warn.mock.calls[0][0]).toBe('kernel warm-up failed');
  });

  it('calls no command outside the desktop shell', async () => {
    const { deps, calls } = harness({ kernel: false });
    await boot(deps);
    await vi.runAllTimersAsync();
    expect(calls).toEqual([]);
  });
});

function resultWithEdge(edge: number[] | null): RebuildResult {
  const mesh = emptyMesh();
  if (edge) mesh.edges = [new Float32Array(edge)];
  return { features: [], bodies: [], meshes: [mesh] };
}

describe('warm-up part', () => {
  it('extrudes the square region that holds the circle as its hole', () => {
    const { sketch, extrude } = warmFeatures();
    expect(sketch.regions.length).toBeGreaterThanOrEqual(2);
    const region = sketch.regions[extrude.regions[0]];
    expect(region.loops.length).toBe(2);
    expect(Math.abs(region.area)).toBeCloseTo(400 - Math.PI * 16, 0);
    expect(sketch.geom.map((g) => g.k).sort()).toEqual(['circle', 'line', 'line', 'line', 'line']);
  });

  it.each([
    { name: 'two points', edge: [0, 0, 0, 20, 0, 0], want: [20, 0, 0] },
    { name: 'three points', edge: [0, 0, 0, 10, 1, 2, 20, 0, 0], want: [10, 1, 2] },
    { name: 'five points', edge: [0, 0, 0, 5, 0, 0, 10, 0, 0, 15, 0, 0, 20, 0, 0], want: [10, 0, 0] },
    { name: 'four points', edge: [0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0], want: [2, 0, 0] },
  ])('takes the middle point of the first edge: $name', ({ edge, want }) => {
    expect(firstEdgeMiddle(resultWithEdge(edge))).toEqual(want);
  });

  it('skips the fillet rebuild when the first body has no edge', async () => {
    const runs: Feature[][] = [];
    await warmKernel(async (f) => {
      runs.push(f);
      return resultWithEdge(null);
    });
    expect(runs.map((r) => r.map((f) => f.id))).toEqual([['warm-s', 'warm-e']]);
  });

  it('fillets the edge point of the first rebuild in the second', async () => {
    const runs: Feature[][] = [];
    await warmKernel(async (f) => {
      runs.push(f);
      return resultWithEdge([0, 0, 10, 10, 0, 10, 20, 0, 10]);
    });
    expect(runs.map((r) => r.map((f) => f.id))).toEqual([
      ['warm-s', 'warm-e'],
      ['warm-s', 'warm-e', 'warm-f'],
    ]);
    expect(runs[1][2]).toMatchObject({ type: 'fillet', radius: 1, edges: [{ body: 0, p: [10, 0, 10] }] });
  });
});
