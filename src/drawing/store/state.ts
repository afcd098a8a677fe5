// The drawing store's state: the part's drawing sheets, the projected lines of their views, the running tool,
// the drawing's own undo history and the projections in flight; its reader and writer for the modules beside it.
import { create } from 'zustand';
import type * as history from '../../model/history';
import { useStore } from '../../model/store';
import type { DimRef, DrawingSheet, V2 } from '../../model/types';
import type { Projection } from '../geom/views';
import type { VLine } from '../writers/prims';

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

export function initial(): DrawingState {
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

export const get = () => useDrawing.getState();
export const set = (patch: Partial<DrawingState>) => useDrawing.setState(patch);
export const part = () => useStore.getState();

export function toast(text: string): void {
  part().toast(text, 'error');
}
