// The assembly's right-click menus: an occurrence's and a joint's in the browser, and the view's.
import { dofCount } from '../solve/solve';
import type { AsmDoc } from '../types';
import { ANIMATE_SECONDS, type AsmActions } from './actions';

export interface MenuItem {
  label: string;
  run: () => void;
}

/** A menu: its entries in order, 'sep' for a separator line. */
export type Menu = (MenuItem | 'sep')[];

const item = (label: string, run: () => void): MenuItem => ({ label, run });

/** The browser's menu of an occurrence; `rename` opens its name for editing in the tree. */
export function occMenu(
  doc: AsmDoc,
  id: string,
  outdated: readonly string[],
  act: AsmActions,
  rename: () => void,
): Menu {
  const o = doc.occurrences.find((x) => x.id === id);
  if (!o) return [];
  const comp = doc.components.find((c) => c.id === o.comp);
  const head: Menu = comp?.source
    ? [
        item('Open Part', () => act.openPart(id)),
        ...(outdated.includes(comp.id) ? [item('Update from File', () => act.updateLinked([comp.id]))] : []),
        item('Break Link', () => act.breakLink(id)),
      ]
    : [item('Edit in Place', () => act.editInPlace(id))];
  return [
    ...head,
    item('Rename', rename),
    item(o.grounded ? 'Unground' : 'Ground', () => act.setGrounded(id, !o.grounded)),
    item('Move', () => act.startMove([id])),
    item('Insert Another', () => act.copyOccurrence(id)),
    item(o.hidden ? 'Show' : 'Hide', () => act.toggleHidden(id)),
    'sep',
    item('Delete', () => act.deleteSelection()),
  ];
}

/** The browser's menu of a joint. */
export function jointMenu(doc: AsmDoc, id: string, act: AsmActions, rename: () => void): Menu {
  const j = doc.joints.find((x) => x.id === id);
  if (!j) return [];
  const moves = dofCount(j) > 0;
  return [
    item('Edit Joint', () => act.editJoint(id)),
    ...(moves
      ? [
          item('Drive Joint', () => act.startDrive(id)),
          item('Animate Joint', () => act.animateJoint(id, ANIMATE_SECONDS)),
        ]
      : []),
    item('Rename', rename),
    item(j.suppressed ? 'Unsuppress' : 'Suppress', () => act.toggleSuppressJoint(id)),
    'sep',
    item('Delete', () => act.deleteSelection()),
  ];
}

/** The 3D view's menu at the cursor: for the occurrence under it, or for empty space. */
export function viewMenu(doc: AsmDoc, occ: string | null, act: AsmActions): Menu {
  const o = occ ? doc.occurrences.find((x) => x.id === occ) : undefined;
  if (!o)
    return [
      item('New Component', () => act.newComponent()),
      item('Insert Part', () => act.insertPart()),
      item('Joint', () => act.startJoint()),
      item('Zoom All', () => act.fitAll()),
    ];
  const linked = !!doc.components.find((c) => c.id === o.comp)?.source;
  return [
    linked ? item('Open Part', () => act.openPart(o.id)) : item('Edit in Place', () => act.editInPlace(o.id)),
    item('Joint', () => act.startJoint()),
    item('Move', () => act.startMove([o.id])),
    item(o.grounded ? 'Unground' : 'Ground', () => act.setGrounded(o.id, !o.grounded)),
    item('Insert Another', () => act.copyOccurrence(o.id)),
    item('Hide', () => act.toggleHidden(o.id)),
    'sep',
    item('Delete', () => act.deleteSelection()),
  ];
}

export const menuLabels = (m: Menu): string[] => m.map((e) => (e === 'sep' ? '—' : e.label));
