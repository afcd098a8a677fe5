// The assembly environment as the shell sees it: its tabs, the layout and history it takes at an assembly's top
// level, its keys before every other rule, its share of the 3D view's pointer, its overlay, its browser and
// panel, and its share of the document.
import type { ReactNode } from 'react';
import { environment, registerEnvironment, type Environment } from '../environments/registry';
import { hasKernel } from '../kernel/api';
import { plugAssemblyDrawing } from './drawing/hooks';
import { AsmDrawingPanel } from './drawing/panel';
import { asmDrawingKey, asmDrawingTab } from './drawing/tab';
import { useAsm } from './store';
import { installAssemblyStore, storeParts } from './store/host';
import { AsmBrowser } from './ui/AsmBrowser';
import { AsmEditBar, AsmJointHint, AsmOverlay } from './ui/AsmOverlay';
import { AsmPanel } from './ui/AsmPanel';
import { asmActions } from './ui/bind';
import { ASM_TOOL_INFO } from './ui/tips';
import { ActionsContext } from './ui/context';
import { installAsmUi } from './ui/install';
import { assembleTab, componentTab } from './ui/tab';
import { asmKey, asmPointer, installAsmViewport } from './viewport';
import './ui/assembly.css';

declare global {
  interface Window {
    /** The assembly store, for the browser's tools and the browser tests. */
    __korvelAsm?: typeof useAsm;
  }
}

const withActions = (view: ReactNode) => <ActionsContext.Provider value={asmActions}>{view}</ActionsContext.Provider>;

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
        {
          id: 'assemble',
          label: 'Assemble',
          contextual: () => true,
          panels: () => assembleTab(useAsm.getState(), asmActions),
        },
        {
          id: 'component',
          label: 'Component',
          contextual: () => true,
          panels: () => {
            const s = useAsm.getState();
            return componentTab(s.doc?.occurrences.find((o) => o.id === s.editing)?.name ?? '', asmActions);
          },
        },
      ],
      shown: (tabs, t) => {
        const a = t.states.assembly;
        if (a?.top) return ['assemble', 'view'];
        return a?.inPlace && tabs.includes('model') ? ['component', ...tabs] : tabs;
      },
      follow: (prev, next, tab) => {
        const [was, is] = [prev.states.assembly, next.states.assembly];
        const moved = next.states.model?.workspace !== prev.states.model?.workspace;
        // rendering an assembly shows the studio's tab
        if (is?.top && !was?.top) return next.states.render?.open ? 'studio' : 'assemble';
        if (is?.inPlace && !was?.inPlace && !moved) return 'model';
        return moved && is?.top && tab === 'model' ? 'assemble' : tab;
      },
    },
    keyRank: -100,
    tips: { info: ASM_TOOL_INFO },
    pointer: asmPointer,
    overlay: () => withActions(<AsmOverlay />),
    viewOverlay: () => withActions(<AsmEditBar />),
    viewHint: () => <AsmJointHint />,
    browser: () => withActions(<AsmBrowser />),
    panel: () => withActions(<AsmPanel />),
    // its store brings its browser and panel views; they replace the part's at the top level
    columns: {
      browser: () => environment('assembly')?.browser?.() ?? null,
      panel: () => environment('assembly')?.panel?.() ?? null,
      timeline: null,
    },
    // the assembly's own keys (Escape, Enter, J, M, Delete), after the drawing's Escape of a placement mode
    ...withDrawingKeys({ keys: (e) => asmKey(e), ...storeParts(), ...parts }),
  };
}

/** The assembly drawing's placement modes see Escape first. */
function withDrawingKeys(parts: Partial<Environment<'assembly'>>): Partial<Environment<'assembly'>> {
  const own = parts.keys;
  return { ...parts, keys: (e) => asmDrawingKey(e) || (own?.(e) ?? false) };
}

export function registerAssemblyEnvironment(): () => void {
  const off = registerEnvironment(assemblyEnvironment());
  const uninstall = [
    installAssemblyStore(),
    installAsmViewport(),
    installAsmUi(),
    plugAssemblyDrawing(asmDrawingTab, () => <AsmDrawingPanel />),
  ];
  // like the part store, reachable from the browser's tools where a kernel serves the page
  if (typeof window !== 'undefined' && hasKernel()) window.__korvelAsm = useAsm;
  return () => {
    uninstall.reverse().forEach((u) => u());
    off();
  };
}
