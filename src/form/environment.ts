// The form environment as the shell sees it: its tab, which fills the ribbon with the inspect and view tabs,
// its history and its share of the 3D view's pointer. The form editor fills in its parts through
// `formEnvironment`.
import { NO_HISTORY, registerEnvironment, type Environment } from '../environments/registry';

declare module '../environments/ids' {
  interface EnvironmentStates {
    form: Record<string, never>;
  }
  interface CommandArgs {
    'form.start': void;
    /** Opens a form feature of the part for editing. */
    'form.edit': string;
  }
}

export function formEnvironment(parts: Partial<Environment<'form'>> = {}): Environment<'form'> {
  return {
    id: 'form',
    layer: 30,
    isOpen: (t) => t.env === 'form',
    state: {},
    ribbon: {
      tabs: [{ id: 'form', label: 'Form', contextual: () => true, panels: () => [] }],
      shown: (tabs, t) => (t.env === 'form' ? ['form', 'inspect', 'view'] : tabs),
      follow: (prev, next, tab) => (next.env === 'form' && prev.env !== 'form' ? 'form' : tab),
    },
    // its steps are not undoable until the form editor brings its history; the part's stay out of reach
    history: NO_HISTORY,
    ...parts,
  };
}

export function registerFormEnvironment(): () => void {
  return registerEnvironment(formEnvironment());
}
