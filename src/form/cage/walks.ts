// The loop and ring walks that a double-click selects: edge loops, edge rings and face loops.
import { ek, ekVerts } from '../acc/key';
import type { Cage } from './model';
import { edgeMap, isBoundary, neighboursIn, vertexFaces, type EdgeMap } from './topology';

/** The run of open edges through an open edge, or the straight loop through an inner edge, as edge keys. */
export function edgeLoop(c: Cage, key: string): string[] {
  const map = edgeMap(c);
  const faces = map.get(key);
  if (!faces) return [];
  const vf = vertexFaces(c);
  const open = faces.length === 1;
  const [a, b] = ekVerts(key);
  const loop = [key];
  const inLoop = new Set(loop);
  for (const [from, start, put] of [
    [a, b, (k: string) => loop.push(k)],
    [b, a, (k: string) => loop.unshift(k)],
  ] as const) {
    let prev = from;
    let cur = start;
    let last = faces;
    for (let step = 0; step < (open ? 100000 : 10000); step++) {
      // a face may name a missing vertex: the walk ends there
      const around = vf[cur] ?? [];
      if (!open && (around.length !== 4 || around.some((f) => c.faces[f].length !== 4))) break;
      const next = neighboursIn(c, around, cur).find(
        (w) => w !== prev && (open ? isBoundary(map, ek(cur, w)) : !sharesFace(map, ek(cur, w), last)),
      );
      if (next === undefined) break;
      const k = ek(cur, next);
      if (inLoop.has(k)) break;
      inLoop.add(k);
      put(k);
      last = map.get(k) ?? [];
      prev = cur;
      cur = next;
    }
  }
  return loop;
}

const sharesFace = (map: EdgeMap, key: string, faces: readonly number[]): boolean =>
  (map.get(key) ?? []).some((f) => faces.includes(f));

export interface EdgeRing {
  /** The edges crossed, each as (x, y) with every x on the same side of the ring. */
  ring: [number, number][];
  /** The quads between them, in ring order, each once. */
  faces: number[];
  closed: boolean;
}

/** The quads across an edge and the edges opposite in them, as far as the quads go or until the ring closes. */
export function edgeRing(c: Cage, key: string): EdgeRing {
  const map = edgeMap(c);
  const [a, b] = ekVerts(key);
  const ring: [number, number][] = [[a, b]];
  const seen = new Set([key]);
  const faces: number[] = [];
  let closed = false;
  (map.get(key) ?? []).slice(0, 2).forEach((start, walk) => {
    if (closed) return;
    const put = <T>(list: T[], x: T) => (walk === 0 ? list.push(x) : list.unshift(x));
    let [x, y] = [a, b];
    let f = start;
    for (let step = 0; step < 10000; step++) {
      const face = c.faces[f];
      if (face.length !== 4) break;
      const i = face.indexOf(x);
      const at = (k: number) => face[(i + k) % 4];
      const opp: [number, number] = at(1) === y ? [at(3), at(2)] : [at(1), at(2)];
      put(faces, f);
      const k = ek(opp[0], opp[1]);
      if (seen.has(k)) {
        closed = true;
        break;
      }
      seen.add(k);
      put(ring, opp);
      const next = map.get(k)?.find((g) => g !== f);
      if (next === undefined) break;
      [x, y] = opp;
      f = next;
    }
  });
  return { ring, faces: [...new Set(faces)], closed };
}

/** The quads of the ring through `nearEdge` (a side of the face), or through its first side; a non-quad alone. */
export function faceLoop(c: Cage, face: number, nearEdge?: string): number[] {
  const f = c.faces[face];
  if (!f) return [];
  if (f.length !== 4) return [face];
  const sides = f.map((v, i) => ek(v, f[(i + 1) % 4]));
  return edgeRing(c, nearEdge && sides.includes(nearEdge) ? nearEdge : sides[0]).faces;
}
