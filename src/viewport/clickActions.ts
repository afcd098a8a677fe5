// What a click in the 3D view asks of the stores, carried out: a pick's action, or a click on the scan meshes.
import { useStore } from '../model/store';
import { useMesh } from '../mesh/store';
import type { PickAction } from './rules/picks';
import type { ScanClick } from './rules/scans';

const store = useStore;

/** The mesh store's fit on a clicked triangle, once the mesh operations provide it. */
export function fitOf(m: object): ((id: string, tri: number) => void) | null {
  const owner = m as { fitAt?: unknown };
  if (typeof owner.fitAt !== 'function') return null;
  const fit = owner.fitAt as (this: object, id: string, tri: number) => void;
  return (id, tri) => fit.call(owner, id, tri);
}

/** Carries out a click on the scan meshes. */
export function applyScanClick(c: ScanClick): void {
  switch (c.do) {
    case 'fit':
      fitOf(useMesh.getState())?.(c.id, c.tri);
      return;
    case 'toast':
      store.getState().toast(c.text, 'error');
      return;
    case 'select':
      useMesh.getState().select(c.id);
      return;
  }
}

/** Carries out what a pick asks of the store. */
export function applyPick(action: PickAction): void {
  if (!action) return;
  const s = store.getState();
  switch (action.do) {
    case 'measure':
      s.addMeasurePoint(action.p, action.label, action.normal);
      return;
    case 'sketch':
      s.startSketch(action.plane, action.attach, action.onPlane);
      return;
    case 'select':
      s.select(action.sel, action.additive);
      return;
    case 'clear':
      s.clearSelection();
      return;
    case 'toast':
      s.toast(action.text, 'error');
      return;
    case 'draft': {
      if (action.start && s.command) s.setCommandStart(action.start);
      if (action.draft) store.getState().updateDraft(action.draft);
      if (action.pick) store.getState().setPick(action.pick);
      return;
    }
  }
}
