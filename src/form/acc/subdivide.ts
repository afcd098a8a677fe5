// One Catmull–Clark step of a cage: the plan of the new cage's structure (which depends on the faces and
// creases alone) apart from the positions, so a drag can recompute only the points a moved vertex reaches.
// Points are kept flat, x, y, z per point, in 64-bit floats.
import { ek, ekVerts, textRank } from './key';
import { faceLists, Topo, type FlatFaces } from './topo';
import type { V3 } from './types';

/** What a step's points are made from: the old cage's topology and where its edges' points go. */
export interface StepPoints {
  topo: Topo;
  nv: number;
  /** How many old edges; edge r (in ascending order of the keys' text) becomes vertex nv + r. */
  edgeCount: number;
  /** Per edge rank, the topology's number of that edge. */
  order: Int32Array;
}

/** The structure of one step: the old cage's topology and the new cage's faces, creases and parents. */
export interface Step extends StepPoints {
  /** The rank of each edge of the topology, numbered as first met. */
  rank: Int32Array;
  /** Per old face corner (at the topology's faceStart), the rank of its side (f[i], f[i + 1]). */
  sides: Int32Array;
  faces: FlatFaces;
  /** The old face each new face comes from. */
  parent: Int32Array;
  creases: Set<string>;
}

/**
 * The topology's edges in the text order of their keys, by number as first met: counted into buckets by their
 * smaller vertex's text place, each bucket (the few edges from one vertex) then sorted by the other's.
 */
export function textOrder(topo: Topo, nv: number): Int32Array {
  const lex = textRank(nv);
  const { ends, edgeCount } = topo;
  const start = new Int32Array(nv + 1);
  for (let e = 0; e < edgeCount; e++) start[lex[ends[2 * e]] + 1]++;
  for (let i = 0; i < nv; i++) start[i + 1] += start[i];
  const order = new Int32Array(edgeCount);
  const next = start.slice(0, nv);
  for (let e = 0; e < edgeCount; e++) order[next[lex[ends[2 * e]]]++] = e;
  for (let i = 0; i < nv; i++)
    for (let j = start[i] + 1; j < start[i + 1]; j++) {
      const e = order[j];
      const key = lex[ends[2 * e + 1]];
      let k = j;
      for (; k > start[i] && lex[ends[2 * order[k - 1] + 1]] > key; k--) order[k] = order[k - 1];
      order[k] = e;
    }
  return order;
}

export function planStep(
  nv: number,
  faces: readonly (readonly number[])[] | FlatFaces,
  creases: ReadonlySet<string>,
): Step {
  const topo = new Topo(nv, faces, creases);
  const order = textOrder(topo, nv);
  const rank = new Int32Array(order.length);
  for (let r = 0; r < order.length; r++) rank[order[r]] = r;
  const { faceStart, corner, side } = topo;
  const count = side.length;
  const sides = new Int32Array(count);
  for (let c = 0; c < count; c++) sides[c] = rank[side[c]];
  const firstFace = nv + order.length;
  const out = { start: new Int32Array(count + 1), corner: new Int32Array(4 * count) };
  for (let q = 0; q <= count; q++) out.start[q] = 4 * q;
  const parent = new Int32Array(count);
  for (let fi = 0, c = 0; fi < topo.nFaces; fi++) {
    const n = faceStart[fi + 1] - faceStart[fi];
    for (let i = 0; i < n; i++, c++) {
      out.corner[4 * c] = corner[c];
      out.corner[4 * c + 1] = nv + sides[c];
      out.corner[4 * c + 2] = firstFace + fi;
      out.corner[4 * c + 3] = nv + sides[i === 0 ? c + n - 1 : c - 1];
      parent[c] = fi;
    }
  }
  const next = new Set<string>();
  for (const c of creases) {
    const [a, b] = ekVerts(c);
    const e = ek(a, b) === c ? topo.edge(a, b) : -1;
    if (e < 0) continue;
    next.add(ek(a, nv + rank[e]));
    next.add(ek(nv + rank[e], b));
  }
  return { topo, nv, edgeCount: order.length, order, rank, sides, faces: out, parent, creases: next };
}

/** Where the new cage's face points start: after the moved old vertices and the edge points. */
export const firstFacePoint = (s: StepPoints): number => s.nv + s.edgeCount;

/** Writes the mean of face fi's corners as the new cage's face point. */
export function facePoint(s: StepPoints, P: Float64Array, Q: Float64Array, fi: number): void {
  const { faceStart, corner } = s.topo;
  const o = 3 * (firstFacePoint(s) + fi);
  const k = 1 / (faceStart[fi + 1] - faceStart[fi]);
  for (let d = 0; d < 3; d++) {
    let sum = 0;
    for (let c = faceStart[fi]; c < faceStart[fi + 1]; c++) sum += P[3 * corner[c] + d];
    Q[o + d] = sum * k;
  }
}

/**
 * Writes where an old vertex moves: kept at corners, along its crease at curve vertices, the smooth rule
 * else. Q is the new cage's point list, its face points already made.
 */
export function vertexPoint(s: StepPoints, P: Float64Array, Q: Float64Array, v: number): void {
  const topo = s.topo;
  const kind = topo.kind[v];
  const o = 3 * v;
  if (topo.degree(v) === 0 || kind.k === 'corner') {
    for (let d = 0; d < 3; d++) Q[o + d] = P[o + d];
  } else if (kind.k === 'curve') {
    for (let d = 0; d < 3; d++)
      Q[o + d] = P[3 * kind.a + d] * (1 / 8) + P[o + d] * (6 / 8) + P[3 * kind.b + d] * (1 / 8);
  } else {
    const { vertStart, vertFace, aroundStart, around } = topo;
    const n = aroundStart[v + 1] - aroundStart[v];
    const f0 = firstFacePoint(s);
    for (let d = 0; d < 3; d++) {
      let q = 0;
      for (let k = vertStart[v]; k < vertStart[v + 1]; k++) q += Q[3 * (f0 + vertFace[k]) + d];
      q *= 1 / topo.degree(v);
      let r = 0;
      for (let k = aroundStart[v]; k < aroundStart[v + 1]; k++) r += (P[o + d] + P[3 * around[k] + d]) * 0.5;
      r *= 1 / n;
      Q[o + d] = (q + r * 2 + P[o + d] * (n - 3)) * (1 / n);
    }
  }
}

/** Writes the new point on old edge r: its midpoint when sharp or open, else the mean with its two face points. */
export function edgePoint(s: StepPoints, P: Float64Array, Q: Float64Array, r: number): void {
  const topo = s.topo;
  const e = s.order[r];
  const a = topo.ends[2 * e];
  const b = topo.ends[2 * e + 1];
  const o = 3 * (s.nv + r);
  const f0 = firstFacePoint(s);
  const mid = topo.sharpOf[e] || topo.faceCount(e) < 2;
  const g0 = 3 * (f0 + topo.edgeFace[topo.edgeStart[e]]);
  const g1 = 3 * (f0 + topo.edgeFace[topo.edgeStart[e] + 1]);
  for (let d = 0; d < 3; d++)
    Q[o + d] = mid
      ? (P[3 * a + d] + P[3 * b + d]) * 0.5
      : (P[3 * a + d] + P[3 * b + d] + (Q[g0 + d] + Q[g1 + d])) * 0.25;
}

/** The new cage's points: the moved old vertices, then the edge points, then the face points. */
export function stepPositions(s: StepPoints, P: Float64Array): Float64Array {
  const Q = new Float64Array(3 * (firstFacePoint(s) + s.topo.nFaces));
  for (let fi = 0; fi < s.topo.nFaces; fi++) facePoint(s, P, Q, fi);
  for (let v = 0; v < s.nv; v++) vertexPoint(s, P, Q, v);
  for (let r = 0; r < s.edgeCount; r++) edgePoint(s, P, Q, r);
  return Q;
}

/** The faces at any of the vertices, and all the vertices of those faces (the moved ones included). */
export function reach(topo: Topo, moved: Iterable<number>): { faces: Set<number>; verts: Set<number> } {
  const faces = new Set<number>();
  const verts = new Set<number>(moved);
  for (const v of verts) for (let k = topo.vertStart[v]; k < topo.vertStart[v + 1]; k++) faces.add(topo.vertFace[k]);
  for (const fi of faces) for (let c = topo.faceStart[fi]; c < topo.faceStart[fi + 1]; c++) verts.add(topo.corner[c]);
  return { faces, verts };
}

/** Recomputes one subdivision step's points reached by the moved old vertices; answers the moved new ones. */
export function stepMove(
  s: StepPoints & { sides: Int32Array },
  P: Float64Array,
  Q: Float64Array,
  moved: Iterable<number>,
): Set<number> {
  const { faces, verts } = reach(s.topo, moved);
  const firstFace = firstFacePoint(s);
  const next = new Set<number>();
  for (const fi of faces) {
    facePoint(s, P, Q, fi);
    next.add(firstFace + fi);
  }
  for (const v of verts) {
    vertexPoint(s, P, Q, v);
    next.add(v);
  }
  for (const fi of faces)
    for (let c = s.topo.faceStart[fi]; c < s.topo.faceStart[fi + 1]; c++) {
      const r = s.sides[c];
      if (!next.has(s.nv + r)) {
        edgePoint(s, P, Q, r);
        next.add(s.nv + r);
      }
    }
  return next;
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
  return {
    verts: unflat(stepPositions(s, flat(cage.verts))),
    faces: faceLists(s.faces),
    creases: s.creases,
    parent: Array.from(s.parent),
  };
}
