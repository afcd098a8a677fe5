// The render environment's registration: it lends the 3D view its studio while registered, tells the Render
// tab whether a path tracer is there, and takes everything away again when unregistered.
import { afterEach, describe, expect, it } from 'vitest';
import type { WebGLRenderer } from 'three';
import { environment, liveView } from '../environments/registry';
import { makeStudio, registerRenderEnvironment } from './environment';
import type { Studio } from './Studio';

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
});
