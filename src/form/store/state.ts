// The form session's state record, its store `useForm`, and the undo step every cage change records.
import { create } from 'zustand';
import type { FormSymmetry, PlaneDef, V3 } from '../../model/types';
import * as history from '../../model/history';
import { emptyCage, noSel, type Cage, type PrimParams, type Selection } from '../cage';

export type SelFilter = 'all' | 'vertex' | 'edge' | 'face' | 'body';
export type FormDisplay = 'smooth' | 'box';
export type ManipSpace = 'auto' | 'world';

/** A corner of a face being drawn: an existing cage vertex, or a free point on the tool's plane. */
export type FaceCorner = number | V3;

/** What is being placed: a primitive, or a face drawn corner by corner. */
export type FormTool =
  | { kind: 'prim'; params: PrimParams; plane: PlaneDef; center: V3; sym: FormSymmetry }
  | { kind: 'face'; plane: PlaneDef; pts: FaceCorner[] };

/** What one undo step brings back. */
export interface Snapshot {
  cage: Cage;
  sel: Selection;
  frame: PlaneDef | null;
  sym: FormSymmetry;
}

export interface FormState {
  active: boolean;
  /** The form feature being edited; null for a new form. */
  editId: string | null;
  name: string;
  /** The part's timeline marker when the session began, put back when an edit ends. */
  savedMarker: number | null;
  cage: Cage;
  /** The form's frame; its YZ, XZ and XY planes are the mirror planes. */
  frame: PlaneDef | null;
  sym: FormSymmetry;
  sel: Selection;
  filter: SelFilter;
  display: FormDisplay;
  space: ManipSpace;
  tool: FormTool | null;
  past: Snapshot[];
  future: Snapshot[];
}

/** Undo steps the session keeps; the oldest goes when one more is added. */
export const FORM_HISTORY_LIMIT = 200;

export const noSym = (): FormSymmetry => ({ mirror: [false, false, false] });

export function initialForm(): FormState {
  return {
    active: false,
    editId: null,
    name: 'Form1',
    savedMarker: null,
    cage: emptyCage(),
    frame: null,
    sym: noSym(),
    sel: noSel(),
    filter: 'all',
    display: 'smooth',
    space: 'auto',
    tool: null,
    past: [],
    future: [],
  };
}

export const useForm = create<FormState>()(() => initialForm());

export const formState = () => useForm.getState();

export const snapshot = (s: FormState): Snapshot => ({ cage: s.cage, sel: s.sel, frame: s.frame, sym: s.sym });

export const formHistory = (s: Pick<FormState, 'past' | 'future'>): history.History<Snapshot> => ({
  past: s.past,
  future: s.future,
});

/** One undo step: the state before it is kept, the redo list empties, and the new cage and fields are set. */
export function change(cage: Cage, sel: Selection, extra: Partial<FormState> = {}): void {
  const s = formState();
  const h = history.record(formHistory(s), snapshot(s), FORM_HISTORY_LIMIT);
  useForm.setState({ cage, sel, ...extra, past: h.past, future: h.future });
}

/** Undo or redo: the snapshot comes back and any tool closes. */
export function step(dir: 'undo' | 'redo'): void {
  const s = formState();
  const back = history.travel(formHistory(s), snapshot(s), dir, FORM_HISTORY_LIMIT);
  if (!back) return;
  useForm.setState({ ...back.value, past: back.history.past, future: back.history.future, tool: null });
}
