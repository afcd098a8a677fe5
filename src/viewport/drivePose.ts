// The model's drive: the matrices that move linked bodies with a solved pose of their mechanism sketch,
// and the links as the drive card edits them (each link follows its body by the body's key).
import { Matrix4 } from 'three';
import type { BodyInfo } from '../kernel/bundle';
import type { Motion, MotionLink, PlaneDef } from '../model/types';
import { linkMotion, linkedBody } from '../sketch/drive';
import type { SketchData } from '../sketch/types';
import { planeMatrix } from './planeMatrix';

/**
 * One matrix per body of the rebuild: a body linked to a line of the motion's sketch turns and moves with
 * it, one linked to a point slides with it, every other body stays (null).
 */
export function bodyMatrices(
  motion: Motion | null,
  sketchId: string,
  plane: PlaneDef,
  rest: SketchData,
  pose: SketchData | null,
  bodies: readonly Pick<BodyInfo, 'key'>[],
): (Matrix4 | null)[] {
  const out: (Matrix4 | null)[] = bodies.map(() => null);
  if (!motion || !pose || motion.sketch !== sketchId) return out;
  const M = planeMatrix(plane);
  const Minv = M.clone().invert();
  for (const link of motion.links) {
    const i = linkedBody(link, bodies);
    if (i < 0) continue;
    const m = linkMotion(rest, pose, link);
    if (!m) continue;
    const T = new Matrix4().makeRotationZ(m.angle).setPosition(m.t[0], m.t[1], 0);
    out[i] = M.clone().multiply(T).multiply(Minv);
  }
  return out;
}

/** The link of body i, if any. */
export function linkOf(motion: Motion | null, sketchId: string, i: number, bodies: readonly Pick<BodyInfo, 'key'>[]) {
  if (!motion || motion.sketch !== sketchId) return null;
  return motion.links.find((l) => linkedBody(l, bodies) === i) ?? null;
}

/**
 * The motion after choosing a reference (or "Fixed", null) in body i's list: that body's link replaced,
 * the motion tied to the chosen dimension's sketch. Links of another sketch are dropped with it.
 */
export function relinkBody(
  motion: Motion | null,
  sketchId: string,
  i: number,
  choice: Pick<MotionLink, 'ref' | 'kind'> | null,
  bodies: readonly Pick<BodyInfo, 'key'>[],
): Motion {
  const kept = motion && motion.sketch === sketchId ? motion.links.filter((l) => linkedBody(l, bodies) !== i) : [];
  const body = bodies[i];
  const links = choice ? [...kept, { body: i, ...(body ? { key: body.key } : {}), ...choice }] : kept;
  return { sketch: sketchId, links };
}
