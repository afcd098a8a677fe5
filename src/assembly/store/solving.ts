// Solving the open assembly: the preview of a joint being made starts from the assembly before the command,
// and a joint whose value was just set walks there in small steps so the mechanism does not jump.
import { arr, solve, type SolveOptions, type SolveResult } from '../solve';
import { DOFS, type AsmDoc, type Joint, type Occurrence } from '../types/records';

export type Solver = (doc: AsmDoc, opts: SolveOptions) => SolveResult;

const MAX_STEPS = 144;
const DEG_PER_STEP = 5;
const MM_PER_STEP = 2;

/** An angle change wrapped into (-180, 180]. */
export function shortWay(a: number): number {
  return a - 360 * Math.ceil((a - 180) / 360);
}

/**
 * The values a locked joint passes through from its last solved values to the new ones, the new ones left
 * out: a rotation without limits takes the short way round; 5° or 2 mm a step, at most 144 steps.
 */
export function walkPlan(
  j: Pick<Joint, 'type' | 'limits'>,
  last: readonly number[],
  next: readonly number[],
): number[][] {
  const dofs = DOFS[j.type] ?? [];
  const change = next.map((v, i) => {
    const d = v - (last[i] ?? 0);
    const l = j.limits?.[i];
    const free = !l || (l.min == null && l.max == null);
    return dofs[i]?.turns && free ? shortWay(d) : d;
  });
  const need = Math.max(0, ...change.map((d, i) => Math.abs(d) / (dofs[i]?.turns ? DEG_PER_STEP : MM_PER_STEP)));
  const n = Math.min(MAX_STEPS, Math.ceil(need - 1e-9));
  const out: number[][] = [];
  for (let k = 1; k < n; k++) out.push(change.map((d, i) => (last[i] ?? 0) + (d * k) / n));
  return out;
}

const close = (a: readonly number[], b: readonly number[]) =>
  a.length === b.length && a.every((v, i) => Math.abs(v - b[i]) < 1e-9);

/** The document with a solve's placements, joint values and turned joints; unchanged records keep their identity. */
export function applySolve(doc: AsmDoc, res: SolveResult): AsmDoc {
  const flipped = new Set(res.flipped ?? []);
  let moved = false;
  const occurrences = doc.occurrences.map((o): Occurrence => {
    const T = res.T[o.id];
    if (!T) return o;
    const next = arr(T);
    if (close(next, o.T)) return o;
    moved = true;
    return { ...o, T: next };
  });
  const joints = doc.joints.map((j): Joint => {
    const v = res.values[j.id];
    const turned = flipped.has(j.id);
    if ((!v || close(v, j.values ?? [])) && !turned) return j;
    moved = true;
    const next = { ...j };
    if (v && !close(v, j.values ?? [])) next.values = v.slice();
    if (turned) next.flip = !j.flip;
    return next;
  });
  return moved ? { ...doc, occurrences, joints } : doc;
}

/** The document as the joint command found it: joints' values and flips and the placements from `before`. */
export function fromBefore(doc: AsmDoc, before: AsmDoc): AsmDoc {
  const occ = new Map(before.occurrences.map((o) => [o.id, o]));
  const jnt = new Map(before.joints.map((j) => [j.id, j]));
  return {
    ...doc,
    occurrences: doc.occurrences.map((o) => {
      const b = occ.get(o.id);
      return b && b.T !== o.T ? { ...o, T: b.T } : o;
    }),
    joints: doc.joints.map((j) => {
      const b = jnt.get(j.id);
      if (!b) return j;
      const next: Joint = { ...j, values: b.values };
      if (b.flip === undefined) delete next.flip;
      else next.flip = b.flip;
      return next;
    }),
  };
}

export interface Solved {
  doc: AsmDoc;
  status: Record<string, string>;
  /** The draft with its solved values and flip, when there was one. */
  draft: Joint | null;
  /** Every joint's solved values. */
  values: Record<string, number[]>;
}

/**
 * Solves the assembly with an optional draft joint. A locked joint first walks from its last solved values
 * to its new ones, each step starting from the placements and values of the one before.
 */
export function solveAssembly(
  doc: AsmDoc,
  draft: Joint | null,
  lock: string | null,
  last: Readonly<Record<string, number[]>>,
  solver: Solver = solve,
): Solved {
  let start = doc;
  const locked = lock ? (draft?.id === lock ? draft : doc.joints.find((j) => j.id === lock)) : undefined;
  const jointCount = doc.joints.filter((j) => j.id !== draft?.id).length + (draft ? 1 : 0);
  if (locked) {
    const before = last[locked.id];
    const target = locked.values ?? [];
    if (before && before.length === target.length && jointCount > 1) {
      let d = draft;
      for (const values of walkPlan(locked, before, target)) {
        const res = solver(start, { draft: d, values: { [locked.id]: values }, lockValues: [locked.id] });
        start = applySolve(start, res);
        // the walked joint keeps its own target; only the placements and the other joints carry over
        start = { ...start, joints: start.joints.map((j) => (j.id === locked.id ? { ...j, values: target } : j)) };
        if (d && d.id !== locked.id && res.values[d.id]) d = { ...d, values: res.values[d.id] };
      }
      draft = d;
    }
  }
  const res = solver(start, { draft, lockValues: locked ? [locked.id] : undefined });
  const next = applySolve(start, res);
  let solvedDraft: Joint | null = null;
  if (draft) {
    solvedDraft = { ...draft, values: res.values[draft.id]?.slice() ?? draft.values };
    if (res.flipped?.includes(draft.id)) solvedDraft.flip = !draft.flip;
  }
  return { doc: next, status: res.status, draft: solvedDraft, values: res.values };
}
