// The render environment's registration: it lends the 3D view its studio while registered, tells the Render
// tab whether a path tracer is there, and takes everything away again when unregistered.
import { afterEach, describe, expect, it } from 'vitest';
import type { WebGLRenderer } from 'three';
import { environment, liveView, publishView } from '../environments/registry';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { allButtons } from '../components/ribbonPanels';
import { loadStudio, makeStudio, registerRenderEnvironment } from './environment';
import type { Studio } from './Studio';
import { studioTab } from './tab';

const renderer = {} as WebGLRenderer;
const stand =
  (missing: string | null, background = true) =>
  () =>
    ({ missing, background }) as unknown as Studio;

let off: (() => void) | null = null;
afterEach(() => {
  off?.();
  off = null;
});

describe('the render environment', () => {
  it('registers one environment and the studio factory, and takes both away', () => {
    off = registerRenderEnvironment();
    expect(environment('render')?.state).toEqual({ tracer: false, open: false });
    expect(liveView('studio')).toBeTypeOf('function');
    off();
    off = null;
    expect([environment('render'), liveView('studio')]).toEqual([undefined, null]);
  });

  it('leaves a factory registered after it alone', () => {
    const first = registerRenderEnvironment();
    off = registerRenderEnvironment();
    const second = liveView('studio');
    first();
    expect(liveView('studio')).toBe(second);
  });

  it.each([
    ['a path tracer', null, true, true],
    ['a path tracer that waits for Render Image', null, false, false],
    ['no float render targets', 'no EXT_color_buffer_float', true, false],
  ])('tells the tab whether the studio traces: %s', (_, missing, background, tracer) => {
    off = registerRenderEnvironment();
    makeStudio(renderer, stand(missing, background));
    expect(environment('render')?.state).toEqual({ tracer, open: false });
  });

  it('Render Image starts a waiting tracer and leaves the studio open', () => {
    resetStore();
    off = registerRenderEnvironment();
    useStore.getState().setEnv('render');
    let started = 0;
    const slot = { live: { fallback: null }, startTracing: () => void started++ };
    const offScene = publishView('scene', { studioSlot: slot } as never);
    allButtons(studioTab(useStore.getState())).find((b) => b.label === 'Render Image')!.run!();
    offScene();
    expect([started, environment('render')?.state]).toEqual([1, { tracer: true, open: true }]);
  });

  it.each([
    ['in the studio, with an error toast', 'render', 'The render studio could not be loaded: Failed to fetch'],
    ['elsewhere (its warm-up), quietly', 'model', ''],
  ] as const)('refuses a studio whose code fails to load %s', async (_, env, toast) => {
    resetStore();
    useStore.getState().setEnv(env);
    const made = loadStudio(renderer, () => Promise.reject(new TypeError('Failed to fetch')));
    await expect(made).rejects.toThrow('The render studio could not be loaded: Failed to fetch');
    expect(useStore.getState().message?.text ?? '').toBe(toast);
  });

  it('makes the studio from its loaded code and tells the tab about its tracer', async () => {
    off = registerRenderEnvironment();
    const Studio = function () {
      return stand(null)();
    } as unknown as typeof import('./Studio').Studio;
    const studio = await loadStudio(renderer, () => Promise.resolve({ Studio } as typeof import('./Studio')));
    expect([(studio as unknown as Studio).missing, environment('render')?.state]).toEqual([
      null,
      { tracer: true, open: false },
    ]);
  });
});
