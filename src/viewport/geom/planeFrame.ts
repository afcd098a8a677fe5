// The frame of a plane: x along xDir, y = normal × x, z along the normal, origin at its origin.
import { cross, normalize } from '../../lib/vec3';
import type { PlaneDef, V3 } from '../../model/types';

export interface Frame {
  x: V3;
  y: V3;
  z: V3;
  o: V3;
}

export function planeFrame(plane: PlaneDef): Frame {
  const z = normalize(plane.normal);
  const x = normalize(plane.xDir);
  return { x, y: normalize(cross(z, x)), z, o: [...plane.origin] };
}

/** The plane's frame as the 16 column-major numbers of a 4 × 4 matrix. */
export function planeElements(plane: PlaneDef): number[] {
  const f = planeFrame(plane);
  return [...f.x, 0, ...f.y, 0, ...f.z, 0, ...f.o, 1];
}

/** A point of the plane's 2D coordinates in the model. */
export function planePoint(f: Frame, x: number, y: number, z = 0): V3 {
  return [
    f.o[0] + f.x[0] * x + f.y[0] * y + f.z[0] * z,
    f.o[1] + f.x[1] * x + f.y[1] * y + f.z[1] * z,
    f.o[2] + f.x[2] * x + f.y[2] * y + f.z[2] * z,
  ];
}
