// The plan of a cage's patches: the subdivision steps taken and the pole stage of the final cage. It depends
// on the faces and creases alone, so a drag reuses it while vertices move.
import { planPoles, type PoleStage } from './poles';
import { flat, planStep, stepPositions, type Step } from './subdivide';
import { listOf, type FlatFaces } from './topo';
import type { V3 } from './types';

export interface PatchPlan {
  steps: Step[];
  poles: PoleStage;
  /** The caller's face of each patch. */
  face: number[];
}

/**
 * The plan of cleaned faces after a number of Catmull–Clark steps (0 or 2); `source` is the caller's face of
 * each cleaned face.
 */
export function planSteps(
  nv: number,
  faces: number[][] | FlatFaces,
  creases: ReadonlySet<string>,
  source: readonly number[],
  count: number,
): PatchPlan {
  const steps: Step[] = [];
  let cur = faces;
  // each final face's cleaned face, followed back through the steps' parents and read off the caller's once
  let from: Int32Array | null = null;
  let sharp = creases;
  for (let i = 0; i < count; i++) {
    const s = planStep(nv, cur, sharp);
    steps.push(s);
    if (from === null) from = s.parent;
    else {
      const back: Int32Array = from;
      from = new Int32Array(s.parent.length);
      for (let f = 0; f < from.length; f++) from[f] = back[s.parent[f]];
    }
    nv = s.nv + s.edgeCount + s.topo.nFaces;
    cur = s.faces;
    sharp = s.creases;
  }
  const last = from;
  const face = last ? listOf(last.length, (i) => source[last[i]]) : [...source];
  return { steps, poles: planPoles(nv, cur, sharp), face };
}

/** The cage's points at every level, flat: the caller's first, then after each of the plan's steps. */
export function finalPoints(plan: PatchPlan, verts: readonly V3[]): Float64Array[] {
  const levels = [flat(verts)];
  for (const s of plan.steps) levels.push(stepPositions(s, levels[levels.length - 1]));
  return levels;
}
