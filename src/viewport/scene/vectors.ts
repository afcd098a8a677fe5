// Conversions between the model's [x, y, z] triples and three.js vectors, for the parts of the 3D view.
import { Vector3 } from 'three';
import type { V3 } from '../../model/types';

export const v3 = (v: Vector3): V3 => [v.x, v.y, v.z];
export const vec = (p: V3): Vector3 => new Vector3(p[0], p[1], p[2]);
