// What Zoom All frames: the drawn bodies and scan meshes, the work features and finished sketches the view
// shows, and the sketch being edited, so a part made only of sketches or work geometry is framed as well.
import type { PlaneDef, SketchFeature, V3 } from '../../model/types';
import type { SketchData } from '../../sketch/types';
import { add, cross, normalize, scale } from '../../lib/vec3';
import { boxDiagonal, emptyBox, expandByPositions, isEmptyBox, projectToPlane, type Box3 } from '../geom/camera';
import { axisSegment, refScale, workPlaneSize, type RefItem } from '../geom/refShapes';
import { curvePolylines } from '../geom/sketchLines';

/** Finished sketches further out than this are taken as broken data and left out of the framing. */
const SKETCH_LIMIT = 1e6;

export interface FitInput {
  /** The box of the drawn bodies. */
  bodies: Box3;
  /** The box of the scan meshes. */
  scans: Box3;
  /** The reference geometry as drawn: work axes, work points, coordinate systems, 3D sketches, threads. */
  refs: readonly RefItem[];
  /** The work planes as drawn. */
  workPlanes: readonly PlaneDef[];
  /** The finished sketches shown in the view. */
  sketches: readonly SketchFeature[];
  /** The box of the sketch being edited, or null with no sketch open. */
  editor: Box3 | null;
}

/** A point of a plane's 2D frame in the model. */
export function onPlane(plane: PlaneDef, p: readonly [number, number]): V3 {
  const n = normalize(plane.normal);
  const x = normalize(plane.xDir);
  const y = normalize(cross(n, x));
  return add(plane.origin, add(scale(x, p[0]), scale(y, p[1])));
}

const union = (a: Box3, b: Box3): Box3 => (isEmptyBox(b) ? a : expandByPositions(a, [...b.min, ...b.max]));

/** The box of the finished sketches' drawn curves and points in the model. */
export function sketchesBox(sketches: readonly SketchFeature[]): Box3 {
  const box = emptyBox();
  for (const sk of sketches) {
    for (const g of sk.geom) {
      if (g.k === 'point' && g.a) expandByPositions(box, onPlane(sk.plane, g.a));
      for (const line of curvePolylines(g)) for (const p of line.points) expandByPositions(box, onPlane(sk.plane, p));
    }
  }
  return box;
}

/** The box of an open sketch's points, with the reach of its circles and ellipses, in the model. */
export function sketchDataBox(data: SketchData, plane: PlaneDef): Box3 {
  const box = emptyBox();
  const at = new Map(data.points.map((p) => [p.id, p] as const));
  const around = (id: string, r: number) => {
    const c = at.get(id);
    if (!c) return;
    for (const [dx, dy] of [
      [-r, -r],
      [r, -r],
      [r, r],
      [-r, r],
    ])
      expandByPositions(box, onPlane(plane, [c.x + dx, c.y + dy]));
  };
  for (const p of data.points) expandByPositions(box, onPlane(plane, [p.x, p.y]));
  for (const e of data.entities) {
    if (e.kind === 'circle') around(e.c, Math.abs(e.r));
    else if (e.kind === 'arc') {
      const c = at.get(e.c);
      const a = at.get(e.p1);
      if (c && a) around(e.c, Math.hypot(a.x - c.x, a.y - c.y));
    } else if (e.kind === 'ellipse') around(e.c, Math.max(Math.abs(e.r1), Math.abs(e.r2)));
  }
  return box;
}

/** An open sketch's box grown on every side, so that a small sketch is framed as about 40 mm at least. */
export function grownEditorBox(b: Box3): Box3 {
  if (isEmptyBox(b)) return b;
  const d = boxDiagonal(b);
  const m = Math.max(20 - d / 2, 0.04 * d, 2);
  return { min: b.min.map((v) => v - m) as V3, max: b.max.map((v) => v + m) as V3 };
}

/** The corners of a work plane's square as drawn: centred on the bodies' middle seen on the plane. */
function workPlaneCorners(plane: PlaneDef, bodies: Box3): V3[] {
  const size = workPlaneSize(bodies);
  const centre = isEmptyBox(bodies) ? plane.origin : projectToPlane(refScale(bodies).mid, plane);
  const h = size / 2;
  const frame = { ...plane, origin: centre };
  return [
    [-h, -h],
    [h, -h],
    [h, h],
    [-h, h],
  ].map((p) => onPlane(frame, p as [number, number]));
}

/** The points a reference item covers as drawn. */
function refPoints(r: RefItem, bodies: Box3): V3[] {
  switch (r.kind) {
    case 'point':
    case 'ucs':
      return [r.o];
    case 'poly':
      return r.pts ?? [r.o];
    case 'axis': {
      if (!r.d) return [r.o];
      const { size, mid } = refScale(bodies);
      const s = axisSegment(r.o, r.d, size, mid);
      return [s.a, s.b];
    }
    case 'thread':
      return r.d && r.len ? [r.o, add(r.o, scale(normalize(r.d), r.len))] : [r.o];
  }
}

/** The box Zoom All frames; empty when there is nothing to frame. */
export function fitBoxFor(i: FitInput): Box3 {
  let box = union(emptyBox(), i.bodies);
  box = union(box, i.scans);
  for (const r of i.refs) for (const p of refPoints(r, i.bodies)) expandByPositions(box, p);
  for (const w of i.workPlanes) for (const p of workPlaneCorners(w, i.bodies)) expandByPositions(box, p);
  const sk = sketchesBox(i.sketches);
  if (!isEmptyBox(sk) && boxDiagonal(sk) < SKETCH_LIMIT) box = union(box, sk);
  if (i.editor) box = union(box, grownEditorBox(i.editor));
  return box;
}
