// The preview's records: the cage as the core receives it, the patches made from it and the triangle mesh.
import type { Vec3 } from '../../lib/vec3';

export type V3 = Vec3;

/** A cage as the core receives it: points, faces wound counter-clockwise from outside, sharp edges. */
export interface CageData {
  verts: V3[];
  faces: number[][];
  creases?: [number, number][];
}

/**
 * Bicubic patches, 16 poles each, P(i, j) at 4i + j with i running from the face's first corner towards its
 * second and j towards its last; `face[k]` is the caller's cage face patch k belongs to.
 */
export interface Patches {
  poles: V3[][];
  face: number[];
  /** Catmull–Clark steps taken before the poles: 0 or 2. */
  levels?: number;
}

/** A triangle mesh of the patches; `tri2face` is the caller's cage face of each triangle. */
export interface Tess {
  positions: Float32Array;
  normals: Float32Array;
  indices: Uint32Array;
  tri2face: Uint32Array;
}

/** Patches handed out run by run, so that a large cage's poles need not all be held at once. */
export interface PatchRuns {
  count: number;
  /** Catmull–Clark steps taken before the poles: 0 or 2. */
  levels: number;
  /** The caller's face of each patch. */
  face: number[];
  /** Calls `run` with consecutive patches in order: their poles (48 numbers a patch from 0), the first one's index, how many. */
  each(run: (poles: Float64Array, first: number, n: number) => void): void;
}
