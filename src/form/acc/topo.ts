// The cage's edge topology as the preview reads it: faces on each edge, faces at each vertex corner, the
// sharp edges and the class of every vertex, with the neighbour, sector and effective-valence walks.
import { ek } from './key';

export type VKind = { k: 'smooth' } | { k: 'curve'; a: number; b: number } | { k: 'corner' };

/** Position k of a face taken cyclically (k may be negative). */
export const at = (f: readonly number[], k: number): number => f[((k % f.length) + f.length) % f.length];

const SMOOTH: VKind = { k: 'smooth' };
const CORNER: VKind = { k: 'corner' };

export class Topo {
  /** Faces on each side of every edge, in face order; a face once for each of its sides with that key. */
  readonly edgeFaces = new Map<string, number[]>();
  /** The edges in the order first met, smaller vertex first, and per face the edge of each side (f[i], f[i + 1]). */
  readonly edges: [number, number][] = [];
  readonly sides: number[][];
  /** Per vertex, a face for each of its corners, in face order. */
  readonly vertFaces: number[][];
  /** Open edges and the creases that are edges of the cage. */
  readonly sharp = new Set<string>();
  readonly kind: VKind[];
  /** Each vertex's neighbours once asked for: the faces never change. */
  private readonly around: number[][] = [];

  constructor(
    nVerts: number,
    readonly faces: readonly (readonly number[])[],
    creases: ReadonlySet<string>,
  ) {
    this.vertFaces = Array.from({ length: nVerts }, () => []);
    const index = new Map<string, number>();
    this.sides = faces.map((f, fi) =>
      f.map((v, i) => {
        const w = f[(i + 1) % f.length];
        const key = ek(v, w);
        let e = index.get(key);
        if (e === undefined) {
          index.set(key, (e = this.edges.length));
          this.edges.push(v < w ? [v, w] : [w, v]);
          this.edgeFaces.set(key, [fi]);
        } else this.edgeFaces.get(key)!.push(fi);
        this.vertFaces[v].push(fi);
        return e;
      }),
    );
    for (const [key, list] of this.edgeFaces) if (list.length === 1 || creases.has(key)) this.sharp.add(key);
    this.kind = this.vertFaces.map((_, v) => this.classify(v));
  }

  /**
   * The vertices next to v: in each of v's faces, the one before and the one after v's first occurrence,
   * each once, in that order.
   */
  neighbours(v: number): number[] {
    const known = this.around[v];
    if (known) return known;
    const out: number[] = (this.around[v] = []);
    for (const fi of this.vertFaces[v]) {
      const f = this.faces[fi];
      const k = f.indexOf(v);
      for (const w of [at(f, k - 1), at(f, k + 1)]) if (!out.includes(w)) out.push(w);
    }
    return out;
  }

  /** Corner with three sharp edges or as the lone face's corner of an open edge; curve with two; else smooth. */
  classify(v: number): VKind {
    const vf = this.vertFaces[v];
    if (vf.length === 0) return SMOOTH;
    const sharp: number[] = [];
    let open = false;
    for (const w of this.neighbours(v)) {
      const key = ek(v, w);
      if (this.sharp.has(key)) sharp.push(w);
      if (this.edgeFaces.get(key)?.length === 1) open = true;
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
        const key = ek(v, w);
        if (this.sharp.has(key)) break;
        const g = this.edgeFaces.get(key)?.find((x) => x !== current);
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
