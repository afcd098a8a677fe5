// The part store's open sketch: starting, opening, solving, tools, finishing and cancelling.
import type { Feature, SketchFeature } from '../types';
import { solve } from '../../sketch/solver';
import { checkSketch, missingRef } from '../../sketch/trust';
import { remapRegions } from '../../sketch/profiles';
import { newId, nextName } from './ids';
import { insertAt } from './features';
import { emptySketch, finalizeSketch } from './finalize';
import { relink } from './follow';
import { planeFromFace } from '../planes';
import * as history from '../history';
import { partHistory, PAST_LIMIT, SKETCH_PAST_LIMIT } from './document';
import type { DocState, GetState, SetState, SketchActions, SketchSessionState } from './state';
import { SELECTION_TOOL_IDS, type SketchToolId } from '../../sketch/toolIds';

/** Tools that work on the sketch selection and keep it. */
export const KEEP_SEL: ReadonlySet<SketchToolId> = new Set(SELECTION_TOOL_IDS);

const LEAVE: Partial<DocState> = {
  mode: 'model',
  editSketchId: null,
  sketch: null,
  sketchSel: [],
  pickingSketchPlane: false,
  showOriginPlanes: false,
  sketchStart: null,
};

/** Features on a sketch keep covering the same areas after its regions were renumbered. */
export function remapSketchUsers(features: Feature[], sketchId: string, map: number[][], newCount: number): Feature[] {
  return features.map((f) => {
    if (f.type === 'loft') {
      if (!f.sections.some((sec) => sec.sketch === sketchId)) return f;
      const sections = f.sections.map((sec) =>
        sec.sketch === sketchId && map[sec.region]?.length ? { ...sec, region: map[sec.region][0] } : sec,
      );
      return { ...f, sections };
    }
    const g = f as Feature & { sketch?: unknown; regions?: number[] };
    if (g.sketch !== sketchId || !Array.isArray(g.regions)) return f;
    const union = [...new Set(g.regions.flatMap((i) => map[i] ?? []))].sort((a, b) => a - b);
    const regions = union.length || !g.regions.length ? union : g.regions.filter((i) => i < newCount);
    return { ...g, regions } as Feature;
  });
}

/**
 * Takes back the undo step that opening a new sketch pushed (and drops the empty sketch from steps
 * made after it); the redo list returns when no other step followed.
 */
function withoutStart(s: DocState, sketchId: string): Pick<DocState, 'past' | 'future' | 'dirty'> {
  const at = s.sketchStart ? s.past.lastIndexOf(s.sketchStart.step) : -1;
  // an empty sketch that came with the document has no start step: removing it is a step of its own
  if (at < 0) return { ...history.record(partHistory(s), s.features, PAST_LIMIT), dirty: true };
  const past = [...s.past.slice(0, at), ...s.past.slice(at + 1).map((list) => list.filter((f) => f.id !== sketchId))];
  // taken back completely (no step followed it): the document is exactly as it was before the start
  const last = at === s.past.length - 1;
  return {
    past,
    future: last ? s.sketchStart!.future : s.future,
    dirty: last ? s.sketchStart!.dirty : s.dirty,
  };
}

const profileCount = (n: number) => `${n} closed profile${n > 1 ? 's' : ''}`;

export function initialSketch(): SketchSessionState {
  return {
    mode: 'model',
    pickingSketchPlane: false,
    editSketchId: null,
    sketch: null,
    skPast: [],
    skFuture: [],
    sketchStart: null,
    sketchTool: 'select',
    sketchSel: [],
    dof: 0,
    solveOk: true,
    sketchPrompt: null,
    pendingTool: null,
  };
}

/** What finishing the open sketch `working` of the feature `f` makes of the document, the store staying where it is. */
interface Finished {
  /** The feature list, its history and the unsaved mark after the finish. */
  patch: Partial<DocState>;
  /** The sketch feature as it went into the list; absent when the sketch was removed. */
  kept?: SketchFeature;
  /** A new sketch left empty: it goes with the undo step its start made. */
  discard?: true;
  toast?: [string, 'info' | 'error'];
}

function finished(s: DocState, f: SketchFeature, working: SketchFeature['sketch']): Finished {
  const wasNew = f.sketch.entities.length === 0;
  let done: SketchFeature;
  try {
    done = finalizeSketch(f, working);
  } catch (e) {
    console.error('finishSketch', e);
    const kept = { ...f, sketch: working };
    return {
      patch: {
        features: relink(s.features.map((x) => (x.id === f.id ? kept : x))),
        ...history.record(partHistory(s), s.features, PAST_LIMIT),
        dirty: true,
      },
      kept,
      toast: [
        `${f.name}: could not find the closed profiles (${String((e as Error)?.message ?? e).slice(0, 80)})`,
        'error',
      ],
    };
  }
  if (done.sketch.entities.length === 0) {
    if (wasNew) return { patch: {}, discard: true };
    const at = s.features.findIndex((x) => x.id === f.id);
    return {
      patch: {
        features: relink(s.features.filter((x) => x.id !== f.id)),
        ...history.record(partHistory(s), s.features, PAST_LIMIT),
        dirty: true,
        marker: s.marker != null && at < s.marker ? s.marker - 1 : s.marker,
      },
    };
  }
  let list = s.features.map((x) => (x.id === f.id ? done : x));
  if (f.regions.length) list = remapSketchUsers(list, f.id, remapRegions(f.regions, done.regions), done.regions.length);
  const unchanged = !wasNew && JSON.stringify(f.sketch) === JSON.stringify(working);
  return {
    patch: {
      features: relink(list),
      // looking into a sketch changes nothing, so it must not cost the redo history either; a new
      // sketch already has its step from when it was started
      ...(unchanged
        ? partHistory(s)
        : wasNew
          ? { past: s.past, future: [] }
          : history.record(partHistory(s), s.features, PAST_LIMIT)),
      dirty: s.dirty || !unchanged,
    },
    kept: done,
    toast: done.regions.length ? [`${f.name}: ${profileCount(done.regions.length)}`, 'info'] : undefined,
  };
}

export function sketchActions(set: SetState, get: GetState): SketchActions {
  const sketchFeature = (id: string | null) =>
    get().features.find((f): f is SketchFeature => f.id === id && f.type === 'sketch');

  /** Removes a new (still empty) sketch together with the undo step its start added. */
  const discard = (id: string, extra: Partial<DocState>) => {
    const s = get();
    const at = s.features.findIndex((f) => f.id === id);
    set({
      features: s.features.filter((f) => f.id !== id),
      ...withoutStart(s, id),
      marker: s.marker != null && at >= 0 && at < s.marker ? s.marker - 1 : s.marker,
      ...LEAVE,
      ...extra,
    });
  };

  return {
    beginSketchPlanePick: (tool) => {
      const selection = get().selection;
      if (get().mode === 'sketch') get().finishSketch();
      if (get().env !== 'model' && get().env !== 'sheet') set({ env: 'model' });
      if (get().command) get().cancelCommand();
      set({ pendingTool: tool ?? null, measure: null });
      const plane = selection.find((x) => x.kind === 'plane' && x.plane);
      if (plane) {
        get().startSketch(plane.plane!, undefined, plane.work);
        return;
      }
      const face = selection.find((x) => x.kind === 'face' && x.normal && x.point);
      if (face) {
        get().startSketch(planeFromFace(face.point!, face.normal!), { point: face.point!, normal: face.normal! });
        return;
      }
      set({ pickingSketchPlane: true, showOriginPlanes: true, selection: [] });
      get().toast('Select a plane or a planar face to sketch on');
    },

    endPlanePick: (hidePlanes = false) =>
      set({ pickingSketchPlane: false, ...(hidePlanes ? { showOriginPlanes: false } : {}) }),

    startSketch: (plane, attach, onPlane) => {
      const s = get();
      const feature: SketchFeature = {
        id: newId('s'),
        name: nextName(s.features, 'sketch'),
        type: 'sketch',
        plane,
        sketch: emptySketch(),
        geom: [],
        regions: [],
      };
      if (attach) feature.attach = attach;
      if (onPlane) feature.onPlane = onPlane;
      // the step is remembered by identity, so finishing it empty removes this step and no other
      const step = s.features;
      const future = s.future;
      set({
        features: relink(insertAt(s.features, feature, s.marker)),
        ...history.record(partHistory(s), step, PAST_LIMIT),
        dirty: true,
        marker: s.marker == null ? null : s.marker + 1,
        mode: 'sketch',
        pickingSketchPlane: false,
        showOriginPlanes: false,
        editSketchId: feature.id,
        sketch: emptySketch(),
        skPast: [],
        skFuture: [],
        sketchTool: s.pendingTool ?? 'line',
        pendingTool: null,
        selection: [],
        sketchSel: [],
        dof: 0,
        solveOk: true,
        message: null,
        sketchStart: { step, future, dirty: s.dirty },
      });
      get().requestView('sketch');
    },

    editSketch: (id) => {
      const f = sketchFeature(id);
      if (!f) return;
      if (get().mode === 'sketch' && get().editSketchId === id) return;
      if (get().mode === 'sketch') get().finishSketch();
      if (get().command) get().cancelCommand();
      const checked = checkSketch(sketchFeature(id)?.sketch ?? f.sketch);
      const stored = checked.sketch;
      set({
        mode: 'sketch',
        editSketchId: id,
        sketch: stored,
        skPast: [],
        skFuture: [],
        sketchTool: 'select',
        sketchSel: [],
        selection: [],
        message: null,
        measure: null,
        pickingSketchPlane: false,
        sketchStart: null,
        // the first solve of an opened sketch is taken as it comes, solvable or not
        solveOk: false,
      });
      try {
        get().setSketch(stored);
      } catch (e) {
        // nothing in a damaged sketch may leave the store halfway into sketch mode
        console.error('editSketch', e);
        set(LEAVE);
        get().toast(`${f.name} cannot be opened: ${String((e as Error)?.message ?? e).slice(0, 80)}`, 'error');
        return;
      }
      if (checked.dropped.length) {
        const n = checked.dropped.length;
        get().toast(
          `${f.name}: ${n} damaged item${n > 1 ? 's' : ''} left out (${checked.dropped.slice(0, 2).join('; ')}${n > 2 ? '; …' : ''})`,
          'error',
        );
      }
      get().requestView('sketch');
    },

    setSketch: (sketch, lock = [], record = true) => {
      // a tool that kept a pick across an undo or a delete must not store a constraint on nothing
      if (missingRef(sketch)) return false;
      const r = solve(sketch, new Set(lock));
      const s = get();
      if (!r.ok && (s.solveOk !== false || lock.length > 0)) return false;
      const patch: Partial<DocState> = { sketch: r.sketch, dof: r.dof, solveOk: r.ok };
      if (record !== false && s.sketch && r.sketch !== s.sketch) {
        const h = history.record({ past: s.skPast, future: s.skFuture }, s.sketch, SKETCH_PAST_LIMIT);
        patch.skPast = h.past;
        patch.skFuture = h.future;
      }
      set(patch);
      return r.ok;
    },

    setSketchTool: (tool) => {
      if (get().mode !== 'sketch') {
        get().beginSketchPlanePick(tool);
        return;
      }
      set((s) => ({ sketchTool: tool, sketchSel: KEEP_SEL.has(tool) ? s.sketchSel : [] }));
    },

    setSketchSel: (ids) => set({ sketchSel: ids }),

    setSketchHistory: (past, future) => set({ skPast: past, skFuture: future }),

    setSketchPrompt: (prompt) => set({ sketchPrompt: prompt }),

    finishSketch: () => {
      const s = get();
      const f = sketchFeature(s.editSketchId);
      if (s.mode !== 'sketch' || !s.sketch || !f) {
        set(LEAVE);
        return;
      }
      const out = finished(s, f, s.sketch);
      if (out.discard) discard(f.id, { message: null });
      else set({ ...out.patch, ...LEAVE, message: null });
      if (out.toast) get().toast(...out.toast);
    },

    putSketchIn: () => {
      const s = get();
      const f = sketchFeature(s.editSketchId);
      if (s.mode !== 'sketch' || !s.sketch || !f) return;
      const out = finished(s, f, s.sketch);
      // a new sketch drawn and undone back to nothing has nothing to put in: it is finished as it is
      if (out.discard || !out.kept) {
        get().finishSketch();
        return;
      }
      // one change: the view goes on showing the same sketch, its tool and its undo history untouched
      set({ ...out.patch, sketch: out.kept.sketch, sketchStart: null, message: null });
      if (out.toast) get().toast(...out.toast);
    },

    cancelSketch: () => {
      const s = get();
      const f = sketchFeature(s.editSketchId);
      if (f && f.sketch.entities.length === 0) discard(f.id, {});
      else set(LEAVE);
    },
  };
}
