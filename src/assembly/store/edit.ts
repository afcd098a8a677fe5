// Editing one component in place: its part goes into the part store for the ordinary part tools, and
// comes back into the assembly when the user returns to it.
import { liveView } from '../../environments/registry';
import { DEFAULT_MATERIAL } from '../../model/materials';
import { useStore } from '../../model/store';
import { onlyPicksResolved } from '../../model/store/follow';
import { drawOverlay } from '../hooks';
import { invert } from '../solve';
import { fileName } from '../types/file';
import type { AsmComponent, AsmDoc, PartData } from '../types/records';
import { toast, useAsm } from './core';
import { cancelTool, commitAsm } from './history';
import { committedDoc } from './state';
import { fingerprint, followPart, refresh } from './refresh';

type V3 = [number, number, number];

interface CameraLike {
  position: V3;
  target: V3;
  up: V3;
}

const isCamera = (c: unknown): c is CameraLike =>
  typeof c === 'object' &&
  c !== null &&
  ['position', 'target', 'up'].every((k) => Array.isArray((c as Record<string, unknown>)[k]));

/** Moves the live camera by a placement (points by all of it, the up direction by its rotation), so the picture stays. */
export function carryCamera(T: readonly number[]): void {
  const view = liveView('view');
  const cam = view?.camera();
  if (!view || !isCamera(cam)) return;
  const p = (v: V3): V3 => [
    T[0] * v[0] + T[4] * v[1] + T[8] * v[2] + T[12],
    T[1] * v[0] + T[5] * v[1] + T[9] * v[2] + T[13],
    T[2] * v[0] + T[6] * v[1] + T[10] * v[2] + T[14],
  ];
  const d: V3 = [
    T[0] * cam.up[0] + T[4] * cam.up[1] + T[8] * cam.up[2],
    T[1] * cam.up[0] + T[5] * cam.up[1] + T[9] * cam.up[2],
    T[2] * cam.up[0] + T[6] * cam.up[1] + T[10] * cam.up[2],
  ];
  const len = Math.hypot(...d) || 1;
  view.setCamera({ ...cam, position: p(cam.position), target: p(cam.target), up: d.map((x) => x / len) });
}

function componentOf(doc: AsmDoc, occ: string): AsmComponent | undefined {
  const o = doc.occurrences.find((x) => x.id === occ);
  return o ? doc.components.find((c) => c.id === o.comp) : undefined;
}

/** Opens an occurrence's component in the part store. */
export function editInPlace(occ: string): void {
  const s = useAsm.getState();
  if (!s.doc) return;
  const o = s.doc.occurrences.find((x) => x.id === occ);
  const comp = o && s.doc.components.find((c) => c.id === o.comp);
  if (!o || !comp) return;
  if (comp.source) {
    toast(
      `${comp.name} is linked to ${fileName(comp.source.path)}.korvel: open that file to change it (or Break Link to edit it here)`,
      'error',
    );
    return;
  }
  if (s.editing === occ) return;
  if (s.editing) exitEdit();
  cancelTool();
  const res = useAsm.getState().results[comp.id]?.res ?? null;
  useStore.getState().openPart(comp.part, res);
  // only now does the part store's rebuild loop run again, on the component's part
  useAsm.setState({ editing: occ, sel: [], hover: null });
  carryCamera(invert(o.T));
  drawOverlay();
  toast(`Editing ${comp.name} in place  ·  Return to Assembly when done`);
}

/** The part store's part, as the edited component carries it. */
function partFromStore(): PartData {
  const p = useStore.getState();
  const part: PartData = {
    features: p.features,
    appearances: p.appearances,
    hiddenBodies: p.hiddenBodies,
    marker: p.marker,
    material: p.material,
  };
  if (p.sheet) part.sheet = p.sheet;
  return part;
}

/**
 * The document with the component edited in place written back from the part store (for saving too); while a
 * command runs, the document it started from, not its preview.
 */
export function writtenBack(): AsmDoc | null {
  const s = useAsm.getState();
  if (!s.doc || !s.editing) return committedDoc(s);
  const comp = componentOf(s.doc, s.editing);
  if (!comp) return s.doc;
  const part = partFromStore();
  return { ...s.doc, components: s.doc.components.map((c) => (c.id === comp.id ? { ...c, part } : c)) };
}

const json = (v: unknown) => JSON.stringify(v ?? null);

/** Returns from editing in place to the assembly's top level. */
export function exitEdit(): void {
  const s = useAsm.getState();
  if (!s.doc || !s.editing) return;
  const part = useStore.getState();
  if (part.mode === 'sketch') part.finishSketch();
  if (useStore.getState().command) useStore.getState().cancelCommand();
  const before = s.doc;
  const occ = before.occurrences.find((o) => o.id === s.editing);
  const old = componentOf(before, s.editing);
  const next = writtenBack() ?? before;
  const comp = old && next.components.find((c) => c.id === old.id);
  const now = useStore.getState();
  // the names and places the part's picks resolved to are bookkeeping: they go in without a step
  const changed =
    !!old &&
    !!comp &&
    (!onlyPicksResolved(old.part.features, comp.part.features, now.result?.features) ||
      json(old.part.appearances ?? {}) !== json(comp.part.appearances ?? {}) ||
      (old.part.material ?? DEFAULT_MATERIAL) !== (comp.part.material ?? DEFAULT_MATERIAL));
  const results = { ...useAsm.getState().results };
  if (comp) {
    results[comp.id] =
      !now.rebuilding && now.result
        ? { key: fingerprint(comp), res: now.result }
        : { key: '', res: results[comp.id]?.res ?? null };
  }
  useAsm.setState({ editing: null, results });
  useStore.getState().closePart();
  // an unchanged part replaces the document without a step
  if (changed) commitAsm(next, before);
  else useAsm.setState({ doc: next });
  const res = comp ? results[comp.id]?.res : null;
  if (comp && res) followPart(comp.id, res);
  if (occ) carryCamera(occ.T);
  refresh();
}
