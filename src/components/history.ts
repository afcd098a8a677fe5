// Which undo history the top bar's buttons and Ctrl+Z / Ctrl+Y act on, and whether each direction has steps.
import type { StoreState } from '../model/store';
import { openEnvironments, shellState, type HistoryProvider, type Registered } from '../environments/registry';

export interface HistoryView {
  canUndo: boolean;
  canRedo: boolean;
  undo(): void;
  redo(): void;
}

const NONE: HistoryView = { canUndo: false, canRedo: false, undo: () => undefined, redo: () => undefined };

/** The history of the topmost open environment that has one; none while no environment is open. */
export function activeProvider(s: StoreState, envs: Registered): HistoryProvider | undefined {
  return openEnvironments(shellState(s, envs), envs).find((e) => e.history)?.history;
}

export function activeHistory(s: StoreState, envs: Registered): HistoryView {
  const h = activeProvider(s, envs);
  if (!h) return NONE;
  return { canUndo: h.canUndo(), canRedo: h.canRedo(), undo: () => h.undo(), redo: () => h.redo() };
}
