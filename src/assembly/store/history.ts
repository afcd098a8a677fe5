// The assembly's undo history (whole documents, the newest 80 steps kept besides the one just pushed) and
// the end of a running command without a step.
import * as history from '../../model/history';
import type { AsmDoc } from '../types/records';
import { HISTORY_KEEP, markStep, stopAnimation, useAsm } from './core';
import { refresh } from './refresh';

const LIMIT = HISTORY_KEEP + 1;

/** One undo step: the document becomes `next`; undo goes back to `before` (else the current document). */
export function commitAsm(next: AsmDoc, before?: AsmDoc): void {
  const s = useAsm.getState();
  if (!s.doc) return;
  const h = history.record({ past: s.past, future: s.future }, before ?? s.doc, LIMIT);
  useAsm.setState({ doc: next, past: h.past, future: h.future });
  markStep();
  refresh();
}

/** A change without an undo step (a drag, a preview). */
export function setLive(next: AsmDoc): void {
  if (!useAsm.getState().doc) return;
  useAsm.setState({ doc: next });
  refresh();
}

function travel(dir: 'undo' | 'redo'): void {
  const s = useAsm.getState();
  if (!s.doc) return;
  const step = history.travel({ past: s.past, future: s.future }, s.doc, dir, LIMIT);
  if (!step) return;
  useAsm.setState({ doc: step.value, past: step.history.past, future: step.history.future, sel: [] });
  markStep();
  refresh();
}

export function undoAsm(): void {
  const s = useAsm.getState();
  if (!s.doc || !s.past.length) return;
  cancelTool();
  travel('undo');
}

export function redoAsm(): void {
  travel('redo');
}

/**
 * Ends the running command without a step: an animation stops, a draft's problem is forgotten, and a
 * joint, move or drive command puts the document back as it was when it started.
 */
/** Opens the bill of materials, or closes it when it is open. */
export function toggleBom(): void {
  if (useAsm.getState().tool?.kind === 'bom') useAsm.setState({ tool: null });
  else {
    cancelTool();
    useAsm.setState({ tool: { kind: 'bom' } });
  }
}

export function cancelTool(): void {
  stopAnimation();
  const s = useAsm.getState();
  const tool = s.tool;
  if (!tool) return;
  if (tool.kind === 'joint' || tool.kind === 'move' || tool.kind === 'drive') {
    const status = { ...s.status };
    if (tool.kind === 'joint') delete status[tool.draft.id];
    useAsm.setState({ tool: null, doc: s.doc ? tool.before : s.doc, status });
    refresh();
    return;
  }
  useAsm.setState({ tool: null });
}
