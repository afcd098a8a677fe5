// The pole stage of a final, all-quad cage, as the core builds it: interior poles next to each face corner,
// corner poles at the vertices and edge poles next to each end of an edge, shared between neighbouring
// patches, with the edge poles round a smooth extraordinary vertex put onto one tangent plane.
import { Topo, type FlatFaces } from './topo';

/** The structure of the pole stage of a final, all-quad cage: what the poles are made of, not where. */
export interface PoleStage {
  /** Its edges keep the topology's numbers; of an edge's faces only the first two count. */
  topo: Topo;
  /** Per face side k, (f[k], f[k + 1]): the edge point slots next to f[k] and next to f[k + 1]. */
  sideSlots: Int32Array;
  /** The effective valence of each face corner, 4 per face. */
  valence: Int32Array;
  /** 1 at smooth extraordinary vertices with no sharp edge: their edge points lie on a tangent plane. */
  tangent: Uint8Array;
}

/**
 * The positions-dependent tables of one cage, flat: interior poles (4 points a face, one next to each
 * corner), corner poles (one a vertex) and edge poles (two an edge: slot 2r next to its smaller vertex,
 * 2r + 1 next to its larger).
 */
export interface PoleTables {
  interior: Float64Array;
  corners: Float64Array;
  edgePts: Float64Array;
}

/** The edge point slot next to v on edge (v, w); edges keep the topology's numbers. */
export const slotOf = (s: PoleStage, v: number, w: number): number => 2 * s.topo.edge(v, w) + (v < w ? 0 : 1);

export function planPoles(
  nv: number,
  faces: readonly (readonly number[])[] | FlatFaces,
  creases: ReadonlySet<string>,
): PoleStage {
  const topo = new Topo(nv, faces, creases);
  const { ends, side, faceStart, corner, nFaces } = topo;
  const valence = new Int32Array(nFaces * 4);
  const sideSlots = new Int32Array(nFaces * 8);
  for (let fi = 0; fi < nFaces; fi++) {
    for (let k = 0; k < 4; k++) {
      const v = corner[faceStart[fi] + k];
      valence[4 * fi + k] = topo.valence(fi, v);
      const r = side[faceStart[fi] + k];
      const up = v === ends[2 * r] ? 0 : 1;
      sideSlots[8 * fi + 2 * k] = 2 * r + up;
      sideSlots[8 * fi + 2 * k + 1] = 2 * r + 1 - up;
    }
  }
  const tangent = new Uint8Array(nv);
  for (let v = 0; v < nv; v++) {
    const corners = topo.degree(v);
    if (topo.kind[v].k !== 'smooth' || corners === 0 || corners === 4) continue;
    let sharp = false;
    for (let k = topo.aroundStart[v]; k < topo.aroundStart[v + 1] && !sharp; k++)
      sharp = topo.sharpOf[topo.edge(v, topo.around[k])] === 1;
    tangent[v] = sharp ? 0 : 1;
  }
  return { topo, sideSlots, valence, tangent };
}

/** Writes the four interior poles of face fi, one next to each of its corners. */
export function interiorPoles(s: PoleStage, P: Float64Array, I: Float64Array, fi: number): void {
  const f = s.topo.corner;
  const c0 = s.topo.faceStart[fi];
  for (let k = 0; k < 4; k++) {
    const v = 3 * f[c0 + k];
    const e2 = 3 * f[c0 + ((k + 1) & 3)];
    const d = 3 * f[c0 + ((k + 2) & 3)];
    const e1 = 3 * f[c0 + ((k + 3) & 3)];
    const n = s.valence[4 * fi + k];
    const o = 12 * fi + 3 * k;
    for (let c = 0; c < 3; c++) I[o + c] = (P[v + c] * n + (P[e1 + c] + P[e2 + c]) * 2 + P[d + c]) * (1 / (n + 5));
  }
}

/** Where in the interior table face fi's pole next to v lies (its first corner's when v is not in it). */
const interiorAt = (s: PoleStage, fi: number, v: number): number => 12 * fi + 3 * Math.max(s.topo.firstIn(fi, v), 0);

/**
 * Writes at o the mean of the interior poles next to v of the faces list[from .. to): each face's pole found
 * once, its three coordinates summed in list order as they would be one by one.
 */
function meanInterior(
  s: PoleStage,
  I: Float64Array,
  list: Int32Array,
  from: number,
  to: number,
  v: number,
  out: Float64Array,
  o: number,
): void {
  let x = 0;
  let y = 0;
  let z = 0;
  for (let k = from; k < to; k++) {
    const i = interiorAt(s, list[k], v);
    x += I[i];
    y += I[i + 1];
    z += I[i + 2];
  }
  const n = to - from;
  out[o] = x * (1 / n);
  out[o + 1] = y * (1 / n);
  out[o + 2] = z * (1 / n);
}

/** Writes the pole at a vertex: the vertex itself at corners, on its crease's B-spline at curves, else the mean. */
export function cornerPole(s: PoleStage, P: Float64Array, t: PoleTables, v: number): void {
  const topo = s.topo;
  const kind = topo.kind[v];
  const corners = topo.degree(v);
  const o = 3 * v;
  const C = t.corners;
  if (corners === 0 || kind.k === 'corner') {
    for (let c = 0; c < 3; c++) C[o + c] = P[o + c];
  } else if (kind.k === 'curve') {
    for (let c = 0; c < 3; c++) C[o + c] = (P[3 * kind.a + c] + P[o + c] * 4 + P[3 * kind.b + c]) * (1 / 6);
  } else {
    meanInterior(s, t.interior, topo.vertFace, topo.vertStart[v], topo.vertStart[v + 1], v, C, o);
  }
}

/** Writes edge point slot q (next to one end of its edge) before any tangent plane moves it. */
export function rawEdgePole(s: PoleStage, P: Float64Array, t: PoleTables, q: number): void {
  const topo = s.topo;
  const r = q >> 1;
  const v = topo.ends[2 * r + (q & 1)];
  const w = topo.ends[2 * r + 1 - (q & 1)];
  const o = 3 * q;
  const E = t.edgePts;
  if (topo.sharpOf[r] && topo.kind[v].k !== 'smooth') {
    for (let c = 0; c < 3; c++) E[o + c] = P[3 * v + c] * (2 / 3) + P[3 * w + c] * (1 / 3);
    return;
  }
  const from = topo.edgeStart[r];
  // an edge of more than two faces is taken by its first two
  const n = Math.min(topo.faceCount(r), 2);
  meanInterior(s, t.interior, topo.edgeFace, from, from + n, v, E, o);
}

/**
 * Moves edge poles onto the tangent plane through the corner pole at C[o]: its normal is the sum, in list
 * order, of (E[a] − C) × (E[b] − C) for the offset pairs (a, b) at pairs[0 .. 2n); the poles at the offsets
 * moved[0 .. m) are moved; none when the normal is shorter than 1e-12. Worked in plain numbers: tens of
 * thousands of such vertices made small arrays enough to keep the collector busy.
 */
export function ontoTangentPlane(
  E: Float64Array,
  C: Float64Array,
  o: number,
  pairs: Int32Array,
  n: number,
  moved: Int32Array,
  m: number,
): void {
  const cx = C[o];
  const cy = C[o + 1];
  const cz = C[o + 2];
  let nx = 0;
  let ny = 0;
  let nz = 0;
  for (let i = 0; i < n; i++) {
    const a = pairs[2 * i];
    const b = pairs[2 * i + 1];
    const ax = E[a] - cx;
    const ay = E[a + 1] - cy;
    const az = E[a + 2] - cz;
    const bx = E[b] - cx;
    const by = E[b + 1] - cy;
    const bz = E[b + 2] - cz;
    nx = nx + (ay * bz - az * by);
    ny = ny + (az * bx - ax * bz);
    nz = nz + (ax * by - ay * bx);
  }
  const length = Math.sqrt(nx * nx + ny * ny + nz * nz);
  if (length < 1e-12) return;
  const unit = 1 / length;
  nx = nx * unit;
  ny = ny * unit;
  nz = nz * unit;
  for (let i = 0; i < m; i++) {
    const q = moved[i];
    const h = (E[q] - cx) * nx + (E[q + 1] - cy) * ny + (E[q + 2] - cz) * nz;
    E[q] = E[q] - nx * h;
    E[q + 1] = E[q + 1] - ny * h;
    E[q + 2] = E[q + 2] - nz * h;
  }
}

let pairList = new Int32Array(32);
let movedList = new Int32Array(16);

/** Moves the edge poles round a smooth extraordinary vertex onto the plane of their mean normal. */
export function flattenAround(s: PoleStage, t: PoleTables, v: number): void {
  const topo = s.topo;
  const n = topo.degree(v);
  const m = topo.aroundStart[v + 1] - topo.aroundStart[v];
  if (pairList.length < 2 * n) pairList = new Int32Array(4 * n);
  if (movedList.length < m) movedList = new Int32Array(2 * m);
  for (let i = 0, k0 = topo.vertStart[v]; i < n; i++) {
    const fi = topo.vertFace[k0 + i];
    const k = topo.firstIn(fi, v);
    // the edge poles towards the corners after and before v
    pairList[2 * i] = 3 * slotOf(s, v, topo.cornerAt(fi, k + 1));
    pairList[2 * i + 1] = 3 * slotOf(s, v, topo.cornerAt(fi, k - 1));
  }
  for (let i = 0; i < m; i++) movedList[i] = 3 * slotOf(s, v, topo.around[topo.aroundStart[v] + i]);
  ontoTangentPlane(t.edgePts, t.corners, 3 * v, pairList, n, movedList, m);
}

export function poleTables(s: PoleStage, P: Float64Array): PoleTables {
  const nf = s.topo.nFaces;
  const t = {
    interior: new Float64Array(12 * nf),
    corners: new Float64Array(P.length),
    edgePts: new Float64Array(6 * s.topo.edgeCount),
  };
  for (let fi = 0; fi < nf; fi++) interiorPoles(s, P, t.interior, fi);
  for (let v = 0; v < P.length / 3; v++) cornerPole(s, P, t, v);
  for (let q = 0; q < 2 * s.topo.edgeCount; q++) rawEdgePole(s, P, t, q);
  for (let v = 0; v < P.length / 3; v++) if (s.tangent[v]) flattenAround(s, t, v);
  return t;
}

/**
 * Writes the 16 poles of face fi's patch from the shared tables into out at patch index p (48 numbers a
 * patch): rows i = 0..3 from f[0] towards f[1], columns j = 0..3 from f[0] towards f[3].
 */
export function patchPoles(s: PoleStage, t: PoleTables, fi: number, out: Float64Array, p = fi): void {
  const c0 = s.topo.faceStart[fi];
  const f = s.topo.corner;
  const S = s.sideSlots;
  const b = 8 * fi;
  const o = 48 * p;
  const E = t.edgePts;
  const C = t.corners;
  const I = t.interior;
  const i0 = 12 * fi;
  // side k runs f[k] → f[k + 1]; S[b + 2k] is its edge point next to f[k], S[b + 2k + 1] the one next to f[k + 1]
  put(out, o, 0, C, 3 * f[c0 + 0]);
  put(out, o, 1, E, 3 * S[b + 7]);
  put(out, o, 2, E, 3 * S[b + 6]);
  put(out, o, 3, C, 3 * f[c0 + 3]);
  put(out, o, 4, E, 3 * S[b]);
  put(out, o, 5, I, i0);
  put(out, o, 6, I, i0 + 9);
  put(out, o, 7, E, 3 * S[b + 5]);
  put(out, o, 8, E, 3 * S[b + 1]);
  put(out, o, 9, I, i0 + 3);
  put(out, o, 10, I, i0 + 6);
  put(out, o, 11, E, 3 * S[b + 4]);
  put(out, o, 12, C, 3 * f[c0 + 1]);
  put(out, o, 13, E, 3 * S[b + 2]);
  put(out, o, 14, E, 3 * S[b + 3]);
  put(out, o, 15, C, 3 * f[c0 + 2]);
}

/** Copies the point at `from` in src to pole k of the patch whose poles start at o. */
function put(out: Float64Array, o: number, k: number, src: Float64Array, from: number): void {
  out[o + 3 * k] = src[from];
  out[o + 3 * k + 1] = src[from + 1];
  out[o + 3 * k + 2] = src[from + 2];
}
