// The part modeller as the shell sees it: always open beneath every other environment, with its ribbon tabs,
// keys, the part store's history, the model browser, timeline and property panel, and its kinds of new document.
import { useStore, type Env } from '../../model/store';
import { trackPartStore } from '../../model/store/track';
import { bindDocUnit } from '../../model/units';
import {
  registerEnvironment,
  type Environment,
  type HistoryProvider,
  type InPlaceWork,
} from '../../environments/registry';
import { commandChanged, openSketchChanged, runningCommandText } from '../../model/store/inPlace';
import type { RibbonTab } from '../../environments/ribbon';
import { Browser } from '../Browser';
import { PropertyPanel } from '../PropertyPanel';
import { Timeline } from '../Timeline';
import { sketchTab } from '../../viewport/sketch/ribbon';
import { partKeys } from './keys';
import { PART_TIPS } from './tips';
import { envTab, inspectTab, modelTab, sheetTab, surfaceTab, toolsTab, viewTab } from './tabs';

declare module '../../environments/ids' {
  interface EnvironmentStates {
    model: {
      /** The part store's workspace: the part's own (model, sheet) or the one an environment opens there. */
      workspace?: Env;
    };
  }
  interface CommandArgs {
    'sheet.exportDxf': void;
  }
}

const S = () => useStore.getState();

const always = () => true;

export const PART_TABS: readonly RibbonTab[] = [
  { id: 'model', label: '3D Model', panels: modelTab },
  { id: 'surface', label: 'Surface', panels: surfaceTab },
  { id: 'sheet', label: 'Sheet Metal', contextual: always, panels: sheetTab },
  { id: 'sketch', label: 'Sketch', contextual: (t) => t.sketching, panels: sketchTab },
  { id: 'inspect', label: 'Inspect', panels: inspectTab },
  { id: 'tools', label: 'Tools', panels: toolsTab },
  { id: 'view', label: 'View', panels: viewTab },
  { id: 'env', label: 'Environments', panels: envTab },
];

/** The part store's history: an open sketch's, a running 3D sketch's draft, else the features'. */
export const partHistory: HistoryProvider = {
  undo: () => S().undo(),
  redo: () => S().redo(),
  canUndo: () => {
    const s = S();
    if (s.mode === 'sketch') return s.skPast.length > 0;
    if (s.command?.kind === 'sketch3d') return (s.command.past?.length ?? 0) > 0;
    return s.past.length > 0;
  },
  canRedo: () => {
    const s = S();
    if (s.mode === 'sketch') return s.skFuture.length > 0;
    if (s.command?.kind === 'sketch3d') return (s.command.future?.length ?? 0) > 0;
    return s.future.length > 0;
  },
};

/**
 * The open sketch and the running command, as work in place: a changed sketch goes into the part before a save as
 * finishing it would, and stays open (its tool and undo history with it); a changed command, which OK could still
 * refuse, is the user's to finish or cancel first.
 */
export const partInPlace: InPlaceWork = {
  held: () => openSketchChanged(S()) || commandChanged(S()),
  follow: (changed) => useStore.subscribe(changed),
  settle: () => {
    const s = S();
    if (s.command && commandChanged(s)) return runningCommandText(s.command);
    if (openSketchChanged(s)) s.putSketchIn();
    return null;
  },
};

export function partModeller(): Environment<'model'> {
  return {
    id: 'model',
    layer: 0,
    isOpen: always,
    state: { workspace: S().env },
    track: trackPartStore('model', (s) => ({ workspace: s.env })),
    ribbon: {
      tabs: [...PART_TABS],
      shown: (_, t) => [
        'model',
        ...(t.states.model?.workspace === 'sheet' ? ['sheet'] : []),
        'sketch',
        'surface',
        'inspect',
        'tools',
        'view',
        'env',
      ],
      follow: (prev, next, tab) => {
        const [was, is] = [prev.states.model?.workspace, next.states.model?.workspace];
        const home = is === 'sheet' ? 'sheet' : 'model';
        let to = is !== was ? home : tab;
        if (next.sketching && !prev.sketching) to = 'sketch';
        else if (!next.sketching && prev.sketching) to = home;
        return to;
      },
    },
    keyRank: 100,
    tips: PART_TIPS,
    keys: (e) => partKeys(e),
    history: partHistory,
    columns: {
      browser: () => <Browser />,
      panel: () => <PropertyPanel />,
      timeline: () => <Timeline />,
    },
    // parking a document first closes what runs in the part store: its snapshot is taken after the early shares.
    // An open sketch is finished into the part; a command the user changed (points of a 3D sketch, a dialog's
    // values and picks) is no step of the part yet and is parked as it is, to run again when the tab comes back.
    document: {
      early: true,
      capture: () => {
        const s = S();
        if (s.mode === 'sketch') s.finishSketch();
        if (S().command && !commandChanged(S())) S().cancelCommand();
        if (S().pickingSketchPlane) S().endPlanePick(true);
        return null;
      },
      restore: () => undefined,
      inPlace: partInPlace,
    },
    documentKinds: {
      part: { prefix: 'Part', start: () => undefined },
      sheet: { prefix: 'SheetMetal', start: () => S().setEnv('sheet') },
    },
  };
}

/** Registers the part modeller, and the part store as where lengths find the document's unit. */
export function registerPartModeller(): () => void {
  const offUnit = bindDocUnit(() => useStore.getState().units);
  const off = registerEnvironment(partModeller());
  return () => {
    off();
    offUnit();
  };
}
