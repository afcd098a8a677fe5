// Delete, fill hole, bridge and weld: what faces remain or appear, and that the cage stays sound.
import { describe, expect, it } from 'vitest';
import { ek } from '../acc/key';
import type { Cage, Selection, V3 } from './model';
import { merge, noSel } from './model';
import { bridge, deleteSel, fillHole, weld } from './mend';
import { consistentlyWound, faceShapes, prim, signedVolume, strip } from './testCages';
import { edgeMap, faceCenter, isBoundary, isClosed } from './topology';

const box = prim('box');
const at = (c: Cage, p: V3) => c.verts.findIndex((q) => q.every((x, k) => Math.abs(x - p[k]) < 1e-9));
const sel = (s: Partial<Selection>): Selection => ({ ...noSel(), ...s });
const openEdges = (c: Cage) => [...edgeMap(c)].filter(([, f]) => f.length === 1).length;

describe('deleteSel', () => {
  it.each<[string, number[]]>([
    ['wound alike', [1, 2, 5, 4]],
    ['the second wound the other way', [4, 5, 2, 1]],
  ])('merges the two quads of a strip, %s, into one hexagon when their edge goes', (_what, second) => {
    const c: Cage = { ...strip(2), faces: [strip(2).faces[0], second] };
    const out = deleteSel(c, sel({ edges: [ek(1, 4)] }));
    expect(out.verts).toEqual(strip(2).verts);
    expect(out.faces).toEqual([[4, 3, 0, 1, 2, 5]]);
  });

  it.each<[string, Selection, number, number, boolean]>([
    // what, selection, vertices, faces, closed
    ['a face', sel({ faces: [0] }), 26, 23, false],
    ['a corner vertex and its three faces', sel({ verts: [at(box, [20, 20, 20])] }), 25, 21, false],
    ['an inner edge, merging two quads', sel({ edges: [ek(at(box, [0, 0, 20]), at(box, [20, 0, 20]))] }), 26, 23, true],
    [
      'two edges in line through a face centre, which then goes',
      sel({ edges: [ek(at(box, [0, 0, 20]), at(box, [20, 0, 20])), ek(at(box, [0, 0, 20]), at(box, [-20, 0, 20]))] }),
      25,
      22,
      true,
    ],
  ])('deletes %s of the box', (_what, s, nv, nf, closed) => {
    const out = deleteSel(box, s);
    expect(out.verts).toHaveLength(nv);
    expect(out.faces).toHaveLength(nf);
    expect(isClosed(out)).toBe(closed);
    expect(consistentlyWound(out)).toBe(true);
    if (closed) expect(signedVolume(out)).toBeCloseTo(64000, 6);
  });

  it('removes the face of a selected open edge and the vertices left unused', () => {
    const out = deleteSel(strip(2), sel({ edges: [ek(2, 5)] }));
    expect(out.verts).toHaveLength(4);
    expect(out.faces).toEqual([[0, 1, 3, 2]]);
  });

  it('keeps creases on surviving edges only', () => {
    const c: Cage = {
      ...strip(2),
      creases: [
        [0, 1],
        [2, 5],
      ],
    };
    expect(deleteSel(c, sel({ faces: [1] })).creases).toEqual([[0, 1]]);
  });
});

describe('fillHole', () => {
  const tube = prim('cylinder', { caps: false });

  it('closes a rim of a tube with one face of as many corners as the rim', () => {
    const out = fillHole(tube, sel({ edges: [ek(0, 1)] }))!;
    expect(out.cage.faces).toHaveLength(17);
    expect(out.sel.faces).toEqual([16]);
    expect(out.cage.faces[16]).toHaveLength(8);
    expect(openEdges(out.cage)).toBe(8);
    expect(consistentlyWound(out.cage)).toBe(true);
  });

  it('closes both rims from a vertex and an edge, giving a solid of positive volume', () => {
    const out = fillHole(tube, sel({ verts: [20], edges: [ek(0, 1), ek(1, 2)] }))!;
    expect(out.sel.faces).toEqual([16, 17]);
    expect(isClosed(out.cage)).toBe(true);
    expect(consistentlyWound(out.cage)).toBe(true);
    expect(signedVolume(out.cage)).toBeCloseTo(4 * 400 * Math.sin(Math.PI / 4) * 50, 6);
  });

  it.each<[string, Cage, Selection]>([
    ['a closed cage', box, sel({ verts: [0, 1], edges: ['0,1'] })],
    ['a selection away from the rims', tube, sel({ verts: [9] })],
    ['an empty selection', tube, noSel()],
  ])('finds no hole on %s', (_what, c, s) => expect(fillHole(c, s)).toBeNull());
});

describe('bridge', () => {
  /** Two strips of two quads facing each other across the gap 1 < y < 3. */
  const two = (): Cage => {
    const far = strip(2);
    return merge(strip(2), { ...far, verts: far.verts.map(([x, y, z]): V3 => [x, y + 3, z]) });
  };

  it.each<[string, string[]]>([
    ['runs given in matching order', [ek(3, 4), ek(4, 5), ek(6, 7), ek(7, 8)]],
    ['runs given backwards', [ek(4, 5), ek(3, 4), ek(7, 8), ek(6, 7)]],
    ['the second run the other way round', [ek(3, 4), ek(4, 5), ek(7, 8), ek(6, 7)]],
  ])('joins two facing runs of open edges with %s', (_what, keys) => {
    const out = bridge(two(), keys)!;
    expect(out.faces).toHaveLength(6);
    expect(consistentlyWound(out)).toBe(true);
    const map = edgeMap(out);
    expect(keys.every((k) => !isBoundary(map, k))).toBe(true);
    // the bridge spans the gap straight across, not crossed over
    const centres = [4, 5].map((f) => faceCenter(out, f));
    expect(centres.map((p) => p[1])).toEqual([2, 2]);
    expect(centres.map((p) => p[0]).sort()).toEqual([0.5, 1.5]);
  });

  it('joins two closed rims of tubes one above the other', () => {
    const tube = prim('cylinder', { caps: false, faces: [8, 1, 1] });
    const upper = { ...tube, verts: tube.verts.map(([x, y, z]): V3 => [x, y, z + 80]) };
    const both = merge(tube, upper);
    const rim = (base: number) => Array.from({ length: 8 }, (_, i) => ek(base + i, base + ((i + 1) % 8)));
    const out = bridge(both, [...rim(8), ...rim(16)])!;
    const span = prim('cylinder', { caps: false, faces: [8, 1, 1], size: [40, 30, 0] });
    const gap = { ...span, verts: span.verts.map(([x, y, z]): V3 => [x, y, z + 40]) };
    expect(out.faces).toHaveLength(24);
    expect(consistentlyWound(out)).toBe(true);
    expect(openEdges(out)).toBe(16);
    expect(faceShapes({ ...out, faces: out.faces.slice(16) })).toEqual(faceShapes(gap));
  });

  it.each<[string, Cage, string[]]>([
    ['runs of two and three edges', strip(3), [ek(0, 1), ek(1, 2), ek(4, 5), ek(5, 6), ek(6, 7)]],
    ['a single run', strip(3), [ek(0, 1), ek(1, 2)]],
    ['three runs', strip(3), [ek(0, 1), ek(2, 3), ek(5, 6)]],
    ['inner edges', strip(3), [ek(1, 5), ek(2, 6)]],
  ])('returns null for %s', (_what, c, keys) => expect(bridge(c, keys)).toBeNull());
});

describe('weld', () => {
  it.each<[string, number[]]>([
    ['no vertex', []],
    ['a single vertex', [3]],
    ['one vertex twice', [3, 3]],
  ])('returns null for %s', (_what, vs) => expect(weld(strip(2), vs)).toBeNull());

  it('merges the end of a strip into a point halfway, the quad becoming a triangle', () => {
    const c: Cage = {
      ...strip(2),
      creases: [
        [2, 5],
        [1, 2],
      ],
    };
    const out = weld(c, [2, 5])!;
    expect(out.verts).toHaveLength(5);
    expect(out.verts[2]).toEqual([2, 0.5, 0]);
    expect(out.faces).toEqual([
      [0, 1, 4, 3],
      [1, 2, 4],
    ]);
    expect(out.creases).toEqual([[1, 2]]);
  });

  it('sews two sheets along matching vertices one pair at a time', () => {
    const c = merge(strip(1), { ...strip(1), verts: strip(1).verts.map(([x, y, z]): V3 => [x + 1, y, z]) });
    // welding 1 and 4 renumbers the second sheet's later vertices down by one
    const out = weld(weld(c, [1, 4])!, [3, 5])!;
    expect(out.verts).toHaveLength(6);
    expect(openEdges(out)).toBe(6);
    expect(consistentlyWound(out)).toBe(true);
  });
});
