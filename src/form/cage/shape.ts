// Creases and flattening: the edges a crease command applies to, setting them, and pressing vertices into a plane.
import { eigenSymmetric3 } from '../../mesh/ops/fit';
import { ek, ekVerts } from '../acc/key';
import type { Cage, Selection, V3 } from './model';
import { add, cloneCage, dot, mul, sub } from './model';
import { edgeMap, isVertex } from './topology';
import { moveVerts, type SymMap } from './symmetry';

/** The selected edges, every cage edge between two selected vertices and every side of the selected faces. */
export function selEdges(c: Cage, sel: Selection): string[] {
  const map = edgeMap(c);
  const out = new Set<string>(sel.edges.filter((k) => map.has(k)));
  const verts = new Set(sel.verts);
  for (const k of map.keys()) if (ekVerts(k).every((v) => verts.has(v))) out.add(k);
  for (const fi of sel.faces) {
    const f = c.faces[fi] ?? [];
    f.forEach((v, i) => out.add(ek(v, f[(i + 1) % f.length])));
  }
  return [...out];
}

/** The cage with the given edges creased (on) or smooth (off); keys that name no cage edge are left out. */
export function setCrease(c: Cage, keys: readonly string[], on: boolean): Cage {
  const map = edgeMap(c);
  const given = new Set(keys.filter((k) => map.has(k)));
  const out = cloneCage(c);
  if (!on) {
    out.creases = out.creases.filter(([a, b]) => !given.has(ek(a, b)));
    return out;
  }
  const have = new Set(out.creases.map(([a, b]) => ek(a, b)));
  for (const k of given) if (!have.has(k)) out.creases.push(ekVerts(k));
  return out;
}

/** Presses the vertices onto their plane of least spread through their centroid; fewer than three stay put. */
export function flatten(c: Cage, verts: readonly number[], sym: SymMap | null): Cage {
  const vs = [...new Set(verts)].filter((v) => isVertex(c, v));
  if (vs.length < 3) return c;
  const centroid = mul(
    vs.reduce<V3>((s, v) => add(s, c.verts[v]), [0, 0, 0]),
    1 / vs.length,
  );
  const cov = [0, 0, 0, 0, 0, 0, 0, 0, 0];
  for (const v of vs) {
    const d = sub(c.verts[v], centroid);
    for (let i = 0; i < 3; i++) for (let j = 0; j < 3; j++) cov[i * 3 + j] += d[i] * d[j];
  }
  const n = eigenSymmetric3(cov).vectors[0];
  const moved = new Map(vs.map((v): [number, V3] => [v, sub(c.verts[v], mul(n, dot(sub(c.verts[v], centroid), n)))]));
  return moveVerts(c, moved, sym);
}
