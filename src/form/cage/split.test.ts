// Inserting edge loops and subdividing faces: counts, where the new points sit, and what neighbours receive.
import { describe, expect, it } from 'vitest';
import { ek, ekVerts } from '../acc/key';
import type { Cage } from './model';
import { insertEdgeLoop, subdivideFaces } from './split';
import { consistentlyWound, prim, signedVolume, strip } from './testCages';
import { isClosed } from './topology';
import { edgeLoop } from './walks';

/** strip(2) with a triangle below its first quad, on the side 0–1: vertex 6 is the triangle's tip. */
const stripAndTriangle = (): Cage => {
  const c = strip(2);
  return { ...c, verts: [...c.verts, [0.5, -1, 0]], faces: [...c.faces, [1, 0, 6]] };
};

describe('insertEdgeLoop', () => {
  it.each([0.5, 0.25])('cuts every quad round a cylinder at t = %f', (t) => {
    const c = prim('cylinder');
    const out = insertEdgeLoop(c, ek(0, 8), t);
    expect(out.cage.verts).toHaveLength(26 + 8);
    expect(out.cage.faces).toHaveLength(24 + 8);
    for (const v of out.cage.verts.slice(26)) expect(v[2]).toBeCloseTo(-25 + 25 * t, 12);
    expect(isClosed(out.cage)).toBe(true);
    expect(consistentlyWound(out.cage)).toBe(true);
    expect(signedVolume(out.cage)).toBeCloseTo(signedVolume(c), 6);
    // the new edges make one loop that a double-click would select again
    expect(out.sel.edges).toHaveLength(8);
    expect(edgeLoop(out.cage, out.sel.edges[0]).sort()).toEqual([...out.sel.edges].sort());
  });

  it('cuts a strip along its length', () => {
    const out = insertEdgeLoop(strip(3), ek(1, 5));
    expect(out.cage.faces).toHaveLength(6);
    expect(out.cage.verts.slice(8).map((v) => v[1])).toEqual([0.5, 0.5, 0.5, 0.5]);
    expect(out.sel.edges).toHaveLength(3);
    expect(consistentlyWound(out.cage)).toBe(true);
  });

  it('puts the new points into the sides of faces beside the ring and splits creases through them', () => {
    const c: Cage = { ...stripAndTriangle(), creases: [[1, 0]] };
    const out = insertEdgeLoop(c, ek(0, 1));
    const [m, q] = [7, 8];
    expect(out.cage.verts[m]).toEqual([0.5, 0, 0]);
    expect(out.cage.faces).toEqual([
      [0, m, q, 3],
      [m, 1, 4, q],
      [1, 2, 5, 4],
      [1, m, 0, 6],
    ]);
    expect(out.cage.creases).toEqual([
      [1, m],
      [m, 0],
    ]);
    expect(out.sel.edges).toEqual([ek(m, q)]);
    expect(consistentlyWound(out.cage)).toBe(true);
  });

  it('changes nothing for a key that is no edge', () => {
    expect(insertEdgeLoop(strip(2), ek(0, 5))).toEqual({ cage: strip(2), sel: { verts: [], edges: [], faces: [] } });
  });
});

describe('subdivideFaces', () => {
  it('makes three quads round a centre of a triangle, and its neighbour takes the midpoint', () => {
    const c: Cage = { ...stripAndTriangle(), creases: [[0, 1]] };
    const out = subdivideFaces(c, [2]);
    expect(out.cage.verts).toHaveLength(7 + 3 + 1);
    expect(out.cage.faces.map((f) => f.length)).toEqual([5, 4, 4, 4, 4]);
    expect(out.sel.faces).toEqual([2, 3, 4]);
    const centre = out.cage.verts[10];
    [0, 1, 2].forEach((k) => expect(centre[k]).toBeCloseTo([0.5, -1 / 3, 0][k], 12));
    expect(out.cage.faces[0]).toEqual([0, 7, 1, 4, 3]);
    expect(out.cage.verts[7]).toEqual([0.5, 0, 0]);
    expect(out.cage.creases).toEqual([
      [0, 7],
      [7, 1],
    ]);
    expect(consistentlyWound(out.cage)).toBe(true);
  });

  it.each<[string, number[], number, number, number[]]>([
    // what, faces, vertices after, faces after, corner counts of the faces not chosen
    ['every box face', Array.from({ length: 24 }, (_, i) => i), 26 + 48 + 24, 96, []],
    ['one box face', [0], 26 + 4 + 1, 27, [5, 5, 5, 5]],
  ])('keeps the box closed and its volume when subdividing %s', (_what, faces, nv, nf, grown) => {
    const box = prim('box');
    const out = subdivideFaces(box, faces);
    expect(out.cage.verts).toHaveLength(nv);
    expect(out.cage.faces).toHaveLength(nf);
    expect(out.sel.faces).toHaveLength(faces.length * 4);
    expect(out.sel.faces.every((f) => out.cage.faces[f].length === 4)).toBe(true);
    expect(out.cage.faces.filter((f) => f.length !== 4).map((f) => f.length)).toEqual(grown);
    expect(isClosed(out.cage)).toBe(true);
    expect(consistentlyWound(out.cage)).toBe(true);
    expect(signedVolume(out.cage)).toBeCloseTo(64000, 6);
  });

  it('puts each midpoint halfway along its side', () => {
    const out = subdivideFaces(strip(1), [0]);
    const mids = out.cage.verts.slice(4, 8);
    expect(mids).toEqual([
      [0.5, 0, 0],
      [1, 0.5, 0],
      [0.5, 1, 0],
      [0, 0.5, 0],
    ]);
    expect(out.cage.faces.every((f) => f.includes(8))).toBe(true);
    expect(ekVerts(ek(4, 8))).toEqual([4, 8]);
  });
});
