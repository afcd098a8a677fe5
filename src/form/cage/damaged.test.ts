// Cages whose faces name missing vertices, as a damaged document can bring, and symmetry maps made for an older
// cage: the cage functions answer with what the sound part allows instead of throwing.
import { describe, expect, it } from 'vitest';
import { ek } from '../acc/key';
import { extrudeEdges, extrudeFaces } from './extrude';
import { bridge } from './mend';
import { frameOf, type Cage } from './model';
import { subdivideFaces } from './split';
import { moveVerts, symmetryMap, symSelection } from './symmetry';
import { prim } from './testCages';
import { faceCenter, faceNormal, isVertex } from './topology';
import { edgeLoop } from './walks';

/** A unit quad, a triangle on its edge 0–1 through the missing vertex 9, and a quad through missing 7 and 8. */
const damaged = (): Cage => ({
  verts: [
    [0, 0, 0],
    [1, 0, 0],
    [1, 1, 0],
    [0, 1, 0],
  ],
  faces: [
    [0, 1, 2, 3],
    [1, 0, 9],
    [2, 1, 7, 8],
  ],
  creases: [],
});

/** Whether each of the faces names vertices only. */
const sound = (c: Cage, faces: number[]): boolean => faces.every((fi) => c.faces[fi].every((v) => isVertex(c, v)));
const from = (n: number, c: Cage) => Array.from({ length: c.faces.length - n }, (_, i) => n + i);

describe('a cage whose faces name missing vertices', () => {
  it('centres and turns a damaged face by the corners it has, and a missing face at the origin', () => {
    expect(faceCenter(damaged(), 1)).toEqual([0.5, 0, 0]);
    expect(faceNormal(damaged(), 1).every(Number.isFinite)).toBe(true);
    expect(faceCenter(damaged(), 5)).toEqual([0, 0, 0]);
    expect(faceNormal(damaged(), 5)).toEqual([0, 0, 0]);
  });

  it('extrudes the sound faces of the region only', () => {
    const c = damaged();
    const out = extrudeFaces(c, [0, 1, 2]);
    expect(out.sel.faces).toEqual([0]);
    expect(out.cage.verts).toHaveLength(8);
    expect(out.cage.faces).toHaveLength(3 + 4);
    expect(out.cage.faces.slice(1, 3)).toEqual(c.faces.slice(1, 3));
    expect(sound(out.cage, [0, ...from(3, out.cage)])).toBe(true);
  });

  it('extrudes the open edges between vertices only', () => {
    const c = damaged();
    const out = extrudeEdges(c, [ek(0, 9), ek(1, 7), ek(2, 3)])!;
    expect(out.cage.faces.slice(3)).toEqual([[3, 2, 4, 5]]);
    expect(extrudeEdges(c, [ek(0, 9), ek(1, 7)])).toBeNull();
  });

  it('subdivides the sound faces only, the others taking the new midpoints', () => {
    const c = damaged();
    const out = subdivideFaces(c, [1, 0, 2]);
    expect(out.sel.faces).toHaveLength(4);
    expect(out.cage.verts).toHaveLength(4 + 4 + 1);
    expect(out.cage.faces.filter((f) => f.includes(9))).toEqual([[1, 4, 0, 9]]);
    expect(sound(out.cage, out.sel.faces)).toBe(true);
  });

  it('bridges open edges between vertices only', () => {
    // two runs of one edge each: 2–3 along the quad, and 0–9 that has no position at its far end
    expect(bridge(damaged(), [ek(2, 3), ek(0, 9)])).toBeNull();
  });

  it('ends an edge loop where it reaches a missing vertex', () => {
    const c = prim('plane', { faces: [2, 2, 1] });
    // vertex 7, on the border beyond the middle vertex 4, is gone from the faces' point of view
    const faces = c.faces.map((f) => f.map((v) => (v === 7 ? 99 : v)));
    expect(edgeLoop({ ...c, faces }, ek(1, 4))).toEqual([ek(1, 4), ek(4, 99)]);
  });
});

describe('a symmetry map made for an older cage', () => {
  const frame = frameOf({ origin: [0.5, 0.5, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
  const c = damaged();
  const sym = symmetryMap(c, frame, { mirror: [true, false, false] })!;
  const grown: Cage = { ...c, verts: [...c.verts, [5, 5, 5]] };

  it('moves a vertex it does not know where it is put, and a known one with its image', () => {
    const out = moveVerts(
      grown,
      new Map([
        [4, [6, 6, 6]],
        [0, [-1, 0, 0]],
      ]),
      sym,
    );
    expect(out.verts[4]).toEqual([6, 6, 6]);
    expect(out.verts[0]).toEqual([-1, 0, 0]);
    expect(out.verts[1]).toEqual([2, 0, 0]);
  });

  it('selects a vertex it does not know alone', () => {
    expect(symSelection(grown, { verts: [4, 0], edges: [], faces: [] }, sym).verts).toEqual([4, 0, 1]);
  });
});
