// The boot sequence's steps, order and minimum times, and the warm-up part it rebuilds.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  boot,
  firstEdgeMiddle,
  firstViewFrame,
  frame,
  VIEW_WAIT_MS,
  warmFeatures,
  warmKernel,
  warmUpOnce,
  type BootDeps,
  type WarmDeps,
} from './boot';
import { publishView } from './environments/registry';
import type { Scene } from './viewport/Scene';
import type { RebuildResult } from './kernel/bundle';
import { emptyMesh } from './kernel/meshBlob';
import type { Feature } from './model/types';

interface Call {
  at: number;
  command: string;
  args: Record<string, unknown>;
}

const delay = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

function harness(over: { viewMs?: number; kernel?: boolean }) {
  const calls: Call[] = [];
  const deps: BootDeps = {
    hasKernel: () => over.kernel ?? true,
    splashStatus: async (text, pct) =>
      void calls.push({ at: Date.now(), command: 'splash_status', args: { text, pct } }),
    appReady: async () => {
      calls.push({ at: Date.now(), command: 'app_ready', args: {} });
      throw new Error('no splash');
    },
    frame,
    viewDrawn: () => (over.viewMs === undefined ? firstViewFrame(VIEW_WAIT_MS) : delay(over.viewMs)),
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
    { name: 'a view drawn at once', viewMs: 0, readyAt: 120 },
    { name: 'a view drawn late', viewMs: 3000, readyAt: 3120 },
    // no view ever mounted (a page that cannot draw): the window shows once the wait gives up
    { name: 'no view at all', viewMs: undefined, readyAt: 60 + VIEW_WAIT_MS + 60 },
  ])('$name: steps in order, app_ready as soon as the view is drawn ($readyAt ms)', async ({ viewMs, readyAt }) => {
    const { deps, calls } = harness({ viewMs });
    const done = boot(deps);
    await vi.runAllTimersAsync();
    await done;
    expect(calls.map((c) => [c.command, c.args.text ?? null, c.args.pct ?? null])).toEqual([
      ['splash_status', 'Interface loaded', 35],
      ['splash_status', 'Preparing the viewport…', 90],
      ['splash_status', 'Ready', 100],
      ['app_ready', null, null],
    ]);
    // each frame wait ends after 60 ms without animation frames, and nothing else is waited for
    expect(calls[0].at).toBe(60);
    expect(calls[3].at).toBe(readyAt);
  });

  it('shows the window once a view mounted later draws its first frame', async () => {
    let drawn: () => void = () => {};
    const { deps, calls } = harness({});
    const done = boot(deps);
    await vi.advanceTimersByTimeAsync(500);
    expect(calls.map((c) => c.command)).not.toContain('app_ready');
    const off = publishView('scene', {
      nextFrame: () => new Promise<void>((ok) => (drawn = ok)),
    } as unknown as Scene);
    await vi.advanceTimersByTimeAsync(500);
    expect(calls.map((c) => c.command)).not.toContain('app_ready');
    drawn();
    await vi.advanceTimersByTimeAsync(60);
    await done;
    off();
    expect(calls.at(-1)).toMatchObject({ command: 'app_ready', at: 1060 });
  });

  it('calls no command outside the desktop shell', async () => {
    const { deps, calls } = harness({ kernel: false });
    await boot(deps);
    await vi.runAllTimersAsync();
    expect(calls).toEqual([]);
  });
});

describe('kernel warm-up after start-up', () => {
  function warmHarness(over: { first: boolean; fails?: 'claim' | 'warm' }) {
    const done: string[] = [];
    const deps: WarmDeps = {
      claim: async () => {
        done.push('claim');
        if (over.fails === 'claim') throw new Error('host gone');
        return over.first;
      },
      warmKernel: async () => {
        done.push('warm');
        if (over.fails === 'warm') throw new Error('kernel error');
      },
      idle: (fn) => {
        done.push('idle');
        fn();
      },
    };
    return { deps, done };
  }

  it.each([
    {
      name: 'the first page of a host warms',
      first: true,
      fails: undefined,
      want: 'warmed',
      steps: ['idle', 'claim', 'warm'],
    },
    { name: 'a later page does not', first: false, fails: undefined, want: 'skipped', steps: ['idle', 'claim'] },
    {
      name: 'a failed warm-up is told',
      first: true,
      fails: 'warm' as const,
      want: 'failed',
      steps: ['idle', 'claim', 'warm'],
    },
    {
      name: 'a failed claim warms nothing',
      first: true,
      fails: 'claim' as const,
      want: 'failed',
      steps: ['idle', 'claim'],
    },
  ])('$name', async ({ first, fails, want, steps }) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { deps, done } = warmHarness({ first, fails });
    expect(await warmUpOnce(deps)).toBe(want);
    expect(done).toEqual(steps);
    expect(warn.mock.calls.map((c) => c[0])).toEqual(fails ? ['kernel warm-up failed'] : []);
    warn.mockRestore();
  });

  it('waits for a quiet moment before it asks the host', async () => {
    let quiet: () => void = () => {};
    const { deps, done } = warmHarness({ first: true });
    deps.idle = (fn) => (quiet = fn);
    const result = warmUpOnce(deps);
    await Promise.resolve();
    expect(done).toEqual([]);
    quiet();
    expect(await result).toBe('warmed');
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
