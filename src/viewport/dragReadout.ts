// The tip by the pointer and the plane offset the mode banner shows while a plane is dragged: written by
// the viewport's controller, read by the chrome around the view.
import { create } from 'zustand';

/** A tip in the view's own pixels, already set off from the pointer. */
export interface PointerTip {
  x: number;
  y: number;
  text: string;
}

export interface DragReadout {
  tip: PointerTip | null;
  /** The offset text of a new sketch's plane being dragged. */
  planeOffset: string | null;
}

/** The readout store: written only by `setDragReadout`. */
export const useDragReadout = create<DragReadout>()(() => ({ tip: null, planeOffset: null }));

const sameTip = (a: PointerTip | null, b: PointerTip | null) =>
  a === b || (!!a && !!b && a.x === b.x && a.y === b.y && a.text === b.text);

export function setDragReadout(patch: Partial<DragReadout>): void {
  const state = useDragReadout.getState();
  const next = { ...state, ...patch };
  if (sameTip(next.tip, state.tip) && next.planeOffset === state.planeOffset) return;
  useDragReadout.setState(next);
}

export const dragReadout = (): DragReadout => useDragReadout.getState();
