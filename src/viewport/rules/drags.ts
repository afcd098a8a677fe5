// The viewport's drags as plain arithmetic: drag steps, the value arrow of the running command, the move
// gizmo's position, plane offsets, arrow values and the next point of a 3D sketch.
import type { BodyMesh } from '../../kernel/meshBlob';
import type { Command } from '../../model/store/state';
import type { Feature, LenUnit, SketchFeature, V3 } from '../../model/types';
import { add, len, normalize, scale, sub } from '../../lib/vec3';
import { holeCenters } from '../../model/threads';
import { fromSketch } from './refs';
import { meshBox } from '../geom/faces';

/** The step of a drag: 1 mm (Shift 0.1 mm), or 1/16 in (Shift 0.01 in) in an inch document. */
export function dragStep(unit: LenUnit, fine: boolean): number {
  if (unit === 'in') return fine ? 0.254 : 1.5875;
  return fine ? 0.1 : 1;
}

/** A plane drag moves in 0.5 mm steps in millimetre documents (Shift 0.1 mm), else by the drag step. */
export function planeDragStep(unit: LenUnit, fine: boolean): number {
  return unit === 'in' ? dragStep(unit, fine) : fine ? 0.1 : 0.5;
}

export const round4 = (v: number): number => Math.round(v * 1e4) / 1e4;

/** A value snapped to a multiple of the step, then to 4 decimals. */
export const snapTo = (v: number, step: number): number => round4(Math.round(v / step) * step);

/** The offset of a dragged plane: the start offset plus the pointer's travel along the normal, in steps. */
export const planeDragOffset = (start: number, t: number, t0: number, step: number): number =>
  snapTo(start + t - t0, step);

/** An arrow's value after the pointer travelled t − t0 along it (k: arrow travel per unit of value). */
export const arrowDragValue = (start: number, t: number, t0: number, k: number, step: number): number =>
  snapTo(start + (t - t0) / k, step);

/** The value arrow of the running command: where it sits, which way, and how it writes the draft. */
export interface VArrow {
  at: V3;
  dir: V3;
  value: number;
  k: number;
  label: string;
  /** The draft patch for a new value. */
  set: (v: number) => Partial<Feature>;
}

/** The normal of the planar face under a stored point, if there is one. */
export type FaceNormalAt = (p: V3) => V3 | null;

const mean2 = (pts: readonly (readonly [number, number])[]): [number, number] => {
  let x = 0;
  let y = 0;
  for (const p of pts) {
    x += p[0];
    y += p[1];
  }
  return [x / pts.length, y / pts.length];
};

/** The arrow of the draft's main value, or null when the draft has none to drag. */
export function valueArrow(
  command: Pick<Command, 'draft'> | null,
  features: readonly Feature[],
  faceNormalAt: FaceNormalAt,
): VArrow | null {
  const d = command?.draft;
  if (!d) return null;
  const placed = (base: V3, dir: V3, value: number, k: number, label: string, set: VArrow['set']): VArrow => ({
    at: add(base, scale(dir, value * k)),
    dir,
    value,
    k,
    label,
    set,
  });
  switch (d.type) {
    case 'extrude': {
      if (d.through || !d.regions.length) return null;
      const sk = features.find((f): f is SketchFeature => f.type === 'sketch' && f.id === d.sketch);
      const poly = sk?.regions[d.regions[0]]?.poly;
      if (!sk || !poly?.length) return null;
      const n = normalize(sk.plane.normal);
      const dir = d.reverse ? scale(n, -1) : n;
      const k = d.direction === 'symmetric' ? 0.5 : 1;
      return placed(fromSketch(sk, mean2(poly)), dir, d.distance, k, 'Distance', (v) => ({
        distance: Math.max(0.01, v),
      }));
    }
    case 'shell': {
      const f = d.faces[0];
      const n = f && faceNormalAt(f.p);
      if (!n) return null;
      return placed(f.p, scale(n, -1), d.thickness, 1, 'Thickness', (v) => ({ thickness: Math.max(0.01, v) }));
    }
    case 'thicken': {
      const f = d.faces[0];
      const n = d.mode === 'face' && f ? faceNormalAt(f.p) : null;
      if (!n) return null;
      return placed(f.p, n, d.distance, 1, 'Thickness', (v) => ({ distance: Math.abs(v) < 0.01 ? 0.01 : v }));
    }
    case 'hole': {
      if (d.through) return null;
      const { centers, normal } = holeCenters(d, features as Feature[]);
      if (!centers.length) return null;
      return placed(centers[0], scale(normalize(normal), -1), d.depth, 1, 'Depth', (v) => ({
        depth: Math.max(0.01, v),
      }));
    }
    default:
      return null;
  }
}

/** The centre of a mesh's bounding box, or null for an empty mesh. */
export function meshCentre(mesh: Pick<BodyMesh, 'positions'> | undefined): V3 | null {
  const box = mesh ? meshBox(mesh) : null;
  return box ? scale(add(box[0], box[1]), 0.5) : null;
}

/** Where the move gizmo sits: the held 3D sketch point, or the moved body's centre plus its translation. */
export function gizmoAt(command: Command | null, baseMeshes: readonly BodyMesh[] | null): V3 | null {
  const d = command?.draft;
  if (!command || !d) return null;
  if (d.type === 'sketch3d') {
    return command.pick === 'edit3d' && command.sel != null ? (d.points[command.sel] ?? null) : null;
  }
  if (d.type === 'moveBody') {
    const c = meshCentre(baseMeshes?.[d.body]);
    return c ? add(c, d.translate) : null;
  }
  return null;
}

/** The X, Y and Z planes: the one most facing the view is where free 3D sketch points land. */
export interface FreePointInput {
  /** A snapped body corner, work point or 3D sketch point. */
  snap: V3 | null;
  /** The face or edge under the pointer. */
  hit: { kind: string; point: V3 } | null;
  /** The pointer ray meets the plane through a point with this normal (null when parallel). */
  onPlane: (origin: V3, normal: V3) => V3 | null;
  /** The world axis the camera looks along most directly. */
  viewAxis: V3;
  /** The last point of the sketch (the origin for the first point). */
  last: V3;
  unit: LenUnit;
}

/** The next point of a 3D sketch, and whether it floats free in space (not on the model). */
export function sketch3dPoint(i: FreePointInput): { p: V3; free: boolean } | null {
  if (i.snap) return { p: i.snap, free: false };
  if (i.hit && (i.hit.kind === 'face' || i.hit.kind === 'edge')) return { p: i.hit.point, free: false };
  const q = i.onPlane(i.last, i.viewAxis);
  if (!q) return null;
  const step = dragStep(i.unit, false);
  return { p: q.map((v) => round4(Math.round(v / step) * step)) as V3, free: true };
}

/** The distance between two points. */
export const distance = (a: V3, b: V3): number => len(sub(a, b));
