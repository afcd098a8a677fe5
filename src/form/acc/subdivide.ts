// One Catmull–Clark step of a cage: the plan of the new cage's structure (which depends on the faces and
// creases alone) apart from the positions, so a drag can recompute only the points a moved vertex reaches.
// Points are kept flat, x, y, z per point, in 64-bit floats.
import { ek, ekVerts } from './key';
import { Topo } from './topo';
import type { V3 } from './types';

/** The structure of one step: the old cage's topology and the new cage's faces, creases and parents. */
export interface Step {
  topo: Topo;
  nv: number;
  /** Old edges in ascending order of their keys' text; edge r becomes vertex nv + r. */
  ends: [number, number][];
  rank: Map<string, number>;
  /** Per edge rank: its faces (in face order) and whether it is sharp. */
  edgeFaces: number[][];
  sharp: Uint8Array;
  /** Per old face, the rank of each of its sides (f[i], f[i + 1]). */
  sides: number[][];
  /** The old vertices round each smooth vertex (empty for the others). */
  around: number[][];
  faces: number[][];
  /** The old face each new face comes from. */
  parent: number[];
  creases: Set<string>;
}

export function planStep(nv: number, faces: readonly (readonly number[])[], creases: ReadonlySet<string>): Step {
  const topo = new Topo(nv, faces, creases);
  const first = [...topo.edgeFaces.keys()];
  // edges by their keys' text; byFirst[e] is the rank of the edge first met as e
  const order = first.map((_, e) => e).sort((a, b) => (first[a] < first[b] ? -1 : first[a] > first[b] ? 1 : 0));
  const keys = order.map((e) => first[e]);
  const byFirst = new Int32Array(first.length);
  order.forEach((e, r) => (byFirst[e] = r));
  const rank = new Map(keys.map((k, r) => [k, r]));
  const ends = order.map((e) => topo.edges[e]);
  const sides = topo.sides.map((list) => list.map((e) => byFirst[e]));
  const firstFace = nv + keys.length;
  const out: number[][] = [];
  const parent: number[] = [];
  faces.forEach((f, fi) => {
    for (let i = 0; i < f.length; i++) {
      out.push([f[i], nv + sides[fi][i], firstFace + fi, nv + sides[fi][(i + f.length - 1) % f.length]]);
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
  return {
    topo,
    nv,
    ends,
    rank,
    edgeFaces: keys.map((k) => topo.edgeFaces.get(k)!),
    sharp: Uint8Array.from(keys, (k) => (topo.sharp.has(k) ? 1 : 0)),
    sides,
    around,
    faces: out,
    parent,
    creases: next,
  };
}

/** Where the new cage's face points start: after the moved old vertices and the edge points. */
export const firstFacePoint = (s: Step): number => s.nv + s.ends.length;

/** Writes the mean of face fi's corners as the new cage's face point. */
export function facePoint(s: Step, P: Float64Array, Q: Float64Array, fi: number): void {
  const f = s.topo.faces[fi];
  const o = 3 * (firstFacePoint(s) + fi);
  const k = 1 / f.length;
  for (let d = 0; d < 3; d++) {
    let sum = 0;
    for (const v of f) sum += P[3 * v + d];
    Q[o + d] = sum * k;
  }
}

/**
 * Writes where an old vertex moves: kept at corners, along its crease at curve vertices, the smooth rule
 * else. Q is the new cage's point list, its face points already made.
 */
export function vertexPoint(s: Step, P: Float64Array, Q: Float64Array, v: number): void {
  const kind = s.topo.kind[v];
  const vf = s.topo.vertFaces[v];
  const o = 3 * v;
  if (vf.length === 0 || kind.k === 'corner') {
    for (let d = 0; d < 3; d++) Q[o + d] = P[o + d];
  } else if (kind.k === 'curve') {
    for (let d = 0; d < 3; d++)
      Q[o + d] = P[3 * kind.a + d] * (1 / 8) + P[o + d] * (6 / 8) + P[3 * kind.b + d] * (1 / 8);
  } else {
    const around = s.around[v];
    const n = around.length;
    const f0 = firstFacePoint(s);
    for (let d = 0; d < 3; d++) {
      let q = 0;
      for (const fi of vf) q += Q[3 * (f0 + fi) + d];
      q *= 1 / vf.length;
      let r = 0;
      for (const w of around) r += (P[o + d] + P[3 * w + d]) * 0.5;
      r *= 1 / n;
      Q[o + d] = (q + r * 2 + P[o + d] * (n - 3)) * (1 / n);
    }
  }
}

/** Writes the new point on old edge r: its midpoint when sharp or open, else the mean with its two face points. */
export function edgePoint(s: Step, P: Float64Array, Q: Float64Array, r: number): void {
  const [a, b] = s.ends[r];
  const faces = s.edgeFaces[r];
  const o = 3 * (s.nv + r);
  const f0 = firstFacePoint(s);
  const mid = s.sharp[r] || faces.length < 2;
  for (let d = 0; d < 3; d++)
    Q[o + d] = mid
      ? (P[3 * a + d] + P[3 * b + d]) * 0.5
      : (P[3 * a + d] + P[3 * b + d] + (Q[3 * (f0 + faces[0]) + d] + Q[3 * (f0 + faces[1]) + d])) * 0.25;
}

/** The new cage's points: the moved old vertices, then the edge points, then the face points. */
export function stepPositions(s: Step, P: Float64Array): Float64Array {
  const Q = new Float64Array(3 * (firstFacePoint(s) + s.topo.faces.length));
  for (let fi = 0; fi < s.topo.faces.length; fi++) facePoint(s, P, Q, fi);
  for (let v = 0; v < s.nv; v++) vertexPoint(s, P, Q, v);
  for (let r = 0; r < s.ends.length; r++) edgePoint(s, P, Q, r);
  return Q;
}

export const flat = (points: readonly (readonly number[])[]): Float64Array => {
  const out = new Float64Array(3 * points.length);
  points.forEach((p, i) => out.set([p[0], p[1], p[2]], 3 * i));
  return out;
};

export const unflat = (P: Float64Array): V3[] =>
  Array.from({ length: P.length / 3 }, (_, i) => [P[3 * i], P[3 * i + 1], P[3 * i + 2]]);

/** One Catmull–Clark step; `parent` gives, for each new face, the old face it came from. */
export function subdivideOnce(cage: { verts: V3[]; faces: number[][]; creases: ReadonlySet<string> }): {
  verts: V3[];
  faces: number[][];
  creases: Set<string>;
  parent: number[];
} {
  const s = planStep(cage.verts.length, cage.faces, cage.creases);
  return { verts: unflat(stepPositions(s, flat(cage.verts))), faces: s.faces, creases: s.creases, parent: s.parent };
}
