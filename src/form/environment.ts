// The form environment as the shell sees it: its tab, which fills the ribbon with the inspect and view tabs,
// its keys, its session's history, its panel, its share of the 3D view's pointer and of the document, and the
// commands that open a session.
import { createElement, Fragment } from 'react';
import { useStore } from '../model/store';
import { trackPartStore } from '../model/store/track';
import {
  environment,
  registerEnvironment,
  updateEnvironment,
  useEnvironments,
  type Environment,
  type InPlaceWork,
  type ViewPointer,
} from '../environments/registry';
import { formActions, followPart, useForm } from './store';
import { formKeys } from './view/keys';
import { formTab } from './FormTab';
import { FORM_TIP_IMAGES, FORM_TOOL_INFO } from './tools';
import { FormPanel } from './FormPanel';
import { mountForm, type FormView } from './view';
import { registerFormIcons } from './icons';

declare module '../environments/ids' {
  interface EnvironmentStates {
    /** What the Form tab shows of the session, so the ribbon redraws when it changes. */
    form: FormTabState & {
      /** The part's workspace is the form's. */
      open?: boolean;
    };
  }
  interface CommandArgs {
    'form.start': void;
    /** Opens a form feature of the part for editing. */
    'form.edit': string;
  }
}

export interface FormTabState {
  /** The primitive being placed ("prim:" and its kind), the face tool ("face"), or null. */
  tool: string | null;
  mirror: readonly boolean[];
  display: 'smooth' | 'box';
}

export function formTabState(): FormTabState {
  const s = useForm.getState();
  const tool = s.tool ? (s.tool.kind === 'prim' ? `prim:${s.tool.params.kind}` : 'face') : null;
  return { tool, mirror: s.sym.mirror, display: s.display };
}

/** The session's own undo, which Ctrl+Z and the undo buttons reach while the form is open. */
const formHistory = {
  undo: () => formActions.undo(),
  redo: () => formActions.redo(),
  canUndo: () => useForm.getState().past.length > 0,
  canRedo: () => useForm.getState().future.length > 0,
};

/**
 * The session's cage, as work in place: what Finish Form would put into the part (a new form's faces or the
 * primitive being placed; an edited form's steps) counts as unsaved, and a save finishes the session first, as
 * parking the document does.
 */
export const formInPlace: InPlaceWork = {
  held: () => {
    const s = useForm.getState();
    if (!s.active) return false;
    if (s.tool?.kind === 'prim') return true;
    return s.editId == null ? s.cage.faces.length > 0 : s.past.length > 0;
  },
  follow: (changed) => useForm.subscribe(changed),
  settle: () => {
    formActions.finish();
    return null;
  },
};

/** The environment's object; `view` gives the mounted form view, which takes the 3D view's pointer. */
export function formEnvironment(
  parts: Partial<Environment<'form'>> = {},
  view: () => Pick<FormView, 'onDown' | 'onMove' | 'onUp' | 'onDouble'> | null = () => null,
): Environment<'form'> {
  const pointer: ViewPointer = {
    down: (e) => view()?.onDown(e) ?? false,
    move: (e) => view()?.onMove(e) ?? false,
    up: (e) => view()?.onUp(e) ?? false,
    dbl: (e) => view()?.onDouble(e) ?? false,
  };
  return {
    id: 'form',
    layer: 30,
    isOpen: (t) => t.states.form?.open === true,
    state: { ...formTabState(), open: useStore.getState().env === 'form' },
    track: trackPartStore('form', (s) => ({ open: s.env === 'form' })),
    ribbon: {
      tabs: [{ id: 'form', label: 'Form', contextual: () => true, panels: formTab }],
      shown: (tabs, t) => (t.states.form?.open ? ['form', 'inspect', 'view'] : tabs),
      follow: (prev, next, tab) => (next.states.form?.open && !prev.states.form?.open ? 'form' : tab),
    },
    keyRank: -50,
    tips: { info: FORM_TOOL_INFO, pictures: FORM_TIP_IMAGES },
    keys: (e) => useStore.getState().env === 'form' && useForm.getState().active && formKeys(e),
    history: formHistory,
    panel: () => createElement(FormPanel),
    startHint: () =>
      createElement(
        Fragment,
        null,
        'Start with a shape on the ',
        createElement('b', null, 'Form'),
        ' tab (',
        createElement('b', null, 'Box'),
        ', ',
        createElement('b', null, 'Sphere'),
        '…), shape it, then ',
        createElement('b', null, 'Finish Form'),
        '.',
      ),
    pointer,
    commands: {
      'form.start': () => formActions.start(),
      'form.edit': (id: string) => formActions.edit(id),
    },
    // parking a document tab finishes the session, before the part store's share is taken
    document: {
      early: true,
      capture: () => {
        formActions.finish();
        return null;
      },
      restore: () => formActions.drop(),
      inPlace: formInPlace,
    },
    ...parts,
  };
}

/**
 * Registers the environment, follows the part store so the session ends with the environment, and mounts the
 * form view on the 3D view while the environment is open.
 */
export function registerFormEnvironment(): () => void {
  let mounted: { view: FormView; off: () => void; scene: unknown } | null = null;
  const sync = () => {
    const scene = useEnvironments.getState().views.scene ?? null;
    const want = useStore.getState().env === 'form' && scene != null;
    if (mounted && (!want || mounted.scene !== scene)) {
      mounted.off();
      mounted = null;
    }
    if (want && !mounted) {
      const m = mountForm(scene);
      mounted = { ...m, scene };
    }
  };
  const offs = [
    registerFormIcons(),
    registerEnvironment(formEnvironment({}, () => mounted?.view ?? null)),
    followPart(),
    useStore.subscribe((s, prev) => {
      if (s.env !== prev.env) sync();
    }),
    useEnvironments.subscribe((s, prev) => {
      if (s.views.scene !== prev.views.scene) sync();
    }),
    useForm.subscribe(() => {
      const now = environment('form')?.state;
      const next = { ...formTabState(), open: now?.open };
      if (JSON.stringify(next) !== JSON.stringify(now)) updateEnvironment('form', { state: next });
    }),
  ];
  sync();
  return () => {
    mounted?.off();
    mounted = null;
    offs.reverse().forEach((off) => off());
  };
}
