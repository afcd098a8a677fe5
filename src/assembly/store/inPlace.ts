// What a running assembly command holds on screen and not yet in the document: a joint being placed or
// edited, components moved, joints driven. Once it would change the document, it is work the file does not hold.
import { sameData } from '../../lib/sameData';
import { withJoint } from './joints';
import { placedDraft } from './refresh';
import type { AsmState, AsmTool } from './state';

/** Whether OK of the running command would change the document (an unplaced joint makes nothing yet). */
export function toolChanged(s: Pick<AsmState, 'doc' | 'tool'>): boolean {
  const t = s.tool;
  if (!s.doc || !t) return false;
  if (t.kind === 'joint') {
    const placed = placedDraft(t);
    return placed != null && !sameData(withJoint(placed, s.doc), t.before);
  }
  return (t.kind === 'move' || t.kind === 'drive') && !sameData(s.doc, t.before);
}

/** The command's name as its button shows it. */
function toolLabel(t: AsmTool): string {
  if (t.kind === 'joint') return t.asBuilt ? 'As-built Joint' : 'Joint';
  return t.kind === 'drive' ? 'Drive Joints' : t.kind === 'move' ? 'Move' : 'the command';
}

/** Why the document cannot be saved while its command runs changed: what the user must do first. */
export const runningToolText = (t: AsmTool) => `Finish or cancel ${toolLabel(t)} before saving`;
