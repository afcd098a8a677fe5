// Bounded undo and redo of whole snapshots, with gesture marks: the one history every store keeps.
//
// A history is two plain lists, so a store keeps them as its own fields (`past` and `future` in the part
// store, the form store and a 3D sketch command; the open sketch's `skPast` and `skFuture`):
//   - `past`: undo steps, oldest first; `future`: redo steps, next first.
//   - `record(h, before, limit)`: a change was made; `before` becomes the newest undo step (only the
//     newest `limit` are kept) and the redo list empties.
//   - `undo(h, current)` / `redo(h, current, limit)` (or `travel(h, current, 'undo' | 'redo', limit)`):
//     null when there is no step; else the snapshot to show and the history after it (the current
//     snapshot moves to the other list).
//   - `beginGesture(h, current)`, then any number of unrecorded changes, then either
//     `finishGesture(g, current, limit)` (the whole gesture becomes one undo step, none when nothing
//     changed) or `cancelGesture(g)` (the snapshot and history as they were at the mark).
// Every function returns new lists and leaves its arguments untouched; snapshots are never copied.

export interface History<T> {
  /** Undo steps, oldest first. */
  past: T[];
  /** Redo steps, the next one first. */
  future: T[];
}

/** The snapshot to show after an undo, redo or cancelled gesture, and the history that goes with it. */
export interface Step<T> {
  value: T;
  history: History<T>;
}

/** The state of a history when a gesture began. */
export interface Gesture<T> {
  readonly before: T;
  readonly history: History<T>;
}

export function emptyHistory<T>(): History<T> {
  return { past: [], future: [] };
}

/** Appends to an undo list, keeping the newest `limit` entries. */
export function pushLimited<T>(list: readonly T[], entry: T, limit: number): T[] {
  const next = [...list, entry];
  return next.length > limit ? next.slice(next.length - limit) : next;
}

/** One change: the snapshot before it becomes the newest undo step, and the redo list empties. */
export function record<T>(h: History<T>, before: T, limit: number): History<T> {
  return { past: pushLimited(h.past, before, limit), future: [] };
}

export function undo<T>(h: History<T>, current: T): Step<T> | null {
  if (!h.past.length) return null;
  return { value: h.past[h.past.length - 1], history: { past: h.past.slice(0, -1), future: [current, ...h.future] } };
}

export function redo<T>(h: History<T>, current: T, limit: number): Step<T> | null {
  if (!h.future.length) return null;
  return { value: h.future[0], history: { past: pushLimited(h.past, current, limit), future: h.future.slice(1) } };
}

/** Undo or redo, for the actions that share one body. */
export function travel<T>(h: History<T>, current: T, dir: 'undo' | 'redo', limit: number): Step<T> | null {
  return dir === 'undo' ? undo(h, current) : redo(h, current, limit);
}

export function beginGesture<T>(h: History<T>, current: T): Gesture<T> {
  return { before: current, history: h };
}

/** Everything since the mark as one undo step; nothing is recorded when the snapshot is still `same` as before. */
export function finishGesture<T>(
  g: Gesture<T>,
  current: T,
  limit: number,
  same: (a: T, b: T) => boolean = Object.is,
): History<T> {
  return same(g.before, current) ? g.history : record(g.history, g.before, limit);
}

/** Back to the mark: the snapshot before the gesture, and the history as it was then. */
export function cancelGesture<T>(g: Gesture<T>): Step<T> {
  return { value: g.before, history: g.history };
}
