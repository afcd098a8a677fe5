// The drawing tools as pointer handling: presses, drags and releases on the sheet turned into the drawing
// store's operations. The canvas gives sheet and screen points; this holds the gesture between them.
import { useStore } from '../model/store';
import type { DrawingSheet, DrawingView, ThreadFeature, HoleFeature, V2 } from '../model/types';
import type { VLine } from './writers/prims';
import { drawingExtras } from './extras';
import {
  circleDimension,
  dimAt,
  fromSheet,
  linearDimension,
  noteAt,
  snap,
  viewAt,
  viewCenter,
  wheelZoom,
} from './geom/pick';
import { refAt } from './geom/follow';
import type { Orientation } from './geom/views';
import { drawingActions, drawingBurst, newDrawingDrag, useDrawing } from './store';

export interface PointerEventLike {
  /** Sheet millimetres. */
  sheet: V2;
  /** Screen pixels. */
  screen: V2;
  button: number;
  alt?: boolean;
  /** The point lies on the paper. */
  onPaper: boolean;
}

type Drag =
  | { kind: 'pan'; screen: V2; orig: V2 }
  | { kind: 'view' | 'note' | 'item'; id: string; start: V2; orig: V2; screen: V2 };

/** Releasing a projected drag closer than this (pixels) to its press only picks the parent. */
export const PROJECT_DRAG_PX = 6;

/** The designation of a thread or tapped hole of this radius, so the dimension names the thread. */
export function threadNote(radius: number): string | null {
  const features = useStore.getState().features;
  const thread = features.find(
    (f): f is ThreadFeature => f.type === 'thread' && !f.suppressed && Math.abs(f.radius - radius) <= 0.05,
  );
  if (thread) return thread.designation;
  const hole = features.find(
    (f): f is HoleFeature => f.type === 'hole' && !!f.tap && Math.abs(f.diameter / 2 - radius) <= 0.05,
  );
  return hole?.tap?.designation ?? null;
}

/** A dimension point where the click snaps, with the model element it was placed on when one is named there. */
function placedPoint(view: DrawingView, lines: readonly VLine[], p: V2) {
  const snapped = snap(view, lines, p);
  const on = refAt(view, lines, snapped);
  return on ? { view: view.id, p: on.p, ref: on.ref } : { view: view.id, p: snapped };
}

export class DrawingPointer {
  zoom = 1;
  pan: V2 = [0, 0];
  cursor: V2 | null = null;
  baseOrient: Orientation = 'Front';
  /** Where a note's text field is open. */
  notePos: V2 | null = null;
  drag: Drag | null = null;
  projDrag: { view: string; screen: V2 } | null = null;

  constructor(private readonly changed: () => void = () => {}) {}

  private sheet(): DrawingSheet | undefined {
    const s = useDrawing.getState();
    return s.sheets[s.active];
  }

  press(e: PointerEventLike): void {
    newDrawingDrag();
    if (e.button === 1 || e.button === 2 || (e.button === 0 && e.alt)) {
      this.drag = { kind: 'pan', screen: e.screen, orig: this.pan };
      return this.changed();
    }
    if (e.button !== 0) return;
    const sheet = this.sheet();
    if (!sheet) return;
    const s = useDrawing.getState();
    const q = e.sheet;
    const hooked = drawingExtras().down?.(sheet, s.lines, q) ?? null;
    if (hooked === true) return this.changed();
    if (hooked) {
      drawingActions.select(hooked.id);
      this.drag = { kind: 'item', id: hooked.id, start: q, orig: hooked.orig, screen: e.screen };
      return this.changed();
    }
    const view = viewAt(sheet.views, s.lines, q);
    switch (s.tool) {
      case 'base': {
        const id = drawingActions.placeBase(q, this.baseOrient);
        drawingActions.setTool('projected');
        if (id) drawingActions.setPending({ parent: id });
        break;
      }
      case 'projected':
        if (view) {
          drawingActions.setPending({ ...s.pending, parent: view.id });
          drawingActions.select(view.id);
          this.projDrag = { view: view.id, screen: e.screen };
        } else if (s.pending?.parent && e.onPaper) {
          drawingActions.placeProjected(s.pending.parent, q);
        }
        break;
      case 'section':
        if (s.pending?.cut) {
          drawingActions.placeSection(s.pending.cut.view, s.pending.cut.p, q);
          drawingActions.setTool('select');
        } else if (view) {
          drawingActions.setPending({ cut: { view: view.id, p: fromSheet(view, viewCenter(s.lines[view.id]), q) } });
          drawingActions.select(view.id);
        }
        break;
      case 'dimension':
        this.dimensionClick(sheet, q);
        break;
      case 'note':
        this.notePos = q;
        break;
      case 'select': {
        // what is drawn on top of a view wins over the view: notes, then dimensions
        const note = noteAt(sheet.notes, q);
        const dim = note ? null : dimAt(sheet, s.lines, q, useStore.getState().units);
        if (note) {
          drawingActions.select(note.id);
          this.drag = { kind: 'note', id: note.id, start: q, orig: [note.x, note.y], screen: e.screen };
        } else if (dim) {
          drawingActions.select(dim.id);
        } else if (view) {
          drawingActions.select(view.id);
          this.drag = { kind: 'view', id: view.id, start: q, orig: [view.x, view.y], screen: e.screen };
        } else {
          drawingActions.select(null);
        }
        break;
      }
    }
    this.changed();
  }

  private dimensionClick(sheet: DrawingSheet, q: V2): void {
    const s = useDrawing.getState();
    const first = s.pending?.a;
    if (!first) {
      const view = viewAt(sheet.views, s.lines, q);
      if (!view) return;
      const lines = s.lines[view.id] ?? [];
      const p = fromSheet(view, viewCenter(lines), q);
      const round = circleDimension(view, lines, p, threadNote);
      if (round) drawingActions.addDim(round);
      else drawingActions.setPending({ a: placedPoint(view, lines, p) });
      return;
    }
    const view = sheet.views.find((v) => v.id === first.view);
    if (!view) return drawingActions.setPending(null);
    const lines = s.lines[view.id] ?? [];
    const second = s.pending?.b;
    if (!second) {
      const p = fromSheet(view, viewCenter(lines), q);
      drawingActions.setPending({ a: first, b: placedPoint(view, lines, p) });
      return;
    }
    drawingActions.addDim({
      ...linearDimension(view, lines, first.p, second.p, q),
      ...(first.ref ? { aRef: first.ref } : {}),
      ...(second.ref ? { bRef: second.ref } : {}),
    });
    drawingActions.setPending(null);
  }

  move(e: PointerEventLike): void {
    this.cursor = e.onPaper ? e.sheet : null;
    const d = this.drag;
    if (d?.kind === 'pan') {
      this.pan = [d.orig[0] + e.screen[0] - d.screen[0], d.orig[1] + e.screen[1] - d.screen[1]];
    } else if (d) {
      const to: V2 = [d.orig[0] + e.sheet[0] - d.start[0], d.orig[1] + e.sheet[1] - d.start[1]];
      if (d.kind === 'view') drawingActions.moveView(d.id, to);
      else if (d.kind === 'item') drawingExtras().drag?.(d.id, to);
      else {
        drawingBurst(`note:${d.id}:${d.start[0]},${d.start[1]}`);
        drawingActions.moveNote(d.id, to);
      }
    }
    this.changed();
  }

  release(e: PointerEventLike): void {
    const pd = this.projDrag;
    this.projDrag = null;
    this.drag = null;
    if (pd && useDrawing.getState().tool === 'projected') {
      const far = Math.hypot(e.screen[0] - pd.screen[0], e.screen[1] - pd.screen[1]) >= PROJECT_DRAG_PX;
      const sheet = this.sheet();
      const over = sheet ? viewAt(sheet.views, useDrawing.getState().lines, e.sheet) : null;
      if (far && e.onPaper && over?.id !== pd.view) drawingActions.placeProjected(pd.view, e.sheet);
    }
    this.changed();
  }

  /** Escape, a change of tool or a cancelled pointer: the drag ends without placing anything. */
  cancel(): void {
    this.projDrag = null;
    this.drag = null;
    this.notePos = null;
    this.changed();
  }

  wheel(pointer: V2, deltaY: number): void {
    ({ zoom: this.zoom, pan: this.pan } = wheelZoom(this.zoom, this.pan, pointer, deltaY));
    this.changed();
  }

  /** Enter in the note field: a text that is not blank becomes a note. */
  finishNote(text: string): void {
    if (this.notePos && text.trim()) drawingActions.addNote(this.notePos[0], this.notePos[1], text);
    this.notePos = null;
    this.changed();
  }
}
