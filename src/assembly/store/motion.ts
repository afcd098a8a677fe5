// Moving occurrences, driving joints and animating a joint: live changes while a command or a gesture
// runs, one undo step when it ends.
import { clampValue, dofCount, mul, solve } from '../solve';
import { DOFS, type Joint } from '../types/records';
import { lockJoint, markDirty, setAnimationStop, setWorking, stopAnimation, toast, useAsm, working } from './core';
import { cancelTool, commitAsm, setLive } from './history';
import { placedDraft, refresh } from './refresh';

export function startMove(occs?: string[]): void {
  const s = useAsm.getState();
  if (!s.doc) return;
  const ids = occs ?? s.sel.filter((x) => x.kind === 'occ').map((x) => x.id);
  if (!ids.length) {
    toast('Select a component to move first', 'error');
    return;
  }
  cancelTool();
  useAsm.setState({ tool: { kind: 'move', occs: ids, before: useAsm.getState().doc! } });
}

/** Moves the groups of the given occurrences by a transform in the assembly's frame; grounded groups stay. */
export function moveBy(occs: readonly string[], M: readonly number[], live = true): void {
  const doc = useAsm.getState().doc;
  if (!doc) return;
  const { root } = solve(doc);
  const roots = new Set<string>();
  for (const id of occs) {
    const r = root[id] ?? id;
    if (r !== 'ground') roots.add(r);
  }
  const occurrences = doc.occurrences.map((o) => (roots.has(o.id) && !o.grounded ? { ...o, T: mul(M, o.T) } : o));
  const next = { ...doc, occurrences };
  if (live) setLive(next);
  else commitAsm(next);
}

/** Joints that can be driven: not suppressed, with degrees of freedom. */
export function movableJoints(joints: readonly Joint[]): Joint[] {
  return joints.filter((j) => !j.suppressed && dofCount(j) > 0);
}

export function startDrive(jointId?: string): void {
  const s = useAsm.getState();
  if (!s.doc) return;
  const movable = movableJoints(s.doc.joints);
  if (!movable.length) {
    toast('No joint can move: make a Revolute, Slider ... joint first', 'error');
    return;
  }
  cancelTool();
  const selected = s.sel.find((x) => x.kind === 'joint' && movable.some((j) => j.id === x.id))?.id;
  const joint = movable.find((j) => j.id === jointId)?.id ?? selected ?? movable[0].id;
  useAsm.setState({ tool: { kind: 'drive', joint, before: useAsm.getState().doc! } });
}

/** The joint the running Drive turns. */
export function setDriveJoint(joint: string): void {
  const t = useAsm.getState().tool;
  if (t?.kind === 'drive') useAsm.setState({ tool: { ...t, joint } });
}

function heldValues(j: Joint, values: readonly number[]): number[] {
  return values.slice(0, dofCount(j)).map((v, i) => clampValue(j, i, v));
}

/** Sets a joint's values live, held to its limits; the next solve keeps them. */
export function setJointValues(id: string, values: readonly number[]): void {
  const doc = useAsm.getState().doc;
  const j = doc?.joints.find((x) => x.id === id);
  if (!doc || !j) return;
  lockJoint(id);
  setLive({ ...doc, joints: doc.joints.map((x) => (x === j ? { ...x, values: heldValues(j, values) } : x)) });
}

/** Typing again into the same joint soon after replaces the document rather than adding a step. */
export const DRIVE_MERGE_MS = 2500;

/** Drives a joint from outside a command (the panel): one undo step, a quick retype of the same joint merges. */
export function driveJoint(id: string, values: readonly number[]): void {
  const s = useAsm.getState();
  const j = s.doc?.joints.find((x) => x.id === id);
  if (!s.doc || !j) return;
  const next = { ...s.doc, joints: s.doc.joints.map((x) => (x === j ? { ...x, values: heldValues(j, values) } : x)) };
  lockJoint(id);
  const now = Date.now();
  const lastDrive = working().lastDrive;
  const merge =
    lastDrive !== null &&
    lastDrive.joint === id &&
    now - lastDrive.at < DRIVE_MERGE_MS &&
    s.past.length > 0 &&
    s.past[s.past.length - 1] === lastDrive.entry;
  if (merge) {
    useAsm.setState({ doc: next });
    markDirty();
    refresh();
    setWorking({ lastDrive: { ...lastDrive!, at: now } });
    return;
  }
  commitAsm(next);
  const past = useAsm.getState().past;
  setWorking({ lastDrive: { joint: id, at: now, entry: past[past.length - 1] } });
}

const SWING_DEG = 90;
const SWING_MM = 25;

export interface AnimationPlan {
  /** The animated degree of freedom. */
  dof: number;
  v0: number;
  lo: number;
  hi: number;
  /** Two full turns instead of a swing. */
  turning: boolean;
  /** Milliseconds. */
  duration: number;
}

/** How a joint is animated: its first rotation (else first freedom), swung between its limits or turned round. */
export function animationPlan(j: Joint, seconds: number, isDraft: boolean): AnimationPlan | null {
  const dofs = DOFS[j.type] ?? [];
  if (!dofs.length) return null;
  const turnAt = dofs.findIndex((d) => d.turns);
  const dof = turnAt >= 0 ? turnAt : 0;
  const turns = dofs[dof].turns;
  const v0 = j.values?.[dof] ?? 0;
  const span = turns ? SWING_DEG : SWING_MM;
  const l = j.limits?.[dof];
  const lo = l?.min ?? v0 - span;
  const hi = l?.max ?? v0 + span;
  const unlimited = !(j.limits ?? []).some((x) => x && (x.min != null || x.max != null));
  const turning = turns && unlimited && !isDraft;
  return { dof, v0, lo, hi, turning, duration: seconds * 1000 * (turning ? 2 : 1) };
}

/** The animated value at q = elapsed / duration (0 … 1). */
export function animationValue(p: AnimationPlan, q: number): number {
  if (p.turning) {
    const a = p.v0 + 720 * q;
    return a - 360 * Math.ceil((a - 180) / 360);
  }
  const lerp = (a: number, b: number, t: number) => a + (b - a) * t;
  if (q < 0.25) return lerp(p.v0, p.hi, q / 0.25);
  if (q < 0.75) return lerp(p.hi, p.lo, (q - 0.25) / 0.5);
  return lerp(p.lo, p.v0, Math.min(1, (q - 0.75) / 0.25));
}

type Frame = (fn: () => void) => () => void;

const nextFrame: Frame = (fn) => {
  if (typeof globalThis.requestAnimationFrame === 'function') {
    const h = globalThis.requestAnimationFrame(fn);
    return () => globalThis.cancelAnimationFrame(h);
  }
  const h = setTimeout(fn, 16);
  return () => clearTimeout(h);
};

/** The animated joint's values set live: the draft's (then solved) or the document joint's. */
function setAnimated(id: string, isDraft: boolean, dof: number, v: number): boolean {
  const s = useAsm.getState();
  const t = placedDraft(s.tool);
  if (isDraft) {
    if (!t || t.draft.id !== id) return false;
    const values = t.draft.values.slice();
    values[dof] = v;
    lockJoint(id);
    useAsm.setState({ tool: { ...t, draft: { ...t.draft, values } } });
    refresh();
    return true;
  }
  const j = s.doc?.joints.find((x) => x.id === id);
  if (!j) return false;
  const values = j.values.slice();
  values[dof] = v;
  setJointValues(id, values);
  return true;
}

/** Animates a joint (the joint command's draft for none or its id) for the given seconds. */
export function animateJoint(jointId: string | null = null, seconds = 3, frame: Frame = nextFrame): void {
  stopAnimation();
  const s = useAsm.getState();
  const t = placedDraft(s.tool);
  const isDraft = !!t && (jointId === null || jointId === t.draft.id);
  const j = isDraft ? t!.draft : s.doc?.joints.find((x) => x.id === jointId);
  if (!j) return;
  const plan = animationPlan(j, seconds, isDraft);
  if (!plan) return;
  const start = Date.now();
  let cancel: (() => void) | null = null;
  const stop = () => cancel?.();
  const step = () => {
    const q = (Date.now() - start) / plan.duration;
    if (q >= 1) {
      setAnimationStop(null);
      setAnimated(j.id, isDraft, plan.dof, plan.v0);
      useAsm.setState({ animating: false });
      return;
    }
    if (!setAnimated(j.id, isDraft, plan.dof, animationValue(plan, q))) {
      setAnimationStop(null);
      useAsm.setState({ animating: false });
      return;
    }
    cancel = frame(step);
  };
  setAnimationStop(stop);
  useAsm.setState({ animating: true });
  cancel = frame(step);
}

export { stopAnimation };
