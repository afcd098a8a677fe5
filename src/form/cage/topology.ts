// What a cage's faces make of its vertices: the edge map and the queries read from it, and the clean-up `compact`.
import { ek } from '../acc/key';
import type { Cage, Selection, V3 } from './model';
import { add, cross, mul, norm } from './model';

/** Edge key → the faces with a side on that edge, in face order; a face is listed once per such side. */
export type EdgeMap = Map<string, number[]>;

export function edgeMap(c: Cage): EdgeMap {
  const map: EdgeMap = new Map();
  c.faces.forEach((f, fi) => {
    for (let i = 0; i < f.length; i++) {
      const key = ek(f[i], f[(i + 1) % f.length]);
      const list = map.get(key);
      if (list) list.push(fi);
      else map.set(key, [fi]);
    }
  });
  return map;
}

/** Every edge key of a cage, or of an edge map already built. */
export const allEdges = (of: Cage | EdgeMap): string[] => [...(of instanceof Map ? of : edgeMap(of)).keys()];

export const isBoundary = (map: EdgeMap, key: string): boolean => map.get(key)?.length === 1;

export const creaseSet = (c: Cage): Set<string> => new Set(c.creases.map(([a, b]) => ek(a, b)));

/** At least one face, and every edge shared by exactly two faces. */
export function isClosed(c: Cage): boolean {
  if (c.faces.length === 0) return false;
  for (const faces of edgeMap(c).values()) if (faces.length !== 2) return false;
  return true;
}

/** The face's corners that are vertices of the cage: a damaged face or a missing one gives what is left of it. */
const cornersOf = (c: Cage, face: number): number[] => (c.faces[face] ?? []).filter((v) => isVertex(c, v));

/** Whether the face exists and every one of its indices names a vertex. */
export const isSoundFace = (c: Cage, face: number): boolean =>
  c.faces[face] !== undefined && c.faces[face].every((v) => isVertex(c, v));

/** The mean of the face's corners; the origin for a face without any. */
export function faceCenter(c: Cage, face: number): V3 {
  const f = cornersOf(c, face);
  if (f.length === 0) return [0, 0, 0];
  return mul(
    f.reduce<V3>((s, v) => add(s, c.verts[v]), [0, 0, 0]),
    1 / f.length,
  );
}

/** The face's unit normal from the sum of its sides' cross products, so it suits non-planar faces too. */
export function faceNormal(c: Cage, face: number): V3 {
  const f = cornersOf(c, face);
  let n: V3 = [0, 0, 0];
  for (let i = 0; i < f.length; i++) n = add(n, cross(c.verts[f[i]], c.verts[f[(i + 1) % f.length]]));
  return norm(n);
}

/** For each vertex, the faces it is a corner of, each once, in face order. */
export function vertexFaces(c: Cage): number[][] {
  const out: number[][] = c.verts.map(() => []);
  c.faces.forEach((f, fi) => {
    for (const v of f) {
      const list = out[v];
      if (list && list[list.length - 1] !== fi) list.push(fi);
    }
  });
  return out;
}

/** The vertices before and after v in each face of `faces` it is a corner of, each once, in that order. */
export function neighboursIn(c: Cage, faces: readonly number[], v: number): number[] {
  const out: number[] = [];
  const put = (w: number) => {
    if (!out.includes(w)) out.push(w);
  };
  for (const fi of faces) {
    const f = c.faces[fi];
    f.forEach((u, i) => {
      if (u !== v) return;
      put(f[(i + 1) % f.length]);
      put(f[(i + f.length - 1) % f.length]);
    });
  }
  return out;
}

/** Whether i is the index of a vertex of the cage. */
export const isVertex = (c: Cage, i: number): boolean => Number.isInteger(i) && i >= 0 && i < c.verts.length;

/** The selected vertices, the ends of the selected edges and the corners of the selected faces, each once. */
export function selVerts(c: Cage, s: Selection): number[] {
  const out = new Set<number>();
  const put = (v: number) => {
    if (isVertex(c, v)) out.add(v);
  };
  s.verts.forEach(put);
  for (const key of s.edges) key.split(',').map(Number).forEach(put);
  for (const fi of s.faces) c.faces[fi]?.forEach(put);
  return [...out];
}

/**
 * A face loop without repeats: consecutive repeats and repeats of the first index at the end dropped. Indices
 * that name no vertex are dropped first, so a damaged face shrinks instead of pointing nowhere.
 */
export function cleanFace(c: Cage, f: readonly number[]): number[] {
  const out: number[] = [];
  for (const v of f) if (isVertex(c, v) && v !== out[out.length - 1]) out.push(v);
  while (out.length > 1 && out[0] === out[out.length - 1]) out.pop();
  return out;
}

/**
 * The cage without degenerate or repeated faces and unused vertices, and per old vertex its new index or −1.
 * Creases are kept only where both ends survive on an edge of the new cage.
 */
export function compact(c: Cage): { cage: Cage; map: number[] } {
  const seen = new Set<string>();
  const faces: number[][] = [];
  for (const raw of c.faces) {
    const f = cleanFace(c, raw);
    const set = [...new Set(f)].sort((a, b) => a - b);
    if (set.length < 3) continue;
    const key = set.join(',');
    if (seen.has(key)) continue;
    seen.add(key);
    faces.push(f);
  }
  const map = c.verts.map(() => -1);
  for (const f of faces) for (const v of f) map[v] = 0;
  const verts: V3[] = [];
  c.verts.forEach((p, v) => {
    if (map[v] === -1) return;
    map[v] = verts.length;
    verts.push([p[0], p[1], p[2]]);
  });
  const out: Cage = { verts, faces: faces.map((f) => f.map((v) => map[v])), creases: [] };
  const edges = edgeMap(out);
  const kept = new Set<string>();
  for (const [a, b] of c.creases) {
    const na = isVertex(c, a) ? map[a] : -1;
    const nb = isVertex(c, b) ? map[b] : -1;
    const key = ek(na, nb);
    if (na < 0 || nb < 0 || !edges.has(key) || kept.has(key)) continue;
    kept.add(key);
    out.creases.push([na, nb]);
  }
  return { cage: out, map };
}
