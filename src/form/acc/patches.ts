// The cage's bicubic patches, as the core builds them: the cage cleaned, subdivided twice where it is not
// all regular quads, then corner, edge and interior poles shared between neighbouring patches, with the
// edge poles round a smooth extraordinary vertex put onto one tangent plane.
import { ek } from './key';
import { finalPoints, planSteps, type PatchPlan } from './plan';
import { SubdividedPatches } from './regular';
import { patchPoles, poleTables } from './poles';
import { Topo } from './topo';
import type { CageData, PatchRuns, Patches, V3 } from './types';

export { finalPoints, type PatchPlan } from './plan';

/** A cleaned cage: faces without repeated neighbours, at least three corners each, and the caller's index of each. */
export function cleanCage(cage: CageData): { faces: number[][]; source: number[] } {
  const n = cage.verts.length;
  const faces: number[][] = [];
  const source: number[] = [];
  cage.faces.forEach((face, i) => {
    const kept: number[] = [];
    for (const v of face) {
      if (!(Number.isInteger(v) && v >= 0 && v < n)) throw new Error('form face uses a missing vertex');
      if (kept[kept.length - 1] !== v) kept.push(v);
    }
    while (kept.length > 1 && kept[0] === kept[kept.length - 1]) kept.pop();
    if (kept.length >= 3) {
      faces.push(kept);
      source.push(i);
    }
  });
  return { faces, source };
}

export const creaseSet = (creases: readonly (readonly [number, number])[] | undefined): Set<string> =>
  new Set((creases ?? []).filter(([a, b]) => a !== b).map(([a, b]) => ek(a, b)));

/** Whether cleaned faces are subdivided twice: some face is not a quad, or some corner's effective valence is not 4. */
export const needsSteps = (topo: Topo): boolean =>
  topo.faces.some((f) => f.length !== 4) || topo.faces.some((f, fi) => f.some((v) => topo.valence(fi, v) !== 4));

/** The plan of a cage's patches: cleaned, subdivided twice where it is not all regular quads; null without faces. */
export function planPatches(cage: CageData): PatchPlan | null {
  const { faces, source } = cleanCage(cage);
  if (faces.length === 0) return null;
  const creases = creaseSet(cage.creases);
  const nv = cage.verts.length;
  return planSteps(nv, faces, creases, source, needsSteps(new Topo(nv, faces, creases)) ? 2 : 0);
}

/** The poles of every patch of a plan, 48 numbers a patch, by subdividing the whole cage. */
export function planPolesOf(plan: PatchPlan, verts: readonly V3[]): Float64Array {
  const levels = finalPoints(plan, verts);
  const t = poleTables(plan.poles, levels[levels.length - 1]);
  const poles = new Float64Array(48 * plan.face.length);
  for (let fi = 0; fi < plan.face.length; fi++) patchPoles(plan.poles, t, fi, poles);
  return poles;
}

/** Patches whose poles are all at hand, as one run. */
export const wholeRuns = (poles: Float64Array, face: number[], levels: number): PatchRuns => ({
  count: face.length,
  levels,
  face,
  each: (run) => run(poles, 0, face.length),
});

/**
 * The same bicubic patches as the core builds from the cage, run by run. A subdivided cage's regular regions
 * are split from their B-spline patches instead of being subdivided: the same poles to rounding.
 */
export function patchRuns(cage: CageData): PatchRuns {
  const { faces, source } = cleanCage(cage);
  if (faces.length === 0) return wholeRuns(new Float64Array(0), [], 0);
  const creases = creaseSet(cage.creases);
  const nv = cage.verts.length;
  const topo = new Topo(nv, faces, creases);
  if (needsSteps(topo)) return new SubdividedPatches(topo, cage.verts, creases, source);
  const plan = planSteps(nv, faces, creases, source, 0);
  return wholeRuns(planPolesOf(plan, cage.verts), plan.face, 0);
}

/** The patches with their poles flat, 48 numbers a patch. */
export function flatPatches(cage: CageData): { poles: Float64Array; face: number[]; levels: number } {
  const runs = patchRuns(cage);
  const poles = new Float64Array(48 * runs.count);
  runs.each((p, first, n) => poles.set(p.subarray(0, 48 * n), 48 * first));
  return { poles, face: runs.face, levels: runs.levels };
}

/** Flat poles, 48 numbers a patch, as 16 points a patch. */
export function polesOf(flatPoles: Float64Array): V3[][] {
  const out: V3[][] = new Array(flatPoles.length / 48);
  for (let p = 0; p < out.length; p++) {
    const patch: V3[] = new Array(16);
    for (let k = 0, o = 48 * p; k < 16; k++, o += 3) patch[k] = [flatPoles[o], flatPoles[o + 1], flatPoles[o + 2]];
    out[p] = patch;
  }
  return out;
}

/** The same bicubic patches as the core builds from the cage, each with the caller's face it belongs to. */
export function cagePatches(cage: CageData): Patches {
  const p = flatPatches(cage);
  return { poles: polesOf(p.poles), face: p.face, levels: p.levels };
}
