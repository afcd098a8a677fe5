// The form view's pointer as a state machine: presses start a manipulator drag, a pick or a selection box;
// moves drag, grow the box or hover; releases select or click the tool; double-clicks select loops. It
// reads and changes the session only through the form store, and the view behind `FormViewHost` only draws,
// so tests drive it with plain pointer coordinates.
import type { PlaneDef, V3 } from '../../model/types';
import { add, cross, norm, selVerts, sub, type Cage, type Selection } from '../cage';
import { formActions, useForm, type DragMark, type Twin } from '../store';
import { applyXf, describeXf, type Handle, type Xf } from '../manip';
import type { CagePicker, Pick } from './pick';

/** What the pointer needs of the view, in host pixels. */
export interface FormViewHost {
  /** Picking against the cage and preview as drawn now. */
  picker(): CagePicker;
  /** The manipulator where it is shown, or null while hidden. */
  manip(): { at: V3; axes: [V3, V3, V3] } | null;
  manipPick(x: number, y: number): Handle | null;
  manipDrag(h: Handle, start: Pt, cur: Pt, fine: boolean): Xf;
  /** Moves the shown manipulator (a move drag carries it along). */
  moveManip(at: V3): void;
  setHot(h: Handle | null): void;
  setHover(p: Pick | null): void;
  /** Where the pointer ray meets a plane; null when it runs along it. */
  rayPlane(x: number, y: number, origin: V3, normal: V3): V3 | null;
  /** A face of the model under the pointer, to place a primitive on. */
  modelFace(x: number, y: number): { point: V3; normal: V3 } | null;
  setBox(r: Rect | null): void;
  setTip(text: string | null, x: number, y: number): void;
  setCursor(c: '' | 'grab' | 'pointer'): void;
}

export interface Pt {
  x: number;
  y: number;
}
export interface Rect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** The pointer event fields the machine reads, in host pixels. */
export interface PointerIn extends Pt {
  button: number;
  buttons: number;
  shift: boolean;
  ctrl: boolean;
  alt: boolean;
}

interface Drag {
  handle: Handle;
  start: Pt;
  base: Cage;
  moving: number[];
  twins: Map<number, Twin[]> | null;
  centre: V3;
  axes: [V3, V3, V3];
  /** Takes the drag's undo step back when the drag moved nothing. */
  mark: DragMark;
}

const BOX_PX = 5;
const CLICK_PX = 8;
const CORNER_PX = 12;

const round2 = (x: number) => Math.round(x * 100) / 100;

export class FormPointer {
  private press: (Pt & { shift: boolean; ctrl: boolean }) | null = null;
  private box: Rect | null = null;
  private drag: Drag | null = null;

  constructor(private readonly host: FormViewHost) {}

  get dragging(): boolean {
    return this.drag != null;
  }

  /** The cage the running drag started from: its faces stay while the drag moves its vertices. */
  get dragBase(): Cage | null {
    return this.drag?.base ?? null;
  }

  /** True when the form takes the press (the view does not navigate). */
  down(e: PointerIn): boolean {
    if (e.button !== 0) return false;
    const s = useForm.getState();
    const m = this.host.manip();
    const handle = !s.tool && m ? this.host.manipPick(e.x, e.y) : null;
    if (handle && m) {
      const mark = formActions.beginDrag();
      const extrudes = e.alt && (handle.startsWith('t') || handle.startsWith('p'));
      const ex = extrudes ? formActions.extrudeForDrag() : null;
      const now = useForm.getState();
      this.drag = {
        handle,
        start: { x: e.x, y: e.y },
        base: now.cage,
        moving: ex ? ex.moving : selVerts(s.cage, s.sel),
        twins: ex ? ex.twins : null,
        centre: m.at,
        axes: m.axes,
        mark,
      };
      return true;
    }
    if (e.alt) return false;
    this.press = { x: e.x, y: e.y, shift: e.shift, ctrl: e.ctrl };
    return true;
  }

  move(e: PointerIn): boolean {
    const d = this.drag;
    if (d && e.buttons & 1) {
      const xf = this.host.manipDrag(d.handle, d.start, { x: e.x, y: e.y }, e.shift);
      this.applyDrag(d, xf);
      if (xf.kind === 't') this.host.moveManip(add(d.centre, xf.d));
      this.host.setTip(describeXf(xf), e.x + 16, e.y + 12);
      return true;
    }
    const p = this.press;
    if (p && e.buttons & 1) {
      if (!useForm.getState().tool && Math.hypot(e.x - p.x, e.y - p.y) > BOX_PX) {
        this.box = { x0: p.x, y0: p.y, x1: e.x, y1: e.y };
        this.host.setBox(this.box);
      }
      return true;
    }
    if (!e.buttons) this.hover(e);
    return false;
  }

  up(e: PointerIn): boolean {
    if (e.button === 2) return false;
    if (this.drag) {
      formActions.endDrag(this.drag.mark);
      this.drag = null;
      this.host.setTip(null, 0, 0);
      return true;
    }
    const p = this.press;
    if (!p) return false;
    const box = this.box;
    this.press = null;
    this.box = null;
    this.host.setBox(null);
    const s = useForm.getState();
    if (s.tool) {
      if (Math.hypot(e.x - p.x, e.y - p.y) <= CLICK_PX) this.toolClick(e.x, e.y);
      return true;
    }
    const mode = p.ctrl ? 'remove' : p.shift ? 'add' : 'set';
    const picker = this.host.picker();
    const sel: Selection = box
      ? picker.boxSelect(box, s.filter)
      : picker.selectionOf(picker.pickAt(e.x, e.y, s.filter), s.filter);
    formActions.select(sel, mode);
    return true;
  }

  dbl(e: PointerIn): boolean {
    const s = useForm.getState();
    if (s.tool) return false;
    const loop = this.host.picker().loopAt(e.x, e.y, s.filter);
    if (!loop) return false;
    formActions.select(loop, e.shift ? 'add' : 'set');
    return true;
  }

  /** Hovering without buttons: a handle first, else a cage item (not while a primitive is placed). */
  hover(e: Pt): void {
    const s = useForm.getState();
    const handle = !s.tool && this.host.manip() ? this.host.manipPick(e.x, e.y) : null;
    this.host.setHot(handle);
    const item = handle || s.tool?.kind === 'prim' ? null : this.host.picker().pickAt(e.x, e.y, s.filter);
    this.host.setHover(item);
    this.host.setCursor(handle ? 'grab' : item ? 'pointer' : '');
  }

  private applyDrag(d: Drag, xf: Xf): void {
    const moves = new Map<number, V3>();
    for (const v of d.moving) {
      const from = d.base.verts[v];
      const to = applyXf(xf, from, d.centre, d.axes);
      moves.set(v, to);
      const shift = sub(to, from);
      for (const t of d.twins?.get(v) ?? []) moves.set(t.v, add(d.base.verts[t.v], t.m(shift)));
    }
    if (d.twins) formActions.moveRaw(d.base, moves);
    else formActions.moveTo(d.base, moves, false);
  }

  /** A click while placing: a primitive goes to a model face or the plane; a face takes a corner. */
  private toolClick(x: number, y: number): void {
    const tool = useForm.getState().tool;
    if (tool?.kind === 'prim') {
      const hit = this.host.modelFace(x, y);
      if (hit) {
        const n = norm(hit.normal);
        const xDir: V3 = Math.abs(n[2]) < 0.9 ? norm(cross([0, 0, 1], n)) : [1, 0, 0];
        const plane: PlaneDef = { origin: hit.point, xDir, normal: n };
        formActions.setTool({ plane, center: hit.point });
        return;
      }
      const at = this.host.rayPlane(x, y, tool.plane.origin, tool.plane.normal);
      if (at) formActions.setTool({ center: at });
      return;
    }
    if (tool?.kind !== 'face') return;
    const v = this.nearestVertex(x, y);
    if (v != null) {
      formActions.facePoint(v);
      return;
    }
    const at = this.host.rayPlane(x, y, tool.plane.origin, tool.plane.normal);
    if (at) formActions.facePoint(at.map(round2) as V3);
  }

  private nearestVertex(x: number, y: number): number | null {
    const picker = this.host.picker();
    let best: { v: number; d: number } | null = null;
    picker.cage.verts.forEach((p, v) => {
      const s = picker.view.toScreen(p);
      const d = Math.hypot(s.x - x, s.y - y);
      if (d <= CORNER_PX && (!best || d < best.d)) best = { v, d };
    });
    return (best as { v: number } | null)?.v ?? null;
  }
}
