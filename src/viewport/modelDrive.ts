// The Drive Constraint card's logic: which dimensions can be driven, the references bodies can follow,
// and a drive that solves copies of the mechanism sketch and moves linked bodies without a rebuild.
import type { Matrix4 } from 'three';
import { useStore } from '../model/store';
import type { LenUnit, SketchFeature } from '../model/types';
import { fmtLen, fmtMm, unitLabel } from '../model/units';
import { measure } from '../sketch/dims';
import { cardDriveFields, poseAt, readDrive, type DriveFields, type DriveRange } from '../sketch/drive';
import { dist } from '../sketch/geom2';
import { isDimension, type SkConstraint, type SketchData } from '../sketch/types';
import { bodyMatrices } from './drivePose';
import { SteppedDrive, type FrameClock } from './sketch/driveRun';

export interface DrivableDim {
  /** The sketch's id, "/" and the constraint's id. */
  key: string;
  sketch: SketchFeature;
  con: SkConstraint;
  label: string;
}

/** Every driving dimension of every sketch that is not suppressed, labelled for the list. */
export function drivableDims(
  features: readonly { type: string; suppressed?: boolean }[],
  unit: LenUnit,
): DrivableDim[] {
  const out: DrivableDim[] = [];
  for (const f of features) {
    if (f.type !== 'sketch' || f.suppressed) continue;
    const s = f as SketchFeature;
    for (const c of s.sketch.constraints) {
      if (!isDimension(c.kind) || c.driven) continue;
      const v = c.value ?? measure(s.sketch, c);
      const shown = c.kind === 'angle' ? `${fmtMm(v)}°` : `${fmtLen(v, unit)} ${unitLabel(unit)}`;
      out.push({ key: `${s.id}/${c.id}`, sketch: s, con: c, label: `${s.name} · ${c.name ?? c.kind} = ${shown}` });
    }
  }
  return out;
}

/** The first choice: the first angle of the motion's sketch, else the first angle, else the first dimension. */
export function firstDim(dims: readonly DrivableDim[], motionSketch: string | null): DrivableDim | null {
  return (
    dims.find((d) => d.con.kind === 'angle' && d.sketch.id === motionSketch) ??
    dims.find((d) => d.con.kind === 'angle') ??
    dims[0] ??
    null
  );
}

/** The references a body can follow: the sketch's non-construction lines, then their distinct end points. */
export function motionRefs(sk: SketchData, unit: LenUnit): { ref: string; kind: 'line' | 'point'; label: string }[] {
  const P = (id: string) => {
    const p = sk.points.find((q) => q.id === id);
    return p ? ([p.x, p.y] as [number, number]) : ([0, 0] as [number, number]);
  };
  const lines = sk.entities.filter((e) => e.kind === 'line' && !e.construction) as {
    id: string;
    p1: string;
    p2: string;
  }[];
  const size = (mm: number) => (unit === 'in' ? `${fmtLen(mm, unit)} ${unitLabel(unit)}` : `${mm.toFixed(1)} mm`);
  const out: { ref: string; kind: 'line' | 'point'; label: string }[] = lines.map((l, i) => ({
    ref: l.id,
    kind: 'line',
    label: `Line ${i + 1} (${size(dist(P(l.p1), P(l.p2)))})`,
  }));
  const ends = [...new Set(lines.flatMap((l) => [l.p1, l.p2]))];
  ends.forEach((id, i) => {
    const [x, y] = P(id);
    out.push({ ref: id, kind: 'point', label: `Point ${i + 1} (${Math.round(x)}, ${Math.round(y)})` });
  });
  return out;
}

/** A drive of one dimension in the model: poses solved from the last one, bodies moved through `show`. */
export class ModelDrive extends SteppedDrive {
  fields: DriveFields;
  pose: SketchData | null = null;

  constructor(
    readonly dim: DrivableDim,
    clock: FrameClock,
    private readonly show: (mats: (Matrix4 | null)[] | null) => void,
    private readonly unit: () => LenUnit,
  ) {
    super('card', clock, (text) => useStore.getState().toast(text, 'error'));
    this.fields = cardDriveFields(dim.con, dim.con.value ?? measure(dim.sketch.sketch, dim.con), unit());
  }

  protected range(): DriveRange {
    return readDrive(this.dim.con, this.fields, this.unit(), 'card');
  }

  protected apply(v: number): boolean {
    const next = poseAt(this.pose ?? this.dim.sketch.sketch, this.dim.con.id, v);
    if (!next) return false;
    this.pose = next;
    this.showPose();
    return true;
  }

  /** Shows the current pose again (after a link changed or the bodies were rebuilt). */
  showPose(): void {
    const s = useStore.getState();
    const f = this.dim.sketch;
    this.show(bodyMatrices(s.motion, f.id, f.plane, f.sketch, this.pose, s.result?.bodies ?? []));
  }

  /** Back to start: paused, the pose forgotten and every body at rest. */
  toStart(): void {
    this.pause();
    this.t = 0;
    this.pose = null;
    this.show(null);
    this.changed();
  }

  /** The card closes or another dimension is chosen: the bodies go back to rest. */
  close(): void {
    this.toStart();
    this.forget();
  }
}
