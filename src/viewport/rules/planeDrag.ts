// Dragging a plane to offset it, as plain rules: which presses may start it, what a press grabs, the draft
// change for an offset, and the sketch plane a drag from a new sketch's plane ends on.
import type { Command, DocState } from '../../model/store/state';
import type { Feature, PlaneDef, V3 } from '../../model/types';
import { offsetPlane } from '../../model/planes';
import { add, normalize, scale, sub } from '../../lib/vec3';
import type { Hit } from '../geom/pickRules';
import { planeOfHit } from './picks';

/** A drag that offsets the running work plane's plane, or one that offsets a new sketch's plane. */
export type PlaneDragKind = 'work' | 'sketch';

type DragState = Pick<DocState, 'pickingSketchPlane' | 'mode' | 'navMode'> & { command: Command | null };

/**
 * Whether a press may start a plane drag: a plain left press, outside navigation modes and sketches, while a
 * work plane (not turned about a line) picks its plane, or while a new sketch's plane is chosen.
 */
export function planeDragKind(s: DragState, button: number, alt: boolean): PlaneDragKind | null {
  if (button !== 0 || alt || s.navMode || s.mode === 'sketch') return null;
  const c = s.command;
  if (c) return c.draft.type === 'workPlane' && c.draft.method !== 'angle' && c.pick === 'plane' ? 'work' : null;
  return s.pickingSketchPlane ? 'sketch' : null;
}

/** What a press grabbed. */
export interface PlaneGrab {
  kind: PlaneDragKind;
  base: PlaneDef;
  /** The offset the drag starts from. */
  start: number;
  /** The pressed point moved back along the normal by the start offset: where the offset is measured from. */
  anchor: V3;
  /** The press was on the running draft's own plane. */
  own: boolean;
  /** The face the base came from. */
  face?: { body: number; point: V3; normal: V3 };
}

/**
 * What a press grabs: the running draft's own plane, carrying its base and offset on; else the plane or
 * planar face under the pointer, from offset 0. Nothing for a press on anything else.
 */
export function planeGrab(
  kind: PlaneDragKind,
  own: { point: V3; base: PlaneDef; offset: number } | null,
  hit: Hit | null,
): PlaneGrab | null {
  if (own) {
    const n = normalize(own.base.normal);
    return { kind, base: own.base, start: own.offset, anchor: sub(own.point, scale(n, own.offset)), own: true };
  }
  const on = hit && planeOfHit(hit);
  if (!hit || !on) return null;
  const grab: PlaneGrab = { kind, base: on.plane, start: 0, anchor: hit.point, own: false };
  if (on.face) grab.face = { body: hit.body ?? 0, point: hit.point, normal: normalize(on.plane.normal) };
  return grab;
}

/** The work plane draft for an offset of the grabbed plane; a grabbed face becomes the plane's source. */
export function planeDragPatch(g: PlaneGrab, offset: number): Partial<Feature> {
  const patch: Partial<Extract<Feature, { type: 'workPlane' }>> = {
    base: g.base,
    offset,
    plane: offsetPlane(g.base, offset),
  };
  // a press on the draft's own plane keeps whatever its base was taken from; a new base replaces it
  if (g.face) patch.baseSrc = { el: 'face', body: g.face.body, p: g.face.point, d: g.face.normal };
  else if (!g.own) patch.baseSrc = undefined;
  return patch as Partial<Feature>;
}

/** The dimension of a plane drag: from the anchor to the offset plane along the normal. */
export function planeDragDim(g: PlaneGrab, offset: number): { a: V3; b: V3 } {
  return { a: g.anchor, b: add(g.anchor, scale(normalize(g.base.normal), offset)) };
}

/** The sketch a drag from a new sketch's plane starts: on the offset plane, attached to the face it began on. */
export function sketchFromDrag(
  g: PlaneGrab,
  plane: PlaneDef | null,
  offset: number,
): { plane: PlaneDef; attach?: { point: V3; normal: V3; offset: number } } {
  const out: { plane: PlaneDef; attach?: { point: V3; normal: V3; offset: number } } = { plane: plane ?? g.base };
  if (g.face) out.attach = { point: g.anchor, normal: g.face.normal, offset };
  return out;
}
