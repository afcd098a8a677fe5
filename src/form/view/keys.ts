// The form session's keys: undo and redo, select all, the display, delete, Escape and Enter.
import { useStore } from '../../model/store';
import type { KeyLike } from '../../environments/registry';
import { formActions, useForm } from '../store';
import { selCount } from '../cage';

/** Applies one key-down to the open session; true when the key was used (no one else then sees it). */
export function formKeys(e: KeyLike, actions: typeof formActions = formActions): boolean {
  const s = useForm.getState();
  const k = e.key.toLowerCase();
  if (e.ctrlKey || e.metaKey) {
    if (k === 'z') (e.shiftKey ? actions.redo : actions.undo)();
    else if (k === 'y') actions.redo();
    else if (k === 'a') actions.selectAll();
    else return false;
    return true;
  }
  if (e.altKey) {
    if (k === '1') actions.setDisplay('box');
    else if (k === '3') actions.setDisplay('smooth');
    else return false;
    return true;
  }
  switch (e.key) {
    case 'Delete':
    case 'Backspace':
      actions.deleteSel();
      return true;
    case 'Escape':
      if (s.tool) actions.cancelTool();
      else if (selCount(s.sel)) actions.clearSel();
      else useStore.getState().toast('Click Finish Form to leave the form');
      return true;
    case 'Enter':
      if (s.tool?.kind !== 'prim') return false;
      actions.okTool();
      return true;
    default:
      return false;
  }
}
