// The drawing's own undo history: every change of the sheets list recorded as one step (a drag's changes as
// one), undo and redo, and the part's unsaved mark kept in step with the sheets.
import * as history from '../../model/history';
import type { DrawingSheet } from '../../model/types';
import { refresh } from './projection';
import { get, part, set, UNDO_LIMIT, type DrawingState } from './state';

let dragNumber = 0;

/** The number of the pointer press going on now. */
export function currentDrag(): number {
  return dragNumber;
}

/** The history fields and their counts, for a history as it now is. */
export function historyPatch(h: history.History<DrawingSheet[]>): Partial<DrawingState> {
  return { past: h.past, future: h.future, undoN: h.past.length, redoN: h.future.length };
}

export function currentHistory(): history.History<DrawingSheet[]> {
  const s = get();
  return { past: s.past, future: s.future };
}

/** The sheets as the part store's current save holds them. */
export function savedNow(sheets: DrawingSheet[]): Pick<DrawingState, 'savedSheets' | 'savedAt'> {
  return { savedSheets: sheets, savedAt: part().savedAt };
}

/**
 * Replaces the sheets list, recording the previous one as an undo step unless this change continues a burst.
 * An undo or redo passes the history it travelled to instead, and records nothing.
 */
export function writeSheets(
  sheets: DrawingSheet[],
  patch: Partial<DrawingState> = {},
  travelled?: history.History<DrawingSheet[]>,
): void {
  const s = get();
  const burst = s.nextBurst;
  let h = travelled ?? currentHistory();
  if (!travelled && s.sheets.length > 0 && !(burst !== null && burst === s.lastBurst)) {
    h = history.record(h, s.sheets, UNDO_LIMIT);
  }
  set({ ...patch, sheets, nextBurst: null, lastBurst: travelled ? null : burst, ...historyPatch(h) });
}

/** A change of the sheets, which the part file holds: the part is as saved again when its drawings and features both are. */
export function commitSheets(
  sheets: DrawingSheet[],
  patch: Partial<DrawingState> = {},
  travelled?: history.History<DrawingSheet[]>,
): void {
  writeSheets(sheets, patch, travelled);
  const s = get();
  part().setSideSaved('drawings', s.sheets === s.savedSheets && s.savedAt === part().savedAt);
}

/** Marks the next sheet change as part of a burst: changes with the same key as the one before are one step. */
export function drawingBurst(key: string): void {
  set({ nextBurst: key });
}

/** Counts pointer presses, so two drags of the same view are two steps. */
export function newDrawingDrag(): number {
  return ++dragNumber;
}

function travel(dir: 'undo' | 'redo'): void {
  const s = get();
  const step = history.travel(currentHistory(), s.sheets, dir, UNDO_LIMIT);
  if (!step) return;
  const sheets = step.value;
  // Mended: the sheets given back hold their dimensions as they stood then, perhaps before the model changed, and
  // only the active sheet is projected again here; so no view counts as projected from the model now, and the file
  // actions project (and so follow) the other sheets again before they write them.
  commitSheets(
    sheets,
    { active: Math.max(0, Math.min(s.active, sheets.length - 1)), selected: null, pending: null, projectedFrom: {} },
    step.history,
  );
  void refresh();
}

export function drawingUndo(): void {
  travel('undo');
}

export function drawingRedo(): void {
  travel('redo');
}

/** Empties both lists: a new, opened or switched document starts without the old drawing's history. */
export function resetDrawingHistory(): void {
  set({ ...historyPatch(history.emptyHistory()), lastBurst: null, nextBurst: null });
}
