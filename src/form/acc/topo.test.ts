// The preview's flat topology against the same tables built the plain way from the face lists, on triangle
// cages (all of which go through two subdivision steps) with the cases that bend the rules: an open edge, a
// crease, an edge of three faces and a face that comes back to a vertex.
import { describe, expect, it } from 'vitest';
import { PRIM_DEFAULTS, primitive } from '../cage';
import { ek } from './key';
import { textOrder } from './subdivide';
import { faceLists, flatFaces, Topo } from './topo';
import type { CageData, V3 } from './types';

/** The box of n a side with each quad split into two triangles along a diagonal. */
function triangleBox(n: number): CageData {
  const c = primitive({ ...PRIM_DEFAULTS.box, faces: [n, n, n] });
  return { verts: c.verts, faces: c.faces.flatMap(([a, b, d, e]) => [[a, b, d], [a, d, e]]) }; // prettier-ignore
}

/** A triangle box opened at one face, creased along one side, with a fin on an edge and a face that comes back to a vertex. */
function bentTriangleBox(): CageData & { creases: [number, number][] } {
  const c = triangleBox(3);
  const [a, b] = c.faces[5];
  const verts: V3[] = [...c.verts, [0, 0, 99], [1, 2, 99]];
  const fin = [b, a, verts.length - 1];
  const [p, q, r] = c.faces[20];
  const folded = [p, q, r, q, verts.length - 2];
  const faces = [...c.faces.slice(1, 20), folded, ...c.faces.slice(21), fin];
  const creases: [number, number][] = [
    [c.faces[30][0], c.faces[30][1]],
    [c.faces[31][1], c.faces[31][2]],
  ];
  return { verts, faces, creases };
}

/** The tables the plain way: edges as first met by key, the faces on each, at each vertex, and the neighbours. */
function plain(nv: number, faces: number[][], creases: Set<string>) {
  const edges = new Map<string, number[]>();
  const vertFaces: number[][] = Array.from({ length: nv }, () => []);
  faces.forEach((f, fi) =>
    f.forEach((v, i) => {
      const key = ek(v, f[(i + 1) % f.length]);
      if (!edges.has(key)) edges.set(key, []);
      edges.get(key)!.push(fi);
      vertFaces[v].push(fi);
    }),
  );
  const neighbours = vertFaces.map((list, v) => {
    const out: number[] = [];
    for (const fi of list) {
      const f = faces[fi];
      const k = f.indexOf(v);
      for (const w of [f[(k + f.length - 1) % f.length], f[(k + 1) % f.length]]) if (!out.includes(w)) out.push(w);
    }
    return out;
  });
  const sharp = [...edges].filter(([key, on]) => on.length === 1 || creases.has(key)).map(([key]) => key);
  return { edges, vertFaces, neighbours, sharp: new Set(sharp) };
}

describe('Topo', () => {
  it.each<[string, CageData]>([
    ['a closed triangle box of 4 a side', triangleBox(4)],
    ['a triangle box opened, creased, finned and folded', bentTriangleBox()],
  ])('has the tables of %s that the face lists give', (_, cage) => {
    const nv = cage.verts.length;
    const creases = new Set((cage.creases ?? []).map(([a, b]) => ek(a, b)));
    const want = plain(nv, cage.faces, creases);
    for (const faces of [cage.faces, flatFaces(cage.faces)]) {
      const topo = new Topo(nv, faces, creases);
      expect(topo.faces).toEqual(cage.faces);
      expect(topo.edges.map(([a, b]) => ek(a, b))).toEqual([...want.edges.keys()]);
      expect(topo.facesOf).toEqual([...want.edges.values()]);
      expect(topo.vertFaces).toEqual(want.vertFaces);
      expect(Array.from({ length: nv }, (_, v) => Array.from(topo.neighbours(v)))).toEqual(want.neighbours);
      expect(topo.sharp).toEqual(want.sharp);
      expect(topo.sides).toEqual(
        cage.faces.map((f) => f.map((v, i) => [...want.edges.keys()].indexOf(ek(v, f[(i + 1) % f.length])))),
      );
      // every pair of vertices: an edge exactly where some face has that side
      for (let a = 0; a < nv; a++)
        for (let b = 0; b < nv; b++) {
          const e = topo.edge(a, b);
          expect(e >= 0 ? ek(...topo.edges[e]) : null).toBe(want.edges.has(ek(a, b)) ? ek(a, b) : null);
        }
      expect(Array.from(textOrder(topo, nv), (e) => ek(...topo.edges[e]))).toEqual([...want.edges.keys()].sort());
    }
  });

  it('gives back the face lists it was given flat', () => {
    const faces = bentTriangleBox().faces;
    expect(faceLists(flatFaces(faces))).toEqual(faces);
  });
});
