// A form's symmetry: each vertex's mirror and rotation images, moves that carry along every image, and
// selections widened to their images.
import type { FormSymmetry } from '../../model/types';
import { ek } from '../acc/key';
import type { Cage, Frame, Selection, V3 } from './model';
import { add, cloneCage, dot, mul, sub, toLocal, toWorld } from './model';
import { PRIM_MAX_FACES } from './primitives';
import { edgeMap, isVertex } from './topology';

/** One image of a vertex: the image vertex, the group element's number and its linear map of world directions. */
export interface SymImage {
  v: number;
  g: number;
  m: (d: readonly number[]) => V3;
}

/**
 * images: per vertex, its images under every element but the identity. fixed: per vertex, the function that puts
 * a point back on the mirror planes and axes that map the vertex onto itself.
 */
export interface SymMap {
  images: SymImage[][];
  fixed: ((p: readonly number[]) => V3)[];
}

/** A linear map of frame-local coordinates, row-major 3 × 3. */
type Mat3 = readonly number[];

const IDENTITY: Mat3 = [1, 0, 0, 0, 1, 0, 0, 0, 1];

const apply = (m: Mat3, q: readonly number[]): V3 => [
  m[0] * q[0] + m[1] * q[1] + m[2] * q[2],
  m[3] * q[0] + m[4] * q[1] + m[5] * q[2],
  m[6] * q[0] + m[7] * q[1] + m[8] * q[2],
];

/** a after b */
const compose = (a: Mat3, b: Mat3): Mat3 =>
  Array.from({ length: 9 }, (_, k) => {
    const [r, c] = [Math.floor(k / 3), k % 3];
    return a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
  });

/**
 * The most sectors a circular symmetry turns through: as many as a primitive's ring can have faces, short of a
 * count that would stall the page building its turns.
 */
export const SYM_MAX_SECTORS = PRIM_MAX_FACES;

/** The group of local maps, identity first: the mirrors on, in the order x, y, z, then the turns about Z. */
function groupOf(sym: FormSymmetry): Mat3[] {
  let group: Mat3[] = [IDENTITY];
  sym.mirror.forEach((on, axis) => {
    if (!on) return;
    const m = IDENTITY.map((x, k) => (k === axis * 4 ? -1 : x));
    group = [...group, ...group.map((g) => compose(m, g))];
  });
  const n = Math.min(SYM_MAX_SECTORS, Math.round(sym.circular ?? 0));
  if (n > 1) {
    group = group.flatMap((g) =>
      Array.from({ length: n }, (_, k) => {
        const [c, s] = [Math.cos((2 * Math.PI * k) / n), Math.sin((2 * Math.PI * k) / n)];
        return compose([c, -s, 0, s, c, 0, 0, 0, 1], g);
      }),
    );
  }
  return group;
}

/**
 * Finds vertices by local position within a tolerance, through a hash of cubic cells. Cells are keyed by a number
 * mixed from their three indices; cells that share a key only add candidates, since each is measured anyway.
 */
function finder(local: V3[], tol: number): (q: V3) => number | undefined {
  const side = 4 * tol;
  const key = (i: number, j: number, k: number) =>
    Math.imul(i, 73856093) ^ Math.imul(j, 19349663) ^ Math.imul(k, 83492791);
  const cells = new Map<number, number[]>();
  local.forEach((q, v) => {
    const h = key(Math.round(q[0] / side), Math.round(q[1] / side), Math.round(q[2] / side));
    const list = cells.get(h);
    if (list) list.push(v);
    else cells.set(h, [v]);
  });
  return (q) => {
    const [i, j, k] = [Math.round(q[0] / side), Math.round(q[1] / side), Math.round(q[2] / side)];
    let best: number | undefined;
    for (let di = -1; di <= 1; di++) {
      for (let dj = -1; dj <= 1; dj++) {
        for (let dk = -1; dk <= 1; dk++) {
          for (const v of cells.get(key(i + di, j + dj, k + dk)) ?? []) {
            if (best !== undefined && v >= best) continue;
            const p = local[v];
            if (Math.abs(p[0] - q[0]) < tol && Math.abs(p[1] - q[1]) < tol && Math.abs(p[2] - q[2]) < tol) best = v;
          }
        }
      }
    }
    return best;
  };
}

/** The images and fixing functions of every vertex, or null when there is no symmetry to keep. */
export function symmetryMap(c: Cage, frame: Frame | null, sym: FormSymmetry | null | undefined): SymMap | null {
  if (!frame || !sym) return null;
  if (!sym.mirror.some(Boolean) && !((sym.circular ?? 0) > 1)) return null;
  const [, ...group] = groupOf(sym);
  const local = c.verts.map((p) => toLocal(frame, p));
  // a fold, not a spread: a large cage has more coordinates than one call takes as arguments
  const size = local.reduce((m, q) => Math.max(m, Math.abs(q[0]), Math.abs(q[1]), Math.abs(q[2])), 0);
  const find = finder(local, Math.max(1e-6, size * 1e-4));
  const { x, y, z } = frame;
  const maps = group.map((g) => (d: readonly number[]): V3 => {
    const l = apply(g, [dot(d, x), dot(d, y), dot(d, z)]);
    return add(mul(x, l[0]), add(mul(y, l[1]), mul(z, l[2])));
  });
  const images: SymImage[][] = [];
  const fixed: ((p: readonly number[]) => V3)[] = [];
  local.forEach((q, v) => {
    const own: Mat3[] = [];
    const list: SymImage[] = [];
    group.forEach((g, gi) => {
      const w = find(apply(g, q));
      if (w === undefined) return;
      list.push({ v: w, g: gi, m: maps[gi] });
      if (w === v) own.push(g);
    });
    images.push(list);
    fixed.push(
      own.length === 0
        ? (p) => [p[0], p[1], p[2]]
        : (p) => {
            const l = toLocal(frame, p);
            const sum = own.reduce<V3>((s, g) => add(s, apply(g, l)), l);
            return toWorld(
              frame,
              sum.map((x) => x / (own.length + 1)),
            );
          },
    );
  });
  return { images, fixed };
}

/**
 * The cage with the given vertices at their new positions. With a symmetry map the first moved vertex of an orbit,
 * in the map's order, drives its images; each stays on the planes and axes that map it onto itself.
 */
export function moveVerts(c: Cage, moved: ReadonlyMap<number, V3>, sym: SymMap | null): Cage {
  const out = cloneCage(c);
  if (!sym) {
    for (const [v, p] of moved) if (isVertex(c, v)) out.verts[v] = [p[0], p[1], p[2]];
    return out;
  }
  const done = new Set<number>();
  for (const [v, p] of moved) {
    if (!isVertex(c, v) || done.has(v)) continue;
    done.add(v);
    out.verts[v] = fixedOf(sym, v)(p);
    const d = sub(out.verts[v], c.verts[v]);
    for (const { v: w, m } of sym.images[v] ?? []) {
      if (done.has(w) || !isVertex(c, w)) continue;
      done.add(w);
      out.verts[w] = fixedOf(sym, w)(add(c.verts[w], m(d)));
    }
  }
  return out;
}

/**
 * The fixing function of v; a map made for an older cage knows nothing of vertices added since, and those stay
 * where they are put.
 */
const fixedOf = (sym: SymMap, v: number) => sym.fixed[v] ?? ((p: readonly number[]): V3 => [p[0], p[1], p[2]]);

/** The image of vertex v under group element g, if it has one. */
const imageOf = (sym: SymMap, v: number, g: number): number | undefined => sym.images[v]?.find((i) => i.g === g)?.v;

/** The selection with the images of its vertices, edges and faces; edges that are not cage edges are dropped. */
export function symSelection(c: Cage, sel: Selection, sym: SymMap | null): Selection {
  if (!sym) return { verts: [...sel.verts], edges: [...sel.edges], faces: [...sel.faces] };
  const verts = new Set(sel.verts.filter((v) => isVertex(c, v)));
  for (const v of [...verts]) for (const i of sym.images[v] ?? []) if (isVertex(c, i.v)) verts.add(i.v);

  const edges = new Set<string>();
  for (const key of sel.edges) {
    const [a, b] = key.split(',').map(Number);
    edges.add(ek(a, b));
    for (const { v: ia, g } of sym.images[a] ?? []) {
      const ib = imageOf(sym, b, g);
      if (ib !== undefined && ib !== ia) edges.add(ek(ia, ib));
    }
  }
  const map = edgeMap(c);

  const faceBySet = new Map<string, number>();
  const setKey = (vs: readonly number[]) => [...new Set(vs)].sort((x, y) => x - y).join(',');
  c.faces.forEach((f, fi) => {
    const k = setKey(f);
    if (!faceBySet.has(k)) faceBySet.set(k, fi);
  });
  const faces = new Set<number>();
  for (const fi of sel.faces) {
    const f = c.faces[fi];
    if (!f) continue;
    faces.add(fi);
    for (const { g } of sym.images[f[0]] ?? []) {
      const img = f.map((v) => imageOf(sym, v, g));
      if (img.some((v) => v === undefined)) continue;
      const found = faceBySet.get(setKey(img as number[]));
      if (found !== undefined) faces.add(found);
    }
  }
  return { verts: [...verts], edges: [...edges].filter((k) => map.has(k)), faces: [...faces] };
}
