// A drive of one dimension of the open sketch: frames stepping the value forward or back, each frame an
// unrecorded change, and each run (from a start until it pauses, ends or closes) one undo step.
import { SKETCH_PAST_LIMIT } from '../../model/store/document';
import * as history from '../../model/history';
import type { LenUnit } from '../../model/types';
import { dimParams, prepareDims } from '../../sketch/dims';
import {
  advance,
  dimValueNow,
  driveTotal,
  driveFollowsExpression,
  driveValue,
  editorDriveFields,
  framesSince,
  MSG_DRIVE_NEEDS_DIM,
  MSG_DRIVE_STOPPED,
  readDrive,
  withDimValue,
  type DriveFields,
  type DriveRange,
} from '../../sketch/drive';
import { isDimension, type SkConstraint, type SketchData } from '../../sketch/types';
import type { EditorStore } from './framework';

/** The animation-frame clock (the window's, or a test's). */
export interface FrameClock {
  request(cb: (now: number) => void): number;
  cancel(handle: number): void;
}

export const windowClock: FrameClock = {
  request: (cb) => requestAnimationFrame(cb),
  cancel: (h) => cancelAnimationFrame(h),
};

/**
 * Stepping shared by the editor's and the model's drive: forward, back and pause on the frame clock, at
 * most one frame pending, the value of each frame handed to `apply`.
 */
export abstract class SteppedDrive {
  abstract fields: DriveFields;
  /** 1 forward, −1 back, 0 paused. */
  direction = 0;
  /** Progress in runs. */
  t = 0;
  private handle: number | null = null;
  private lastTime: number | null = null;
  private readonly listeners = new Set<() => void>();

  protected constructor(
    protected readonly where: 'editor' | 'card',
    protected readonly clock: FrameClock,
    /** Says why the drive stopped. */
    private readonly warn: (text: string) => void,
  ) {}

  /** The fields as read now. */
  protected abstract range(): DriveRange;
  /** Shows value v; false when the mechanism cannot reach it. */
  protected abstract apply(v: number): boolean;
  /** A run paused, ended or was stopped. */
  protected endRun(): void {}

  onChange(f: () => void): () => void {
    this.listeners.add(f);
    return () => this.listeners.delete(f);
  }

  protected changed(): void {
    for (const f of this.listeners) f();
  }

  protected forget(): void {
    this.listeners.clear();
  }

  setFields(patch: Partial<DriveFields>): void {
    this.fields = { ...this.fields, ...patch };
    this.changed();
  }

  /** The share of the drive done, for the progress bar. */
  progress(): number {
    const total = driveTotal(this.range(), this.where);
    return total > 0 ? this.t / total : 0;
  }

  private cancelFrame(): void {
    if (this.handle !== null) this.clock.cancel(this.handle);
    this.handle = null;
  }

  private run(direction: 1 | -1): void {
    this.cancelFrame();
    this.direction = direction;
    this.lastTime = null;
    this.handle = this.clock.request((now) => this.frame(now));
    this.changed();
  }

  forward(): void {
    this.run(1);
  }

  reverse(): void {
    this.run(-1);
  }

  pause(): void {
    this.cancelFrame();
    this.direction = 0;
    this.endRun();
    this.changed();
  }

  private frame(now: number): void {
    this.handle = null;
    const r = this.range();
    const total = driveTotal(r, this.where);
    const k = framesSince(this.lastTime === null ? null : now - this.lastTime);
    this.lastTime = now;
    this.t = advance(this.t, this.direction, k, r, total);
    if (!this.apply(driveValue(this.t, r, this.where, this.direction))) {
      this.warn(MSG_DRIVE_STOPPED);
      this.pause();
      return;
    }
    if ((this.direction > 0 && this.t >= total) || (this.direction < 0 && this.t <= 0)) this.pause();
    else {
      this.handle = this.clock.request((n) => this.frame(n));
      this.changed();
    }
  }
}

export class EditorDrive extends SteppedDrive {
  fields: DriveFields;
  /** The dimension's value before the drive. */
  readonly before: number;
  private gesture: history.Gesture<SketchData> | null = null;

  private constructor(
    readonly dimension: SkConstraint,
    clock: FrameClock,
    private readonly unit: () => LenUnit,
    private readonly store: EditorStore,
  ) {
    super('editor', clock, (text) => store.getState().toast(text, 'error'));
    const sk = store.getState().sketch!;
    this.before = dimValueNow(sk, dimension);
    this.fields = editorDriveFields(dimension, this.before, unit());
  }

  /** Opens a drive of the dimension `id` (else the first selected dimension); null with the error toast when there is none. */
  static open(id: string | undefined, clock: FrameClock, unit: () => LenUnit, store: EditorStore): EditorDrive | null {
    const s = store.getState();
    const sk = s.sketch;
    const pick = id ?? s.sketchSel.find((x) => sk?.constraints.some((c) => c.id === x && isDimension(c.kind)));
    const c = sk?.constraints.find((x) => x.id === pick);
    if (!sk || !c || !isDimension(c.kind) || c.driven) {
      s.toast(MSG_DRIVE_NEEDS_DIM, 'error');
      return null;
    }
    if (c.expr) {
      s.toast(driveFollowsExpression(c.name, c.expr), 'error');
      return null;
    }
    return new EditorDrive(c, clock, unit, store);
  }

  protected range(): DriveRange {
    const sk = this.store.getState().sketch!;
    return readDrive(this.dimension, this.fields, this.unit(), 'editor', dimParams(sk, this.dimension.id, this.unit()));
  }

  /** Sets the dimension to v as an unrecorded change inside the open run; false when the sketch rejects it. */
  protected apply(v: number): boolean {
    const s = this.store.getState();
    if (!s.sketch) return false;
    this.gesture ??= history.beginGesture({ past: s.skPast, future: s.skFuture }, s.sketch);
    const next = prepareDims(withDimValue(s.sketch, this.dimension.id, v), false).sketch;
    return s.setSketch(next, [], false);
  }

  /** Ends the open run: everything it changed becomes one undo step. */
  protected endRun(): void {
    const g = this.gesture;
    if (!g) return;
    this.gesture = null;
    const s = this.store.getState();
    if (!s.sketch) return;
    const h = history.finishGesture(g, s.sketch, SKETCH_PAST_LIMIT);
    s.setSketchHistory(h.past, h.future);
  }

  /** Back to start: paused, progress 0 and the start value applied. */
  toStart(): void {
    this.pause();
    this.t = 0;
    this.apply(this.range().start);
    this.endRun();
    this.changed();
  }

  /** Closes the drive; with `restore` the dimension goes back to its value before driving. */
  close(restore: boolean): void {
    this.pause();
    if (restore) {
      this.apply(this.before);
      this.endRun();
    }
    this.forget();
  }
}
