// Start-up in the main window: reports progress into the splash until the interface and an empty view are
// drawn, asks the core to show the main window, and warms the kernel afterwards, once per host.
import { appReady, claimWarmUp, hasKernel, splashStatus } from './kernel/api';
import { liveView, useEnvironments } from './environments/registry';
import { whenIdle } from './lib/idle';
import { rebuild } from './kernel/rebuild';
import { finalizeSketch } from './model/store/finalize';
import type { ExtrudeFeature, Feature, FilletFeature, SketchFeature, V3 } from './model/types';
import type { RebuildResult } from './kernel/bundle';
import type { SketchData } from './sketch/types';

/** What the boot sequence needs from its surroundings; tests swap these. */
export interface BootDeps {
  hasKernel: () => boolean;
  splashStatus: (text: string, pct: number) => Promise<unknown>;
  appReady: () => Promise<unknown>;
  frame: () => Promise<void>;
  /** Resolves once the 3D view has drawn its first frame (empty as it starts), or the wait for it gave up. */
  viewDrawn: () => Promise<unknown>;
}

/** What the kernel's warm-up after start-up needs; tests swap these. */
export interface WarmDeps {
  /** True for the one page of its host that warms the kernel; false for every later one. */
  claim: () => Promise<boolean>;
  warmKernel: () => Promise<unknown>;
  /** Runs fn in a quiet moment of the page. */
  idle: (fn: () => void) => void;
}

/** Sends one progress step to the splash window without waiting; a failure is ignored. */
export function status(text: string, pct: number, send: BootDeps['splashStatus'] = splashStatus): void {
  send(text, pct).catch(() => undefined);
}

/** Two animation frames, or 60 ms, whichever comes first: a hidden window may get no frames at all. */
export function frame(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 60);
    if (typeof requestAnimationFrame !== 'function') return;
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(timer);
        resolve();
      }),
    );
  });
}

/** The warm-up part's sketch: a 20 mm square around a circle of radius 4. */
export function warmSketch(): SketchData {
  const pt = (id: string, x: number, y: number) => ({ id, x, y });
  const line = (id: string, p1: string, p2: string) => ({ id, kind: 'line' as const, p1, p2 });
  return {
    points: [pt('a', 0, 0), pt('b', 20, 0), pt('c', 20, 20), pt('d', 0, 20), pt('o', 10, 10)],
    entities: [
      line('l1', 'a', 'b'),
      line('l2', 'b', 'c'),
      line('l3', 'c', 'd'),
      line('l4', 'd', 'a'),
      { id: 'h', kind: 'circle', c: 'o', r: 4 },
    ],
    constraints: [],
  };
}

/** The middle point of a body's first edge polyline, or null when the body has no edge. */
export function firstEdgeMiddle(result: RebuildResult): V3 | null {
  const poly = result.meshes[0]?.edges[0];
  if (!poly || poly.length < 3) return null;
  const at = Math.floor(poly.length / 6) * 3;
  return [poly[at], poly[at + 1], poly[at + 2]];
}

/** The warm-up parts: the sketch, the extrusion of its holed region, and a fillet on one edge. */
export function warmFeatures(): { sketch: SketchFeature; extrude: ExtrudeFeature; fillet: (p: V3) => FilletFeature } {
  const bare: SketchFeature = {
    id: 'warm-s',
    name: 'warm',
    type: 'sketch',
    plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
    sketch: warmSketch(),
    geom: [],
    regions: [],
  };
  const sketch = finalizeSketch(bare, warmSketch());
  const holed = sketch.regions.findIndex((r) => r.loops.length > 1);
  const extrude = {
    id: 'warm-e',
    name: 'warm',
    type: 'extrude',
    sketch: 'warm-s',
    regions: [holed >= 0 ? holed : 0],
    distance: 10,
    distance2: 0,
    direction: 'one',
    through: false,
    reverse: false,
    operation: 'new',
  } as ExtrudeFeature;
  const fillet = (p: V3) =>
    ({ id: 'warm-f', name: 'warm', type: 'fillet', radius: 1, edges: [{ body: 0, p }] }) as FilletFeature;
  return { sketch, extrude, fillet };
}

/**
 * Rebuilds the warm-up part twice, straight through the core and outside the part store: the extrusion
 * with a hole, then the same with a fillet, so the first real rebuild finds the kernel's code loaded.
 */
export async function warmKernel(run: (features: Feature[]) => Promise<RebuildResult> = rebuild): Promise<void> {
  const { sketch, extrude, fillet } = warmFeatures();
  const first = await run([sketch, extrude]);
  const p = firstEdgeMiddle(first);
  if (p) await run([sketch, extrude, fillet(p)]);
}

/**
 * How long the boot waits for the 3D view's first frame before it shows the window anyway: a view that cannot
 * draw (no WebGL) must not keep the user from the rest of the program until the core's own fallback.
 */
export const VIEW_WAIT_MS = 20_000;

/**
 * Resolves once the 3D view, whenever it is mounted, has drawn a frame; or after `limit` ms. The view draws its
 * first frame in an idle moment, not an animation frame, so this ends in a hidden window too.
 */
export function firstViewFrame(limit = VIEW_WAIT_MS): Promise<void> {
  return new Promise((resolve) => {
    let asked = false;
    const timer = setTimeout(done, limit);
    const stop = useEnvironments.subscribe(look);
    function done() {
      clearTimeout(timer);
      stop();
      resolve();
    }
    function look() {
      const scene = liveView('scene');
      if (!scene || asked) return;
      asked = true;
      void scene.nextFrame().then(done);
    }
    look();
  });
}

const defaultDeps: BootDeps = {
  hasKernel,
  splashStatus,
  appReady,
  frame,
  viewDrawn: () => firstViewFrame(),
};

/**
 * The boot sequence; resolves once `app_ready` has been asked for (at once outside the desktop shell). The
 * window shows as soon as the ribbon, the model browser and an empty view are drawn: nothing else is waited for.
 */
export async function boot(deps: BootDeps = defaultDeps): Promise<void> {
  if (!deps.hasKernel()) return;
  // the ribbon and the model browser are in the first commit
  await deps.frame();
  status('Interface loaded', 35, deps.splashStatus);
  status('Preparing the viewport…', 90, deps.splashStatus);
  await deps.viewDrawn();
  // the frame handed to the screen
  await deps.frame();
  status('Ready', 100, deps.splashStatus);
  await deps.appReady().catch(() => undefined);
}

const defaultWarmDeps: WarmDeps = {
  claim: claimWarmUp,
  warmKernel: () => warmKernel(),
  idle: (fn) => whenIdle(fn),
};

/** What came of the warm-up: run here, left to the page of the host that ran it, or failed. */
export type WarmUp = 'warmed' | 'skipped' | 'failed';

/**
 * Warms the kernel in a quiet moment after start-up, unless an earlier page of the same host did: the first real
 * rebuild then finds its code loaded. A failure costs only the warm-up, and is told as a warning.
 */
export function warmUpOnce(deps: WarmDeps = defaultWarmDeps): Promise<WarmUp> {
  return new Promise<void>((resolve) => deps.idle(resolve)).then(async () => {
    try {
      if (!(await deps.claim())) return 'skipped';
      await deps.warmKernel();
      return 'warmed';
    } catch (e) {
      console.warn('kernel warm-up failed', e);
      return 'failed';
    }
  });
}
