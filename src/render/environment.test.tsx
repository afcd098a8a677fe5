// The render environment's registration: it lends the 3D view its studio while registered, tells the Render
// tab whether a path tracer is there, and takes everything away again when unregistered.
import { afterEach, describe, expect, it } from 'vitest';
import type { WebGLRenderer } from 'three';
import { environment, liveView, publishView } from '../environments/registry';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { allButtons } from '../components/ribbonPanels';
import { makeStudio, registerRenderEnvironment } from './environment';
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
});
