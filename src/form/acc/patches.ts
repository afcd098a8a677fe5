// The cage's bicubic patches, as the core builds them: the cage cleaned, subdivided twice where it is not
// all regular quads, then corner, edge and interior poles shared between neighbouring patches, with the
// edge poles round a smooth extraordinary vertex put onto one tangent plane.
import { add, cross, dot, scale, sub } from '../../lib/vec3';
import { ek } from './key';
import { planStep, stepPositions, type Step } from './subdivide';
import { at, Topo } from './topo';
import type { CageData, Patches, V3 } from './types';

/** The structure of the pole stage of a final, all-quad cage: what the poles are made of, not where. */
export interface PoleStage {
  topo: Topo;
  /** Edge keys and their two vertices, smaller first; edge points are stored by this rank. */
  edges: [number, number][];
  rank: Map<string, number>;
  /** The effective valence of each face corner, 4 per face. */
  valence: Int32Array;
  /** Smooth extraordinary vertices with no sharp edge: their edge points lie on a tangent plane. */
  tangent: boolean[];
  around: number[][];
}

/** The positions-dependent tables of one cage: interior poles (4 a face), corner poles, edge poles. */
export interface PoleTables {
  interior: V3[][];
  corners: V3[];
  /** Per edge rank, [the point next to its smaller vertex, the one next to its larger]. */
  edgePts: [V3, V3][];
}

export function planPoles(nv: number, faces: readonly (readonly number[])[], creases: ReadonlySet<string>): PoleStage {
  const topo = new Topo(nv, faces, creases);
  const keys = [...topo.edgeFaces.keys()];
  const rank = new Map(keys.map((k, r) => [k, r]));
  const edges = keys.map((k) => {
    const [a, b] = k.split(',').map(Number);
    return [a, b] as [number, number];
  });
  const valence = new Int32Array(faces.length * 4);
  faces.forEach((f, fi) => {
    for (let k = 0; k < 4; k++) valence[4 * fi + k] = topo.valence(fi, f[k]);
  });
  const around = topo.vertFaces.map((_, v) => topo.neighbours(v));
  const tangent = topo.kind.map(
    (kind, v) =>
      kind.k === 'smooth' &&
      topo.vertFaces[v].length > 0 &&
      topo.vertFaces[v].length !== 4 &&
      !around[v].some((w) => topo.sharp.has(ek(v, w))),
  );
  return { topo, edges, rank, valence, tangent, around };
}

/** The four interior poles of face fi, one next to each of its corners. */
export function interiorPoles(s: PoleStage, P: readonly V3[], fi: number): V3[] {
  const f = s.topo.faces[fi];
  const out: V3[] = [];
  for (let k = 0; k < 4; k++) {
    const v = f[k];
    const e2 = at(f, k + 1);
    const d = at(f, k + 2);
    const e1 = at(f, k + 3);
    const n = s.valence[4 * fi + k];
    out.push(scale(add(add(scale(P[v], n), scale(add(P[e1], P[e2]), 2)), P[d]), 1 / (n + 5)));
  }
  return out;
}

const interiorAt = (s: PoleStage, I: readonly V3[][], fi: number, v: number): V3 =>
  I[fi][Math.max(s.topo.faces[fi].indexOf(v), 0)];

/** The pole at a vertex: the vertex itself at corners, on its crease's B-spline at curves, else the mean. */
export function cornerPole(s: PoleStage, P: readonly V3[], I: readonly V3[][], v: number): V3 {
  const kind = s.topo.kind[v];
  const vf = s.topo.vertFaces[v];
  if (vf.length === 0 || kind.k === 'corner') return P[v];
  if (kind.k === 'curve') return scale(add(add(P[kind.a], scale(P[v], 4)), P[kind.b]), 1 / 6);
  let sum: V3 = [0, 0, 0];
  for (const fi of vf) sum = add(sum, interiorAt(s, I, fi, v));
  return scale(sum, 1 / vf.length);
}

/** The edge pole next to v on edge (v, w), before any tangent plane moves it. */
export function rawEdgePole(s: PoleStage, P: readonly V3[], I: readonly V3[][], v: number, w: number): V3 {
  const key = ek(v, w);
  if (s.topo.sharp.has(key) && s.topo.kind[v].k !== 'smooth') return add(scale(P[v], 2 / 3), scale(P[w], 1 / 3));
  // an edge of more than two faces is taken by its first two
  const faces = s.topo.edgeFaces.get(key)!.slice(0, 2);
  let e: V3 = [0, 0, 0];
  for (const fi of faces) e = add(e, interiorAt(s, I, fi, v));
  return scale(e, 1 / faces.length);
}

const slot = (s: PoleStage, v: number, w: number): [number, 0 | 1] => [s.rank.get(ek(v, w))!, v < w ? 0 : 1];

export function setEdgePole(s: PoleStage, t: PoleTables, v: number, w: number, p: V3): void {
  const [r, side] = slot(s, v, w);
  t.edgePts[r][side] = p;
}

export function edgePole(s: PoleStage, t: PoleTables, v: number, w: number): V3 {
  const [r, side] = slot(s, v, w);
  return t.edgePts[r][side];
}

/** Moves the edge poles round a smooth extraordinary vertex onto the plane of their mean normal. */
export function flattenAround(s: PoleStage, t: PoleTables, v: number): void {
  const c = t.corners[v];
  let normal: V3 = [0, 0, 0];
  for (const fi of s.topo.vertFaces[v]) {
    const f = s.topo.faces[fi];
    const k = f.indexOf(v);
    const a = sub(edgePole(s, t, v, at(f, k + 1)), c);
    const b = sub(edgePole(s, t, v, at(f, k - 1)), c);
    normal = add(normal, cross(a, b));
  }
  const length = Math.sqrt(dot(normal, normal));
  if (length < 1e-12) return;
  normal = scale(normal, 1 / length);
  for (const w of s.around[v]) {
    const e = edgePole(s, t, v, w);
    setEdgePole(s, t, v, w, sub(e, scale(normal, dot(sub(e, c), normal))));
  }
}

export function poleTables(s: PoleStage, P: readonly V3[]): PoleTables {
  const interior = s.topo.faces.map((_, fi) => interiorPoles(s, P, fi));
  const corners = P.map((_, v) => cornerPole(s, P, interior, v));
  const edgePts = s.edges.map(([a, b]): [V3, V3] => [
    rawEdgePole(s, P, interior, a, b),
    rawEdgePole(s, P, interior, b, a),
  ]);
  const t = { interior, corners, edgePts };
  for (let v = 0; v < P.length; v++) if (s.tangent[v]) flattenAround(s, t, v);
  return t;
}

/** The 16 poles of face fi's patch from the shared tables. */
export function patchPoles(s: PoleStage, t: PoleTables, fi: number): V3[] {
  const [v0, v1, v2, v3] = s.topo.faces[fi];
  const E = (v: number, w: number) => edgePole(s, t, v, w);
  const I = t.interior[fi];
  const C = t.corners;
  // rows i = 0..3 (v0 → v1), columns j = 0..3 (v0 → v3)
  return [
    C[v0], E(v0, v3), E(v3, v0), C[v3],
    E(v0, v1), I[0], I[3], E(v3, v2),
    E(v1, v0), I[1], I[2], E(v2, v3),
    C[v1], E(v1, v2), E(v2, v1), C[v2],
  ]; // prettier-ignore
}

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

/**
 * The plan of a cage's patches: the cleaned cage, the subdivision steps it needs and the pole stage of the
 * final cage. It depends on the faces and creases only; `LivePatches` reuses it while vertices move.
 */
export interface PatchPlan {
  steps: Step[];
  poles: PoleStage;
  /** The caller's face of each patch. */
  face: number[];
}

export function planPatches(cage: CageData): PatchPlan | null {
  const { faces, source } = cleanCage(cage);
  if (faces.length === 0) return null;
  let creases = creaseSet(cage.creases);
  const nv0 = cage.verts.length;
  const subdivide = faces.some((f) => f.length !== 4) || irregular(nv0, faces, creases);
  const steps: Step[] = [];
  let cur = faces;
  let nv = nv0;
  let face = source;
  if (subdivide) {
    for (let i = 0; i < 2; i++) {
      const s = planStep(nv, cur, creases);
      steps.push(s);
      face = s.parent.map((p) => face[p]);
      nv = s.nv + s.ends.length + cur.length;
      cur = s.faces;
      creases = s.creases;
    }
  }
  return { steps, poles: planPoles(nv, cur, creases), face };
}

/** The final cage's points: the caller's points carried through the plan's subdivision steps. */
export function finalPoints(plan: PatchPlan, verts: readonly V3[]): V3[][] {
  const levels: V3[][] = [verts.slice()];
  for (const s of plan.steps) levels.push(stepPositions(s, levels[levels.length - 1]));
  return levels;
}

/** The same bicubic patches as the core builds from the cage, each with the caller's face it belongs to. */
export function cagePatches(cage: CageData): Patches {
  const plan = planPatches(cage);
  if (!plan) return { poles: [], face: [], levels: 0 };
  const levels = finalPoints(plan, cage.verts);
  const t = poleTables(plan.poles, levels[levels.length - 1]);
  return {
    poles: plan.poles.topo.faces.map((_, fi) => patchPoles(plan.poles, t, fi)),
    face: plan.face,
    levels: plan.steps.length,
  };
}
