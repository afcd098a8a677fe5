// Driving a dimension through a range: reading the fields, stepping with the frame clock, the value at a
// point of the run, and the rigid motions that linked bodies follow in the model's drive.
import { evalExpr, type Params } from '../model/expr';
import { evalLen, fmtLenEdit, fmtMm, niceLen } from '../model/units';
import type { LenUnit, MotionLink } from '../model/types';
import { SketchView, isAngle, measure } from './dims';
import { solve } from './solver';
import type { SkConstraint, SketchData, V2 } from './types';

/** One frame is this many milliseconds: about 60 steps a second whatever the display's rate. */
export const FRAME_MS = 16.7;

export const MSG_DRIVE_STOPPED = 'Drive stopped: the mechanism cannot move further';
export const MSG_DRIVE_NEEDS_DIM = 'Select a driving dimension to drive (an angle or length)';
/** A dimension set by an expression takes its value back from the expression on every change, so it cannot be driven. */
export const driveFollowsExpression = (name: string | undefined, expr: string) =>
  `${name ?? 'This dimension'} follows its expression ${expr}: drive a dimension with a plain value`;

/** The typed fields of a drive. */
export interface DriveFields {
  start: string;
  end: string;
  steps: string;
  repeat: string;
  /** Start → End → Start (the editor's drive only). */
  back?: boolean;
}

/** The read fields: the range, steps per run and runs. */
export interface DriveRange {
  start: number;
  end: number;
  steps: number;
  repeat: number;
  back: boolean;
}

/** The editor's defaults for a dimension of value `v`. */
export function editorDriveFields(c: SkConstraint, v: number, unit: LenUnit): DriveFields {
  return isAngle(c)
    ? { start: fmtMm(v), end: fmtMm(v + 360), steps: '180', repeat: '1', back: false }
    : { start: fmtLenEdit(v, unit), end: fmtLenEdit(2 * v, unit), steps: '60', repeat: '1', back: false };
}

/** The model card's defaults for a dimension of value `v`. */
export function cardDriveFields(c: SkConstraint, v: number, unit: LenUnit): DriveFields {
  return isAngle(c)
    ? { start: fmtMm(v), end: fmtMm(v + 360), steps: '120', repeat: '2' }
    : { start: fmtLenEdit(v, unit), end: fmtLenEdit(v + niceLen(10, unit), unit), steps: '120', repeat: '2' };
}

const whole = (v: number | null, fallback: number) => Math.max(1, Math.round(v ?? fallback));

/**
 * Reads a drive's fields. The editor reads with the sketch's parameters and counts unreadable steps and
 * repeats as 1; the card reads plain values and counts them as 60 steps and 1 run.
 */
export function readDrive(
  c: SkConstraint,
  f: DriveFields,
  unit: LenUnit,
  where: 'editor' | 'card',
  params: Params = {},
): DriveRange {
  const p = where === 'editor' ? params : {};
  const value = (text: string) => (isAngle(c) ? evalExpr(text, p) : evalLen(text, p, unit)) ?? 0;
  return {
    start: value(f.start),
    end: value(f.end),
    steps: whole(evalExpr(f.steps), where === 'editor' ? 0 : 60),
    repeat: whole(evalExpr(f.repeat), where === 'editor' ? 0 : 1),
    back: where === 'editor' && !!f.back,
  };
}

/** The progress at which a drive ends: runs, twice as long there and back. */
export function driveTotal(r: DriveRange, where: 'editor' | 'card'): number {
  return where === 'editor' ? r.repeat * (r.back ? 2 : 1) : r.repeat;
}

/** Steps made on a frame `dt` milliseconds after the last one (1 on the first frame). */
export function framesSince(dt: number | null): number {
  return dt === null ? 1 : Math.max(1, Math.round(dt / FRAME_MS));
}

/** The progress after one frame, held inside [0, total]. */
export function advance(t: number, direction: number, frames: number, r: DriveRange, total: number): number {
  const next = Math.min(total, Math.max(0, t + (direction * frames) / r.steps));
  // sums of 1/steps fall short of whole runs by a rounding error: a run ends on its last step
  const runs = Math.round(next);
  return Math.abs(next - runs) < 1e-9 ? runs : next;
}

/** The value at progress t. */
export function driveValue(t: number, r: DriveRange, where: 'editor' | 'card', direction = 1): number {
  const total = driveTotal(r, where);
  let u: number;
  if (where === 'card') u = t >= total ? 1 : t - Math.floor(t);
  else {
    const span = r.back ? 2 : 1;
    if (t >= total && direction > 0) u = r.back ? 0 : 1;
    else {
      const phase = t - span * Math.floor(t / span);
      u = phase <= 1 ? phase : 2 - phase;
    }
  }
  return r.start + (r.end - r.start) * u;
}

// ---- the model's drive -----------------------------------------------------------------------------

/** The sketch with one dimension's value changed. */
export function withDimValue(sk: SketchData, id: string, v: number): SketchData {
  return { ...sk, constraints: sk.constraints.map((c) => (c.id === id ? { ...c, value: v } : c)) };
}

/** Solves the pose for a value, starting from the previous pose so the mechanism stays on its branch; null when it cannot reach it. */
export function poseAt(previous: SketchData, dimension: string, v: number): SketchData | null {
  const r = solve(withDimValue(previous, dimension, v));
  return r.ok ? r.sketch : null;
}

/** A 2D rigid motion: turn by `angle` (radians) about the origin, then shift by `t`. */
export interface Rigid2 {
  angle: number;
  t: V2;
}

/** The motion that takes a line's or point's rest place (in `rest`) to its place in `pose`; null when the reference is gone. */
export function linkMotion(rest: SketchData, pose: SketchData, link: Pick<MotionLink, 'ref' | 'kind'>): Rigid2 | null {
  const a = new SketchView(rest);
  const b = new SketchView(pose);
  if (link.kind === 'point') {
    if (!a.isPoint(link.ref) || !b.isPoint(link.ref)) return null;
    const p = a.P(link.ref);
    const q = b.P(link.ref);
    return { angle: 0, t: [q[0] - p[0], q[1] - p[1]] };
  }
  const la = a.line(link.ref);
  const lb = b.line(link.ref);
  if (!la || !lb) return null;
  const dir = (l: [V2, V2]) => Math.atan2(l[1][1] - l[0][1], l[1][0] - l[0][0]);
  const angle = dir(lb) - dir(la);
  const [c, s] = [Math.cos(angle), Math.sin(angle)];
  const p = la[0];
  const turned: V2 = [c * p[0] - s * p[1], s * p[0] + c * p[1]];
  return { angle, t: [lb[0][0] - turned[0], lb[0][1] - turned[1]] };
}

/** Applies a rigid motion to a point. */
export function moveBy(m: Rigid2, p: V2): V2 {
  const [c, s] = [Math.cos(m.angle), Math.sin(m.angle)];
  return [c * p[0] - s * p[1] + m.t[0], s * p[0] + c * p[1] + m.t[1]];
}

/** The body a link names now: by its body key when it has one, else by its stored position. */
export function linkedBody(link: MotionLink, bodies: readonly { key: string }[]): number {
  if (link.key !== undefined) return bodies.findIndex((b) => b.key === link.key);
  return link.body >= 0 && link.body < bodies.length ? link.body : -1;
}

/** The current value of a dimension as the drive starts from it. */
export function dimValueNow(sk: SketchData, c: SkConstraint): number {
  return c.driven ? measure(sk, c) : (c.value ?? measure(sk, c));
}
