// Changing a cage's topology: deleting, filling holes, bridging open edges and welding vertices.
import { ek, ekVerts } from '../acc/key';
import type { Cage, Selection, V3 } from './model';
import { add, cloneCage, len, mul, noSel, sub } from './model';
import { compact, edgeMap, isVertex, neighboursIn, vertexFaces } from './topology';

/** The position of side (a, b), running from a to b, in face f, or −1. */
const sideAt = (f: readonly number[], a: number, b: number): number =>
  f.findIndex((v, i) => v === a && f[(i + 1) % f.length] === b);

/** f from index `from` on, round the loop, up to and including index `to`. */
const span = (f: readonly number[], from: number, to: number): number[] => {
  const out: number[] = [];
  for (let i = from; ; i = (i + 1) % f.length) {
    out.push(f[i]);
    if (i === to || out.length > f.length) return out;
  }
};

/** Merges the two faces on edge (a, b) into one, wound as the first; null unless exactly two faces have it. */
function dissolve(faces: number[][], key: string): number[][] | null {
  const [p, q] = ekVerts(key);
  const owners = faces.flatMap((f, fi) => (sideAt(f, p, q) >= 0 || sideAt(f, q, p) >= 0 ? [fi] : []));
  if (owners.length !== 2) return null;
  const f1 = faces[owners[0]];
  let f2 = faces[owners[1]];
  const [a, b] = sideAt(f1, p, q) >= 0 ? [p, q] : [q, p];
  // a neighbour wound the same way as the first face joins it turned round
  if (sideAt(f2, a, b) >= 0) f2 = [...f2].reverse();
  // found by the side, not the vertex, in case a face passes through a or b twice
  const i1 = sideAt(f1, a, b);
  const i2 = sideAt(f2, b, a);
  const merged = [...span(f1, (i1 + 1) % f1.length, i1), ...span(f2, (i2 + 1) % f2.length, i2).slice(1, -1)];
  return [...faces.filter((_, fi) => fi !== owners[0] && fi !== owners[1]), merged];
}

/** Takes out of every face the vertices with two neighbours whose two edges both have two faces. */
function dropInlineVertices(c: Cage): Cage {
  const map = edgeMap(c);
  const vf = vertexFaces(c);
  const drop = new Set<number>();
  vf.forEach((faces, v) => {
    const nb = neighboursIn(c, faces, v);
    if (nb.length === 2 && nb.every((w) => map.get(ek(v, w))?.length === 2)) drop.add(v);
  });
  return drop.size === 0 ? c : { ...c, faces: c.faces.map((f) => f.filter((v) => !drop.has(v))) };
}

/**
 * Removes the selected faces, the faces of selected open edges and every face on a selected vertex, and
 * dissolves selected inner edges by merging their two faces; the cage is then compacted.
 */
export function deleteSel(c: Cage, sel: Selection): Cage {
  const map = edgeMap(c);
  const keys = sel.edges.filter((k) => map.has(k));
  const inner = keys.filter((k) => map.get(k)!.length === 2);
  const gone = new Set(sel.faces);
  for (const k of keys) if (map.get(k)!.length === 1) gone.add(map.get(k)![0]);
  const verts = new Set(sel.verts);
  c.faces.forEach((f, fi) => {
    if (f.some((v) => verts.has(v))) gone.add(fi);
  });
  let out: Cage = { ...cloneCage(c), faces: c.faces.filter((_, fi) => !gone.has(fi)).map((f) => [...f]) };
  if (inner.length > 0) {
    for (const k of inner) out.faces = dissolve(out.faces, k) ?? out.faces;
    for (let pass = 0; pass < 3; pass++) {
      const next = dropInlineVertices(out);
      if (next === out) break;
      out = next;
    }
  }
  return compact(out).cage;
}

/** For each vertex, where the open edge leaving it in its face's winding goes (the first such edge). */
function openLinks(c: Cage): Map<number, number> {
  const next = new Map<number, number>();
  for (const [key, faces] of edgeMap(c)) {
    if (faces.length !== 1) continue;
    const f = c.faces[faces[0]];
    const [a, b] = ekVerts(key);
    const [p, q] = sideAt(f, a, b) >= 0 ? [a, b] : [b, a];
    if (!next.has(p)) next.set(p, q);
  }
  return next;
}

/** Closes each hole that a selected vertex or edge lies on with one new face; null when none is found. */
export function fillHole(c: Cage, sel: Selection): { cage: Cage; sel: Selection } | null {
  const next = openLinks(c);
  const used = new Set<number>();
  const loops: number[][] = [];
  const starts = [...sel.verts, ...sel.edges.flatMap((k) => ekVerts(k))];
  for (const start of starts) {
    if (used.has(start) || !next.has(start)) continue;
    const loop = [start];
    const onLoop = new Set(loop);
    let v = next.get(start);
    // a run that comes back to some other vertex than its start never closes: give it up at once
    for (let step = 0; v !== undefined && v !== start && !onLoop.has(v) && step < 100000; step++) {
      loop.push(v);
      onLoop.add(v);
      v = next.get(v);
    }
    if (v !== start || loop.length < 3) continue;
    loop.forEach((w) => used.add(w));
    loops.push(loop);
  }
  if (loops.length === 0) return null;
  const out = cloneCage(c);
  const faces = loops.map((loop) => out.faces.push([...loop].reverse()) - 1);
  return { cage: out, sel: { ...noSel(), faces } };
}

/** The connected runs of the given edges as vertex lists; a closed run repeats its first vertex at the end. */
function chains(keys: readonly string[]): number[][] | null {
  const nb = new Map<number, number[]>();
  const link = (a: number, b: number) => nb.set(a, [...(nb.get(a) ?? []), b]);
  for (const k of new Set(keys)) {
    const [a, b] = ekVerts(k);
    link(a, b);
    link(b, a);
  }
  if ([...nb.values()].some((list) => list.length > 2)) return null;
  const seen = new Set<number>();
  const out: number[][] = [];
  for (const first of nb.keys()) {
    if (seen.has(first)) continue;
    // walk to one end of the run, or round to the first vertex when it has none
    const component = new Set([first]);
    for (const v of component) for (const w of nb.get(v)!) component.add(w);
    const start = [...component].find((v) => nb.get(v)!.length === 1) ?? first;
    const run = [start];
    seen.add(start);
    for (let v = start; ;) {
      const w = nb.get(v)!.find((u) => !seen.has(u));
      if (w === undefined) break;
      run.push(w);
      seen.add(w);
      v = w;
    }
    if (run.length > 2 && nb.get(start)!.length === 2) run.push(start);
    out.push(run);
  }
  return out;
}

/** Joins two runs of open edges of equal length with quads; null unless there are exactly two such runs. */
export function bridge(c: Cage, keys: readonly string[]): Cage | null {
  const map = edgeMap(c);
  // an edge to a missing vertex has no position to bridge from
  const open = keys.filter((k) => map.get(k)?.length === 1 && ekVerts(k).every((v) => isVertex(c, v)));
  const runs = chains(open);
  if (!runs || runs.length !== 2) return null;
  const [p, q0] = runs;
  if (p.length !== q0.length || p.length < 2) return null;
  const q1 = [...q0].reverse();
  const spread = (q: number[]) => p.reduce((s, v, i) => s + len(sub(c.verts[v], c.verts[q[i]])), 0);
  const q = spread(q1) < spread(q0) ? q1 : q0;
  const out = cloneCage(c);
  for (let i = 0; i + 1 < p.length; i++) {
    const f = c.faces[map.get(ek(p[i], p[i + 1]))![0]];
    out.faces.push(
      sideAt(f, p[i], p[i + 1]) >= 0 ? [p[i + 1], p[i], q[i], q[i + 1]] : [p[i], p[i + 1], q[i + 1], q[i]],
    );
  }
  return out;
}

/** Merges the vertices into the first, at their mean position; null for fewer than two. */
export function weld(c: Cage, verts: readonly number[]): Cage | null {
  const vs = [...new Set(verts)].filter((v) => isVertex(c, v));
  if (vs.length < 2) return null;
  const [keep] = vs;
  const to = (v: number) => (vs.includes(v) ? keep : v);
  const out = cloneCage(c);
  out.verts[keep] = mul(
    vs.reduce<V3>((s, v) => add(s, c.verts[v]), [0, 0, 0]),
    1 / vs.length,
  );
  out.faces = c.faces.map((f) => f.map(to));
  out.creases = c.creases.map(([a, b]): [number, number] => [to(a), to(b)]).filter(([a, b]) => a !== b);
  return compact(out).cage;
}
