// The patches of a closed cage without a sharp edge, subdivided twice, made from the cage's own topology: the
// finer cages' structure follows from the coarse one (each corner of the cage becomes a quad, each corner of
// that quad a patch), so neither finer cage needs a topology of its own. The arithmetic is that of the steps
// and pole rules term for term, in the same order, so every pole is the same to the bit.
//
// Numbering. The cage has nv vertices, E edges and N face corners. After one step (the middle cage): vertex v
// stays v, edge e's point is nv + e, face f's point nv + E + f; its quad c comes from cage corner c and is
// [corner c, point of side c, face point, point of the side before c]; its corner (c, k) is 4c + k; its edges
// are the halves of the cage's edges (2e at the smaller end, 2e + 1 at the larger) and the spokes from each
// side's point to the face point (2E + c for side c). After the second step, patch 4c + k is the quad at
// corner k of middle quad c: [its corner, point of its side k, its face point, point of its side k - 1].
import { ontoTangentPlane } from './poles';
import { stepMove, stepPositions, type StepPoints } from './subdivide';
import type { Topo } from './topo';

export class SmoothTwice {
  private readonly nv: number;
  /** Where the middle cage's edge points start, and its face points. */
  private readonly edgeAt: number;
  private readonly faceAt: number;
  /** Per cage corner: the next and the previous corner of its face, and the corner of the other face on its side. */
  private readonly next: Int32Array;
  private readonly prev: Int32Array;
  private readonly twin: Int32Array;
  /** Per middle corner (c, k): its vertex and the middle edge of its side k. */
  private readonly mid: Int32Array;
  private readonly side: Int32Array;
  /**
   * Per middle corner at a vertex u: the corner at u in the quad across its side k (whose side k - 1 that
   * side is), and the one across its side k - 1.
   */
  private readonly across: Int32Array;
  private readonly back: Int32Array;
  /** How many middle quads meet at each middle vertex. */
  private readonly degree: Int32Array;
  /** The first step's structure (edges numbered as met), and its points. */
  private readonly step: StepPoints & { sides: Int32Array };
  private readonly Q1: Float64Array;
  /** The points after two steps. */
  private readonly Q: Float64Array;
  /** The four interior poles of each patch (12 numbers a patch). */
  private readonly I: Float64Array;
  /** The corner pole at each middle vertex. */
  private readonly C: Float64Array;
  /** At the corners of an extraordinary middle vertex: the edge pole next to it along side k, on its tangent plane. */
  private readonly E: Float64Array;
  private readonly corners: Int32Array;
  private readonly around: Int32Array;
  private readonly pairs: Int32Array;
  private readonly centre = new Float64Array(3);
  private readonly moved: Int32Array;

  /**
   * The cage's patches this way, or null unless every edge lies between two faces that run along it opposite
   * ways, none is a crease, and no face comes back to a vertex.
   */
  static of(topo: Topo, P: Float64Array, held = false): SmoothTwice | null {
    const { nFaces, faceStart, corner, side, edgeCount } = topo;
    for (let e = 0; e < edgeCount; e++) if (topo.sharpOf[e] || topo.faceCount(e) !== 2) return null;
    for (let f = 0; f < nFaces; f++)
      for (let c = faceStart[f]; c < faceStart[f + 1]; c++)
        for (let d = c + 1; d < faceStart[f + 1]; d++) if (corner[c] === corner[d]) return null;
    const n = faceStart[nFaces];
    // tables held for long (a drag's) are the caller's own; others are handed back by `release`
    const scratch = held ? new Scratch() : Scratch.take();
    const next = scratch.ints(n);
    const prev = scratch.ints(n);
    for (let f = 0; f < nFaces; f++)
      for (let c = faceStart[f]; c < faceStart[f + 1]; c++) {
        next[c] = c + 1 === faceStart[f + 1] ? faceStart[f] : c + 1;
        prev[c] = c === faceStart[f] ? faceStart[f + 1] - 1 : c - 1;
      }
    const first = scratch.ints(edgeCount).fill(-1);
    const twin = scratch.ints(n);
    for (let c = 0; c < n; c++) {
      const t = first[side[c]];
      if (t < 0) first[side[c]] = c;
      else {
        // the other face runs along the edge the other way
        if (corner[t] !== corner[next[c]]) {
          scratch.release();
          return null;
        }
        twin[c] = t;
        twin[t] = c;
      }
    }
    return new SmoothTwice(topo, P, scratch, next, prev, twin);
  }

  private constructor(
    private readonly topo: Topo,
    P: Float64Array,
    private readonly scratch: Scratch,
    next: Int32Array,
    prev: Int32Array,
    twin: Int32Array,
  ) {
    const { nFaces, faceStart, corner, side, ends, edgeCount } = topo;
    const nv = P.length / 3;
    const n = faceStart[nFaces];
    this.nv = nv;
    this.next = next;
    this.prev = prev;
    this.twin = twin;
    const order = scratch.ints(edgeCount);
    for (let e = 0; e < edgeCount; e++) order[e] = e;
    this.step = { topo, nv, edgeCount, order, sides: side };
    const Q1 = stepPositions(this.step, P);
    this.Q1 = Q1;

    const mid = scratch.ints(4 * n);
    const half = (e: number, v: number) => 2 * e + (v === ends[2 * e] ? 0 : 1);
    const midSide = scratch.ints(4 * n);
    for (let f = 0; f < nFaces; f++)
      for (let c = faceStart[f]; c < faceStart[f + 1]; c++) {
        const p = prev[c];
        mid[4 * c] = corner[c];
        mid[4 * c + 1] = nv + side[c];
        mid[4 * c + 2] = nv + edgeCount + f;
        mid[4 * c + 3] = nv + side[p];
        midSide[4 * c] = half(side[c], corner[c]);
        midSide[4 * c + 1] = 2 * edgeCount + c;
        midSide[4 * c + 2] = 2 * edgeCount + p;
        midSide[4 * c + 3] = half(side[p], corner[c]);
      }
    this.mid = mid;
    this.side = midSide;
    const across = scratch.ints(4 * n);
    const back = scratch.ints(4 * n);
    for (let c = 0; c < n; c++) {
      across[4 * c] = 4 * next[twin[c]];
      across[4 * c + 1] = 4 * next[c] + 3;
      across[4 * c + 2] = 4 * prev[c] + 2;
      across[4 * c + 3] = 4 * twin[prev[c]] + 1;
      back[4 * c] = 4 * twin[prev[c]];
      back[4 * c + 1] = 4 * next[twin[c]] + 3;
      back[4 * c + 2] = 4 * next[c] + 2;
      back[4 * c + 3] = 4 * prev[c] + 1;
    }
    this.across = across;
    this.back = back;

    let most = 4;
    for (let v = 0; v < nv; v++) most = Math.max(most, topo.degree(v));
    for (let f = 0; f < nFaces; f++) most = Math.max(most, faceStart[f + 1] - faceStart[f]);
    this.corners = new Int32Array(most);
    this.around = new Int32Array(2 * most);
    this.pairs = new Int32Array(2 * most);
    this.moved = new Int32Array(most);

    // the second step's points: the middle cage's vertices, then its edges' points, then its faces' points
    const v1 = nv + edgeCount + nFaces;
    this.edgeAt = v1;
    this.faceAt = v1 + 2 * edgeCount + n;
    const Q = scratch.reals(3 * (this.faceAt + n));
    this.Q = Q;
    this.degree = scratch.ints(v1);
    for (let q = 0; q < n; q++) this.facePoint(Q1, q);
    for (let u = 0; u < v1; u++) this.vertexPoint(Q1, u);
    for (let c = 0; c < n; c++) {
      // side 0 of quad c, a half of a cage edge, and spoke c: every middle edge once
      this.edgePoint(Q1, 4 * c);
      this.edgePoint(Q1, 4 * c + 1);
    }

    this.I = scratch.reals(48 * n);
    for (let q = 0; q < n; q++) this.interiors(q);
    this.C = scratch.reals(3 * v1);
    this.E = scratch.reals(12 * n);
    for (let u = 0; u < v1; u++) this.cornerPole(u);
  }

  /** The middle corners at middle vertex u in the order of their quads, into `corners`; answers how many. */
  private cornersAt(u: number): number {
    const { nv, topo, corners, next, twin } = this;
    const { faceStart, vertStart, vertFace, edgeCount } = topo;
    if (u < nv) {
      let n = 0;
      for (let k = vertStart[u]; k < vertStart[u + 1]; k++) {
        const f = vertFace[k];
        corners[n++] = 4 * (faceStart[f] + topo.firstIn(f, u));
      }
      return n;
    }
    if (u < nv + edgeCount) {
      // the edge's point lies in the quads of both its sides' corners and of the corners after them
      const e = u - nv;
      const f0 = topo.edgeFace[topo.edgeStart[e]];
      const c = faceStart[f0] + this.sideIn(f0, e);
      const t = twin[c];
      pair(corners, 0, 4 * c + 1, 4 * next[c] + 3);
      pair(corners, 2, 4 * t + 1, 4 * next[t] + 3);
      if (corners[2] < corners[0]) {
        const a = corners[0];
        const b = corners[1];
        corners[0] = corners[2];
        corners[1] = corners[3];
        corners[2] = a;
        corners[3] = b;
      }
      return 4;
    }
    const f = u - nv - edgeCount;
    let n = 0;
    for (let c = faceStart[f]; c < faceStart[f + 1]; c++) corners[n++] = 4 * c + 2;
    return n;
  }

  /** The side of face f on edge e. */
  private sideIn(f: number, e: number): number {
    const { faceStart, side } = this.topo;
    for (let c = faceStart[f]; c < faceStart[f + 1]; c++) if (side[c] === e) return c - faceStart[f];
    return -1;
  }

  /** Where middle vertex u moves in the second step (the smooth rule; a vertex of no face stays). */
  private vertexPoint(P: Float64Array, u: number): void {
    const { Q, mid, around, corners } = this;
    const count = this.cornersAt(u);
    this.degree[u] = count;
    const o = 3 * u;
    if (count === 0) {
      for (let d = 0; d < 3; d++) Q[o + d] = P[o + d];
      return;
    }
    // its neighbours: in each quad the vertex before it and the one after, each once
    let n = 0;
    for (let i = 0; i < count; i++) {
      const x = corners[i];
      const q = x & ~3;
      const before = mid[q + ((x + 3) & 3)];
      const after = mid[q + ((x + 1) & 3)];
      if (!has(around, n, before)) around[n++] = before;
      if (!has(around, n, after)) around[n++] = after;
    }
    for (let d = 0; d < 3; d++) {
      let q = 0;
      for (let i = 0; i < count; i++) q += Q[3 * (this.faceAt + (corners[i] >> 2)) + d];
      q *= 1 / count;
      let r = 0;
      for (let i = 0; i < n; i++) r += (P[o + d] + P[3 * around[i] + d]) * 0.5;
      r *= 1 / n;
      Q[o + d] = (q + r * 2 + P[o + d] * (n - 3)) * (1 / n);
    }
  }

  /** The mean of middle quad q's corners. */
  private facePoint(P: Float64Array, q: number): void {
    const { Q, mid } = this;
    const o = 3 * (this.faceAt + q);
    for (let d = 0; d < 3; d++) {
      let sum = 0;
      for (let k = 0; k < 4; k++) sum += P[3 * mid[4 * q + k] + d];
      Q[o + d] = sum * (1 / 4);
    }
  }

  /** The point on the middle edge of corner x's side k, from its ends and the face points of its two quads. */
  private edgePoint(P: Float64Array, x: number): void {
    const { Q, mid } = this;
    const a = mid[x];
    const b = mid[(x & ~3) + ((x + 1) & 3)];
    const o = 3 * (this.edgeAt + this.side[x]);
    const p0 = 3 * (this.faceAt + (x >> 2));
    const p1 = 3 * (this.faceAt + (this.across[x] >> 2));
    for (let d = 0; d < 3; d++) Q[o + d] = (P[3 * a + d] + P[3 * b + d] + (Q[p0 + d] + Q[p1 + d])) * 0.25;
  }

  /** Fills the interior poles of the four patches of middle quad q, one next to each of their corners. */
  private interiors(q: number): void {
    const { mid, side } = this;
    const w2 = 3 * (this.faceAt + q);
    for (let k = 0; k < 4; k++) {
      const x = 4 * q + k;
      const w0 = 3 * mid[x];
      const w1 = 3 * (this.edgeAt + side[x]);
      const w3 = 3 * (this.edgeAt + side[4 * q + ((k + 3) & 3)]);
      const o = 12 * x;
      this.interior(o, w0, w1, w2, w3, this.degree[mid[x]]);
      this.interior(o + 3, w1, w2, w3, w0, 4);
      this.interior(o + 6, w2, w3, w0, w1, 4);
      this.interior(o + 9, w3, w0, w1, w2, 4);
    }
  }

  /** Writes at o the interior pole next to the point at v of the patch whose next corners are at e2, d and e1. */
  private interior(o: number, v: number, e2: number, d: number, e1: number, n: number): void {
    const { Q, I } = this;
    for (let c = 0; c < 3; c++) I[o + c] = (Q[v + c] * n + (Q[e1 + c] + Q[e2 + c]) * 2 + Q[d + c]) * (1 / (n + 5));
  }

  /**
   * The corner pole at middle vertex u (the mean of the interior poles next to it); where u is extraordinary,
   * also the edge poles next to it, moved onto the plane of their mean normal.
   */
  private cornerPole(u: number): void {
    const { C, I, E, corners, across, back } = this;
    const o = 3 * u;
    const n = this.cornersAt(u);
    if (n === 0) return;
    for (let c = 0; c < 3; c++) {
      let sum = 0;
      for (let i = 0; i < n; i++) sum += I[12 * corners[i] + c];
      C[o + c] = sum * (1 / n);
    }
    if (n === 4) return;
    for (let i = 0; i < n; i++) {
      const x = corners[i];
      const y = across[x];
      for (let c = 0; c < 3; c++) E[3 * x + c] = (0 + I[12 * x + c] + I[12 * y + c]) * (1 / 2);
    }
    // the edge poles towards the points of each corner's side k and of its side k - 1; all those of side k move
    const { pairs, moved } = this;
    for (let i = 0; i < n; i++) {
      pairs[2 * i] = 3 * corners[i];
      pairs[2 * i + 1] = 3 * back[corners[i]];
      moved[i] = 3 * corners[i];
    }
    ontoTangentPlane(E, C, o, pairs, n, moved, n);
  }

  /** Writes at pole k of patch p the edge pole next to the vertex of middle corner x along its side k. */
  private outPole(x: number, out: Float64Array, p: number, k: number): void {
    const u = this.mid[x];
    const o = 48 * p + 3 * k;
    if (this.degree[u] !== 4) {
      out[o] = this.E[3 * x];
      out[o + 1] = this.E[3 * x + 1];
      out[o + 2] = this.E[3 * x + 2];
    } else {
      const I = this.I;
      const y = this.across[x];
      for (let c = 0; c < 3; c++) out[o + c] = (0 + I[12 * x + c] + I[12 * y + c]) * (1 / 2);
    }
  }

  /**
   * Writes at pole k of patch p the corner pole at the point of middle corner x's side k: the mean of the
   * interior poles next to it of the four patches round it, in their order.
   */
  private sidePole(x: number, out: Float64Array, p: number, k: number): void {
    const I = this.I;
    const y = this.across[x];
    const xn = (x & ~3) + ((x + 1) & 3);
    const yp = (y & ~3) + ((y + 3) & 3);
    // offsets of the poles next to the point: at its place 1 in x and yp, 3 in xn and y
    const a = xn < x ? 12 * xn + 9 : 12 * x + 3;
    const b = xn < x ? 12 * x + 3 : 12 * xn + 9;
    const c = y < yp ? 12 * y + 9 : 12 * yp + 3;
    const d = y < yp ? 12 * yp + 3 : 12 * y + 9;
    const o = 48 * p + 3 * k;
    if (x < y) for (let i = 0; i < 3; i++) out[o + i] = (0 + I[a + i] + I[b + i] + I[c + i] + I[d + i]) * (1 / 4);
    else for (let i = 0; i < 3; i++) out[o + i] = (0 + I[c + i] + I[d + i] + I[a + i] + I[b + i]) * (1 / 4);
  }

  /**
   * Takes the cage's points P (flat) after the vertices `moved` changed, and recomputes what they reach:
   * the points of both steps, the interior poles, corner poles and tangent planes. Answers the patches that
   * changed, ascending (4q + k: corner k of middle quad q); they are to be written again.
   */
  move(P: Float64Array, moved: Iterable<number>): number[] {
    const { mid, corners } = this;
    const Q1 = this.Q1;
    // the middle cage's points that moved, the quads at them and the vertices of those quads
    const quadsAt = (points: Iterable<number>): Set<number> => {
      const quads = new Set<number>();
      for (const u of points) {
        const n = this.cornersAt(u);
        for (let i = 0; i < n; i++) quads.add(corners[i] >> 2);
      }
      return quads;
    };
    const vertsOf = (quads: Iterable<number>): Set<number> => {
      const verts = new Set<number>();
      for (const q of quads) for (let k = 0; k < 4; k++) verts.add(mid[4 * q + k]);
      return verts;
    };
    const first = quadsAt(stepMove(this.step, P, Q1, moved));
    for (const q of first) this.facePoint(Q1, q);
    for (const u of vertsOf(first)) this.vertexPoint(Q1, u);
    const edges = new Set<number>();
    for (const q of first)
      for (let x = 4 * q; x < 4 * q + 4; x++)
        if (!edges.has(this.side[x])) {
          edges.add(this.side[x]);
          this.edgePoint(Q1, x);
        }
    // a quad's interior poles read the points at its corners, on its sides and at its middle
    const second = quadsAt(vertsOf(first));
    for (const q of second) this.interiors(q);
    const touched = vertsOf(second);
    for (const u of touched) this.cornerPole(u);
    // a patch reads the interior poles of its quad and of the quads across its corner's two sides, all at its
    // corner, and the corner pole and edge poles there: it changed where its corner is a touched vertex
    const changed: number[] = [];
    for (const q of quadsAt(touched)) for (let x = 4 * q; x < 4 * q + 4; x++) if (touched.has(mid[x])) changed.push(x);
    return changed.sort((a, b) => a - b);
  }

  /** Hands the tables back for the next cage's patches; this is not to be used after. */
  release(): void {
    this.scratch.release();
  }

  /** Writes the 4·|f| patches of cage face f into out, in the order the steps number them. */
  patches(f: number, out: Float64Array): void {
    const { faceStart } = this.topo;
    for (let c = faceStart[f]; c < faceStart[f + 1]; c++) this.quadPatches(c, out, 4 * (c - faceStart[f]));
  }

  /** Writes the patches of middle quad c into out from patch p0 on (48 numbers a patch). */
  quadPatches(c: number, out: Float64Array, p0: number): void {
    this.centreOf(c);
    for (let k = 0; k < 4; k++) this.write(4 * c + k, out, p0 + k);
  }

  /** Writes patch x (at corner x & 3 of middle quad x >> 2) into out as patch p. */
  patchAt(x: number, out: Float64Array, p: number): void {
    this.centreOf(x >> 2);
    this.write(x, out, p);
  }

  /** The corner pole at the face point of middle quad c, shared by its four patches, into `centre`. */
  private centreOf(c: number): void {
    const { I, centre } = this;
    for (let i = 0; i < 3; i++)
      centre[i] = (0 + I[48 * c + 6 + i] + I[48 * c + 18 + i] + I[48 * c + 30 + i] + I[48 * c + 42 + i]) * (1 / 4);
  }

  /** Writes patch x into out as patch p, its quad's centre already in `centre`. */
  private write(x: number, out: Float64Array, p: number): void {
    const { I, C, centre } = this;
    const xn = (x & ~3) + ((x + 1) & 3);
    const xp = (x & ~3) + ((x + 3) & 3);
    const y = this.across[x];
    const z = this.back[x];
    const o = 48 * p;
    const u = 3 * this.mid[x];
    const g = 12 * x;
    for (let i = 0; i < 3; i++) {
      out[o + i] = C[u + i];
      out[o + 6 + i] = (0 + I[g + 9 + i] + I[12 * z + 3 + i]) * (1 / 2);
      out[o + 15 + i] = I[g + i];
      out[o + 18 + i] = I[g + 9 + i];
      out[o + 21 + i] = (0 + I[12 * xp + 3 + i] + I[g + 9 + i]) * (1 / 2);
      out[o + 24 + i] = (0 + I[g + 3 + i] + I[12 * y + 9 + i]) * (1 / 2);
      out[o + 27 + i] = I[g + 3 + i];
      out[o + 30 + i] = I[g + 6 + i];
      out[o + 33 + i] = (0 + I[12 * xp + 6 + i] + I[g + 6 + i]) * (1 / 2);
      out[o + 39 + i] = (0 + I[g + 3 + i] + I[12 * xn + 9 + i]) * (1 / 2);
      out[o + 42 + i] = (0 + I[g + 6 + i] + I[12 * xn + 6 + i]) * (1 / 2);
      out[o + 45 + i] = centre[i];
    }
    this.outPole(z, out, p, 1);
    this.sidePole(xp, out, p, 3);
    this.outPole(x, out, p, 4);
    this.sidePole(x, out, p, 12);
  }
}

/**
 * Typed arrays kept from one cage's patches to the next, handed out in the same order each time: a large
 * cage's tables are tens of megabytes, and fresh memory for them every time the preview is made cost as much
 * as the arithmetic put into them. One set is kept; a second user while it is out gets fresh arrays.
 */
class Scratch {
  private static kept: Scratch | null = new Scratch();
  private readonly lists: { ints: Int32Array[]; reals: Float64Array[] } = { ints: [], reals: [] };
  private at = { ints: 0, reals: 0 };

  static take(): Scratch {
    const s = Scratch.kept ?? new Scratch();
    Scratch.kept = null;
    return s;
  }

  release(): void {
    this.at = { ints: 0, reals: 0 };
    Scratch.kept = this;
  }

  ints(n: number): Int32Array {
    const k = this.at.ints++;
    if (!(this.lists.ints[k]?.length >= n)) this.lists.ints[k] = new Int32Array(n);
    return this.lists.ints[k].subarray(0, n);
  }

  reals(n: number): Float64Array {
    const k = this.at.reals++;
    if (!(this.lists.reals[k]?.length >= n)) this.lists.reals[k] = new Float64Array(n);
    return this.lists.reals[k].subarray(0, n);
  }
}

/** Writes a and b at list[at], list[at + 1], the smaller first. */
function pair(list: Int32Array, at: number, a: number, b: number): void {
  list[at] = a < b ? a : b;
  list[at + 1] = a < b ? b : a;
}

/** Whether list[0 .. n) holds x. */
function has(list: Int32Array, n: number, x: number): boolean {
  for (let i = 0; i < n; i++) if (list[i] === x) return true;
  return false;
}
