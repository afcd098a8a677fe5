// Edit Form in a session: selecting, moving and the cage operations, each change one undo step with the
// symmetry applied to the selection first.
import { useStore } from '../../model/store';
import { ORIGIN_PLANES, type FormSymmetry, type PlaneDef, type V3 } from '../../model/types';
import { ek } from '../acc/key';
import * as cage from '../cage';
import {
  frameOf,
  noSel,
  selCount,
  selVerts,
  symSelection,
  type Cage,
  type Frame,
  type Selection,
  type SymMap,
} from '../cage';
import * as history from '../../model/history';
import {
  change,
  formState,
  FORM_HISTORY_LIMIT,
  formHistory,
  snapshot,
  useForm,
  type FormDisplay,
  type ManipSpace,
  type SelFilter,
  type Snapshot,
} from './state';

const error = (text: string) => useStore.getState().toast(text, 'error');

// ---- the form's frame and symmetry -----------------------------------------------------------------

let symCache: { cage: Cage; frame: PlaneDef | null; sym: FormSymmetry; map: SymMap | null } | null = null;

/** The symmetry map of a cage in the form's frame, kept while the cage, frame and symmetry stay the same objects. */
export function symOf(c: Cage): SymMap | null {
  const { frame, sym } = formState();
  if (symCache && symCache.cage === c && symCache.frame === frame && symCache.sym === sym) return symCache.map;
  const map = cage.symmetryMap(c, frame ? frameOf(frame) : null, sym);
  symCache = { cage: c, frame, sym, map };
  return map;
}

/** The symmetry map of the current cage. */
export const currentSym = (): SymMap | null => symOf(formState().cage);

export function currentFrame(): Frame | null {
  const f = formState().frame;
  return f ? frameOf(f) : null;
}

/** The edge keys of a face's sides. */
export const faceOutline = (c: Cage, face: number): string[] => {
  const f = c.faces[face] ?? [];
  return f.map((a, i) => ek(a, f[(i + 1) % f.length]));
};

// ---- selection -------------------------------------------------------------------------------------

const unite = <T>(a: T[], b: T[]) => [...a, ...b.filter((x) => !a.includes(x))];
const subtract = <T>(a: T[], b: T[]) => a.filter((x) => !b.includes(x));

export function select(sel: Selection, mode: 'set' | 'add' | 'remove' = 'set'): void {
  const s = formState().sel;
  if (mode === 'set') useForm.setState({ sel });
  else {
    const op = mode === 'add' ? unite : subtract;
    useForm.setState({
      sel: { verts: op(s.verts, sel.verts), edges: op(s.edges, sel.edges), faces: op(s.faces, sel.faces) },
    });
  }
}

export const clearSel = () => useForm.setState({ sel: noSel() });

export const selectAll = () =>
  useForm.setState({ sel: { ...noSel(), faces: formState().cage.faces.map((_, i) => i) } });

export const setFilter = (filter: SelFilter) => useForm.setState({ filter });
export const setDisplay = (display: FormDisplay) => useForm.setState({ display });
export const setSpace = (space: ManipSpace) => useForm.setState({ space });

// ---- moving ----------------------------------------------------------------------------------------

/** A symmetric image of a dragged vertex, with the map that turns the drag's displacement into its own. */
export interface Twin {
  v: number;
  m: SymMap['images'][number][number]['m'];
}

/** Moves vertices with the form's symmetry from a base cage; an undo step only when asked. */
export function moveTo(base: Cage, moves: Map<number, V3>, record = false): void {
  const next = cage.moveVerts(base, moves, symOf(base));
  if (record) change(next, formState().sel);
  else useForm.setState({ cage: next });
}

/** Moves exactly these vertices (a drag that moves the symmetric twins itself). */
export function moveRaw(base: Cage, moves: Map<number, V3>): void {
  useForm.setState({ cage: cage.moveVerts(base, moves, null) });
}

/** What a drag's end needs to take its undo step back when the drag changed nothing. */
export interface DragMark {
  before: Snapshot;
  past: Snapshot[];
  future: Snapshot[];
}

/** The one undo step of a whole drag, kept before the drag changes anything. */
export function beginDrag(): DragMark {
  const s = formState();
  const mark = { before: snapshot(s), past: s.past, future: s.future };
  const h = history.record(formHistory(s), mark.before, FORM_HISTORY_LIMIT);
  useForm.setState({ past: h.past, future: h.future });
  return mark;
}

const sameCage = (a: Cage, b: Cage): boolean =>
  a === b || (JSON.stringify(a.verts) === JSON.stringify(b.verts) && sameTopology(a, b));
const sameTopology = (a: Cage, b: Cage): boolean =>
  JSON.stringify(a.faces) === JSON.stringify(b.faces) && JSON.stringify(a.creases) === JSON.stringify(b.creases);

/**
 * The end of a drag: when it left the cage as it was (a press on a handle that moved nothing, or a drag brought
 * back to its start), its undo step goes again and the redo list comes back.
 */
export function endDrag(mark: DragMark): void {
  const s = formState();
  if (s.past.at(-1) !== mark.before || !sameCage(mark.before.cage, s.cage)) return;
  useForm.setState({ past: mark.past, future: mark.future });
}

/**
 * Alt + drag: extrudes the selection with its symmetric images (the faces, else the open edges) without a
 * further undo step, and says which vertices the drag moves and which twins follow each of them.
 */
export function extrudeForDrag(): { moving: number[]; twins: Map<number, Twin[]> } | null {
  const s = formState();
  const map = symOf(s.cage);
  const sym = symSelection(s.cage, s.sel, map);
  const done = sym.faces.length ? cage.extrudeFaces(s.cage, sym.faces) : cage.extrudeEdges(s.cage, sym.edges);
  if (!done) return null;
  const region = new Set(done.moving);
  const copy = (v: number) => done.dup.get(v) ?? v;
  const picked = selVerts(s.cage, s.sel);
  const moving = picked.map(copy).filter((v) => region.has(v));
  const mine = new Set(moving);
  const twins = new Map<number, Twin[]>();
  const taken = new Set<number>();
  for (const v of picked) {
    const c = copy(v);
    if (!region.has(c)) continue;
    const list: Twin[] = [];
    for (const img of map?.images[v] ?? []) {
      const w = copy(img.v);
      if (w === c || !region.has(w) || mine.has(w)) continue;
      list.push({ v: w, m: img.m });
      taken.add(w);
    }
    twins.set(c, list);
  }
  // a region vertex that is neither picked nor an image (a face across a mirror plane) moves with the pick
  for (const v of region) if (!mine.has(v) && !taken.has(v)) moving.push(v);
  useForm.setState({ cage: done.cage, sel: done.sel });
  return { moving, twins };
}

// ---- cage operations -------------------------------------------------------------------------------

/** The selection with its symmetric images. */
const symSel = (): Selection => {
  const s = formState();
  return symSelection(s.cage, s.sel, currentSym());
};

export function deleteSel(): void {
  const sel = symSel();
  if (!selCount(sel)) return error('Select vertices, edges or faces to delete');
  change(cage.deleteSel(formState().cage, sel), noSel());
}

export function insertEdge(): void {
  const keys = symSel().edges;
  if (!keys.length) return error('Select an edge: a new edge loop is inserted across it');
  // new points are appended, so the later keys still name the same vertices in the grown cage
  let c = formState().cage;
  const edges: string[] = [];
  for (const key of keys) {
    const r = cage.insertEdgeLoop(c, key);
    c = r.cage;
    edges.push(...r.sel.edges);
  }
  change(c, { ...noSel(), edges });
}

export function subdivide(): void {
  const faces = symSel().faces;
  if (!faces.length) return error('Select faces to subdivide');
  const r = cage.subdivideFaces(formState().cage, faces);
  change(r.cage, r.sel);
}

export function fillHole(): void {
  const r = cage.fillHole(formState().cage, symSel());
  if (!r) return error('Select an open edge (or vertex) of the hole to fill');
  change(r.cage, r.sel);
}

export function bridge(): void {
  const r = cage.bridge(formState().cage, formState().sel.edges);
  if (!r) return error('Select two runs of open edges with the same number of edges');
  change(r, noSel());
}

export function weld(): void {
  const s = formState();
  const verts = s.sel.verts.length ? s.sel.verts : selVerts(s.cage, s.sel);
  const r = cage.weld(s.cage, verts);
  if (!r) return error('Select two or more vertices to weld');
  change(r, noSel());
}

export function crease(on: boolean): void {
  const keys = cage.selEdges(formState().cage, symSel());
  if (!keys.length) return error(`Select edges to ${on ? 'crease' : 'uncrease'}`);
  change(cage.setCrease(formState().cage, keys, on), formState().sel);
}

export function flatten(): void {
  const verts = selVerts(formState().cage, symSel());
  if (verts.length < 3) return error('Select faces or three or more vertices to flatten');
  change(cage.flatten(formState().cage, verts, currentSym()), formState().sel);
}

/** Sets the symmetry (an undo step); a form of drawn faces, which has no frame, takes the XY plane's. */
export function setSym(sym: FormSymmetry): void {
  const s = formState();
  change(s.cage, s.sel, { sym: structuredClone(sym), frame: s.frame ?? structuredClone(ORIGIN_PLANES.XY) });
}
