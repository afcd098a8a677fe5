// The drawing store: the part's drawing sheets, the projected lines of their views, the running drawing
// tool and the drawing's own undo history; placing, moving, scaling and deleting views, dimensions and
// notes, and asking the core (or an assembly) for the views' hidden-line projection.
import { create } from 'zustand';
import { hasKernel } from '../kernel/api';
import { projectViews, type ViewLines, type ViewRequest } from '../kernel/rebuild';
import * as history from '../model/history';
import { activeFeatures, newId, useStore } from '../model/store';
import type { DimRef, DrawingDim, DrawingSheet, DrawingView, V2, V3 } from '../model/types';
import { drawingExtras } from './extras';
import { followDim } from './geom/follow';
import {
  autoScale,
  movedViews,
  ORIENT,
  projectedBox,
  projectedFrom,
  sectionSpec,
  viewFamily,
  type Orientation,
  type Projection,
} from './geom/views';
import { scaleText, sheetSize } from './writers/paper';
import type { VLine } from './writers/prims';
import { errorText } from '../lib/errors';

export { nameOfDir, ORIENT, viewFamily, ydirOf } from './geom/views';
export { SCALES, scaleText, sheetSize } from './writers/paper';

export type DrawingTool = 'select' | 'base' | 'projected' | 'section' | 'dimension' | 'note';

/** The running tool's collected inputs. */
export interface Pending {
  parent?: string;
  /** A dimension's first and second point, with what each was placed on. */
  a?: { view: string; p: V2; ref?: DimRef };
  b?: { view: string; p: V2; ref?: DimRef };
  cut?: { view: string; p: V2 };
}

export interface DrawingState {
  sheets: DrawingSheet[];
  active: number;
  tool: DrawingTool;
  selected: string | null;
  lines: Record<string, VLine[]>;
  /** The dimensions whose model geometry the last projection of their view no longer had: they keep their last points. */
  detached: ReadonlySet<string>;
  busy: boolean;
  projection: Projection;
  pending: Pending | null;
  undoN: number;
  redoN: number;
  /** Undo steps of the sheets list, oldest first. */
  past: DrawingSheet[][];
  /** Redo steps of the sheets list, the next one first. */
  future: DrawingSheet[][];
  /** The burst key of the last recorded sheet change: a change with the same key joins its step. */
  lastBurst: string | null;
  /** The burst key the next sheet change carries (set by `drawingBurst`, used up by that change). */
  nextBurst: string | null;
  /** The number of the request each view was last projected with. */
  requested: Record<string, number>;
  /** The model each view's lines were projected from. */
  projectedFrom: Record<string, ModelState>;
  /** The projections in flight; busy while there is one. */
  projecting: ReadonlySet<symbol>;
  /** The sheets list as last saved or opened, and the number of that save in the part store. */
  savedSheets: DrawingSheet[] | null;
  savedAt: number;
}

export const UNDO_LIMIT = 100;

/** The model a projection is made of: the part's features (the same list while nothing is edited) and its marker. */
export interface ModelState {
  features: readonly unknown[];
  marker: number | null;
}

/** A document's drawing while another document is shown, with its undo history. */
export interface ParkedDrawing {
  sheets: DrawingSheet[];
  active: number;
  projection: Projection;
  history?: history.History<DrawingSheet[]>;
  savedSheets?: DrawingSheet[] | null;
  savedAt?: number;
}

function initial(): DrawingState {
  return {
    sheets: [],
    active: 0,
    tool: 'select',
    selected: null,
    lines: {},
    detached: new Set(),
    busy: false,
    projection: 'first',
    pending: null,
    undoN: 0,
    redoN: 0,
    past: [],
    future: [],
    lastBurst: null,
    nextBurst: null,
    requested: {},
    projectedFrom: {},
    projecting: new Set(),
    savedSheets: null,
    savedAt: 0,
  };
}

export const useDrawing = create<DrawingState>()(() => initial());

const get = () => useDrawing.getState();
const set = (patch: Partial<DrawingState>) => useDrawing.setState(patch);
const part = () => useStore.getState();

// ---- history ------------------------------------------------------------------------------------

let dragNumber = 0;

/** The history fields and their counts, for a history as it now is. */
function historyPatch(h: history.History<DrawingSheet[]>): Partial<DrawingState> {
  return { past: h.past, future: h.future, undoN: h.past.length, redoN: h.future.length };
}

function currentHistory(): history.History<DrawingSheet[]> {
  const s = get();
  return { past: s.past, future: s.future };
}

/** The sheets as the part store's current save holds them. */
function savedNow(sheets: DrawingSheet[]): Pick<DrawingState, 'savedSheets' | 'savedAt'> {
  return { savedSheets: sheets, savedAt: part().savedAt };
}

/**
 * Replaces the sheets list, recording the previous one as an undo step unless this change continues a burst.
 * An undo or redo passes the history it travelled to instead, and records nothing.
 */
function writeSheets(
  sheets: DrawingSheet[],
  patch: Partial<DrawingState> = {},
  travelled?: history.History<DrawingSheet[]>,
): void {
  const s = get();
  const burst = s.nextBurst;
  let h = travelled ?? currentHistory();
  if (!travelled && s.sheets.length > 0 && !(burst !== null && burst === s.lastBurst)) {
    h = history.record(h, s.sheets, UNDO_LIMIT);
  }
  set({ ...patch, sheets, nextBurst: null, lastBurst: travelled ? null : burst, ...historyPatch(h) });
}

/** A change of the sheets, which the part file holds: the part is as saved again when its drawings and features both are. */
function commitSheets(
  sheets: DrawingSheet[],
  patch: Partial<DrawingState> = {},
  travelled?: history.History<DrawingSheet[]>,
): void {
  writeSheets(sheets, patch, travelled);
  const s = get();
  part().setSideSaved('drawings', s.sheets === s.savedSheets && s.savedAt === part().savedAt);
}

/** Marks the next sheet change as part of a burst: changes with the same key as the one before are one step. */
export function drawingBurst(key: string): void {
  set({ nextBurst: key });
}

/** Counts pointer presses, so two drags of the same view are two steps. */
export function newDrawingDrag(): number {
  return ++dragNumber;
}

function travel(dir: 'undo' | 'redo'): void {
  const s = get();
  const step = history.travel(currentHistory(), s.sheets, dir, UNDO_LIMIT);
  if (!step) return;
  const sheets = step.value;
  // Mended: the sheets given back hold their dimensions as they stood then, perhaps before the model changed, and
  // only the active sheet is projected again here; so no view counts as projected from the model now, and the file
  // actions project (and so follow) the other sheets again before they write them.
  commitSheets(
    sheets,
    { active: Math.max(0, Math.min(s.active, sheets.length - 1)), selected: null, pending: null, projectedFrom: {} },
    step.history,
  );
  void drawingActions.refresh();
}

export function drawingUndo(): void {
  travel('undo');
}

export function drawingRedo(): void {
  travel('redo');
}

/** Empties both lists: a new, opened or switched document starts without the old drawing's history. */
export function resetDrawingHistory(): void {
  set({ ...historyPatch(history.emptyHistory()), lastBurst: null, nextBurst: null });
}

// ---- sheets ---------------------------------------------------------------------------------------

/** The sheet's projection, else the default for new sheets. */
export function projectionOf(sheet: DrawingSheet | undefined): Projection {
  return sheet?.projection ?? get().projection;
}

function today(): string {
  return new Date().toISOString().slice(0, 10);
}

/** Sheet n of the open part: A3 landscape, its title block filled from the document. */
export function blankSheet(n: number): DrawingSheet {
  const p = part();
  return {
    id: newId('sh'),
    name: `Sheet:${n}`,
    paper: 'A3',
    landscape: true,
    views: [],
    dims: [],
    notes: [],
    title: {
      title: p.docName,
      drawnBy: '',
      material: drawingExtras().titleMaterial?.() ?? p.material ?? '',
      partNo: p.docName,
      scale: '1:1',
      date: today(),
      company: 'Tavisk',
    },
    projection: n === 1 && p.units === 'in' ? 'third' : get().projection,
  };
}

/** Changes the active sheet on a deep copy and stores the new list. */
function updateSheet(change: (sheet: DrawingSheet) => void, patch: Partial<DrawingState> = {}): void {
  const s = get();
  const sheet = s.sheets[s.active];
  if (!sheet) return;
  const copy = structuredClone(sheet);
  change(copy);
  const sheets = s.sheets.slice();
  sheets[s.active] = copy;
  commitSheets(sheets, patch);
}

function activeSheet(): DrawingSheet | undefined {
  const s = get();
  return s.sheets[s.active];
}

function viewById(id: string): DrawingView | undefined {
  return activeSheet()?.views.find((v) => v.id === id);
}

/** The sheet size of the model's projected box in an orientation at a scale. */
export function viewSize(orientation: { dir: V3; xdir: V3 }, scale: number): [number, number] {
  const b = projectedBox(bodyBoxes(), orientation.dir, orientation.xdir);
  return [(b[2] - b[0]) * scale, (b[3] - b[1]) * scale];
}

function bodyBoxes(): number[][] {
  return (part().result?.bodies ?? []).map((b) => b.bbox);
}

/** What a projected view from this parent placed at a sheet point would be, on the active sheet. */
export function projectedSpec(parent: DrawingView, at: V2) {
  return projectedFrom(parent, at, projectionOf(activeSheet()));
}

// ---- projection --------------------------------------------------------------------------------

// An answer is kept only when it belongs to the newest request for its view (`requested`) and the view
// still looks the way it was asked about. Loading a document forgets the requests and the projections in
// flight. The requests are numbered in the order they are made.
let requestCount = 0;

function projectionKey(v: DrawingView): string {
  return JSON.stringify([v.dir, v.xdir, v.kind === 'section' ? (v.section?.origin ?? null) : null]);
}

function findView(id: string): DrawingView | undefined {
  for (const sheet of get().sheets) {
    const v = sheet.views.find((x) => x.id === id);
    if (v) return v;
  }
  return undefined;
}

function flatLines(): VLine[] | null {
  const flat = part().result?.flat;
  if (!flat) return null;
  return [
    ...flat.outline.map((poly): VLine => [0, poly.map((p): [number, number] => [p[0], p[1]])]),
    ...flat.bends.map((b): VLine => [5, [b.a, b.b]]),
  ];
}

function toast(text: string): void {
  part().toast(text, 'error');
}

/** The lines of an answer, each with what it was drawn from when the answer says. */
function linesOf(answer: ViewLines | undefined): VLine[] {
  if (!answer) return [];
  return answer.lines.map(([kind, pts], i): VLine => {
    const n = answer.names?.[i];
    if (!n) return [kind, pts];
    return [kind, pts, { body: n[0], edge: n[1], start: n[2], end: n[3], ...(n[4] ? { ordinal: n[4] } : {}) }];
  });
}

export function lostText(n: number): string {
  return n === 1
    ? '1 dimension lost its geometry in the model and stays where it was'
    : `${n} dimensions lost their geometry in the model and stay where they were`;
}

/**
 * The dimensions of views just projected, moved with the model elements they were placed on. This follows the
 * model and is no step of the drawing's own history: an undo of the model moves them back the same way. A
 * dimension whose element is gone keeps its points, is marked detached and counted in one message. Without
 * `projected` (the projection was refused), no element is found: every dimension placed on one is detached.
 */
function followDims(viewIds: readonly string[], projected = true): void {
  const s = get();
  const ids = new Set(viewIds);
  const detached = new Set(s.detached);
  let lost = 0;
  let changed = false;
  const sheets = s.sheets.map((sheet) => {
    let moved = false;
    const dims = sheet.dims.map((d) => {
      if (!ids.has(d.view)) return d;
      const followed = followDim(d, projected ? (s.lines[d.view] ?? []) : []);
      if (followed.lost) {
        detached.add(d.id);
        lost++;
      } else {
        detached.delete(d.id);
      }
      if (followed.dim !== d) moved = true;
      return followed.dim;
    });
    if (!moved) return sheet;
    changed = true;
    return { ...sheet, dims };
  });
  set(changed ? { sheets, detached } : { detached });
  if (changed) part().setSideSaved('drawings', false);
  if (lost) toast(lostText(lost));
}

function modelNow(): ModelState {
  const p = part();
  return { features: p.features, marker: p.marker };
}

const sameModel = (a: ModelState | undefined, b: ModelState) =>
  !!a && a.features === b.features && a.marker === b.marker;

function requestOf(v: DrawingView): ViewRequest {
  return v.kind === 'section' && v.section
    ? { dir: v.dir, x: v.xdir, section: { origin: v.section.origin } }
    : { dir: v.dir, x: v.xdir };
}

async function refresh(ids?: string[], sheetIndex?: number): Promise<void> {
  const s = get();
  const sheet = s.sheets[sheetIndex ?? s.active];
  if (!sheet) return;
  const views = sheet.views.filter((v) => !ids || ids.includes(v.id));
  const flat = views.filter((v) => v.kind === 'flat');
  if (flat.length) {
    const lines = flatLines();
    const from = modelNow();
    if (lines)
      set({
        lines: { ...get().lines, ...Object.fromEntries(flat.map((v) => [v.id, lines])) },
        projectedFrom: { ...get().projectedFrom, ...Object.fromEntries(flat.map((v) => [v.id, from])) },
      });
  }
  const model = views.filter((v) => v.kind !== 'flat');
  if (!model.length) return;
  const requests = model.map(requestOf);
  const assembly = drawingExtras().project?.(requests) ?? null;
  if (!assembly && !hasKernel()) {
    toast('Drawing views need the desktop app (kernel)');
    return;
  }
  const asked = model.map((v) => ({ id: v.id, key: projectionKey(v), name: v.name, n: ++requestCount }));
  const token = Symbol('projection');
  set({
    requested: { ...get().requested, ...Object.fromEntries(asked.map((a) => [a.id, a.n])) },
    projecting: new Set([...get().projecting, token]),
    busy: true,
  });
  // Mended: an answer that comes back after an undo, a deletion or a newer projection of the same view is dropped
  // instead of landing on a view that has changed meanwhile.
  const current = (a: (typeof asked)[number]) => {
    const now = findView(a.id);
    return !!now && get().requested[a.id] === a.n && projectionKey(now) === a.key;
  };
  const from = modelNow();
  try {
    const answers = await (assembly ?? projectViews(activeFeatures(part()), requests));
    const next = { ...get().lines };
    const landed: string[] = [];
    const failed: string[] = [];
    asked.forEach((a, i) => {
      if (!current(a)) return;
      const answer = answers[i];
      next[a.id] = linesOf(answer);
      landed.push(a.id);
      if (answer?.error) failed.push(`${a.name}: ${answer.error}`);
    });
    set({
      lines: next,
      projectedFrom: { ...get().projectedFrom, ...Object.fromEntries(landed.map((id) => [id, from])) },
    });
    followDims(landed);
    // a view that failed is why its dimensions were lost: its text is the one left showing
    failed.forEach(toast);
  } catch (e) {
    // Mended: a refused projection confirmed nothing, yet every dimension read as attached
    followDims(
      asked.filter(current).map((a) => a.id),
      false,
    );
    toast(`Projection failed: ${errorText(e)}`);
  } finally {
    const projecting = new Set(get().projecting);
    projecting.delete(token);
    set({ projecting, busy: projecting.size > 0 });
  }
}

// ---- operations --------------------------------------------------------------------------------

export const drawingActions = {
  setTool(tool: DrawingTool): void {
    set({ tool, pending: null });
  },

  setPending(pending: Pending | null): void {
    set({ pending });
  },

  /** The same lines as a new record: the sheet draws again (a parts list's rows changed). */
  redrawLines(): void {
    set({ lines: { ...get().lines } });
  },

  select(id: string | null): void {
    set({ selected: id });
  },

  setActive(index: number): void {
    if (index < 0 || index >= get().sheets.length) return;
    set({ active: index, selected: null });
    void refresh(undefined, index);
  },

  setDefaultProjection(projection: Projection): void {
    set({ projection });
  },

  ensureSheet(): void {
    const s = get();
    if (s.sheets.length > 0) return;
    // an empty first sheet is no change the user made: the part stays as it was, and a drawing as saved stays so
    const sheets = [blankSheet(1)];
    writeSheets(sheets, { active: 0, savedSheets: s.sheets === s.savedSheets ? sheets : s.savedSheets });
  },

  addSheet(): void {
    const sheets = get().sheets;
    commitSheets([...sheets, blankSheet(sheets.length + 1)], { active: sheets.length, selected: null });
  },

  setSheet(patch: Partial<DrawingSheet>): void {
    updateSheet((sheet) => Object.assign(sheet, structuredClone(patch)));
  },

  placeBase(at: V2, orientation: Orientation = 'Front'): string | null {
    const sheet = activeSheet();
    if (!sheet) return null;
    const o = ORIENT[orientation];
    const [W, H] = sheetSize(sheet);
    const scale = autoScale(projectedBox(bodyBoxes(), o.dir, o.xdir), W, H);
    const view: DrawingView = {
      id: newId('v'),
      name: orientation,
      kind: 'base',
      dir: [...o.dir],
      xdir: [...o.xdir],
      x: at[0],
      y: at[1],
      scale,
      hidden: orientation !== 'Iso',
    };
    updateSheet(
      (s) => {
        if (s.views.length === 0) s.title.scale = scaleText(scale);
        s.views.push(view);
      },
      { selected: view.id },
    );
    void refresh([view.id]);
    return view.id;
  },

  placeProjected(parentId: string, at: V2): string | null {
    const parent = viewById(parentId);
    if (!parent) return null;
    const spec = projectedSpec(parent, at);
    const view: DrawingView = {
      id: newId('v'),
      name: spec.name,
      kind: 'projected',
      dir: spec.dir,
      xdir: spec.xdir,
      x: spec.x,
      y: spec.y,
      scale: parent.scale,
      hidden: spec.iso ? false : parent.hidden,
      parent: parent.id,
    };
    updateSheet((s) => void s.views.push(view));
    void refresh([view.id]);
    return view.id;
  },

  placeSection(parentId: string, cut: V2, at: V2): string | null {
    const parent = viewById(parentId);
    const sheet = activeSheet();
    if (!parent || !sheet) return null;
    const spec = sectionSpec(parent, cut, at);
    const count = sheet.views.filter((v) => v.kind === 'section').length;
    const label = String.fromCharCode(65 + (count % 26));
    const view: DrawingView = {
      id: newId('v'),
      name: `${label}-${label}`,
      kind: 'section',
      dir: spec.dir,
      xdir: spec.xdir,
      x: spec.x,
      y: spec.y,
      scale: parent.scale,
      hidden: false,
      parent: parent.id,
      section: { origin: spec.origin, label, vertical: spec.vertical, at: spec.at },
    };
    updateSheet((s) => void s.views.push(view));
    void refresh([view.id]);
    return view.id;
  },

  addFlatView(): void {
    if (!part().result?.flat) {
      toast('No sheet metal flat pattern in this part');
      return;
    }
    drawingActions.ensureSheet();
    const [W, H] = sheetSize(activeSheet()!);
    const view: DrawingView = {
      id: newId('v'),
      name: 'Flat Pattern',
      kind: 'flat',
      dir: [0, 0, 1],
      xdir: [1, 0, 0],
      x: 0.3 * W,
      y: 0.35 * H,
      scale: 1,
      hidden: false,
    };
    updateSheet((s) => void s.views.push(view));
    void refresh([view.id]);
  },

  moveView(id: string, at: V2): void {
    drawingBurst(`move:${id}:${dragNumber}`);
    updateSheet((s) => {
      s.views = movedViews(s.views, id, at);
    });
  },

  setScale(id: string, scale: number): void {
    updateSheet((s) => {
      const family = new Set(viewFamily(s.views, id));
      // Mended: the title block kept the first view's scale from when it was placed; it now follows that view,
      // unless the user wrote something else into the field
      const first = s.views[0];
      if (first && family.has(first.id) && s.title.scale === scaleText(first.scale)) s.title.scale = scaleText(scale);
      s.views = s.views.map((v) => (family.has(v.id) ? { ...v, scale } : v));
    });
  },

  setView(id: string, patch: Partial<DrawingView>): void {
    const before = viewById(id);
    if (!before) return;
    updateSheet((s) => {
      s.views = s.views.map((v) => (v.id === id ? { ...v, ...structuredClone(patch) } : v));
    });
    const after = viewById(id);
    if (after && projectionKey(after) !== projectionKey(before)) void refresh([id]);
  },

  addDim(dim: Omit<DrawingDim, 'id'>): string {
    const id = newId('d');
    updateSheet((s) => void s.dims.push({ ...dim, id }));
    return id;
  },

  setDim(id: string, patch: Partial<DrawingDim>): void {
    updateSheet((s) => {
      s.dims = s.dims.map((d) => {
        if (d.id !== id) return d;
        const next = { ...d, ...patch };
        if (next.text === undefined || next.text === '') delete next.text;
        return next;
      });
    });
  },

  /** Moves a note; a drag marks its changes with one burst key first, so the drag is one step. */
  moveNote(id: string, at: V2): void {
    updateSheet((s) => {
      s.notes = s.notes.map((n) => (n.id === id ? { ...n, x: at[0], y: at[1] } : n));
    });
  },

  addNote(x: number, y: number, text: string): string {
    const id = newId('n');
    updateSheet((s) => void s.notes.push({ id, x, y, text, size: 3.5 }));
    return id;
  },

  deleteSelected(): void {
    const id = get().selected;
    const sheet = activeSheet();
    if (id === null || !sheet) return;
    if (drawingExtras().del?.(id)) {
      set({ selected: null });
      return;
    }
    updateSheet(
      (s) => {
        if (s.views.some((v) => v.id === id)) {
          const family = new Set(viewFamily(s.views, id));
          s.views = s.views.filter((v) => !family.has(v.id));
          s.dims = s.dims.filter((d) => !family.has(d.view));
        } else {
          s.dims = s.dims.filter((d) => d.id !== id);
          s.notes = s.notes.filter((n) => n.id !== id);
        }
      },
      { selected: null },
    );
  },

  refresh,

  /**
   * The drawing as the file actions (print, PDF, DXF, SVG) take it: the sheets, the active one, the lines
   * so far and the way to project the views of some sheets that have none yet, or none of the model as it is now.
   */
  files() {
    const s = get();
    return {
      sheets: s.sheets,
      active: s.active,
      lines: s.lines,
      detached: s.detached,
      projection: s.projection,
      unit: part().units,
      project: async (indices: readonly number[]) => {
        await Promise.all(
          indices.map((i) => {
            const now = get();
            // Mended: a sheet not shown since the model changed kept the old model's views and dimensions
            const model = modelNow();
            const missing = (now.sheets[i]?.views ?? [])
              .filter((v) => !now.lines[v.id] || !sameModel(now.projectedFrom[v.id], model))
              .map((v) => v.id);
            return missing.length ? refresh(missing, i) : Promise.resolve();
          }),
        );
        const now = get();
        return { lines: now.lines, sheets: now.sheets, detached: now.detached };
      },
    };
  },

  /** Loads an opened part's sheets: the first active, its projection the default, no lines, no history. */
  loadDrawings(sheets: DrawingSheet[], projection: Projection): void {
    set({ ...initial(), sheets, projection });
    resetDrawingHistory();
  },

  /** An opened file's sheets, as the part's current save holds them. */
  openDrawings(sheets: DrawingSheet[], projection: Projection): void {
    drawingActions.loadDrawings(sheets, projection);
    set(savedNow(sheets));
  },

  /** The part was saved or opened with these sheets. */
  heldAsSaved(sheets: DrawingSheet[]): void {
    set(savedNow(sheets));
    if (get().sheets !== sheets) part().setSideSaved('drawings', false);
  },

  /** A new document: no sheets and no history. */
  clear(): void {
    drawingActions.loadDrawings([], 'first');
  },

  /** The active document's drawing with its undo history, parked while another document's tab is shown. */
  capture(): ParkedDrawing {
    const s = get();
    return {
      sheets: s.sheets,
      active: s.active,
      projection: s.projection,
      history: currentHistory(),
      savedSheets: s.savedSheets,
      savedAt: s.savedAt,
    };
  },

  /**
   * A parked drawing back with its own undo history, as the part keeps its own (another document's history
   * never comes with it); without its lines, which are projected again when shown.
   */
  restore(parked: ParkedDrawing | null): void {
    if (!parked) return drawingActions.clear();
    drawingActions.loadDrawings(parked.sheets, parked.projection);
    set({
      active: Math.max(0, Math.min(parked.active, parked.sheets.length - 1)),
      ...(parked.history ? historyPatch(parked.history) : {}),
      savedSheets: parked.savedSheets ?? null,
      savedAt: parked.savedAt ?? 0,
    });
  },
};
