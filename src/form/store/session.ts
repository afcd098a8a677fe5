// Opening and closing a form session: entering it from the part, Finish Form's one commit into the part's
// feature list, Cancel, and following the part store when it leaves the form environment on its own.
import { useStore, insertAt, newId, nextName } from '../../model/store';
import type { FormFeature, FormSymmetry, V3 } from '../../model/types';
import { cloneCage, emptyCage, noSel } from '../cage';
import { formState, initialForm, noSym, useForm } from './state';
import { okTool, startPrim } from './place';

const partState = () => useStore.getState();

/** The part store leaves what it was doing and shows the form; the session starts afresh. */
function enter(patch: Partial<ReturnType<typeof formState>>): void {
  partState().showEnvironment('form');
  useForm.setState({
    ...initialForm(),
    active: true,
    savedMarker: partState().marker,
    name: nextName(partState().features, 'form'),
    ...patch,
  });
}

/** Clears the session and gives the part its modelling environment back. */
function end(restoreMarker: boolean): void {
  const { editId, savedMarker } = formState();
  useForm.setState({ active: false, tool: null, sel: noSel(), past: [], future: [] });
  if (restoreMarker && editId != null) partState().setMarker(savedMarker);
  if (partState().env === 'form') partState().setEnv('model');
}

/** Create Form: a new form, starting with a box being placed. */
export function start(): void {
  if (formState().active) return;
  enter({});
  startPrim('box');
}

/** Opens a form feature of the part, with the timeline rolled back to just before it. */
export function edit(id: string): void {
  const features = partState().features;
  const at = features.findIndex((f) => f.id === id);
  const f = features[at];
  if (!f || f.type !== 'form') return;
  if (formState().active) finish();
  enter({
    editId: id,
    name: f.name,
    cage: cloneCage({ verts: f.verts, faces: f.faces, creases: f.creases ?? [] }),
    frame: f.frame ?? null,
    sym: f.symmetry ? structuredClone(f.symmetry) : noSym(),
    savedMarker: partState().marker,
  });
  partState().setMarker(at);
}

const round5 = (x: number) => Math.round(x * 1e5) / 1e5;

/** The symmetry worth writing: only when it maps anything. */
const writtenSym = (s: FormSymmetry): FormSymmetry | undefined =>
  s.mirror.some(Boolean) || (s.circular ?? 0) > 1 ? structuredClone(s) : undefined;

/** The feature record of the session's cage. */
export function formFeature(id: string): FormFeature {
  const s = formState();
  const feature: FormFeature = {
    id,
    name: s.name,
    type: 'form',
    verts: s.cage.verts.map((v) => v.map(round5) as V3),
    faces: s.cage.faces.map((f) => [...f]),
  };
  if (s.cage.creases.length) feature.creases = s.cage.creases.map(([a, b]) => (a < b ? [a, b] : [b, a]));
  if (s.frame) feature.frame = structuredClone(s.frame);
  const sym = writtenSym(s.sym);
  if (sym) feature.symmetry = sym;
  return feature;
}

/** Finish Form: the cage goes into the part as one undoable change, or nothing when it has no faces. */
export function finish(): void {
  if (!formState().active) return;
  if (formState().tool?.kind === 'prim') okTool();
  const { editId, savedMarker, cage } = formState();
  if (!cage.faces.length) {
    end(true);
    partState().toast(editId != null ? 'The form has no faces left - it was not changed' : 'Nothing was created');
    return;
  }
  const features = partState().features;
  const old = editId != null ? features.find((f) => f.id === editId) : undefined;
  const feature = formFeature(old ? old.id : newId());
  if (old?.suppressed) feature.suppressed = true;
  end(false);
  if (old) {
    partState().commit(features.map((f) => (f === old ? feature : f)));
    partState().setMarker(savedMarker);
  } else {
    const marker = partState().marker;
    partState().commit(insertAt(features, feature, marker));
    if (marker != null) partState().setMarker(marker + 1);
  }
}

/** Cancel: the part stays exactly as it was. */
export function cancel(): void {
  if (!formState().active) return;
  end(true);
}

/** Drops the session without touching the part (its document went away under it). */
export function drop(): void {
  if (formState().active) useForm.setState({ ...initialForm(), cage: emptyCage() });
}

/**
 * Keeps the session in step with the part store: leaving the form environment some other way finishes the
 * session, unless the feature list itself was replaced (a new or opened document), which drops it.
 */
export function followPart(): () => void {
  return useStore.subscribe((next, prev) => {
    if (!formState().active || prev.env !== 'form' || next.env === 'form') return;
    if (next.features !== prev.features) drop();
    else finish();
  });
}
