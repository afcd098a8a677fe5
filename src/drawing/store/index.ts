// The drawing store: the part's drawing sheets, the projected lines of their views, the running drawing
// tool and the drawing's own undo history; placing, moving, scaling and deleting views, dimensions and
// notes, and asking the core (or an assembly) for the views' hidden-line projection.
import { newId } from '../../model/store';
import type { DrawingDim, DrawingSheet, DrawingView, V2, V3 } from '../../model/types';
import { drawingExtras } from '../extras';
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
} from '../geom/views';
import { followFlatPattern, modelNow, projectionKey, refresh, sameModel } from './projection';
import {
  commitSheets,
  currentDrag,
  currentHistory,
  drawingBurst,
  historyPatch,
  resetDrawingHistory,
  savedNow,
  writeSheets,
} from './history';
import {
  get,
  initial,
  part,
  set,
  toast,
  type DrawingState,
  type DrawingTool,
  type ParkedDrawing,
  type Pending,
} from './state';
import { scaleText, sheetSize } from '../writers/paper';

export { nameOfDir, ORIENT, viewFamily, ydirOf } from '../geom/views';
export { SCALES, scaleText, sheetSize } from '../writers/paper';
export { lostText } from './projection';
export { drawingBurst, drawingRedo, drawingUndo, newDrawingDrag, resetDrawingHistory } from './history';
export {
  UNDO_LIMIT,
  useDrawing,
  type DrawingState,
  type DrawingTool,
  type ModelState,
  type ParkedDrawing,
  type Pending,
} from './state';

// ---- sheets ---------------------------------------------------------------------------------------

/** The sheet's projection, else the default for new sheets. */
/**
 * The sheets as a part saved under another name has them: a title or part number that still reads the old name takes
 * the new one, one the user wrote stays. The same list when none reads the old name.
 * Mended: the title block kept the part's name from when the drawing was made.
 */
export function renamedSheets(sheets: DrawingSheet[], from: string, to: string): DrawingSheet[] {
  const renamed = (t: string) => (t === from ? to : t);
  let changed = false;
  const out = sheets.map((sheet) => {
    const title = { ...sheet.title, title: renamed(sheet.title.title), partNo: renamed(sheet.title.partNo) };
    if (title.title === sheet.title.title && title.partNo === sheet.title.partNo) return sheet;
    changed = true;
    return { ...sheet, title };
  });
  return changed ? out : sheets;
}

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
    drawingBurst(`move:${id}:${currentDrag()}`);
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

  /**
   * The sheets with the names a save under another name wrote for them (`renamedSheets`), once that save landed. It
   * follows the model and is no step of the drawing's history; what holds as saved is for `heldAsSaved` to say.
   */
  takeRenamed(sheets: DrawingSheet[]): void {
    if (sheets !== get().sheets) set({ sheets });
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
  followFlatPattern,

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
