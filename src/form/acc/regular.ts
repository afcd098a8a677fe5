// The patches of a cage that is subdivided twice, made without subdividing where the cage is regular. A face
// whose four corners each sit in one fan of four quads, with no sharp edge there, lies where two
// Catmull–Clark steps and the pole rules reproduce the cage's own uniform bicubic B-spline: its sixteen
// patches are its B-spline patch split in four both ways. Only the other faces, with the faces that reach
// them, go through the subdivision. A 64-a-side box has 24 such faces among 24,576.
import { ek, ekVerts } from './key';
import { finalPoints, planSteps, type PatchPlan } from './plan';
import { patchPoles, poleTables, type PoleTables } from './poles';
import { SmoothTwice } from './smooth';
import { at, listOf, type Topo } from './topo';
import type { PatchRuns, V3 } from './types';

/** A quad's 16 poles, P(i, j) at 4i + j (i from its first corner towards its second, j towards its last). */
const POLES = 48;

/**
 * Whether v is a regular inner vertex: it occurs once in each of exactly four quads, which close one fan round
 * it, and none of its edges is sharp or has other than two faces.
 */
export function regularVertex(topo: Topo, v: number): boolean {
  const from = topo.vertStart[v];
  if (topo.degree(v) !== 4) return false;
  for (let k = from; k < from + 4; k++) {
    const f = topo.faces[topo.vertFace[k]];
    if (f.length !== 4 || f.indexOf(v) !== f.lastIndexOf(v)) return false;
  }
  const first = topo.vertFace[from];
  let cur = first;
  let w = at(topo.faces[cur], topo.faces[cur].indexOf(v) + 1);
  for (let step = 1; step <= 4; step++) {
    const e = topo.edge(v, w);
    if (e < 0 || topo.sharpOf[e]) return false;
    if (topo.faceCount(e) !== 2) return false;
    const on0 = topo.edgeFace[topo.edgeStart[e]];
    const on1 = topo.edgeFace[topo.edgeStart[e] + 1];
    if (on0 === on1 || (on0 !== cur && on1 !== cur)) return false;
    const next = on0 === cur ? on1 : on0;
    if (next === first) return step === 4;
    const g = topo.faces[next];
    const k = g.indexOf(v);
    const before = at(g, k - 1);
    w = before === w ? at(g, k + 1) : before;
    cur = next;
  }
  return false;
}

/** Cubic poles at 4 places (stride s from o) split in half at 7 places (stride s2 from o2): symmetric to the bit. */
function half(src: Float64Array, o: number, s: number, dst: Float64Array, o2: number, s2: number): void {
  for (let c = 0; c < 3; c++) {
    const p0 = src[o + c];
    const p1 = src[o + s + c];
    const p2 = src[o + 2 * s + c];
    const p3 = src[o + 3 * s + c];
    const m01 = (p0 + p1) * 0.5;
    const m12 = (p1 + p2) * 0.5;
    const m23 = (p2 + p3) * 0.5;
    const a = (m01 + m12) * 0.5;
    const b = (m12 + m23) * 0.5;
    dst[o2 + c] = p0;
    dst[o2 + s2 + c] = m01;
    dst[o2 + 2 * s2 + c] = a;
    dst[o2 + 3 * s2 + c] = (a + b) * 0.5;
    dst[o2 + 4 * s2 + c] = b;
    dst[o2 + 5 * s2 + c] = m23;
    dst[o2 + 6 * s2 + c] = p3;
  }
}

type GridPoint = [number, number];

/** A quad's four quarters as a subdivision step numbers them: quarter i at corner i, its corners in step order. */
function quarters(c: GridPoint[]): GridPoint[][] {
  const mid = (a: GridPoint, b: GridPoint): GridPoint => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
  const centre: GridPoint = [(c[0][0] + c[2][0]) / 2, (c[0][1] + c[2][1]) / 2];
  return [0, 1, 2, 3].map((i) => [c[i], mid(c[i], c[(i + 1) % 4]), centre, mid(c[(i + 3) % 4], c[i])]);
}

/** Where each of the 16 poles of a quad with these corners (in steps of its side) lies in a grid of `size` a side. */
function polesIn(h: GridPoint[], size: number): number[] {
  const d1 = [h[1][0] - h[0][0], h[1][1] - h[0][1]];
  const d3 = [h[3][0] - h[0][0], h[3][1] - h[0][1]];
  const out: number[] = [];
  for (let a = 0; a < 4; a++)
    for (let b = 0; b < 4; b++)
      out.push(size * (3 * h[0][0] + a * d1[0] + b * d3[0]) + 3 * h[0][1] + a * d1[1] + b * d3[1]);
  return out;
}

const square = (side: number): GridPoint[] => [
  [0, 0],
  [side, 0],
  [side, side],
  [0, side],
];

/**
 * Where the 16 poles of each of a face's 16 grandchildren (patch 4i + j: quarter j of quarter i) lie in the
 * face's 13 × 13 grid of split poles (x from its first corner towards its second, y towards its last; 13x + y).
 */
const GRANDCHILD_POLES: Int32Array = Int32Array.from(
  quarters(square(4)).flatMap((child) => quarters(child).flatMap((h) => polesIn(h, 13))),
);

/** The same for the 4 children of one quarter in that quarter's 7 × 7 grid (7x + y). */
const CHILD_POLES: Int32Array = Int32Array.from(quarters(square(2)).flatMap((h) => polesIn(h, 7)));

/**
 * Cleaned faces, ascending, as a cage of their own: its vertices numbered afresh in their order (the
 * renumbering changes no arithmetic, and the faces keep their order round every vertex), subdivided twice.
 * `used` is all -1, one a cage vertex, and is left so.
 */
function localPlan(
  topo: Topo,
  verts: readonly V3[],
  creases: readonly (readonly [number, number])[],
  local: readonly number[],
  used: Int32Array,
): { plan: PatchPlan; tables: PoleTables } {
  const { faceStart, corner } = topo;
  const seen: number[] = [];
  for (const f of local)
    for (let c = faceStart[f]; c < faceStart[f + 1]; c++)
      if (used[corner[c]] < 0) {
        used[corner[c]] = 0;
        seen.push(corner[c]);
      }
  const order = Int32Array.from(seen).sort();
  const kept: V3[] = new Array<V3>(order.length);
  for (let i = 0; i < order.length; i++) {
    used[order[i]] = i;
    kept[i] = verts[order[i]];
  }
  const sharp = new Set<string>();
  for (const [a, b] of creases) if (used[a] >= 0 && used[b] >= 0) sharp.add(ek(used[a], used[b]));
  const start = new Int32Array(local.length + 1);
  for (let i = 0; i < local.length; i++) start[i + 1] = start[i] + faceStart[local[i] + 1] - faceStart[local[i]];
  const at = new Int32Array(start[local.length]);
  for (let i = 0; i < local.length; i++)
    for (let c = faceStart[local[i]], k = start[i]; c < faceStart[local[i] + 1]; c++, k++) at[k] = used[corner[c]];
  for (const v of order) used[v] = -1;
  const plan = planSteps(kept.length, { start, corner: at }, sharp, local, 2);
  const levels = finalPoints(plan, kept);
  return { plan, tables: poleTables(plan.poles, levels[levels.length - 1]) };
}

/**
 * How many faces that are not regular are subdivided together, with the faces round them: a whole large
 * cage at once is a million corners, whose tables left the caches and cost more in fresh memory than the
 * margin of neighbours each group repeats.
 */
export const GROUP = 1024;

/**
 * The patches of a cleaned cage after two subdivision steps, handed out face by face in the order the steps
 * number them (face f's 4·|f| grandchildren after those of the faces before it). `topo` is the cleaned cage's.
 */
export class SubdividedPatches implements PatchRuns {
  readonly count: number;
  readonly levels = 2;
  readonly face: number[];
  private readonly faces: readonly (readonly number[])[];
  /** The first patch of each face. */
  private readonly first: Int32Array;
  private readonly regularV: Uint8Array;
  private readonly regular: Uint8Array;
  /** The faces that are not regular, ascending: subdivided a group at a time as `each` reaches them. */
  private readonly irregular: Int32Array;
  /** The creases that name an edge, as vertex pairs. */
  private readonly creasePairs: [number, number][];
  /** Per face of the group in hand: where its patches start in the group's local cage, else -1. */
  private readonly localAt: Int32Array;
  /** Per face and per vertex, -1 between groups. */
  private readonly faceMark: Int32Array;
  private readonly vertMark: Int32Array;
  private readonly P: Float64Array;
  private readonly interior: Float64Array;
  private readonly hasInterior: Uint8Array;
  private readonly corner: Float64Array;
  private readonly hasCorner: Uint8Array;
  private readonly edge: Float64Array;
  private readonly hasEdge: Uint8Array;
  private readonly bezier = new Float64Array(POLES);
  private readonly rows = new Float64Array(3 * 13 * 4);
  private readonly seven = new Float64Array(3 * 7);
  private readonly grid = new Float64Array(3 * 13 * 13);
  private readonly split = new Float64Array(3 * 13);

  constructor(
    private readonly topo: Topo,
    private readonly verts: readonly V3[],
    creases: ReadonlySet<string>,
    source: readonly number[],
  ) {
    const faces = topo.faces;
    this.faces = faces;
    const nv = verts.length;
    const nf = faces.length;
    const first = new Int32Array(nf + 1);
    for (let f = 0; f < nf; f++) first[f + 1] = first[f] + 4 * faces[f].length;
    this.first = first;
    this.count = first[nf];
    const of = new Int32Array(this.count);
    for (let f = 0; f < nf; f++) of.fill(f, first[f], first[f + 1]);
    this.face = listOf(this.count, (p) => source[of[p]]);

    this.regularV = new Uint8Array(nv);
    for (let v = 0; v < nv; v++) this.regularV[v] = regularVertex(topo, v) ? 1 : 0;
    this.regular = new Uint8Array(nf);
    faces.forEach((f, fi) => (this.regular[fi] = f.length === 4 && f.every((v) => this.regularV[v]) ? 1 : 0));

    const irregular: number[] = [];
    for (let f = 0; f < nf; f++) if (!this.regular[f]) irregular.push(f);
    this.irregular = Int32Array.from(irregular);
    this.creasePairs = [];
    for (const c of creases) {
      const [a, b] = ekVerts(c);
      if (ek(a, b) === c) this.creasePairs.push([a, b]);
    }
    this.localAt = new Int32Array(nf).fill(-1);
    this.faceMark = new Int32Array(nf).fill(-1);
    this.vertMark = new Int32Array(nv).fill(-1);

    this.P = new Float64Array(3 * nv);
    verts.forEach((p, i) => {
      this.P[3 * i] = p[0];
      this.P[3 * i + 1] = p[1];
      this.P[3 * i + 2] = p[2];
    });
    this.interior = new Float64Array(12 * nf);
    this.hasInterior = new Uint8Array(nf);
    this.corner = new Float64Array(3 * nv);
    this.hasCorner = new Uint8Array(nv);
    this.edge = new Float64Array(6 * topo.edgeCount);
    this.hasEdge = new Uint8Array(2 * topo.edgeCount);
  }

  each(run: (poles: Float64Array, first: number, n: number) => void): void {
    let most = 4;
    for (const f of this.faces) most = Math.max(most, f.length);
    const out = new Float64Array(POLES * 4 * most);
    this.localAt.fill(-1);
    // a closed cage without a regular face or a sharp edge (a closed triangle cage) needs no local cages
    const smooth = this.irregular.length === this.faces.length ? SmoothTwice.of(this.topo, this.P) : null;
    try {
      this.eachFace(smooth, out, run);
    } finally {
      smooth?.release();
    }
  }

  private eachFace(
    smooth: SmoothTwice | null,
    out: Float64Array,
    run: (poles: Float64Array, first: number, n: number) => void,
  ): void {
    let group: { plan: PatchPlan; tables: PoleTables } | null = null;
    let next = 0;
    for (let f = 0; f < this.faces.length; f++) {
      if (this.regular[f]) this.regularPatches(f, out);
      else if (smooth) {
        smooth.patches(f, out);
        this.keepRegular(f, out);
      } else {
        if (this.localAt[f] < 0) {
          group = this.group(next);
          next += GROUP;
        }
        this.localPatches(f, out, group!);
      }
      run(out, this.first[f], this.first[f + 1] - this.first[f]);
    }
  }

  /**
   * The faces that are not regular from irregular[from] on, GROUP of them, subdivided with the faces that
   * share a vertex with them: what two steps make of a face depends on no face further away.
   */
  private group(from: number): { plan: PatchPlan; tables: PoleTables } {
    const { topo, faceMark } = this;
    const own = this.irregular.subarray(from, from + GROUP);
    const near: number[] = [];
    for (const f of own)
      for (let c = topo.faceStart[f]; c < topo.faceStart[f + 1]; c++) {
        const v = topo.corner[c];
        for (let k = topo.vertStart[v]; k < topo.vertStart[v + 1]; k++) {
          const g = topo.vertFace[k];
          if (faceMark[g] < 0) {
            faceMark[g] = 0;
            near.push(g);
          }
        }
      }
    const local = Int32Array.from(near).sort();
    for (const g of local) faceMark[g] = -1;
    let at0 = 0;
    for (const g of local) {
      faceMark[g] = at0;
      at0 += 4 * (topo.faceStart[g + 1] - topo.faceStart[g]);
    }
    for (const f of own) this.localAt[f] = faceMark[f];
    for (const g of local) faceMark[g] = -1;
    return localPlan(topo, this.verts, this.creasePairs, Array.from(local), this.vertMark);
  }

  // ---- the regular faces: their B-spline patch by the pole rules on the cage itself, every corner of valence
  // 4. Corner and edge poles are made once, so that neighbouring faces share them to the bit.

  private interiorOf(fi: number, k: number): number {
    const I = this.interior;
    if (!this.hasInterior[fi]) {
      const P = this.P;
      const f = this.faces[fi];
      for (let q = 0; q < 4; q++) {
        const v = 3 * f[q];
        const e2 = 3 * f[(q + 1) % 4];
        const d = 3 * f[(q + 2) % 4];
        const e1 = 3 * f[(q + 3) % 4];
        for (let c = 0; c < 3; c++)
          I[12 * fi + 3 * q + c] = (P[v + c] * 4 + (P[e1 + c] + P[e2 + c]) * 2 + P[d + c]) * (1 / 9);
      }
      this.hasInterior[fi] = 1;
    }
    return 12 * fi + 3 * k;
  }

  private cornerOf(v: number): number {
    if (!this.hasCorner[v]) {
      for (let c = 0; c < 3; c++) {
        let sum = 0;
        for (let k = this.topo.vertStart[v]; k < this.topo.vertStart[v + 1]; k++) {
          const g = this.topo.vertFace[k];
          sum += this.interior[this.interiorOf(g, this.faces[g].indexOf(v)) + c];
        }
        this.corner[3 * v + c] = sum * (1 / 4);
      }
      this.hasCorner[v] = 1;
    }
    return 3 * v;
  }

  /** Edge pole next to v on edge (v, w). */
  private edgeOf(v: number, w: number): number {
    const e = this.topo.edge(v, w);
    const slot = 2 * e + (v < w ? 0 : 1);
    if (!this.hasEdge[slot]) {
      const g0 = this.topo.edgeFace[this.topo.edgeStart[e]];
      const g1 = this.topo.edgeFace[this.topo.edgeStart[e] + 1];
      const a = this.interiorOf(g0, this.faces[g0].indexOf(v));
      const b = this.interiorOf(g1, this.faces[g1].indexOf(v));
      for (let c = 0; c < 3; c++) this.edge[3 * slot + c] = (this.interior[a + c] + this.interior[b + c]) * (1 / 2);
      this.hasEdge[slot] = 1;
    }
    return 3 * slot;
  }

  private put(k: number, src: Float64Array, from: number): void {
    const b = this.bezier;
    b[3 * k] = src[from];
    b[3 * k + 1] = src[from + 1];
    b[3 * k + 2] = src[from + 2];
  }

  /** Face fi's B-spline patch split in four both ways, its 16 grandchildren's poles into out. */
  private regularPatches(fi: number, out: Float64Array): void {
    const [f0, f1, f2, f3] = this.faces[fi];
    const { corner, edge, interior, bezier, rows, seven, grid } = this;
    this.put(0, corner, this.cornerOf(f0));
    this.put(12, corner, this.cornerOf(f1));
    this.put(15, corner, this.cornerOf(f2));
    this.put(3, corner, this.cornerOf(f3));
    this.put(4, edge, this.edgeOf(f0, f1));
    this.put(8, edge, this.edgeOf(f1, f0));
    this.put(13, edge, this.edgeOf(f1, f2));
    this.put(14, edge, this.edgeOf(f2, f1));
    this.put(11, edge, this.edgeOf(f2, f3));
    this.put(7, edge, this.edgeOf(f3, f2));
    this.put(2, edge, this.edgeOf(f3, f0));
    this.put(1, edge, this.edgeOf(f0, f3));
    this.put(5, interior, this.interiorOf(fi, 0));
    this.put(9, interior, this.interiorOf(fi, 1));
    this.put(10, interior, this.interiorOf(fi, 2));
    this.put(6, interior, this.interiorOf(fi, 3));
    // split along i (x) row by row: rows[x][j], then along j (y) column by column: grid[x][y]
    for (let j = 0; j < 4; j++) {
      half(bezier, 3 * j, 12, seven, 0, 3);
      half(seven, 0, 3, rows, 3 * j, 12);
      half(seven, 9, 3, rows, 3 * (6 * 4 + j), 12);
    }
    for (let x = 0; x < 13; x++) {
      half(rows, 12 * x, 3, seven, 0, 3);
      half(seven, 0, 3, grid, 39 * x, 3);
      half(seven, 9, 3, grid, 39 * x + 18, 3);
    }
    for (let p = 0; p < 16; p++)
      for (let k = 0; k < 16; k++) {
        const g = 3 * GRANDCHILD_POLES[16 * p + k];
        const o = POLES * p + 3 * k;
        out[o] = grid[g];
        out[o + 1] = grid[g + 1];
        out[o + 2] = grid[g + 2];
      }
  }

  // ---- the other faces: from the local cage's subdivision. Where one meets a regular face, its poles along
  // the seam are the regular face's split boundary (the same points to rounding), so the seam is shared to
  // the bit.

  private localPatches(g: number, out: Float64Array, local: { plan: PatchPlan; tables: PoleTables }): void {
    const { plan, tables } = local;
    const f = this.faces[g];
    const n = f.length;
    const at0 = this.localAt[g];
    for (let k = 0; k < 4 * n; k++) patchPoles(plan.poles, tables, at0 + k, out, k);
    this.keepRegular(g, out);
  }

  /**
   * Puts onto face g's subdivided patches what they share with the regular route: the split boundary where
   * a regular face meets g, and the corner pole at each regular corner.
   */
  private keepRegular(g: number, out: Float64Array): void {
    const f = this.faces[g];
    const n = f.length;
    // without a regular face (every triangle cage) there is no seam to take from one
    const seams = this.irregular.length < this.faces.length;
    for (let i = 0; i < n; i++) {
      // quarter i of the face: its side y = 0 is the first half of side i, its side x = 0 the second half of side i - 1
      const v = f[i];
      const next = f[(i + 1) % n];
      const prev = f[(i + n - 1) % n];
      if (seams && this.besideRegular(g, v, next)) {
        this.splitEdge(v, next);
        for (let x = 0; x <= 6; x++) for (let j = 0; j < 4; j++) setPoles(out, 4 * i + j, j, 7 * x, this.split, 3 * x);
      }
      if (seams && this.besideRegular(g, prev, v)) {
        this.splitEdge(prev, v);
        for (let y = 0; y <= 6; y++)
          for (let j = 0; j < 4; j++) setPoles(out, 4 * i + j, j, y, this.split, 3 * (12 - y));
      }
      if (this.regularV[v]) for (let j = 0; j < 4; j++) setPoles(out, 4 * i + j, j, 0, this.corner, this.cornerOf(v));
    }
  }

  private besideRegular(g: number, a: number, b: number): boolean {
    const e = this.topo.edge(a, b);
    const on0 = this.topo.edgeFace[this.topo.edgeStart[e]];
    const on1 = this.topo.edgeFace[this.topo.edgeStart[e] + 1];
    return this.topo.faceCount(e) === 2 && this.regular[on0 === g ? on1 : on0] === 1;
  }

  /** The boundary of a regular face along edge (a, b) as its split gives it: 13 poles from a to b. */
  private splitEdge(a: number, b: number): void {
    this.put(0, this.corner, this.cornerOf(a));
    this.put(1, this.edge, this.edgeOf(a, b));
    this.put(2, this.edge, this.edgeOf(b, a));
    this.put(3, this.corner, this.cornerOf(b));
    half(this.bezier, 0, 3, this.seven, 0, 3);
    half(this.seven, 0, 3, this.split, 0, 3);
    half(this.seven, 9, 3, this.split, 18, 3);
  }
}

/** Sets the poles of patch p (quarter j of its quarter) that lie at that place of the quarter's 7 × 7 grid. */
function setPoles(out: Float64Array, p: number, j: number, place: number, from: Float64Array, o: number): void {
  for (let k = 0; k < 16; k++) {
    if (CHILD_POLES[16 * j + k] !== place) continue;
    const to = POLES * p + 3 * k;
    out[to] = from[o];
    out[to + 1] = from[o + 1];
    out[to + 2] = from[o + 2];
  }
}
