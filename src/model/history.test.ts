// The history helper: recorded changes, undo, redo, the limit and gestures, over one table of sequences.
import { describe, expect, it } from 'vitest';
import {
  beginGesture,
  cancelGesture,
  emptyHistory,
  finishGesture,
  record,
  redo,
  undo,
  type Gesture,
  type History,
} from './history';

/**
 * Runs a sequence over a snapshot that starts at 0: "=N" a recorded change to N, "~N" a change inside a
 * gesture (not recorded), "undo", "redo", "begin", "finish" and "cancel".
 */
function run(ops: string, limit = 100): { value: number; past: number[]; future: number[] } {
  let value = 0;
  let h: History<number> = emptyHistory();
  let g: Gesture<number> | null = null;
  for (const op of ops.split(' ').filter(Boolean)) {
    if (op.startsWith('=')) {
      h = record(h, value, limit);
      value = Number(op.slice(1));
    } else if (op.startsWith('~')) value = Number(op.slice(1));
    else if (op === 'undo' || op === 'redo') {
      const step = op === 'undo' ? undo(h, value) : redo(h, value, limit);
      if (step) ({ value, history: h } = step);
    } else if (op === 'begin') g = beginGesture(h, value);
    else if (op === 'finish') h = finishGesture(g!, value, limit);
    else if (op === 'cancel') ({ value, history: h } = cancelGesture(g!));
    else throw new Error(`unknown step ${op}`);
  }
  return { value, past: h.past, future: h.future };
}

describe('history', () => {
  it.each([
    ['a change becomes an undo step', '=1 =2', 100, 2, [0, 1], []],
    ['undo shows the step before and keeps the change for redo', '=1 =2 undo', 100, 1, [0], [2]],
    ['undo and redo come back to the same place', '=1 =2 undo undo redo', 100, 1, [0], [2]],
    ['redo goes forward again', '=1 =2 undo undo redo redo', 100, 2, [0, 1], []],
    ['nothing to undo or redo changes nothing', 'undo redo', 100, 0, [], []],
    ['a new change after undo drops the redo list', '=1 =2 undo =5', 100, 5, [0, 1], []],
    ['only the newest steps are kept', '=1 =2 =3 =4 =5', 3, 5, [2, 3, 4], []],
    ['undo past the limit stops at the oldest kept step', '=1 =2 =3 undo undo undo', 2, 1, [], [2, 3]],
    ['a finished gesture is one step', '=1 begin ~2 ~3 ~4 finish', 100, 4, [0, 1], []],
    ['undo after a gesture returns to before the gesture', '=1 begin ~2 ~3 finish undo', 100, 1, [0], [3]],
    ['a finished gesture drops the redo list', '=1 =2 undo begin ~7 finish', 100, 7, [0, 1], []],
    ['a gesture that changed nothing adds no step and keeps redo', '=1 =2 undo begin finish', 100, 1, [0], [2]],
    ['a gesture that came back to where it began adds no step', '=1 begin ~5 ~1 finish', 100, 1, [0], []],
    ['a cancelled gesture restores the snapshot', '=1 begin ~2 ~3 cancel', 100, 1, [0], []],
    ['a cancelled gesture keeps the redo list it found', '=1 =2 undo begin ~9 cancel', 100, 1, [0], [2]],
    ['a gesture step obeys the limit', '=1 =2 begin ~3 finish', 2, 3, [1, 2], []],
  ])('%s', (_name, ops, limit, value, past, future) => {
    expect(run(ops, limit)).toEqual({ value, past, future });
  });

  it('leaves the lists it was given untouched, so a store can keep them as state', () => {
    const h: History<number> = { past: [1, 2], future: [4] };
    const frozen = JSON.stringify(h);
    record(h, 3, 2);
    undo(h, 3);
    redo(h, 3, 2);
    finishGesture(beginGesture(h, 3), 5, 2);
    expect(JSON.stringify(h)).toBe(frozen);
  });

  it('keeps snapshots by identity, never copies them', () => {
    const a = { n: 1 };
    const b = { n: 2 };
    const step = undo(record(emptyHistory<{ n: number }>(), a, 10), b)!;
    expect(step.value).toBe(a);
    expect(step.history.future[0]).toBe(b);
  });
});
