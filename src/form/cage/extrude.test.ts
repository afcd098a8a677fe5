// Extruding faces and open edges: counts, closedness, winding and the volume gained once the copies move.
import { describe, expect, it } from 'vitest';
import { ek } from '../acc/key';
import type { Cage, V3 } from './model';
import { add, mul } from './model';
import { extrudeEdges, extrudeFaces } from './extrude';
import { moveVerts } from './symmetry';
import { consistentlyWound, prim, signedVolume, strip } from './testCages';
import { edgeMap, faceCenter, isBoundary, isClosed } from './topology';

/** The cage with the given vertices moved by d. */
const shift = (c: Cage, verts: number[], d: V3) =>
  moveVerts(c, new Map(verts.map((v) => [v, add(c.verts[v], d)])), null);
const facesAt = (c: Cage, centres: string[]) =>
  centres.map((p) => c.faces.findIndex((_, f) => faceCenter(c, f).join() === p));

describe('extrudeFaces', () => {
  it.each<[string, string[], number, number, number]>([
    // what, face centres, copies, moving, volume gained when lifted by 10
    ['one box face', ['10,10,20'], 4, 4, 20 * 20 * 10],
    ['two neighbouring faces', ['10,10,20', '10,-10,20'], 6, 6, 20 * 40 * 10],
    [
      'the whole top, keeping its middle vertex shared',
      ['10,10,20', '10,-10,20', '-10,10,20', '-10,-10,20'],
      8,
      9,
      40 * 40 * 10,
    ],
  ])('extrudes %s into a closed cage', (_what, centres, copies, moving, gained) => {
    const box = prim('box');
    const faces = facesAt(box, centres);
    const out = extrudeFaces(box, faces);
    expect(out.cage.verts).toHaveLength(26 + copies);
    expect(out.dup.size).toBe(copies);
    expect(out.cage.faces).toHaveLength(24 + copies);
    expect(out.moving).toHaveLength(moving);
    expect(out.sel).toEqual({ verts: [], edges: [], faces });
    // the old corners stay with the faces round the region
    for (const v of out.dup.keys())
      expect(out.cage.faces.some((f, fi) => !faces.includes(fi) && f.includes(v))).toBe(true);
    expect(isClosed(out.cage)).toBe(true);
    expect(consistentlyWound(out.cage)).toBe(true);
    const lifted = shift(out.cage, out.moving, [0, 0, 10]);
    expect(signedVolume(lifted)).toBeCloseTo(64000 + gained, 6);
  });

  it('walls the open border of a sheet too', () => {
    const out = extrudeFaces(strip(1), [0]);
    expect(out.cage.faces).toHaveLength(5);
    expect(consistentlyWound(out.cage)).toBe(true);
    const map = edgeMap(out.cage);
    expect([...map.keys()].filter((k) => isBoundary(map, k))).toHaveLength(4);
  });

  it('takes creases inside the region along and leaves those on its outline', () => {
    const box = prim('box');
    const top = facesAt(box, ['10,10,20', '10,-10,20']);
    const [f0, f1] = top.map((f) => box.faces[f]);
    const shared = f0.filter((v) => f1.includes(v));
    const outline = f0.find((v) => !shared.includes(v))!;
    const neighbour = f0[(f0.indexOf(outline) + 1) % 4];
    const creased: Cage = {
      ...box,
      creases: [
        [shared[0], shared[1]],
        [outline, neighbour],
      ],
    };
    const out = extrudeFaces(creased, top);
    expect(out.cage.creases).toEqual([
      [out.dup.get(shared[0]), out.dup.get(shared[1])],
      [outline, neighbour],
    ]);
  });

  it('changes nothing for no faces', () => {
    expect(extrudeFaces(strip(2), []).cage).toEqual(strip(2));
  });
});

describe('extrudeEdges', () => {
  it.each<[string, Cage, string[]]>([
    ['inner edges', strip(2), [ek(1, 4)]],
    ['box edges', prim('box'), ['0,1', '0,3']],
    ['keys that are no edges', strip(2), ['0,5', 'x']],
  ])('returns null for %s', (_what, c, keys) => expect(extrudeEdges(c, keys)).toBeNull());

  it('pulls a quad out of each open edge, sharing the copies', () => {
    const c = strip(2);
    const out = extrudeEdges(c, [ek(0, 1), ek(1, 4), ek(1, 2)])!;
    expect(out.cage.faces).toHaveLength(4);
    expect(out.moving).toEqual([6, 7, 8]);
    expect(out.sel.edges).toEqual([ek(6, 7), ek(7, 8)]);
    expect(consistentlyWound(out.cage)).toBe(true);
    const moved = shift(out.cage, out.moving, [0, -1, 0]);
    // the strip grew by a row of the same width
    expect(moved.faces.slice(2).map((_, f) => faceCenter(moved, f + 2)[1])).toEqual([-0.5, -0.5]);
  });

  it('extends an open tube along its axis without twisting it', () => {
    const tube = prim('cylinder', { caps: false, faces: [8, 1, 1] });
    const rim = Array.from({ length: 8 }, (_, i) => ek(i, (i + 1) % 8));
    const out = extrudeEdges(tube, rim)!;
    expect(out.moving).toHaveLength(8);
    const longer = shift(out.cage, out.moving, mul([0, 0, -1], 10));
    expect(consistentlyWound(longer)).toBe(true);
    const map = edgeMap(longer);
    expect(rim.every((k) => map.get(k)?.length === 2)).toBe(true);
  });
});
