// The render studio as the shell sees it: its tab, and the part's property panel beside it (at an assembly's
// top level too).
import { registerEnvironment, type Environment } from '../environments/registry';
import { PropertyPanel } from '../components/PropertyPanel';
import { studioTab } from './tab';

declare module '../environments/ids' {
  interface EnvironmentStates {
    render: {
      /** A path tracer is there to render, so a requested render is under way. */
      tracer: boolean;
    };
  }
}

export function renderEnvironment(parts: Partial<Environment<'render'>> = {}): Environment<'render'> {
  return {
    id: 'render',
    // above the assembly, whose tab list it adds its tab to
    layer: 45,
    isOpen: (t) => t.env === 'render',
    state: { tracer: false },
    ribbon: {
      tabs: [{ id: 'studio', label: 'Render', contextual: () => true, panels: studioTab }],
      shown: (tabs, t) => (t.env === 'render' ? [...tabs, 'studio'] : tabs),
      follow: (prev, next, tab) => (next.env === 'render' && prev.env !== 'render' ? 'studio' : tab),
    },
    columns: { panel: () => <PropertyPanel /> },
    ...parts,
  };
}

export function registerRenderEnvironment(): () => void {
  return registerEnvironment(renderEnvironment());
}
