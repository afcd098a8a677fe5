// The joint solver: places every occurrence along a tree of joints grown from the grounded ones, and
// closes the joints that make loops by adjusting the free joint values with damped least squares.
import type { V2, V3 } from '../../model/types';
import { DOFS, type AsmDoc, type Joint, type JointAxis, type JointOrigin } from '../types/records';
import { lm, type SparseColumn } from './lm';
import {
  identity,
  invert,
  mat,
  mul,
  perp,
  quaternion,
  rotation,
  slide,
  toWorld,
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
  Fa: Mat;
  FaInv: Mat;
  Fb: Mat;
  FbInv: Mat;
  align: Mat;
  /** F_b · alignment and alignment⁻¹ · F_b⁻¹, the fixed ends of the two placing products. */
  FbAlign: Mat;
  alignInvFbInv: Mat;
}

interface Step {
  ji: number;
  occ: number;
  aEnd: boolean;
}

interface Reach {
  steps: number[];
  moved: boolean[];
  loops: number[];
}

interface Group {
  roots: number[];
  key: string;
  steps: Step[];
}

/** The state of one solve: the occurrences by index, the active joints, their values and the order. */
class Assembly {
  readonly ids: string[];
  readonly index = new Map<string, number>();
  readonly start: Mat[];
  readonly grounded: boolean[];
  readonly active: Active[] = [];
  readonly vals: number[][] = [];
  order: Group[] = [];
  /** The recorded steps of all groups, in replay order. */
  flat: Step[] = [];
  loops: number[] = [];
  key: string[] = [];
  T: Mat[] = [];

  constructor(doc: AsmDoc, joints: readonly Joint[], values?: Record<string, readonly number[]>) {
    this.ids = doc.occurrences.map((o) => o.id);
    doc.occurrences.forEach((o, i) => this.index.set(o.id, i));
    this.start = doc.occurrences.map((o) => mat(o.T));
    this.grounded = doc.occurrences.map((o) => !!o.grounded);
    const n = doc.joints.length;
    const ages = new Map(doc.joints.map((j, i) => [j.id, i]));
    for (const j of joints) {
      const a = this.index.get(j.a?.occ);
      const b = this.index.get(j.b?.occ);
      if (a === undefined || b === undefined || a === b) continue;
      const Fa = frameMatrix(j.a),
        Fb = frameMatrix(j.b),
        align = alignMatrix(j);
      const nd = dofCount(j);
      this.active.push({
        j,
        a,
        b,
        nd,
        age: ages.get(j.id) ?? n,
        Fa,
        FaInv: invert(Fa),
        Fb,
        FbInv: invert(Fb),
        align,
        FbAlign: mul(Fb, align),
        alignInvFbInv: mul(invert(align), invert(Fb)),
      });
      const own = values?.[j.id] ?? j.values ?? [];
      // a value beyond its limits places the occurrence at the limit
      this.vals.push(Array.from({ length: nd }, (_, i) => clampValue(j, i, Number.isFinite(own[i]) ? own[i] : 0)));
    }
  }

  private placeBy(ji: number, fromOcc: number, aEnd: boolean, T: Mat[] = this.T): Mat {
    const A = this.active[ji];
    const m = motion(A.j, this.vals[ji]);
    const from = T[fromOcc];
    // the a end: T_a = T_b · F_b · J · F_a⁻¹; the b end: T_b = T_a · F_a · J⁻¹ · F_b⁻¹
    if (aEnd) return mul(mul(mul(from, A.FbAlign), m), A.FaInv);
    return mul(mul(mul(from, A.Fa), invert(m)), A.alignInvFbInv);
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
          const aEnd = other === A.a;
          this.T[other] = this.placeBy(ji, occ, aEnd);
          placed[other] = true;
          this.key[other] = key;
          group.steps.push({ ji, occ: other, aEnd });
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
  }

  /** Places again by the recorded order; occurrences that no step places keep their placement. */
  replay(): void {
    this.T = this.start.slice();
    for (const s of this.flat) this.placeStep(s, this.T);
  }

  private placeStep(s: Step, T: Mat[]): void {
    const A = this.active[s.ji];
    T[s.occ] = this.placeBy(s.ji, s.aEnd ? A.b : A.a, s.aEnd, T);
  }

  /**
   * What one joint's values can move: the recorded steps that place occurrences hanging from it (in
   * replay order), those occurrences, and the loop joints whose fit they change (by index in `loops`).
   */
  reach(ji: number): Reach {
    const moved = new Array<boolean>(this.ids.length).fill(false);
    const steps: number[] = [];
    const first = this.flat.findIndex((s) => s.ji === ji);
    if (first >= 0) {
      for (let t = first; t < this.flat.length; t++) {
        const s = this.flat[t];
        const A = this.active[s.ji];
        if (t === first || moved[s.aEnd ? A.b : A.a]) {
          moved[s.occ] = true;
          steps.push(t);
        }
      }
    }
    const loops = this.loops
      .map((lj, li) => ({ lj, li }))
      .filter(({ lj }) => lj === ji || moved[this.active[lj].a] || moved[this.active[lj].b])
      .map(({ li }) => li);
    return { steps, moved, loops };
  }

  /**
   * The placements and the residuals of the reached loops with one value of a joint changed, from the
   * placements of the last replay; the same numbers as a whole replay with that value.
   */
  nudged(ji: number, d: number, v: number, r: Reach): { T: Mat[]; loopRes: number[] } {
    const old = this.vals[ji][d];
    this.vals[ji][d] = clampValue(this.active[ji].j, d, v);
    const T = this.T.slice();
    for (const t of r.steps) this.placeStep(this.flat[t], T);
    const loopRes: number[] = [];
    for (const li of r.loops) this.loopResidual(this.loops[li], loopRes, T);
    this.vals[ji][d] = old;
    return { T, loopRes };
  }

  /** How far the loop joint is from fitting: 3 millimetres and 3 rotation terms at a 50 mm radius. */
  loopResidual(ji: number, out: number[], T: Mat[] = this.T): void {
    const A = this.active[ji];
    const Wa = mul(T[A.a], A.Fa);
    const Wb = mul(mul(T[A.b], A.Fb), mul(A.align, motion(A.j, this.vals[ji])));
    const D = mul(invert(Wa), Wb);
    const q = quaternion(D);
    const s = q[3] < 0 ? -2 : 2;
    out.push(D[12], D[13], D[14], 50 * s * q[0], 50 * s * q[1], 50 * s * q[2]);
  }

  setClamped(free: readonly number[], x: readonly number[]): void {
    let k = 0;
    for (const ji of free) {
      const A = this.active[ji];
      for (let d = 0; d < A.nd; d++) this.vals[ji][d] = clampValue(A.j, d, x[k++]);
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
  /** Leading entries computed from the placements, and the occurrence they follow. */
  lead?: { occ: number; of: (T: Mat[]) => number[] };
  /** The loop residuals are multiplied by this (1: written as they are). */
  loopScale: number;
  x0: readonly number[];
  weight: readonly number[];
}

/**
 * The residual function of the free joints' values and its Jacobian. The Jacobian is the central
 * differences of that function, but each unknown replays only the steps it moves and refits only the
 * loops it reaches: the other entries of its column are exactly zero.
 */
function residualOf(asm: Assembly, free: readonly number[], layout: Layout) {
  const { lead, loopScale, x0, weight } = layout;
  const nLead = lead ? lead.of(asm.T).length : 0;
  const f = (x: number[]) => {
    asm.setClamped(free, x);
    asm.replay();
    const r = lead ? lead.of(asm.T) : [];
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
  const jacobian = (x: number[]): SparseColumn[] => {
    asm.setClamped(free, x);
    asm.replay();
    return unknowns.map(({ ji, d, reach }, i) => {
      const h = 1e-4 * Math.max(1, Math.abs(x[i]));
      const xp = x[i] + h,
        xm = x[i] - h;
      const p = asm.nudged(ji, d, xp, reach),
        m = asm.nudged(ji, d, xm, reach);
      const col: SparseColumn = { idx: [], val: [] };
      const put = (k: number, fp: number, fm: number) => {
        const v = (fp - fm) / (2 * h);
        if (v === 0) return;
        col.idx.push(k);
        col.val.push(v);
      };
      if (lead && reach.moved[lead.occ]) {
        const lp = lead.of(p.T),
          lm = lead.of(m.T);
        for (let k = 0; k < nLead; k++) put(k, lp[k], lm[k]);
      }
      reach.loops.forEach((li, n) => {
        for (let q = 0; q < 6; q++) {
          const vp = p.loopRes[6 * n + q],
            vm = m.loopRes[6 * n + q];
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
  const out = doc.joints.filter((j) => !j.suppressed && j.id !== draft?.id);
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
    T[id] = asm.T[i];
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
  const asm = new Assembly(doc, activeJoints(doc));
  asm.place();
  const o = asm.index.get(occ);
  if (o === undefined) return null;
  const group = asm.key[o];
  const free = asm.active
    .map((_, ji) => ji)
    .filter((ji) => asm.active[ji].nd > 0 && asm.key[asm.active[ji].a] === group);
  if (!free.length) return null;
  const x0: number[] = [];
  for (const ji of free) x0.push(...asm.vals[ji]);
  const screen = (T: Mat[]) => {
    const p = project(toWorld(T[o], grab));
    return [p[0] - cursor[0], p[1] - cursor[1]];
  };
  const weight = x0.map(() => 2e-3);
  const { f, jacobian } = residualOf(asm, free, { lead: { occ: o, of: screen }, loopScale: 100, x0, weight });
  asm.setClamped(free, lm(f, x0, 12, jacobian));
  const out: Record<string, number[]> = {};
  for (const ji of free) out[asm.active[ji].j.id] = asm.vals[ji].slice();
  return out;
}
