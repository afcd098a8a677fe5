// The render studio as the shell sees it: its tab, the part's property panel beside it (at an assembly's
// top level too), and the studio it lends the 3D view while the environment is entered.
import type { WebGLRenderer } from 'three';
import { patchState, publishView, registerEnvironment, type Environment } from '../environments/registry';
import { useStore } from '../model/store';
import { trackPartStore } from '../model/store/track';
import { PropertyPanel } from '../components/PropertyPanel';
import type { StudioLike } from '../viewport/scene/studioSlot';
import { errorText } from '../lib/errors';
import { loadCode } from '../lib/lazyCode';
import type { Studio } from './Studio';
import { studioTab } from './tab';
import { RENDER_TIP_IMAGES, RENDER_TOOL_INFO } from './tips';

declare module '../environments/ids' {
  interface EnvironmentStates {
    render: {
      /** A path tracer is there to render, so a requested render is under way. */
      tracer: boolean;
      /** The part's workspace is the studio's. */
      open?: boolean;
    };
  }
}

export function renderEnvironment(parts: Partial<Environment<'render'>> = {}): Environment<'render'> {
  return {
    id: 'render',
    // above the assembly, whose tab list it adds its tab to
    layer: 45,
    isOpen: (t) => t.states.render?.open === true,
    state: { tracer: false, open: useStore.getState().env === 'render' },
    track: trackPartStore('render', (s) => ({ open: s.env === 'render' })),
    ribbon: {
      tabs: [{ id: 'studio', label: 'Render', contextual: () => true, panels: studioTab }],
      shown: (tabs, t) => (t.states.render?.open ? [...tabs, 'studio'] : tabs),
      follow: (prev, next, tab) => (next.states.render?.open && !prev.states.render?.open ? 'studio' : tab),
    },
    columns: { panel: () => <PropertyPanel /> },
    tips: { info: RENDER_TOOL_INFO, pictures: RENDER_TIP_IMAGES },
    ...parts,
  };
}

/** Makes the studio on the view's renderer and tells the tab whether it can path trace there. */
export function makeStudio(renderer: WebGLRenderer, make: (r: WebGLRenderer) => Studio): StudioLike {
  const studio = make(renderer);
  // where the tracer waits for Render Image, the button shows no render under way until then
  patchState('render', { tracer: studio.missing === null && studio.background });
  return studio;
}

/**
 * The studio's code (its stage, lights and the path tracer's gradient) loads when the view first warms or
 * enters the studio; a load that fails while the studio is open is told as an error toast.
 */
export function loadStudio(renderer: WebGLRenderer, load = () => import('./Studio')): Promise<StudioLike> {
  return loadCode('The render studio', load).then(
    (m) => makeStudio(renderer, (r) => new m.Studio(r)),
    (e: unknown) => {
      if (useStore.getState().env === 'render') useStore.getState().toast(errorText(e), 'error');
      throw e;
    },
  );
}

/** Registers the environment and the studio the 3D view makes on entering it; the result takes both away. */
export function registerRenderEnvironment(): () => void {
  const off = registerEnvironment(renderEnvironment());
  const offStudio = publishView('studio', (renderer: WebGLRenderer) => loadStudio(renderer));
  return () => {
    offStudio();
    off();
  };
}
