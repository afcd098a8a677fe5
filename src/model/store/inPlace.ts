// What the part store edits in place, outside its feature list until finished: the open sketch's working copy
// and a running command's draft. Either, once changed, is work the document does not hold yet.
import { FEATURE_LABEL } from '../kinds';
import { sameData } from '../../lib/sameData';
import type { Command, DocState } from './state';

/** Whether two values hold the same data, with the last answer kept for the same two objects. */
function sameKept() {
  let last = { a: undefined as unknown, b: undefined as unknown, same: true };
  return (a: unknown, b: unknown): boolean => {
    if (last.a !== a || last.b !== b) last = { a, b, same: sameData(a, b) };
    return last.same;
  };
}

const sameSketch = sameKept();
const sameDraft = sameKept();

/**
 * Whether the open sketch differs from what its feature stores: finishing it would change the document. A sketch
 * looked into and left as it was (or undone back to it) is no change.
 */
export function openSketchChanged(s: Pick<DocState, 'mode' | 'sketch' | 'editSketchId' | 'features'>): boolean {
  if (s.mode !== 'sketch' || !s.sketch) return false;
  const f = s.features.find((x) => x.id === s.editSketchId);
  return f?.type === 'sketch' && !sameSketch(f.sketch, s.sketch);
}

/** Whether the running command's draft differs from what it started with (a feature being edited: that feature). */
export function commandChanged(s: { command: Command | null }): boolean {
  const c = s.command;
  return c != null && !sameDraft(c.start ?? null, c.draft);
}

/** Why the document cannot be saved while its command runs changed: what the user must do first. */
export const runningCommandText = (c: Command) => `Finish or cancel ${FEATURE_LABEL[c.kind]} before saving`;
