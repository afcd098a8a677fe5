// The assembly's keys at its top level: undo and redo, Escape and Enter for the running command, Delete,
// J for a joint and M to move; every other key is kept from the part tools underneath.
import type { KeyLike } from '../../environments/registry';
import type { AsmPointerStore } from './host';
import { useAsmUi } from './uiStore';

export function asmKeyOf(store: AsmPointerStore): (e: KeyLike) => boolean {
  return (e) => {
    if (!store.keysActive()) return false;
    const k = e.key;
    if (e.ctrlKey || e.metaKey) {
      const lower = k.toLowerCase();
      if (lower === 'z' && !e.shiftKey) store.undoAsm();
      else if (lower === 'z' || lower === 'y') store.redoAsm();
      else return false;
      return true;
    }
    const s = store.get();
    if (k === 'Escape') {
      if (useAsmUi.getState().menu) useAsmUi.setState({ menu: null });
      else if (s.tool) store.cancelTool();
      else store.setSel([]);
      return true;
    }
    if (k === 'Enter') {
      if (s.tool) store.okTool();
      return true;
    }
    if (s.tool && s.tool.kind !== 'bom') return true;
    if (k === 'Delete' || k === 'Backspace') store.deleteSelection();
    else if (k === 'j' || k === 'J') store.startJoint();
    else if (k === 'm' || k === 'M') store.startMove();
    else if (k === 'F6') return false;
    return true;
  };
}
