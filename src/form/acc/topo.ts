// The cage's edge topology as the preview reads it: faces on each edge, faces at each vertex corner, the
// sharp edges and the class of every vertex, with the neighbour, sector and effective-valence walks.
// Edges are numbered in the order first met and found by a numeric key; the text-keyed views are made
// only when asked for, so a large cage pays for no text.
import { ek, ekVerts } from './key';

export type VKind = { k: 'smooth' } | { k: 'curve'; a: number; b: number } | { k: 'corner' };

/** Position k of a face taken cyclically (k may be negative). */
export const at = (f: readonly number[], k: number): number => f[((k % f.length) + f.length) % f.length];

const SMOOTH: VKind = { k: 'smooth' };
const CORNER: VKind = { k: 'corner' };

export class Topo {
  /** The edges in the order first met, smaller vertex first, and per face the edge of each side (f[i], f[i + 1]). */
  readonly edges: [number, number][] = [];
  readonly sides: number[][];
  /** Per edge: the faces on its sides, in face order; a face once for each of its sides on that edge. */
  readonly facesOf: number[][];
  /** Per edge: 1 when it is open or a crease. */
  readonly sharpOf: Uint8Array;
  /** Per vertex, a face for each of its corners, in face order. */
  readonly vertFaces: number[][];
  readonly kind: VKind[];
  /**
   * Edge numbers + 1 (0 for an empty slot) in an open-addressed table hashed on the edge's two vertices,
   * probed linearly; a side count of slots at least twice the edge count keeps the probes short.
   */
  private readonly table: Int32Array;
  /** Each vertex's neighbours once asked for: the faces never change. */
  private readonly around: number[][] = [];
  private readonly scratch: number[] = [];
  /** The two vertices of each edge, flat, for the table's probes. */
  private readonly ends: Int32Array;
  private byKey?: Map<string, number[]>;
  private sharpKeys?: Set<string>;

  constructor(
    private readonly nVerts: number,
    readonly faces: readonly (readonly number[])[],
    creases: ReadonlySet<string>,
  ) {
    let corners = 0;
    for (const f of faces) corners += f.length;
    let size = 16;
    while (size < 2 * corners) size *= 2;
    this.table = new Int32Array(size);
    // the edges and each face's sides first, counting the faces on each edge and at each vertex, then lists of
    // exactly those lengths: lists grown a face at a time keep spare room, and a cage of a million corners
    // spent most of its time collecting it
    const uses = new Int32Array(corners);
    this.ends = new Int32Array(2 * corners);
    const corner = new Int32Array(nVerts);
    this.sides = faces.map((f) =>
      f.map((v, i) => {
        const w = f[(i + 1) % f.length];
        const a = v < w ? v : w;
        const b = v < w ? w : v;
        const slot = this.slot(a, b);
        let e = this.table[slot] - 1;
        if (e < 0) {
          e = this.edges.length;
          this.table[slot] = e + 1;
          this.edges.push([a, b]);
          this.ends[2 * e] = a;
          this.ends[2 * e + 1] = b;
        }
        uses[e]++;
        corner[v]++;
        return e;
      }),
    );
    this.facesOf = Array.from(this.edges, (_, e) => new Array<number>(uses[e]));
    this.vertFaces = Array.from({ length: nVerts }, (_, v) => new Array<number>(corner[v]));
    uses.fill(0);
    corner.fill(0);
    faces.forEach((f, fi) => {
      const sides = this.sides[fi];
      for (let i = 0; i < f.length; i++) {
        this.facesOf[sides[i]][uses[sides[i]]++] = fi;
        this.vertFaces[f[i]][corner[f[i]]++] = fi;
      }
    });
    this.sharpOf = Uint8Array.from(this.facesOf, (list) => (list.length === 1 ? 1 : 0));
    for (const c of creases) {
      const [a, b] = ekVerts(c);
      // only a key written as the edge key names an edge
      if (ek(a, b) !== c) continue;
      const e = this.edge(a, b);
      if (e >= 0) this.sharpOf[e] = 1;
    }
    this.kind = this.vertFaces.map((_, v) => this.classify(v));
  }

  /** The table slot of edge (a, b), a ≤ b: where it is, or the empty slot where it would go. */
  private slot(a: number, b: number): number {
    const mask = this.table.length - 1;
    let slot = (Math.imul(a, 73856093) ^ Math.imul(b, 19349663)) & mask;
    for (;;) {
      const e = this.table[slot] - 1;
      if (e < 0) return slot;
      if (this.ends[2 * e] === a && this.ends[2 * e + 1] === b) return slot;
      slot = (slot + 1) & mask;
    }
  }

  /** The number of the edge between a and b, or -1 when no face has that side. */
  edge(a: number, b: number): number {
    const n = this.nVerts;
    // every vertex of a face is a whole index below nVerts (else the constructor threw), so no other is on an edge
    if (!(Number.isInteger(a) && Number.isInteger(b) && a >= 0 && b >= 0 && a < n && b < n)) return -1;
    return this.table[a < b ? this.slot(a, b) : this.slot(b, a)] - 1;
  }

  /** Faces on each side of every edge by the edge's key, in the order the edges were first met. */
  get edgeFaces(): Map<string, number[]> {
    return (this.byKey ??= new Map(this.edges.map(([a, b], e) => [ek(a, b), this.facesOf[e]])));
  }

  /** Open edges and the creases that are edges of the cage, by key. */
  get sharp(): Set<string> {
    return (this.sharpKeys ??= new Set(this.edges.filter((_, e) => this.sharpOf[e]).map(([a, b]) => ek(a, b))));
  }

  /**
   * The vertices next to v: in each of v's faces, the one before and the one after v's first occurrence,
   * each once, in that order.
   */
  neighbours(v: number): number[] {
    const known = this.around[v];
    if (known) return known;
    // gathered in a scratch list and kept at its exact length (a list grown by push keeps spare room)
    const out = this.scratch;
    out.length = 0;
    for (const fi of this.vertFaces[v]) {
      const f = this.faces[fi];
      const k = f.indexOf(v);
      const before = at(f, k - 1);
      const after = at(f, k + 1);
      if (!out.includes(before)) out.push(before);
      if (!out.includes(after)) out.push(after);
    }
    return (this.around[v] = out.slice());
  }

  /** Corner with three sharp edges or as the lone face's corner of an open edge; curve with two; else smooth. */
  classify(v: number): VKind {
    const vf = this.vertFaces[v];
    if (vf.length === 0) return SMOOTH;
    const sharp: number[] = [];
    let open = false;
    for (const w of this.neighbours(v)) {
      const e = this.edge(v, w);
      if (e < 0) continue;
      if (this.sharpOf[e]) sharp.push(w);
      if (this.facesOf[e].length === 1) open = true;
    }
    if (sharp.length >= 3 || (open && vf.length === 1)) return CORNER;
    if (sharp.length === 2) return { k: 'curve', a: sharp[0], b: sharp[1] };
    return SMOOTH;
  }

  /** How many faces lie round v, walking from face fi both ways until a sharp or open edge. */
  sector(fi: number, v: number): number {
    const f = this.faces[fi];
    const k = f.indexOf(v);
    if (k < 0) return 1;
    const entries = this.vertFaces[v].length;
    let count = 1;
    for (const start of [at(f, k + 1), at(f, k - 1)]) {
      let current = fi;
      let w = start;
      for (;;) {
        const e = this.edge(v, w);
        if (e < 0 || this.sharpOf[e]) break;
        const g = this.facesOf[e].find((x) => x !== current);
        if (g === undefined) break;
        // the fan closes round v without a sharp edge
        if (g === fi) return entries;
        count++;
        const gf = this.faces[g];
        const kg = gf.indexOf(v);
        if (kg < 0) break;
        const before = at(gf, kg - 1);
        w = before !== w ? before : at(gf, kg + 1);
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
        return this.vertFaces[v].length;
      case 'curve':
        return 2 * this.sector(fi, v);
      case 'corner':
        return 2 * this.sector(fi, v) + 2;
      default:
        return kind satisfies never;
    }
  }
}
