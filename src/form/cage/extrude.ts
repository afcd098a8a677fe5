// Extruding faces and open edges: copies of the outline vertices joined to the old ones by wall quads.
import { ek, ekVerts } from '../acc/key';
import type { Cage, Selection } from './model';
import { cloneCage, noSel } from './model';
import { edgeMap, isSoundFace, isVertex } from './topology';

/** The extruded cage, the vertices a drag then moves, the selection, and each copied vertex's copy. */
export interface Extruded {
  cage: Cage;
  moving: number[];
  sel: Selection;
  dup: Map<number, number>;
}

/** A copy of v at the same position, made once. */
function copier(out: Cage, dup: Map<number, number>): (v: number) => number {
  return (v) => {
    let c = dup.get(v);
    if (c === undefined) {
      c = out.verts.length;
      out.verts.push([...out.verts[v]]);
      dup.set(v, c);
    }
    return c;
  };
}

/**
 * Detaches the region of faces along its outline and joins it back with wall quads, ready to be moved off.
 * Inner vertices of the region stay shared; creases inside the region go with it.
 */
export function extrudeFaces(c: Cage, faces: readonly number[]): Extruded {
  // a face naming a missing vertex has nothing to copy: it stays where it is
  const region = [...new Set(faces)].filter((f) => isSoundFace(c, f));
  const inRegion = new Set(region);
  const map = edgeMap(c);
  const out = cloneCage(c);
  const dup = new Map<number, number>();
  const copy = copier(out, dup);
  const outline: [number, number][] = [];
  for (const fi of region) {
    const f = c.faces[fi];
    f.forEach((a, i) => {
      const b = f[(i + 1) % f.length];
      if ((map.get(ek(a, b)) ?? []).filter((g) => inRegion.has(g)).length !== 1) return;
      outline.push([a, b]);
      copy(a);
      copy(b);
    });
  }
  for (const fi of region) out.faces[fi] = c.faces[fi].map((v) => dup.get(v) ?? v);
  for (const [a, b] of outline) out.faces.push([a, b, copy(b), copy(a)]);
  out.creases = c.creases.map(([a, b]): [number, number] => {
    const owners = map.get(ek(a, b));
    return owners && owners.every((g) => inRegion.has(g)) ? [dup.get(a) ?? a, dup.get(b) ?? b] : [a, b];
  });
  const moving = [...new Set(region.flatMap((fi) => out.faces[fi]))];
  return { cage: out, moving, sel: { ...noSel(), faces: region }, dup };
}

/** Pulls a wall quad out of every given open edge; null when none of them is open. */
export function extrudeEdges(c: Cage, keys: readonly string[]): Extruded | null {
  const map = edgeMap(c);
  const open = [...new Set(keys)].filter((k) => map.get(k)?.length === 1 && ekVerts(k).every((v) => isVertex(c, v)));
  if (open.length === 0) return null;
  const out = cloneCage(c);
  const dup = new Map<number, number>();
  const copy = copier(out, dup);
  const edges: string[] = [];
  for (const key of open) {
    const f = c.faces[map.get(key)![0]];
    const i = f.findIndex((v, k) => ek(v, f[(k + 1) % f.length]) === key);
    const [a, b] = [f[i], f[(i + 1) % f.length]];
    out.faces.push([b, a, copy(a), copy(b)]);
    edges.push(ek(copy(a), copy(b)));
  }
  return { cage: out, moving: [...dup.values()], sel: { ...noSel(), edges }, dup };
}
