// The part store's document slice: the feature list, its undo history, the rebuild result and the document settings.
import { DEFAULT_SHEET, type DocumentData, type Feature, type FeatureType } from '../types';
import { FEATURE_KINDS, kindsWith } from '../kinds';
import { DEFAULT_MATERIAL } from '../materials';
import { solve } from '../../sketch/solver';
import * as history from '../history';
import { newId } from './ids';
import { relink } from './follow';
import { insertAt } from './features';
import type { DocActions, DocState, DocumentState, GetState, SetState, StoreState } from './state';
import { baseName, lastPathComponent } from '../../lib/paths';

export const PAST_LIMIT = 100;
export const SKETCH_PAST_LIMIT = 200;

/** The part's feature-list history as the store keeps it. */
export const partHistory = (s: Pick<DocState, 'past' | 'future'>): history.History<Feature[]> => ({
  past: s.past,
  future: s.future,
});

/** Kinds whose plane picks need the origin planes on screen. */
export const SHOWS_ORIGIN_PLANES = kindsWith('originPlanes');

/** Sketches and work features can be hidden: the kinds of the browser's sketch and construction folders. */
const HIDEABLE = new Set((Object.keys(FEATURE_KINDS) as FeatureType[]).filter((t) => FEATURE_KINDS[t].folder));

/** A document's working state with nothing running: no command, sketch, selection or measurement. */
export const IDLE: Readonly<Partial<DocState>> = {
  mode: 'model',
  command: null,
  selection: [],
  editSketchId: null,
  sketch: null,
  skPast: [],
  skFuture: [],
  sketchStart: null,
  sketchSel: [],
  pickingSketchPlane: false,
  // shown only for what a command or a plane pick asks the user to click
  showOriginPlanes: false,
  measure: null,
  featureSel: null,
};

/** The document fields that new and load reset. */
function freshDocument(): Partial<DocState> {
  return {
    path: null,
    diskStamp: null,
    dirty: false,
    features: [],
    past: [],
    future: [],
    ...IDLE,
    marker: null,
    showFlat: false,
    appearances: {},
    hiddenBodies: [],
    env: 'model',
    motion: null,
    units: 'mm',
    material: DEFAULT_MATERIAL,
  };
}

/** A file name beside the document's own file, so a save dialog starts in its folder; the bare name without one. */
export function besideFile(path: string | null | undefined, name: string): string {
  const cut = path ? Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) : -1;
  return path && cut >= 0 ? path.slice(0, cut + 1) + name : name;
}

export function initialDocument(): DocumentState {
  return {
    docSerial: 0,
    docName: 'Part1',
    path: null,
    diskStamp: null,
    dirty: false,
    savedFeatures: null,
    savedAt: nextSave(),
    sidesOff: [],
    features: [],
    past: [],
    future: [],
    result: null,
    resultDraft: null,
    meshes: [],
    baseMeshes: null,
    rebuilding: false,
    previewing: false,
    command: null,
    marker: null,
    appearances: {},
    hiddenBodies: [],
    motion: null,
    sheet: { ...DEFAULT_SHEET },
    units: 'mm',
    material: DEFAULT_MATERIAL,
  };
}

/** The part file's own keys of a document's part-store state (a parked tab's as well as the open one's). */
export function documentDataOf(
  s: Pick<
    DocumentState,
    'docName' | 'units' | 'material' | 'features' | 'appearances' | 'hiddenBodies' | 'sheet' | 'motion'
  >,
): DocumentData {
  const data: DocumentData = {
    format: 'korvel',
    version: 1,
    name: s.docName,
    units: s.units,
    material: s.material,
    features: s.features,
    appearances: s.appearances,
  };
  if (s.hiddenBodies.length) data.hiddenBodies = s.hiddenBodies;
  data.sheet = s.sheet;
  if (s.motion) data.motion = s.motion;
  return data;
}

let lastSave = 0;
/** A number no save or open had before, so a share can tell which save its own saved state is from. */
export const nextSave = () => ++lastSave;

/** Whether a write of the part store saved or opened the document: each share then holds its state as saved. */
export const savedByWrite = (s: Pick<StoreState, 'dirty' | 'savedAt'>, prev: Pick<StoreState, 'savedAt'>) =>
  !s.dirty && s.savedAt !== prev.savedAt;

/** How many saves' writes a share keeps until each lands: one per tab saved at once, with room to spare. */
const WRITES_HELD = 16;

/**
 * What a share wrote into a part file under each save's number: when that save lands, the share holds what went
 * into the file as saved, not what it has come to hold while the file was written (also when another document's
 * save or open came meanwhile, or the saved document's tab was parked).
 */
export function writtenBySave<T>() {
  const held = new Map<number, T>();
  const take = (at: number): { value: T } | undefined => {
    if (!held.has(at)) return undefined;
    const value = held.get(at) as T;
    held.delete(at);
    return { value };
  };
  return {
    wrote(at: number | undefined, value: T): void {
      if (at === undefined) return;
      held.set(at, value);
      // a save that failed never lands: its write is dropped once enough newer ones came
      if (held.size > WRITES_HELD) held.delete(held.keys().next().value as number);
    },
    /** The share's saved state after a write that gave the store `savedAt`: what that save wrote, else `now`. */
    saved(savedAt: number, now: T): T {
      const wrote = take(savedAt);
      return wrote ? wrote.value : now;
    },
    /** What the save numbered `at` wrote, given once; undefined when it wrote nothing of this share. */
    take,
    /** The share's value `was`, held as written, became `now` without a change the file would show. */
    replace(was: T, now: T): void {
      for (const [at, value] of held) if (value === was) held.set(at, now);
    },
  };
}

/**
 * The part store's writes with the saved feature list kept beside the unsaved mark: a document marked saved has
 * its current list as the saved one (and a new save number, unless the write brings its own, and no share off
 * its saved state); a change marked unsaved that is no step of the feature history or of a share's history
 * (units, material, …) cannot be taken back by undo, so no list is the saved one after it.
 */
export function keepingSavedFeatures(set: SetState, get: GetState): SetState {
  const write = set as (patch: Partial<StoreState>, replace?: boolean) => void;
  return ((patch: Partial<StoreState> | ((s: StoreState) => Partial<StoreState>), replace?: boolean) => {
    const now = get();
    const p = typeof patch === 'function' ? patch(now) : patch;
    // a write that leaves the state as it is stays one (nobody is told of it)
    if (p !== now && p.dirty !== undefined) {
      if (!p.dirty) {
        const features = p.features ?? now.features;
        if (!now.dirty && features === now.savedFeatures && p.savedAt === undefined) return write(p, replace);
        return write({ ...p, savedFeatures: features, savedAt: p.savedAt ?? nextSave(), sidesOff: [] }, replace);
      }
      const kept = 'past' in p || 'sidesOff' in p ? now.savedFeatures : null;
      if (kept !== now.savedFeatures) return write({ ...p, savedFeatures: kept }, replace);
    }
    write(p, replace);
  }) as SetState;
}

export function documentActions(set: SetState, get: GetState): DocActions {
  /** The serial of a document coming into the store. */
  const another = () => ({ docSerial: get().docSerial + 1 });

  /** One undoable change of the feature list. */
  const commitPatch = (features: Feature[], extra: Partial<DocState> = {}) => {
    const s = get();
    set({
      features: relink(features),
      ...history.record(partHistory(s), s.features, PAST_LIMIT),
      dirty: true,
      ...extra,
    });
  };

  const insertFeature = (feature: Feature) => {
    const s = get();
    commitPatch(insertAt(s.features, feature, s.marker), { marker: s.marker == null ? null : s.marker + 1 });
  };

  const addFile = (type: 'import' | 'derive', path: string, fallback: string) => {
    const name = lastPathComponent(path) || fallback;
    insertFeature({ id: newId(), name, type, path } as Feature);
  };

  const step = (dir: 'undo' | 'redo') => {
    const s = get();
    if (s.mode === 'sketch') {
      if (!s.sketch) return;
      const back = history.travel({ past: s.skPast, future: s.skFuture }, s.sketch, dir, SKETCH_PAST_LIMIT);
      if (!back) return;
      const solved = solve(back.value);
      set({
        sketch: solved.sketch,
        dof: solved.dof,
        solveOk: solved.ok,
        skPast: back.history.past,
        skFuture: back.history.future,
        sketchSel: [],
      });
      return;
    }
    const c = s.command;
    if (c) {
      if (c.kind !== 'sketch3d') return;
      const back = history.travel({ past: c.past ?? [], future: c.future ?? [] }, c.draft, dir, SKETCH_PAST_LIMIT);
      if (!back) return;
      const draft = back.value;
      const count = draft.type === 'sketch3d' ? draft.points.length : 0;
      set({
        command: {
          ...c,
          draft,
          past: back.history.past,
          future: back.history.future,
          sel: c.sel != null && c.sel < count ? c.sel : undefined,
        },
      });
      return;
    }
    const back = history.travel(partHistory(s), s.features, dir, PAST_LIMIT);
    if (!back) return;
    // back at the list last saved, with nothing else changed since, is the saved document again
    const dirty = back.value !== s.savedFeatures || s.sidesOff.length > 0;
    set({ features: back.value, ...back.history, dirty, selection: [], marker: null });
  };

  return {
    commit: (features) => commitPatch(features),
    insertFeature,
    undo: () => step('undo'),
    redo: () => step('redo'),
    setResult: (result, preview, draft = null) =>
      set({ result, meshes: result?.meshes ?? [], previewing: preview, resultDraft: draft }),
    setRebuilding: (b) => set({ rebuilding: b }),
    setBaseMeshes: (meshes) => set({ baseMeshes: meshes }),
    acceptPreview: () => set({ previewing: false, resultDraft: null }),
    applyFollowed: (patch, edited) => {
      if (edited) return set({ ...patch, dirty: true });
      // names arriving on the saved list leave it the saved one, so undo back to it still clears the mark
      const s = get();
      const stillSaved = patch.features && s.savedFeatures !== null && s.savedFeatures === s.features;
      set(stillSaved ? { ...patch, savedFeatures: patch.features } : patch);
    },
    setMarker: (m) => {
      const n = get().features.length;
      set({ marker: m == null || m >= n ? null : Math.max(0, m), selection: [] });
    },
    deleteFeature: (id) => {
      if (get().editSketchId === id && get().mode === 'sketch') get().cancelSketch();
      // a command left editing a deleted feature would preview and confirm into nothing
      if (get().command?.editId === id) get().cancelCommand();
      const s = get();
      const at = s.features.findIndex((f) => f.id === id);
      if (at < 0) return;
      commitPatch(
        s.features.filter((f) => f.id !== id),
        {
          marker: s.marker != null && at < s.marker ? s.marker - 1 : s.marker,
          featureSel: s.featureSel === id ? null : s.featureSel,
        },
      );
    },
    toggleSuppress: (id) =>
      commitPatch(get().features.map((f) => (f.id === id ? { ...f, suppressed: !f.suppressed } : f))),
    toggleHidden: (id) =>
      set((s) => ({
        features: s.features.map((f) =>
          f.id === id && HIDEABLE.has(f.type) ? ({ ...f, hidden: !(f as { hidden?: boolean }).hidden } as Feature) : f,
        ),
      })),
    renameFeature: (id, name) => commitPatch(get().features.map((f) => (f.id === id ? { ...f, name } : f))),
    addImport: (path) => addFile('import', path, 'Import'),
    addDerive: (path) => addFile('derive', path, 'Derived'),
    toggleBody: (i) =>
      set((s) => ({
        hiddenBodies: s.hiddenBodies.includes(i) ? s.hiddenBodies.filter((b) => b !== i) : [...s.hiddenBodies, i],
        dirty: true,
      })),
    showAllBodies: () => set({ hiddenBodies: [], dirty: true }),
    setAppearance: (body, id) =>
      set((s) => {
        const key = s.result?.bodies[body]?.key || String(body);
        const appearances = { ...s.appearances, [key]: id };
        if (key !== String(body)) delete appearances[String(body)];
        return { appearances, dirty: true };
      }),
    setSheet: (patch) => set((s) => ({ sheet: { ...s.sheet, ...patch }, dirty: true })),
    setUnits: (u) => {
      if (get().units !== u) set({ units: u, dirty: true });
    },
    setMaterial: (m) => {
      if (get().material !== m) set({ material: m, dirty: true });
    },
    setMotion: (m) => set({ motion: m, dirty: true }),
    setDirty: (dirty) => set({ dirty }),
    setSideSaved: (side, atSaved) => {
      const s = get();
      const others = s.sidesOff.filter((x) => x !== side);
      const sidesOff = atSaved ? others : [...others, side];
      set({ sidesOff, dirty: s.features !== s.savedFeatures || sidesOff.length > 0 });
    },
    newDocument: () => set({ ...freshDocument(), ...another(), docName: 'Part1' }),
    startBlank: (name) => {
      get().newDocument();
      set({ docName: name, result: null, resultDraft: null, meshes: [], baseMeshes: null });
    },
    initDocument: ({ name, units }) =>
      set({ ...(name != null ? { docName: name } : {}), ...(units != null ? { units } : {}) }),
    resumeDocument: (parked) => {
      const command = parked.command ?? null;
      set({
        ...parked,
        ...IDLE,
        ...another(),
        command,
        showOriginPlanes: command != null && SHOWS_ORIGIN_PLANES.has(command.kind),
      });
    },
    loadDocument: (data, path) =>
      set({
        ...freshDocument(),
        ...another(),
        docName: data.name,
        path,
        features: data.features,
        appearances: data.appearances ?? {},
        hiddenBodies: data.hiddenBodies ?? [],
        sheet: data.sheet ?? { ...DEFAULT_SHEET },
        motion: data.motion ?? null,
        units: data.units === 'in' ? 'in' : 'mm',
        material: data.material || DEFAULT_MATERIAL,
      }),
    documentData: () => documentDataOf(get()),
    adoptDocument: ({ name, path, units }) =>
      set({
        ...another(),
        units,
        docName: name,
        path,
        diskStamp: null,
        dirty: false,
        features: [],
        past: [],
        future: [],
        marker: null,
        result: null,
        meshes: [],
      }),
    markSaved: (path, name, at) =>
      set((s) => ({
        path,
        dirty: false,
        docName: name ?? baseName(path, /\.korvel$/i),
        ...(at === undefined ? {} : { savedAt: at }),
        // the file holds the new sketch open now: taking back its start is a change from the file
        ...(s.sketchStart ? { sketchStart: { ...s.sketchStart, dirty: true } } : {}),
      })),
    noteDiskStamp: (stamp) => set({ diskStamp: stamp }),
    // its saved state is in a file that now holds another document: no undo makes it saved again
    loseFile: () => set({ path: null, diskStamp: null, dirty: true, savedFeatures: null }),
    clearPart: () => set({ ...another(), features: [], past: [], future: [], marker: null, dirty: false }),
    openPart: (part, result) =>
      set((s) => ({
        ...IDLE,
        docSerial: s.docSerial + 1,
        features: part.features,
        appearances: part.appearances ?? {},
        hiddenBodies: part.hiddenBodies ?? [],
        marker: part.marker ?? null,
        material: part.material ?? DEFAULT_MATERIAL,
        ...(part.sheet ? { sheet: part.sheet } : {}),
        past: [],
        future: [],
        env: s.env === 'render' ? 'model' : s.env,
        result,
        meshes: result?.meshes ?? [],
        baseMeshes: null,
        previewing: false,
        resultDraft: null,
      })),
    closePart: () => set({ ...IDLE, ...another(), features: [], past: [], future: [], marker: null }),
    showComposed: (result, appearances) =>
      set({
        result,
        meshes: result.meshes,
        hiddenBodies: [],
        baseMeshes: null,
        ...(appearances ? { appearances } : {}),
      }),
  };
}
