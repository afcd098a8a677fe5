// Plane frames as three.js matrices (the frame of every sketch plane).
import { Matrix4 } from 'three';
import type { PlaneDef } from '../model/types';
import { planeElements } from './geom/planeFrame';

/** Columns x = xDir, y = normal × x, z = normal (all normalised), translation = origin. */
export function planeMatrix(plane: PlaneDef): Matrix4 {
  return new Matrix4().fromArray(planeElements(plane));
}
