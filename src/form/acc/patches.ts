// The cage's bicubic patches, as the core builds them: the cage cleaned, subdivided twice where it is not
// all regular quads, then corner, edge and interior poles shared between neighbouring patches, with the
// edge poles round a smooth extraordinary vertex put onto one tangent plane.
import { ek } from './key';
import { finalPoints, planSteps, type PatchPlan } from './plan';
import { patchPoles, poleTables } from './poles';
import { Topo } from './topo';
import type { CageData, Patches, V3 } from './types';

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

/** Whether a quad cage has a corner whose effective valence is other than 4. */
function irregular(nv: number, faces: readonly (readonly number[])[], creases: ReadonlySet<string>): boolean {
  const topo = new Topo(nv, faces, creases);
  return faces.some((f, fi) => f.some((v) => topo.valence(fi, v) !== 4));
}

/** The plan of a cage's patches: cleaned, subdivided twice where it is not all regular quads; null without faces. */
export function planPatches(cage: CageData): PatchPlan | null {
  const { faces, source } = cleanCage(cage);
  if (faces.length === 0) return null;
  const creases = creaseSet(cage.creases);
  const nv = cage.verts.length;
  const subdivide = faces.some((f) => f.length !== 4) || irregular(nv, faces, creases);
  return planSteps(nv, faces, creases, source, subdivide ? 2 : 0);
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
  const plan = planPatches(cage);
  if (!plan) return { poles: [], face: [], levels: 0 };
  const levels = finalPoints(plan, cage.verts);
  const t = poleTables(plan.poles, levels[levels.length - 1]);
  const poles = new Float64Array(48 * plan.face.length);
  for (let fi = 0; fi < plan.face.length; fi++) patchPoles(plan.poles, t, fi, poles);
  return { poles: polesOf(poles), face: plan.face, levels: plan.steps.length };
}
