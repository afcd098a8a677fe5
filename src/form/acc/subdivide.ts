// One Catmull–Clark step of a cage: the plan of the new cage's structure (which depends on the faces and
// creases alone) apart from the positions, so a drag can recompute only the points a moved vertex reaches.
import { add, scale } from '../../lib/vec3';
import { ek, ekVerts } from './key';
import { at, Topo } from './topo';
import type { V3 } from './types';

/** The structure of one step: the old cage's topology and the new cage's faces, creases and parents. */
export interface Step {
  topo: Topo;
  nv: number;
  /** Old edges in ascending order of their keys' text; edge r becomes vertex nv + r. */
  ends: [number, number][];
  rank: Map<string, number>;
  /** The old vertices round each smooth vertex (empty for the others). */
  around: number[][];
  faces: number[][];
  /** The old face each new face comes from. */
  parent: number[];
  creases: Set<string>;
}

export function planStep(nv: number, faces: readonly (readonly number[])[], creases: ReadonlySet<string>): Step {
  const topo = new Topo(nv, faces, creases);
  const keys = [...topo.edgeFaces.keys()].sort();
  const rank = new Map(keys.map((k, r) => [k, r]));
  const ends = keys.map(ekVerts);
  const ep = (a: number, b: number) => nv + rank.get(ek(a, b))!;
  const firstFacePoint = nv + keys.length;
  const out: number[][] = [];
  const parent: number[] = [];
  faces.forEach((f, fi) => {
    for (let i = 0; i < f.length; i++) {
      const v = f[i];
      out.push([v, ep(v, at(f, i + 1)), firstFacePoint + fi, ep(at(f, i - 1), v)]);
      parent.push(fi);
    }
  });
  const next = new Set<string>();
  for (const c of creases) {
    const r = rank.get(c);
    if (r === undefined) continue;
    const [a, b] = ekVerts(c);
    next.add(ek(a, nv + r));
    next.add(ek(nv + r, b));
  }
  const around = topo.kind.map((kind, v) =>
    kind.k === 'smooth' && topo.vertFaces[v].length ? topo.neighbours(v) : [],
  );
  return { topo, nv, ends, rank, around, faces: out, parent, creases: next };
}

/** The mean of a face's corners. */
export function facePoint(s: Step, P: readonly V3[], fi: number): V3 {
  const f = s.topo.faces[fi];
  let sum: V3 = [0, 0, 0];
  for (const v of f) sum = add(sum, P[v]);
  return scale(sum, 1 / f.length);
}

/** Where the new cage's face points start: after the moved old vertices and the edge points. */
export const firstFacePoint = (s: Step): number => s.nv + s.ends.length;

/**
 * Where an old vertex moves: kept at corners, along its crease at curve vertices, the smooth rule else. Q is
 * the new cage's point list, its face points already made.
 */
export function vertexPoint(s: Step, P: readonly V3[], Q: readonly V3[], v: number): V3 {
  const kind = s.topo.kind[v];
  const vf = s.topo.vertFaces[v];
  if (vf.length === 0 || kind.k === 'corner') return P[v];
  if (kind.k === 'curve') return add(add(scale(P[kind.a], 1 / 8), scale(P[v], 6 / 8)), scale(P[kind.b], 1 / 8));
  const around = s.around[v];
  const n = around.length;
  let q: V3 = [0, 0, 0];
  const f0 = firstFacePoint(s);
  for (const fi of vf) q = add(q, Q[f0 + fi]);
  q = scale(q, 1 / vf.length);
  let r: V3 = [0, 0, 0];
  for (const w of around) r = add(r, scale(add(P[v], P[w]), 0.5));
  r = scale(r, 1 / n);
  return scale(add(add(q, scale(r, 2)), scale(P[v], n - 3)), 1 / n);
}

/** The new point on old edge r: its midpoint when sharp or open, else the mean with its two face points. */
export function edgePoint(s: Step, P: readonly V3[], Q: readonly V3[], r: number): V3 {
  const [a, b] = s.ends[r];
  const key = ek(a, b);
  const faces = s.topo.edgeFaces.get(key)!;
  if (s.topo.sharp.has(key) || faces.length < 2) return scale(add(P[a], P[b]), 0.5);
  const f0 = firstFacePoint(s);
  return scale(add(add(P[a], P[b]), add(Q[f0 + faces[0]], Q[f0 + faces[1]])), 0.25);
}

/** The new cage's points: the moved old vertices, then the edge points, then the face points. */
export function stepPositions(s: Step, P: readonly V3[]): V3[] {
  const f0 = firstFacePoint(s);
  const out: V3[] = new Array(f0 + s.topo.faces.length);
  for (let fi = 0; fi < s.topo.faces.length; fi++) out[f0 + fi] = facePoint(s, P, fi);
  for (let v = 0; v < s.nv; v++) out[v] = vertexPoint(s, P, out, v);
  for (let r = 0; r < s.ends.length; r++) out[s.nv + r] = edgePoint(s, P, out, r);
  return out;
}

/** One Catmull–Clark step; `parent` gives, for each new face, the old face it came from. */
export function subdivideOnce(cage: { verts: V3[]; faces: number[][]; creases: ReadonlySet<string> }): {
  verts: V3[];
  faces: number[][];
  creases: Set<string>;
  parent: number[];
} {
  const s = planStep(cage.verts.length, cage.faces, cage.creases);
  return { verts: stepPositions(s, cage.verts), faces: s.faces, creases: s.creases, parent: s.parent };
}
