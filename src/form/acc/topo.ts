// The cage's edge topology as the preview reads it: faces on each edge, faces at each vertex corner, each
// vertex's neighbours, the sharp edges and the class of every vertex, with the sector and effective-valence
// walks. Edges are numbered in the order first met and found by a numeric key; the text-keyed views are made
// only when asked for, so a large cage pays for no text.
// The lists are flat typed arrays with a start per edge, vertex or face: a twice-subdivided cage has a
// million corners, and a small array for each of its lists left most of the time to the garbage collector.
import { ek, ekVerts } from './key';

export type VKind = { k: 'smooth' } | { k: 'curve'; a: number; b: number } | { k: 'corner' };

/** Position k of a face taken cyclically (k may be negative). */
export const at = (f: readonly number[], k: number): number => f[((k % f.length) + f.length) % f.length];

/** Faces kept flat: face fi's corners are corner[start[fi] ..], one past its last at start[fi + 1]. */
export interface FlatFaces {
  start: Int32Array;
  corner: Int32Array;
}

/** Faces as lists, flat. */
export function flatFaces(faces: readonly (readonly number[])[]): FlatFaces {
  const start = new Int32Array(faces.length + 1);
  for (let fi = 0; fi < faces.length; fi++) start[fi + 1] = start[fi] + faces[fi].length;
  const corner = new Int32Array(start[faces.length]);
  for (let fi = 0; fi < faces.length; fi++) corner.set(faces[fi], start[fi]);
  return { start, corner };
}

/** Flat faces as lists. */
export const faceLists = ({ start, corner }: FlatFaces): number[][] =>
  Array.from({ length: start.length - 1 }, (_, fi) => Array.from(corner.subarray(start[fi], start[fi + 1])));

const SMOOTH: VKind = { k: 'smooth' };
const CORNER: VKind = { k: 'corner' };

export class Topo {
  readonly edgeCount: number;
  readonly nFaces: number;
  /** The two vertices of each edge, smaller first, at 2e and 2e + 1. */
  readonly ends: Int32Array;
  /** Per face, where its corners start in `corner` and `side` (one past the last face: the corner count). */
  readonly faceStart: Int32Array;
  /** The vertex at each face corner. */
  readonly corner: Int32Array;
  /** The edge of each face side (f[i], f[i + 1]), at faceStart[fi] + i. */
  readonly side: Int32Array;
  /** The faces on the sides of edge e, in face order (a face once for each of its sides on it): edgeFace[edgeStart[e] ..]. */
  readonly edgeStart: Int32Array;
  readonly edgeFace: Int32Array;
  /** A face for each corner at vertex v, in face order: vertFace[vertStart[v] ..]. */
  readonly vertStart: Int32Array;
  readonly vertFace: Int32Array;
  /**
   * The vertices next to v: in each of v's faces, the one before and the one after v's first occurrence,
   * each once, in that order: around[aroundStart[v] ..].
   */
  readonly aroundStart: Int32Array;
  readonly around: Int32Array;
  /** Per edge: 1 when it is open or a crease. */
  readonly sharpOf: Uint8Array;
  readonly kind: VKind[];
  /**
   * The edges by their smaller vertex a: the other vertex and the edge number of each as a pair, lowCount[a]
   * pairs from 4 · vertStart[a] (a vertex's corners give it at most two sides each). A vertex has a few edges, so
   * a look-up scans a short list that lies together in memory.
   */
  private readonly low: Int32Array;
  private readonly lowCount: Int32Array;
  private byKey?: Map<string, number[]>;
  private sharpKeys?: Set<string>;
  private edgeList?: [number, number][];
  private faceLists?: number[][];
  private vertLists?: number[][];
  private sideLists?: number[][];
  private lists?: readonly (readonly number[])[];

  constructor(
    private readonly nVerts: number,
    faces: readonly (readonly number[])[] | FlatFaces,
    creases: ReadonlySet<string>,
  ) {
    if (Array.isArray(faces)) this.lists = faces;
    const flat = Array.isArray(faces) ? flatFaces(faces) : (faces as FlatFaces);
    const faceStart = flat.start;
    const cornerOf = flat.corner;
    const nf = faceStart.length - 1;
    this.nFaces = nf;
    this.faceStart = faceStart;
    this.corner = cornerOf;
    const corners = faceStart[nf];
    // each vertex's corners
    const vertStart = new Int32Array(nVerts + 1);
    for (let c = 0; c < corners; c++) vertStart[cornerOf[c] + 1]++;
    for (let v = 0; v < nVerts; v++) vertStart[v + 1] += vertStart[v];
    this.vertStart = vertStart;
    const vertFace = new Int32Array(corners);
    const vAt = vertStart.slice(0, nVerts);
    for (let fi = 0; fi < nf; fi++)
      for (let c = faceStart[fi]; c < faceStart[fi + 1]; c++) vertFace[vAt[cornerOf[c]]++] = fi;
    this.vertFace = vertFace;
    // neighbours: at most two for each corner at the vertex
    const around = new Int32Array(2 * corners);
    const aroundStart = new Int32Array(nVerts + 1);
    let put = 0;
    for (let v = 0; v < nVerts; v++) {
      const from = put;
      for (let k = vertStart[v]; k < vertStart[v + 1]; k++) {
        const fi = vertFace[k];
        const i = this.firstIn(fi, v);
        const c0 = faceStart[fi];
        const n = faceStart[fi + 1] - c0;
        const before = cornerOf[c0 + (i === 0 ? n - 1 : i - 1)];
        const after = cornerOf[c0 + (i + 1 === n ? 0 : i + 1)];
        if (!has(around, from, put, before)) around[put++] = before;
        if (!has(around, from, put, after)) around[put++] = after;
      }
      aroundStart[v + 1] = put;
    }
    this.around = around.subarray(0, put);
    this.aroundStart = aroundStart;
    // the edges in the order first met, each face's sides, and the faces on each edge
    // the other vertex and the edge number side by side, so that a look-up reads one stretch of memory
    const low = new Int32Array(4 * corners);
    const lowCount = new Int32Array(nVerts);
    this.low = low;
    this.lowCount = lowCount;
    const ends = new Int32Array(2 * corners);
    const side = new Int32Array(corners);
    const uses = new Int32Array(corners + 1);
    let edges = 0;
    for (let fi = 0, c = 0; fi < nf; fi++) {
      const c0 = faceStart[fi];
      const n = faceStart[fi + 1] - c0;
      for (let i = 0; i < n; i++, c++) {
        const v = cornerOf[c];
        const w = cornerOf[i + 1 === n ? c0 : c + 1];
        const a = v < w ? v : w;
        const b = v < w ? w : v;
        const from = 4 * vertStart[a];
        const to = from + 2 * lowCount[a];
        let e = -1;
        for (let k = from; k < to; k += 2)
          if (low[k] === b) {
            e = low[k + 1];
            break;
          }
        if (e < 0) {
          e = edges++;
          low[to] = b;
          low[to + 1] = e;
          lowCount[a]++;
          ends[2 * e] = a;
          ends[2 * e + 1] = b;
        }
        side[c] = e;
        uses[e + 1]++;
      }
    }
    this.edgeCount = edges;
    this.ends = ends.subarray(0, 2 * edges);
    this.side = side;
    for (let e = 0; e < edges; e++) uses[e + 1] += uses[e];
    this.edgeStart = uses.slice(0, edges + 1);
    this.edgeFace = new Int32Array(corners);
    const eAt = uses.subarray(0, edges);
    for (let fi = 0, c = 0; fi < nf; fi++)
      for (let i = faceStart[fi + 1] - faceStart[fi]; i > 0; i--, c++) this.edgeFace[eAt[side[c]]++] = fi;
    this.sharpOf = new Uint8Array(edges);
    for (let e = 0; e < edges; e++) this.sharpOf[e] = this.edgeStart[e + 1] - this.edgeStart[e] === 1 ? 1 : 0;
    for (const c of creases) {
      const [a, b] = ekVerts(c);
      // only a key written as the edge key names an edge
      if (ek(a, b) !== c) continue;
      const e = this.edge(a, b);
      if (e >= 0) this.sharpOf[e] = 1;
    }
    // A vertex none of whose edges is sharp is smooth; only the few at a sharp edge need their walk round.
    const atSharp = new Uint8Array(nVerts);
    for (let e = 0; e < edges; e++)
      if (this.sharpOf[e]) {
        atSharp[ends[2 * e]] = 1;
        atSharp[ends[2 * e + 1]] = 1;
      }
    const kind = new Array<VKind>(nVerts).fill(SMOOTH);
    for (let v = 0; v < nVerts; v++) if (atSharp[v]) kind[v] = this.classify(v);
    this.kind = kind;
  }

  /** The faces as lists. */
  get faces(): readonly (readonly number[])[] {
    return (this.lists ??= faceLists({ start: this.faceStart, corner: this.corner }));
  }

  /** Where v first occurs in face fi (0 for its first corner), or -1. */
  firstIn(fi: number, v: number): number {
    const c0 = this.faceStart[fi];
    const c1 = this.faceStart[fi + 1];
    for (let c = c0; c < c1; c++) if (this.corner[c] === v) return c - c0;
    return -1;
  }

  /** Corner k of face fi taken cyclically (k may be negative). */
  cornerAt(fi: number, k: number): number {
    const c0 = this.faceStart[fi];
    const n = this.faceStart[fi + 1] - c0;
    return this.corner[c0 + (((k % n) + n) % n)];
  }

  /** The edge (a, b), a ≤ b, or -1. */
  private find(a: number, b: number): number {
    const from = 4 * this.vertStart[a];
    const to = from + 2 * this.lowCount[a];
    for (let k = from; k < to; k += 2) if (this.low[k] === b) return this.low[k + 1];
    return -1;
  }

  /** The number of the edge between a and b, or -1 when no face has that side. */
  edge(a: number, b: number): number {
    const n = this.nVerts;
    // every vertex of a face is a whole index below nVerts (else the constructor threw), so no other is on an edge
    if (!(Number.isInteger(a) && Number.isInteger(b) && a >= 0 && b >= 0 && a < n && b < n)) return -1;
    return a < b ? this.find(a, b) : this.find(b, a);
  }

  /** How many faces lie on edge e (a face once for each of its sides on it). */
  faceCount(e: number): number {
    return this.edgeStart[e + 1] - this.edgeStart[e];
  }

  /** How many face corners lie at vertex v. */
  degree(v: number): number {
    return this.vertStart[v + 1] - this.vertStart[v];
  }

  /** The edges in the order first met, smaller vertex first. */
  get edges(): [number, number][] {
    return (this.edgeList ??= Array.from({ length: this.edgeCount }, (_, e) => [
      this.ends[2 * e],
      this.ends[2 * e + 1],
    ]));
  }

  /** Per edge: the faces on its sides, as lists. */
  get facesOf(): number[][] {
    return (this.faceLists ??= Array.from({ length: this.edgeCount }, (_, e) =>
      Array.from(this.edgeFace.subarray(this.edgeStart[e], this.edgeStart[e + 1])),
    ));
  }

  /** Per vertex, a face for each of its corners, as lists. */
  get vertFaces(): number[][] {
    return (this.vertLists ??= Array.from({ length: this.nVerts }, (_, v) =>
      Array.from(this.vertFace.subarray(this.vertStart[v], this.vertStart[v + 1])),
    ));
  }

  /** Per face, the edge of each side, as lists. */
  get sides(): number[][] {
    return (this.sideLists ??= Array.from({ length: this.nFaces }, (_, fi) =>
      Array.from(this.side.subarray(this.faceStart[fi], this.faceStart[fi + 1])),
    ));
  }

  /** Faces on each side of every edge by the edge's key, in the order the edges were first met. */
  get edgeFaces(): Map<string, number[]> {
    return (this.byKey ??= new Map(this.edges.map(([a, b], e) => [ek(a, b), this.facesOf[e]])));
  }

  /** Open edges and the creases that are edges of the cage, by key. */
  get sharp(): Set<string> {
    return (this.sharpKeys ??= new Set(this.edges.filter((_, e) => this.sharpOf[e]).map(([a, b]) => ek(a, b))));
  }

  /** The vertices next to v (see `around`). */
  neighbours(v: number): Int32Array {
    return this.around.subarray(this.aroundStart[v], this.aroundStart[v + 1]);
  }

  /** Corner with three sharp edges or as the lone face's corner of an open edge; curve with two; else smooth. */
  classify(v: number): VKind {
    const corners = this.degree(v);
    if (corners === 0) return SMOOTH;
    let sharp = 0;
    let a = -1;
    let b = -1;
    let open = false;
    for (let k = this.aroundStart[v]; k < this.aroundStart[v + 1]; k++) {
      const w = this.around[k];
      const e = this.edge(v, w);
      if (e < 0) continue;
      if (this.sharpOf[e]) {
        if (sharp === 0) a = w;
        else if (sharp === 1) b = w;
        sharp++;
      }
      if (this.faceCount(e) === 1) open = true;
    }
    if (sharp >= 3 || (open && corners === 1)) return CORNER;
    if (sharp === 2) return { k: 'curve', a, b };
    return SMOOTH;
  }

  /** How many faces lie round v, walking from face fi both ways until a sharp or open edge. */
  sector(fi: number, v: number): number {
    const k = this.firstIn(fi, v);
    if (k < 0) return 1;
    const entries = this.degree(v);
    let count = 1;
    for (const start of [this.cornerAt(fi, k + 1), this.cornerAt(fi, k - 1)]) {
      let current = fi;
      let w = start;
      for (;;) {
        const e = this.edge(v, w);
        if (e < 0 || this.sharpOf[e]) break;
        let g = -1;
        for (let q = this.edgeStart[e]; q < this.edgeStart[e + 1]; q++)
          if (this.edgeFace[q] !== current) {
            g = this.edgeFace[q];
            break;
          }
        if (g < 0) break;
        // the fan closes round v without a sharp edge
        if (g === fi) return entries;
        count++;
        const kg = this.firstIn(g, v);
        if (kg < 0) break;
        const before = this.cornerAt(g, kg - 1);
        w = before !== w ? before : this.cornerAt(g, kg + 1);
        current = g;
        if (count > entries) break;
      }
    }
    return count;
  }

  /** How many faces v counts as for the patch of face fi: 4 where that patch is regular. */
  valence(fi: number, v: number): number {
    const kind = this.kind[v];
    switch (kind.k) {
      case 'smooth':
        return this.degree(v);
      case 'curve':
        return 2 * this.sector(fi, v);
      case 'corner':
        return 2 * this.sector(fi, v) + 2;
      default:
        return kind satisfies never;
    }
  }
}

/**
 * A list of n made by `at`: made at its length and filled, which beats growing it by push many times over at
 * the hundreds of thousands of entries the preview's lists reach.
 */
export function listOf<T>(n: number, at: (i: number) => T): T[] {
  const out = new Array<T | 0>(n).fill(0) as T[];
  for (let i = 0; i < n; i++) out[i] = at(i);
  return out;
}

/** Whether list[from .. to) holds x. */
function has(list: Int32Array, from: number, to: number, x: number): boolean {
  for (let i = from; i < to; i++) if (list[i] === x) return true;
  return false;
}
