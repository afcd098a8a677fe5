// Cutting faces: inserting an edge loop across a ring of quads, and subdividing faces into quads.
import { ek } from '../acc/key';
import type { Cage, Selection, V3 } from './model';
import { add, cloneCage, mul, noSel, sub } from './model';
import { edgeMap, faceCenter, isSoundFace } from './topology';
import { edgeRing } from './walks';

/** The face with the new point of each of its sides, where a side has one, put between the side's ends. */
function withPoints(f: readonly number[], point: ReadonlyMap<string, number>): number[] {
  return f.flatMap((v, i) => {
    const m = point.get(ek(v, f[(i + 1) % f.length]));
    return m === undefined ? [v] : [v, m];
  });
}

/** Each crease through a new point becomes the two creases on either side of it. */
function splitCreases(creases: readonly [number, number][], point: ReadonlyMap<string, number>): [number, number][] {
  return creases.flatMap(([a, b]): [number, number][] => {
    const m = point.get(ek(a, b));
    return m === undefined
      ? [[a, b]]
      : [
          [a, m],
          [m, b],
        ];
  });
}

/**
 * Cuts every quad of the edge ring through `key` in two along a new edge loop at parameter t across the ring's
 * edges; faces beside the ring take the new points into their sides. The selection is the new edges.
 */
export function insertEdgeLoop(c: Cage, key: string, t = 0.5): { cage: Cage; sel: Selection } {
  const out = cloneCage(c);
  const point = new Map<string, number>();
  if (!edgeMap(c).has(key)) return { cage: out, sel: noSel() };
  for (const [x, y] of edgeRing(c, key).ring) {
    const k = ek(x, y);
    if (point.has(k) || !c.verts[x] || !c.verts[y]) continue;
    point.set(k, out.verts.length);
    out.verts.push(add(c.verts[x], mul(sub(c.verts[y], c.verts[x]), t)));
  }
  if (point.size === 0) return { cage: out, sel: noSel() };
  const edges: string[] = [];
  out.faces = c.faces.flatMap((f) => {
    if (f.length === 4) {
      for (const s of [0, 1]) {
        const [A, B, C, D] = [0, 1, 2, 3].map((k) => f[(s + k) % 4]);
        const m = point.get(ek(A, B));
        const q = point.get(ek(C, D));
        if (m === undefined || q === undefined) continue;
        edges.push(ek(m, q));
        return [withPoints([A, m, q, D], point), withPoints([m, B, C, q], point)];
      }
    }
    return [withPoints(f, point)];
  });
  out.creases = splitCreases(c.creases, point);
  return { cage: out, sel: { ...noSel(), edges } };
}

/**
 * Splits each given face into one quad per corner round a new centre vertex, through new midpoints of its sides;
 * neighbouring faces take the midpoints into their sides. The selection is the new quads.
 */
export function subdivideFaces(c: Cage, faces: readonly number[]): { cage: Cage; sel: Selection } {
  // a face naming a missing vertex has no midpoints to make: it is left as it is
  const chosen = new Set(faces.filter((f) => isSoundFace(c, f)));
  const out = cloneCage(c);
  const point = new Map<string, number>();
  for (const fi of chosen) {
    const f = c.faces[fi];
    f.forEach((v, i) => {
      const k = ek(v, f[(i + 1) % f.length]);
      if (point.has(k)) return;
      point.set(k, out.verts.length);
      out.verts.push(mul(add(c.verts[v], c.verts[f[(i + 1) % f.length]]), 0.5));
    });
  }
  const sel: number[] = [];
  out.faces = [];
  c.faces.forEach((f, fi) => {
    if (!chosen.has(fi)) {
      out.faces.push(withPoints(f, point));
      return;
    }
    const centre = out.verts.length;
    out.verts.push(faceCenter(c, fi) as V3);
    const mid = (i: number) => point.get(ek(f[(i + f.length) % f.length], f[(i + 1 + f.length) % f.length]))!;
    f.forEach((v, i) => {
      sel.push(out.faces.length);
      out.faces.push([v, mid(i), centre, mid(i - 1)]);
    });
  });
  out.creases = splitCreases(c.creases, point);
  return { cage: out, sel: { ...noSel(), faces: sel } };
}
