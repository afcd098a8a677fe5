// Component commands: new component, another occurrence, delete, rename, appearance, material, ground,
// hide and suppress. Each change the user can undo is one step.
import { DEFAULT_MATERIAL } from '../../model/materials';
import { newId } from '../../model/store';
import { occurrenceName } from '../types/linked';
import { ID_PREFIX, IDENTITY, type AsmDoc, type Joint, type Occurrence } from '../types/records';
import { markDirty, toast, useAsm } from './core';
import { editInPlace, exitEdit } from './edit';
import { commitAsm } from './history';
import { refresh } from './refresh';
import type { AsmSel } from './state';

const doc = (): AsmDoc | null => useAsm.getState().doc;

/** "Component" and the smallest number from 1 that no component's name uses. */
export function componentName(d: AsmDoc): string {
  const used = new Set(d.components.map((c) => c.name));
  let n = 1;
  while (used.has(`Component${n}`)) n++;
  return `Component${n}`;
}

/** A new component with an empty part and one occurrence at the origin, opened for editing in place. */
export function newComponent(): void {
  if (useAsm.getState().editing) exitEdit();
  const d = doc();
  if (!d) return;
  const name = componentName(d);
  const comp = { id: newId(ID_PREFIX.component), name, part: { features: [] } };
  const occ: Occurrence = { id: newId(ID_PREFIX.occurrence), comp: comp.id, name: `${name}:1`, T: [...IDENTITY] };
  if (!d.occurrences.length) occ.grounded = true;
  commitAsm({ ...d, components: [...d.components, comp], occurrences: [...d.occurrences, occ] });
  editInPlace(occ.id);
}

const GAP_MM = 20;
const EMPTY_SHIFT_MM = 30;

/** Another occurrence of the same component, beside the copied one along X; it becomes the selection. */
export function copyOccurrence(occId: string): void {
  const s = useAsm.getState();
  const d = s.doc;
  const src = d?.occurrences.find((o) => o.id === occId);
  const comp = src && d?.components.find((c) => c.id === src.comp);
  if (!d || !src || !comp) return;
  const boxes = s.results[comp.id]?.res?.bodies.map((b) => b.bbox) ?? [];
  const xmax = boxes.length ? Math.max(...boxes.map((b) => b[3])) : NaN;
  const shift = Number.isFinite(xmax) ? xmax + GAP_MM : EMPTY_SHIFT_MM;
  const T = [...src.T];
  // a translation along X applied before the copied placement: only the translation column changes
  T[12] += shift;
  const occ: Occurrence = { id: newId(ID_PREFIX.occurrence), comp: comp.id, name: occurrenceName(d, comp.name), T };
  commitAsm({ ...d, occurrences: [...d.occurrences, occ] });
  useAsm.setState({ sel: [{ kind: 'occ', id: occ.id }] });
}

/**
 * The document without the given occurrences and joints, the joints on those occurrences and the
 * components left without an occurrence.
 */
export function withoutItems(d: AsmDoc, occs: ReadonlySet<string>, joints: ReadonlySet<string>): AsmDoc {
  const occurrences = d.occurrences.filter((o) => !occs.has(o.id));
  const placed = new Set(occurrences.map((o) => o.comp));
  const emptied = new Set(d.occurrences.filter((o) => occs.has(o.id) && !placed.has(o.comp)).map((o) => o.comp));
  return {
    components: d.components.filter((c) => !emptied.has(c.id)),
    occurrences,
    joints: d.joints.filter((j) => !joints.has(j.id) && !occs.has(j.a.occ) && !occs.has(j.b.occ)),
  };
}

export function deleteSelection(): void {
  const s = useAsm.getState();
  const d = s.doc;
  if (!d || !s.sel.length) return;
  const occs = new Set(s.sel.filter((x) => x.kind === 'occ').map((x) => x.id));
  const joints = new Set(s.sel.filter((x) => x.kind === 'joint').map((x) => x.id));
  const next = withoutItems(d, occs, joints);
  const n = d.occurrences.length - next.occurrences.length + (d.joints.length - next.joints.length);
  if (!n) return;
  commitAsm(next);
  useAsm.setState({ sel: [] });
  toast(`Deleted ${n} item${n === 1 ? '' : 's'}  ·  Ctrl+Z brings ${n === 1 ? 'it' : 'them'} back`);
}

/** Renames the occurrence's component after the new name; every occurrence keeps its own number. */
export function renameOcc(occId: string, name: string): void {
  const d = doc();
  const occ = d?.occurrences.find((o) => o.id === occId);
  const typed = name.trim();
  if (!d || !occ || !typed || typed === occ.name) return;
  const base = typed.replace(/:\d+$/, '').trim();
  if (!base) return;
  const suffix = (n: string) => (n.includes(':') ? n.slice(n.lastIndexOf(':') + 1) : '');
  commitAsm({
    ...d,
    components: d.components.map((c) => (c.id === occ.comp ? { ...c, name: base } : c)),
    occurrences: d.occurrences.map((o) => (o.comp === occ.comp ? { ...o, name: `${base}:${suffix(o.name)}` } : o)),
  });
}

/** Gives every body of the component's last result the appearance, under its body key (else its index). */
export function setComponentAppearance(compId: string, appearanceId: string): void {
  const s = useAsm.getState();
  const d = s.doc;
  const comp = d?.components.find((c) => c.id === compId);
  if (!d || !comp) return;
  const bodies = s.results[compId]?.res?.bodies ?? [];
  const table = { ...(comp.part.appearances ?? {}) };
  bodies.forEach((b, i) => (table[b.key || String(i)] = appearanceId));
  commitAsm({
    ...d,
    components: d.components.map((c) => (c.id === compId ? { ...c, part: { ...c.part, appearances: table } } : c)),
  });
}

export function setComponentMaterial(compId: string, material: string): void {
  const d = doc();
  const comp = d?.components.find((c) => c.id === compId);
  if (!d || !comp || comp.source) return;
  if ((comp.part.material ?? DEFAULT_MATERIAL) === material) return;
  commitAsm({
    ...d,
    components: d.components.map((c) => (c.id === compId ? { ...c, part: { ...c.part, material } } : c)),
  });
}

function changeJoint(id: string, change: (j: Joint) => Joint): void {
  const d = doc();
  if (!d || !d.joints.some((j) => j.id === id)) return;
  commitAsm({ ...d, joints: d.joints.map((j) => (j.id === id ? change(j) : j)) });
}

function changeOcc(id: string, change: (o: Occurrence) => Occurrence, step: boolean): boolean {
  const d = doc();
  if (!d || !d.occurrences.some((o) => o.id === id)) return false;
  const next = { ...d, occurrences: d.occurrences.map((o) => (o.id === id ? change(o) : o)) };
  if (step) commitAsm(next);
  else {
    useAsm.setState({ doc: next });
    markDirty();
    refresh();
  }
  return true;
}

export function renameJoint(id: string, name: string): void {
  const typed = name.trim();
  if (typed) changeJoint(id, (j) => ({ ...j, name: typed }));
}

export function setGrounded(occId: string, on: boolean): void {
  const done = changeOcc(
    occId,
    (o) => {
      const { grounded: _was, ...rest } = o;
      return on ? { ...rest, grounded: true } : rest;
    },
    true,
  );
  if (done) toast(on ? 'Grounded: it stays where it is' : 'Unground: it can be moved');
}

/** Hides or shows an occurrence: no undo step, but the document changed. */
export function toggleHidden(occId: string): void {
  changeOcc(
    occId,
    (o) => {
      const { hidden, ...rest } = o;
      return hidden ? rest : { ...rest, hidden: true };
    },
    false,
  );
}

export function toggleSuppressJoint(id: string): void {
  changeJoint(id, (j) => {
    const { suppressed, ...rest } = j;
    return suppressed ? rest : { ...rest, suppressed: true };
  });
}

/** The selection becomes these items. */
export function selectAsm(sel: AsmSel[]): void {
  useAsm.setState({ sel });
}

export function setHover(hover: AsmSel | null): void {
  const h = useAsm.getState().hover;
  if (h?.kind === hover?.kind && h?.id === hover?.id) return;
  useAsm.setState({ hover });
}
