// Which undo history the top bar's buttons act on, and whether each direction has steps.
import type { StoreState } from '../model/store';
import type { HistoryProvider, Registered } from '../environments/registry';

export interface HistoryView {
  canUndo: boolean;
  canRedo: boolean;
  undo(): void;
  redo(): void;
}

/** First match: the assembly's, the drawing's, the form's, else the part store's (sketch, 3D sketch or features). */
export function activeHistory(s: StoreState, envs: Registered): HistoryView {
  const asm = envs.assembly?.state;
  const own = (h: HistoryProvider): HistoryView => ({
    canUndo: h.canUndo(),
    canRedo: h.canRedo(),
    undo: () => h.undo(),
    redo: () => h.redo(),
  });
  const none: HistoryView = { canUndo: false, canRedo: false, undo: () => undefined, redo: () => undefined };
  const of = (h: HistoryProvider | undefined) => (h ? own(h) : none);
  if (asm?.top && s.env !== 'drawing') return of(envs.assembly?.history);
  if (s.env === 'drawing') return of(envs.drawing?.history);
  if (s.env === 'form') return of(envs.form?.history);
  let canUndo: boolean;
  let canRedo: boolean;
  if (s.mode === 'sketch') {
    canUndo = s.skPast.length > 0;
    canRedo = s.skFuture.length > 0;
  } else if (s.command?.kind === 'sketch3d') {
    canUndo = (s.command.hist?.length ?? 0) > 0;
    canRedo = (s.command.fut?.length ?? 0) > 0;
  } else {
    canUndo = s.past.length > 0;
    canRedo = s.future.length > 0;
  }
  return { canUndo, canRedo, undo: () => s.undo(), redo: () => s.redo() };
}

/** The top bar's status pill: text and level. */
export function statusPill(
  kernel: boolean,
  s: Pick<StoreState, 'rebuilding' | 'mode'>,
): { text: string; level: 'warning' | 'busy' | 'info' | 'ok' } {
  if (!kernel) return { text: 'Preview mode · kernel offline', level: 'warning' };
  if (s.rebuilding) return { text: 'Rebuilding…', level: 'busy' };
  if (s.mode === 'sketch') return { text: 'Sketching', level: 'info' };
  return { text: 'Kernel ready · OpenCASCADE', level: 'ok' };
}
