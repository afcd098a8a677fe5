// The joint solver: places every occurrence along a tree of joints grown from the grounded ones, and
// closes the joints that make loops by adjusting the free joint values with damped least squares.
import type { V2, V3 } from '../../model/types';
import { DOFS, isJointType, type AsmDoc, type Joint, type JointAxis, type JointOrigin } from '../types/records';
import { lm, type SparseColumn } from './lm';
import {
  identity,
  copyTo,
  invertTo,
  mat,
  mul,
  mulTo,
  plain,
  perp,
  quaternion,
  rotation,
  slide,
  toWorldAt,
  translation,
  type AxisIndex,
  type Mat,
} from './matrix';
import { cross, dot, normalize, scale, sub } from '../../lib/vec3';

export const OVER_CONSTRAINED = 'Over-constrained: this joint conflicts with the other joints of these components';

export interface SolveResult {
  /** Occurrence id → placement. */
  T: Record<string, Mat>;
  /** Joint id → problem text. */
  status: Record<string, string>;
  /** Joint id → values after closing the loops. */
  values: Record<string, number[]>;
  /** Occurrence id → "ground" or the id of its group's root. */
  root: Record<string, string>;
  /** Joints the solver turned round to close a loop. */
  flipped?: string[];
}

export interface SolveOptions {
  draft?: Joint | null;
  values?: Record<string, readonly number[]>;
  lockValues?: readonly string[];
}

/** The frame of a joint origin: columns X, Y, Z and the origin. */
export function frameMatrix(origin: Pick<JointOrigin, 'o' | 'z' | 'x'>): Mat {
  const rz = origin.z ?? [0, 0, 1];
  const Z: V3 = dot(rz, rz) < 0.5 ? [0, 0, 1] : normalize(rz);
  const rx = origin.x ?? [1, 0, 0];
  let X = sub(rx, scale(Z, dot(rx, Z)));
  X = dot(X, X) < 1e-10 ? perp(Z) : normalize(X);
  const Y = cross(Z, X);
  const o = origin.o ?? [0, 0, 0];
  return [X[0], X[1], X[2], 0, Y[0], Y[1], Y[2], 0, Z[0], Z[1], Z[2], 0, o[0], o[1], o[2], 1];
}

const AXIS: Record<JointAxis, AxisIndex> = { x: 0, y: 1, z: 2 };

export function dofCount(j: Pick<Joint, 'type'>): number {
  return DOFS[j.type]?.length ?? 0;
}

/** The joint's motion for its degree-of-freedom values (degrees and millimetres; a missing one is 0). */
export function motion(j: Pick<Joint, 'type' | 'rotAxis' | 'slideAxis'>, v: readonly number[]): Mat {
  const at = (i: number) => v[i] ?? 0;
  const R = AXIS[j.rotAxis ?? 'z'] ?? 2;
  const S = AXIS[j.slideAxis ?? (j.type === 'pinSlot' ? 'x' : 'z')] ?? 2;
  switch (j.type) {
    case 'revolute':
      return rotation(R, at(0));
    case 'slider':
      return slide(S, at(0));
    case 'cylindrical':
      return mul(slide(R, at(1)), rotation(R, at(0)));
    case 'pinSlot':
      return mul(slide(S, at(1)), rotation(R, at(0)));
    case 'planar':
      return mul(mul(slide(0, at(0)), slide(1, at(1))), rotation(2, at(2)));
    case 'ball':
      return mul(mul(rotation(0, at(0)), rotation(1, at(1))), rotation(2, at(2)));
    default:
      return identity();
  }
}

/** True when the joint's Z axes face each other. */
export function isMated(j: Pick<Joint, 'flip' | 'asBuilt'>): boolean {
  return j.asBuilt ? !!j.flip : !j.flip;
}

// A half turn about X, exact: the Z axes face each other.
const MATE: Mat = [1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1];

/** Trans(offset) · RotZ(angle) · the mating half turn when mated. */
export function alignMatrix(j: Pick<Joint, 'offset' | 'angle' | 'flip' | 'asBuilt'>): Mat {
  const m = mul(translation(j.offset ?? [0, 0, 0]), rotation(2, j.angle ?? 0));
  return isMated(j) ? mul(m, MATE) : m;
}

export function jointMatrix(j: Joint, values: readonly number[] = j.values ?? []): Mat {
  return mul(alignMatrix(j), motion(j, values));
}

/** The value held to the joint's limits of that degree of freedom. */
export function clampValue(j: Pick<Joint, 'limits'>, i: number, v: number): number {
  const l = j.limits?.[i];
  if (!l) return v;
  if (l.min != null && v < l.min) v = l.min;
  if (l.max != null && v > l.max) v = l.max;
  return v;
}

// ---- placement -----------------------------------------------------------------------------------

interface Active {
  j: Joint;
  a: number;
  b: number;
  nd: number;
  age: number;
  /** Where its fixed matrices start in the assembly's `fixed` buffer (see FA … ALIGN_INV_FB_INV). */
  at: number;
}

// The fixed matrices of a joint, 16 numbers each from its offset: F_a, F_a⁻¹, F_b, the alignment,
// and the fixed ends of the two placing products, F_b · alignment and alignment⁻¹ · F_b⁻¹.
const FA = 0,
  FA_INV = 16,
  FB = 32,
  ALIGN = 48,
  FB_ALIGN = 64,
  ALIGN_INV_FB_INV = 80,
  FIXED = 96;
// The moving matrices of a joint for its values: the motion, its inverse, and alignment · motion.
const MOT = 0,
  MOT_INV = 16,
  ALIGN_MOT = 32,
  MOVING = 48;

interface Step {
  ji: number;
  occ: number;
  aEnd: boolean;
}

interface Reach {
  /** The index in the recorded order of the joint's own step, -1 when it closes a loop. */
  first: number;
  /** The recorded steps to replay, in order: the joint's own and those placing the reached loops' ends. */
  steps: number[];
  moved: boolean[];
  loops: number[];
}

interface Group {
  roots: number[];
  key: string;
  steps: Step[];
}

/**
 * The state of one solve: the occurrences by index, the active joints, their values and the order.
 * Placements sit in one flat buffer, 16 numbers per occurrence, and are computed in place.
 */
class Assembly {
  readonly ids: string[];
  readonly index = new Map<string, number>();
  readonly start: Float64Array;
  readonly grounded: boolean[];
  readonly active: Active[] = [];
  readonly vals: number[][] = [];
  readonly fixed: Float64Array;
  /** Per active joint, 48 numbers from 48 × its index (see MOT …): its motion for `vals`. */
  private readonly moving: Float64Array;
  order: Group[] = [];
  /** The recorded steps of all groups, in replay order. */
  flat: Step[] = [];
  /** Occurrence → the index in `flat` of the step that places it, -1 for none. */
  placedAt: Int32Array;
  loops: number[] = [];
  key: string[] = [];
  T: Float64Array;
  private readonly t1 = new Float64Array(16);
  private readonly t2 = new Float64Array(16);
  private readonly t3 = new Float64Array(16);
  /** A joint's three motion matrices while a nudge changes them. */
  private readonly saved = new Float64Array(48);

  constructor(doc: AsmDoc, joints: readonly Joint[], values?: Record<string, readonly number[]>) {
    this.ids = doc.occurrences.map((o) => o.id);
    doc.occurrences.forEach((o, i) => this.index.set(o.id, i));
    this.start = new Float64Array(16 * this.ids.length);
    doc.occurrences.forEach((o, i) => copyTo(this.start, 16 * i, mat(o.T)));
    this.T = this.start.slice();
    this.placedAt = new Int32Array(this.ids.length).fill(-1);
    this.grounded = doc.occurrences.map((o) => !!o.grounded);
    const n = doc.joints.length;
    const ages = new Map(doc.joints.map((j, i) => [j.id, i]));
    const fixed = new Float64Array(FIXED * joints.length);
    for (const j of joints) {
      const a = this.index.get(j.a?.occ);
      const b = this.index.get(j.b?.occ);
      if (a === undefined || b === undefined || a === b) continue;
      const Fa = frameMatrix(j.a),
        Fb = frameMatrix(j.b),
        align = alignMatrix(j);
      const nd = dofCount(j);
      const at = FIXED * this.active.length;
      this.active.push({ j, a, b, nd, age: ages.get(j.id) ?? n, at });
      copyTo(fixed, at + FA, Fa);
      invertTo(fixed, at + FA_INV, fixed, at + FA);
      copyTo(fixed, at + FB, Fb);
      copyTo(fixed, at + ALIGN, align);
      mulTo(fixed, at + FB_ALIGN, fixed, at + FB, fixed, at + ALIGN);
      invertTo(this.t1, 0, fixed, at + ALIGN);
      invertTo(this.t2, 0, fixed, at + FB);
      mulTo(fixed, at + ALIGN_INV_FB_INV, this.t1, 0, this.t2, 0);
      const own = values?.[j.id] ?? j.values ?? [];
      // a value beyond its limits places the occurrence at the limit
      const v: number[] = [];
      for (let i = 0; i < nd; i++) v.push(clampValue(j, i, Number.isFinite(own[i]) ? own[i] : 0));
      this.vals.push(v);
    }
    this.fixed = fixed;
    this.moving = new Float64Array(MOVING * this.active.length);
    this.active.forEach((_, ji) => this.setMotion(ji));
  }

  /** Brings the joint's motion matrices up to its values. */
  private setMotion(ji: number): void {
    const at = MOVING * ji;
    copyTo(this.moving, at + MOT, motion(this.active[ji].j, this.vals[ji]));
    invertTo(this.moving, at + MOT_INV, this.moving, at + MOT);
    mulTo(this.moving, at + ALIGN_MOT, this.fixed, this.active[ji].at + ALIGN, this.moving, at + MOT);
  }

  /** Places the step's occurrence in T from the other end of its joint. */
  private placeStep(s: Step, T: Float64Array): void {
    const A = this.active[s.ji];
    const { t1, t2, fixed } = this;
    // the a end: T_a = T_b · F_b · J · F_a⁻¹; the b end: T_b = T_a · F_a · J⁻¹ · F_b⁻¹
    if (s.aEnd) {
      mulTo(t1, 0, T, 16 * A.b, fixed, A.at + FB_ALIGN);
      mulTo(t2, 0, t1, 0, this.moving, MOVING * s.ji + MOT);
      mulTo(T, 16 * s.occ, t2, 0, fixed, A.at + FA_INV);
    } else {
      mulTo(t1, 0, T, 16 * A.a, fixed, A.at + FA);
      mulTo(t2, 0, t1, 0, this.moving, MOVING * s.ji + MOT_INV);
      mulTo(T, 16 * s.occ, t2, 0, fixed, A.at + ALIGN_INV_FB_INV);
    }
  }

  /** The placement of an occurrence as 16 plain numbers. */
  placement(occ: number): Mat {
    return plain(this.T, 16 * occ);
  }

  /** The world point in the coordinates of the occurrence as last placed. */
  toLocal(occ: number, p: V3): V3 {
    invertTo(this.t3, 0, this.T, 16 * occ);
    return toWorldAt(this.t3, 0, p);
  }

  /** Places every occurrence, recording the order of the steps and the joints that close loops. */
  place(): void {
    const nOcc = this.ids.length;
    this.T = this.start.slice();
    this.key = new Array<string>(nOcc);
    this.order = [];
    this.loops = [];
    const adj: number[][] = Array.from({ length: nOcc }, () => []);
    this.active.forEach((A, ji) => {
      adj[A.a].push(ji);
      adj[A.b].push(ji);
    });
    const placed = new Array<boolean>(nOcc).fill(false);
    const used = new Array<boolean>(this.active.length).fill(false);
    const grow = (roots: number[], key: string) => {
      const group: Group = { roots, key, steps: [] };
      const queue = roots.slice();
      for (const r of roots) {
        placed[r] = true;
        this.key[r] = key;
      }
      for (let q = 0; q < queue.length; q++) {
        const occ = queue[q];
        for (const ji of adj[occ]) {
          if (used[ji]) continue;
          used[ji] = true;
          const A = this.active[ji];
          const other = A.a === occ ? A.b : A.a;
          if (placed[other]) {
            this.loops.push(ji);
            continue;
          }
          const step = { ji, occ: other, aEnd: other === A.a };
          this.placeStep(step, this.T);
          placed[other] = true;
          this.key[other] = key;
          group.steps.push(step);
          queue.push(other);
        }
      }
      this.order.push(group);
    };
    const ground = this.ids.map((_, i) => i).filter((i) => this.grounded[i]);
    if (ground.length) grow(ground, 'ground');
    const isAEnd = new Array<boolean>(nOcc).fill(false);
    for (const A of this.active) isAEnd[A.a] = true;
    for (let i = 0; i < nOcc; i++) {
      if (placed[i]) continue;
      // the connected unplaced occurrences; their root never moved onto another one
      const seen = new Set<number>([i]);
      const queue = [i];
      for (let q = 0; q < queue.length; q++) {
        for (const ji of adj[queue[q]]) {
          const A = this.active[ji];
          for (const o of [A.a, A.b]) {
            if (!placed[o] && !seen.has(o)) {
              seen.add(o);
              queue.push(o);
            }
          }
        }
      }
      const members = [...seen].sort((p, q) => p - q);
      const root = members.find((o) => !isAEnd[o]) ?? i;
      grow([root], this.ids[root]);
    }
    this.flat = this.order.flatMap((g) => g.steps);
    this.placedAt.fill(-1);
    this.flat.forEach((s, t) => (this.placedAt[s.occ] = t));
  }

  /** Places again by the recorded order; occurrences that no step places keep their placement. */
  replay(): void {
    this.T.set(this.start);
    for (const s of this.flat) this.placeStep(s, this.T);
  }

  /** The occurrence on the placed side of the step's joint. */
  private fromOf(s: Step): number {
    const A = this.active[s.ji];
    return s.aEnd ? A.b : A.a;
  }

  /**
   * What one joint's values can move: the occurrences hanging from it, the loop joints whose fit they
   * change (by index in `loops`), and the recorded steps a nudge must replay to refit those loops.
   */
  reach(ji: number): Reach {
    const moved = new Array<boolean>(this.ids.length).fill(false);
    const first = this.flat.findIndex((s) => s.ji === ji);
    if (first >= 0) {
      moved[this.flat[first].occ] = true;
      for (let t = first + 1; t < this.flat.length; t++) {
        const s = this.flat[t];
        if (moved[this.fromOf(s)]) moved[s.occ] = true;
      }
    }
    const loops = this.loops
      .map((lj, li) => ({ lj, li }))
      .filter(({ lj }) => lj === ji || moved[this.active[lj].a] || moved[this.active[lj].b])
      .map(({ li }) => li);
    // only the steps on the way from the joint to the ends of the reached loops change their residuals
    const needed = new Set<number>(first >= 0 ? [first] : []);
    for (const li of loops) {
      const A = this.active[this.loops[li]];
      for (let occ of [A.a, A.b]) {
        while (moved[occ] && !needed.has(this.placedAt[occ])) {
          needed.add(this.placedAt[occ]);
          occ = this.fromOf(this.flat[this.placedAt[occ]]);
        }
      }
    }
    return { first, steps: [...needed].sort((p, q) => p - q), moved, loops };
  }

  /**
   * Places the reached steps in T (a copy of the last replay's placements) with one value of a joint
   * changed and appends the residuals of the reached loops to out, the same numbers as a whole replay
   * with that value; `then` reads T before it is set back.
   */
  nudged(ji: number, d: number, v: number, r: Reach, T: Float64Array, out: number[], then?: () => void): void {
    const old = this.vals[ji][d];
    const { saved, moving } = this;
    const at = MOVING * ji;
    for (let i = 0; i < MOVING; i++) saved[i] = moving[at + i];
    this.vals[ji][d] = clampValue(this.active[ji].j, d, v);
    this.setMotion(ji);
    for (const t of r.steps) this.placeStep(this.flat[t], T);
    for (const li of r.loops) this.loopResidual(this.loops[li], out, T);
    then?.();
    for (const t of r.steps) {
      const o = 16 * this.flat[t].occ;
      for (let i = o; i < o + 16; i++) T[i] = this.T[i];
    }
    this.vals[ji][d] = old;
    for (let i = 0; i < MOVING; i++) moving[at + i] = saved[i];
  }

  /** How far the loop joint is from fitting: 3 millimetres and 3 rotation terms at a 50 mm radius. */
  loopResidual(ji: number, out: number[], T: Float64Array = this.T): void {
    const A = this.active[ji];
    const { t1, t2, t3, fixed } = this;
    // W_a = T_a · F_a, W_b = T_b · F_b · J, D = W_a⁻¹ · W_b
    mulTo(t1, 0, T, 16 * A.a, fixed, A.at + FA);
    invertTo(t3, 0, t1, 0);
    mulTo(t1, 0, T, 16 * A.b, fixed, A.at + FB);
    mulTo(t2, 0, t1, 0, this.moving, MOVING * ji + ALIGN_MOT);
    mulTo(t1, 0, t3, 0, t2, 0);
    const q = quaternion(t1);
    const s = q[3] < 0 ? -2 : 2;
    out.push(t1[12], t1[13], t1[14], 50 * s * q[0], 50 * s * q[1], 50 * s * q[2]);
  }

  setClamped(free: readonly number[], x: readonly number[]): void {
    let k = 0;
    for (const ji of free) {
      const A = this.active[ji];
      for (let d = 0; d < A.nd; d++) this.vals[ji][d] = clampValue(A.j, d, x[k++]);
      this.setMotion(ji);
    }
  }

  /** Loop joints whose residual exceeds 1e-3, with the over-constrained text. */
  problems(): Record<string, string> {
    const status: Record<string, string> = {};
    for (const ji of this.loops) {
      const r: number[] = [];
      this.loopResidual(ji, r);
      if (Math.hypot(...r) > 1e-3) status[this.active[ji].j.id] = OVER_CONSTRAINED;
    }
    return status;
  }
}

/** How the residual of a minimisation is laid out after its leading entries. */
interface Layout {
  /** Leading entries computed from where a point of one occurrence lies in the world. */
  lead?: { occ: number; point: V3; of: (p: V3) => number[] };
  /** The loop residuals are multiplied by this (1: written as they are). */
  loopScale: number;
  x0: readonly number[];
  weight: readonly number[];
}

/**
 * The residual function of the free joints' values and its Jacobian. The Jacobian is the central
 * differences of that function, but each unknown replays only the steps on the way to the loops it
 * reaches: the other entries of its column are exactly zero. The leading entries follow a point that
 * hangs rigidly from the joint's own occurrence, so a nudge places only that occurrence for them.
 */
function residualOf(asm: Assembly, free: readonly number[], layout: Layout) {
  const { lead, loopScale, x0, weight } = layout;
  const leadOf = (T: Float64Array, occ: number, point: V3) => (lead ? lead.of(toWorldAt(T, 16 * occ, point)) : []);
  const nLead = lead ? leadOf(asm.T, lead.occ, lead.point).length : 0;
  const f = (x: number[]) => {
    asm.setClamped(free, x);
    asm.replay();
    const r = lead ? leadOf(asm.T, lead.occ, lead.point) : [];
    const loop: number[] = [];
    for (const ji of asm.loops) asm.loopResidual(ji, loop);
    for (const v of loop) r.push(loopScale === 1 ? v : v * loopScale);
    for (let i = 0; i < x.length; i++) r.push((x[i] - x0[i]) * weight[i]);
    return r;
  };
  const unknowns: { ji: number; d: number; reach: Reach }[] = [];
  for (const ji of free) {
    const reach = asm.reach(ji);
    for (let d = 0; d < asm.active[ji].nd; d++) unknowns.push({ ji, d, reach });
  }
  const regAt = nLead + 6 * asm.loops.length;
  let work = new Float64Array(0);
  const jacobian = (x: number[]): SparseColumn[] => {
    asm.setClamped(free, x);
    asm.replay();
    if (work.length !== asm.T.length) work = new Float64Array(asm.T.length);
    work.set(asm.T);
    return unknowns.map(({ ji, d, reach }, i) => {
      const h = 1e-4 * Math.max(1, Math.abs(x[i]));
      const xp = x[i] + h,
        xm = x[i] - h;
      // the grabbed point in the coordinates of the occurrence this joint places
      const own = reach.first >= 0 ? asm.flat[reach.first].occ : -1;
      const follows = lead && reach.moved[lead.occ];
      const point =
        !follows || own === lead.occ ? lead?.point : asm.toLocal(own, toWorldAt(asm.T, 16 * lead.occ, lead.point));
      const lp: number[] = [],
        lm: number[] = [];
      const loopP: number[] = [],
        loopM: number[] = [];
      asm.nudged(ji, d, xp, reach, work, loopP, () => follows && lp.push(...leadOf(work, own, point!)));
      asm.nudged(ji, d, xm, reach, work, loopM, () => follows && lm.push(...leadOf(work, own, point!)));
      const col: SparseColumn = { idx: [], val: [] };
      const put = (k: number, fp: number, fm: number) => {
        const v = (fp - fm) / (2 * h);
        if (v === 0) return;
        col.idx.push(k);
        col.val.push(v);
      };
      for (let k = 0; k < lp.length; k++) put(k, lp[k], lm[k]);
      reach.loops.forEach((li, n) => {
        for (let q = 0; q < 6; q++) {
          const vp = loopP[6 * n + q],
            vm = loopM[6 * n + q];
          put(nLead + 6 * li + q, loopScale === 1 ? vp : vp * loopScale, loopScale === 1 ? vm : vm * loopScale);
        }
      });
      put(regAt + i, (xp - x0[i]) * weight[i], (xm - x0[i]) * weight[i]);
      return col;
    });
  };
  return { f, jacobian };
}

/** The document's joints that take part: not suppressed, not replaced by the draft, the draft last. */
function activeJoints(doc: AsmDoc, draft?: Joint | null): Joint[] {
  // a joint of a type this program does not know (a damaged file) is kept but moves nothing
  const out = doc.joints.filter((j) => !j.suppressed && j.id !== draft?.id && isJointType(j.type));
  if (draft) out.push(draft);
  return out;
}

interface Once {
  result: SolveResult;
  asm: Assembly;
}

/** The least-squares problem that closes the loops of a placed assembly; null when nothing can close them. */
function closingProblem(asm: Assembly, nJoints: number, opts: SolveOptions) {
  if (!asm.loops.length) return null;
  const groups = new Set(asm.loops.map((ji) => asm.key[asm.active[ji].a]));
  const locked = new Set(opts.lockValues ?? []);
  const free = asm.active
    .map((A, ji) => ({ A, ji }))
    .filter(({ A }) => groups.has(asm.key[A.a]) && A.nd > 0 && !locked.has(A.j.id))
    .map(({ ji }) => ji);
  if (!free.length) return null;
  const n = Math.max(1, nJoints);
  const x0: number[] = [];
  const weight: number[] = [];
  for (const ji of free) {
    const A = asm.active[ji];
    for (let d = 0; d < A.nd; d++) {
      x0.push(asm.vals[ji][d]);
      // the newest joints are the softest: closing a new loop turns the new part rather than the mechanism
      weight.push(1e-4 * (1 + (20 * (n - A.age)) / n));
    }
  }
  return { free, x0, ...residualOf(asm, free, { loopScale: 1, x0, weight }) };
}

/** The loop-closing residual of an assembly and its Jacobian, as one solve uses them; null without loops to close. */
export function loopClosing(doc: AsmDoc, opts: SolveOptions = {}) {
  const asm = new Assembly(doc, activeJoints(doc, opts.draft), opts.values);
  asm.place();
  return closingProblem(asm, doc.joints.length, opts);
}

function solveOnce(doc: AsmDoc, joints: readonly Joint[], opts: SolveOptions): Once {
  const asm = new Assembly(doc, joints, opts.values);
  asm.place();
  const problem = closingProblem(asm, doc.joints.length, opts);
  if (problem) {
    asm.setClamped(problem.free, lm(problem.f, problem.x0, 40, problem.jacobian));
    asm.replay();
  }
  const T: Record<string, Mat> = {};
  const root: Record<string, string> = {};
  asm.ids.forEach((id, i) => {
    T[id] = asm.placement(i);
    root[id] = asm.key[i];
  });
  const values: Record<string, number[]> = {};
  asm.active.forEach((A, ji) => (values[A.j.id] = asm.vals[ji].slice()));
  return { result: { T, status: asm.problems(), values, root }, asm };
}

const MAX_FLIP_TRIES = 12;

/** Places every occurrence from its joints; never fails: what cannot be closed is reported in `status`. */
export function solve(doc: AsmDoc, opts: SolveOptions = {}): SolveResult {
  const joints = activeJoints(doc, opts.draft);
  const first = solveOnce(doc, joints, opts);
  const problems = Object.keys(first.result.status);
  if (!problems.length) return first.result;
  // A revolute or cylindrical joint mated the wrong way round may be what keeps a loop open.
  const { asm } = first;
  const occKey = (occ: string) => {
    const i = asm.index.get(occ);
    return i === undefined ? undefined : asm.key[i];
  };
  const groups = new Set(problems.map((id) => occKey(joints.find((j) => j.id === id)!.a.occ)));
  const candidates = joints
    .filter((j) => (j.type === 'revolute' || j.type === 'cylindrical') && groups.has(occKey(j.a?.occ)))
    .reverse()
    .slice(0, MAX_FLIP_TRIES);
  for (const c of candidates) {
    const turned = { ...c, flip: !c.flip };
    const tried = solveOnce(
      doc,
      joints.map((j) => (j === c ? turned : j)),
      opts,
    ).result;
    const now = Object.keys(tried.status);
    if (now.length < problems.length && now.every((id) => id in first.result.status)) {
      return { ...tried, flipped: [c.id] };
    }
  }
  return first.result;
}

/**
 * The problem of dragging an occurrence: its residual (the grabbed point's offset from the cursor on
 * screen, the loop residuals, the pull back to the start values), the Jacobian one drag uses, and how
 * to read its solution. Null when nothing can move.
 */
export function dragging(
  doc: AsmDoc,
  occ: string,
  grab: V3,
  project: (p: V3) => V2 | readonly number[],
  cursor: V2 | readonly number[],
) {
  const asm = new Assembly(doc, activeJoints(doc));
  asm.place();
  const o = asm.index.get(occ);
  if (o === undefined) return null;
  const group = asm.key[o];
  const free = asm.active
    .map((_, ji) => ji)
    .filter((ji) => asm.active[ji].nd > 0 && asm.key[asm.active[ji].a] === group);
  // joints that move other parts only (a rigid joint holds this one to the ground) leave it where it is
  if (!free.some((ji) => asm.reach(ji).moved[o])) return null;
  const x0: number[] = [];
  for (const ji of free) x0.push(...asm.vals[ji]);
  const screen = (world: V3) => {
    const p = project(world);
    return [p[0] - cursor[0], p[1] - cursor[1]];
  };
  const weight = x0.map(() => 2e-3);
  const layout: Layout = { lead: { occ: o, point: grab, of: screen }, loopScale: 100, x0, weight };
  /** The clamped values of the free joints for the unknowns x. */
  const valuesOf = (x: readonly number[]) => {
    asm.setClamped(free, x);
    const out: Record<string, number[]> = {};
    for (const ji of free) out[asm.active[ji].j.id] = asm.vals[ji].slice();
    return out;
  };
  return { x0, valuesOf, ...residualOf(asm, free, layout) };
}

/**
 * The new values of the joints that move while an occurrence is dragged: the grabbed point (in the
 * occurrence's coordinates) follows the cursor on screen as far as the joints let it. Null when
 * nothing can move.
 */
export function dragSolve(
  doc: AsmDoc,
  occ: string,
  grab: V3,
  project: (p: V3) => V2 | readonly number[],
  cursor: V2 | readonly number[],
): Record<string, number[]> | null {
  const problem = dragging(doc, occ, grab, project, cursor);
  if (!problem) return null;
  return problem.valuesOf(lm(problem.f, problem.x0, 12, problem.jacobian));
}
