// The assembly environment as the shell sees it: its tabs, the layout and history it takes at an assembly's top
// level, its keys before every other rule, its share of the 3D view's pointer and of the document. The
// assembly's views fill in their parts through `assemblyEnvironment`.
import { environment, registerEnvironment, type Environment } from '../environments/registry';
import { plugAssemblyDrawing } from './drawing/hooks';
import { AsmDrawingPanel } from './drawing/panel';
import { asmDrawingKey, asmDrawingTab } from './drawing/tab';
import { installAssemblyStore, storeParts } from './store/host';

declare module '../environments/ids' {
  interface EnvironmentStates {
    assembly: {
      /** The top level of an assembly is open. */
      top: boolean;
      /** A component of the assembly is edited in place. */
      inPlace: boolean;
      /** The component edited in place. */
      name?: string;
    };
  }
  interface CommandArgs {
    /** Ends editing a component in place, back at the assembly's top level. */
    'assembly.leaveInPlace': void;
  }
}

export function assemblyEnvironment(parts: Partial<Environment<'assembly'>> = {}): Environment<'assembly'> {
  return {
    id: 'assembly',
    layer: 40,
    isOpen: (t) => t.states.assembly?.top === true,
    state: { top: false, inPlace: false },
    ribbon: {
      tabs: [
        { id: 'assemble', label: 'Assemble', contextual: () => true, panels: () => [] },
        { id: 'component', label: 'Component', contextual: () => true, panels: () => [] },
      ],
      shown: (tabs, t) => {
        const a = t.states.assembly;
        if (a?.top) return ['assemble', 'view'];
        return a?.inPlace && tabs.includes('model') ? ['component', ...tabs] : tabs;
      },
      follow: (prev, next, tab) => {
        const [was, is] = [prev.states.assembly, next.states.assembly];
        // rendering an assembly shows the studio's tab
        if (is?.top && !was?.top) return next.env === 'render' ? 'studio' : 'assemble';
        if (is?.inPlace && !was?.inPlace && next.env === prev.env) return 'model';
        return next.env !== prev.env && is?.top && tab === 'model' ? 'assemble' : tab;
      },
    },
    keyRank: -100,
    // its store brings its browser and panel views; they replace the part's at the top level
    columns: {
      browser: () => environment('assembly')?.browser?.() ?? null,
      panel: () => environment('assembly')?.panel?.() ?? null,
      timeline: null,
    },
    ...withDrawingKeys({ ...storeParts(), ...parts }),
  };
}

/** The assembly drawing's placement modes see Escape first. */
function withDrawingKeys(parts: Partial<Environment<'assembly'>>): Partial<Environment<'assembly'>> {
  const own = parts.keys;
  return { ...parts, keys: (e) => asmDrawingKey(e) || (own?.(e) ?? false) };
}

export function registerAssemblyEnvironment(): () => void {
  const off = registerEnvironment(assemblyEnvironment());
  const uninstall = installAssemblyStore();
  const unplug = plugAssemblyDrawing(asmDrawingTab, () => <AsmDrawingPanel />);
  return () => {
    unplug();
    uninstall();
    off();
  };
}
