// The tip by the pointer and the plane offset the mode banner shows while a plane is dragged: written by
// the viewport's controller, read by the chrome around the view.
import { useSyncExternalStore } from 'react';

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

let state: DragReadout = { tip: null, planeOffset: null };
const listeners = new Set<() => void>();

const sameTip = (a: PointerTip | null, b: PointerTip | null) =>
  a === b || (!!a && !!b && a.x === b.x && a.y === b.y && a.text === b.text);

export function setDragReadout(patch: Partial<DragReadout>): void {
  const next = { ...state, ...patch };
  if (sameTip(next.tip, state.tip) && next.planeOffset === state.planeOffset) return;
  state = next;
  listeners.forEach((f) => f());
}

export const dragReadout = (): DragReadout => state;

const subscribe = (f: () => void) => {
  listeners.add(f);
  return () => listeners.delete(f);
};

export function useDragReadout(): DragReadout {
  return useSyncExternalStore(subscribe, dragReadout, dragReadout);
}
