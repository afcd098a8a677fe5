// Loop and ring walks on primitive cages and strips.
import { describe, expect, it } from 'vitest';
import { ek, ekVerts } from '../acc/key';
import type { Cage } from './model';
import { prim, strip } from './testCages';
import { edgeMap, isBoundary } from './topology';
import { edgeLoop, edgeRing, faceLoop } from './walks';

/** The key of the edge between the vertices at two positions. */
const edgeAt = (c: Cage, p: number[], q: number[]): string => {
  const at = (x: number[]) => c.verts.findIndex((v) => v.every((y, k) => Math.abs(y - x[k]) < 1e-9));
  return ek(at(p), at(q));
};
const ends = (keys: string[]) => new Set(keys.flatMap(ekVerts));

describe('edgeLoop', () => {
  it('follows the middle ring of a cylinder round to where it started', () => {
    const c = prim('cylinder');
    const loop = edgeLoop(c, edgeAt(c, [20, 0, 0], c.verts[9]));
    expect(loop).toHaveLength(8);
    expect(new Set(loop).size).toBe(8);
    for (const v of ends(loop)) expect(c.verts[v][2]).toBeCloseTo(0, 12);
  });

  it('goes straight round the box through the middle of its sides', () => {
    const c = prim('box');
    const loop = edgeLoop(c, edgeAt(c, [20, 0, 0], [20, -20, 0]));
    expect(loop).toHaveLength(8);
    for (const v of ends(loop)) expect(c.verts[v][2]).toBe(0);
  });

  it('runs across a plane and stops at its border', () => {
    const c = prim('plane');
    const loop = edgeLoop(c, ek(6, 11));
    expect(loop).toEqual([ek(1, 6), ek(6, 11), ek(11, 16), ek(16, 21)]);
  });

  it.each<[string, Cage, number]>([
    ['the border of a plane', prim('plane'), 16],
    ['the rim of a cylinder without caps', prim('cylinder', { caps: false }), 8],
    ['the border of a strip', strip(3), 8],
  ])('takes the whole run of open edges along %s', (_what, c, n) => {
    const loop = edgeLoop(c, ek(0, 1));
    const map = edgeMap(c);
    expect(loop).toHaveLength(n);
    expect(new Set(loop).size).toBe(n);
    for (const k of loop) expect(isBoundary(map, k)).toBe(true);
  });

  it('stops at a vertex that is not surrounded by four quads', () => {
    const c = prim('cylinder', { faces: [7, 1, 1] });
    const centre = c.verts.findIndex((v) => v[0] === 0 && v[1] === 0);
    // the centre has a triangle among its faces, and so has the ring vertex 0 where the fan closes
    const k = ek(centre, 0);
    expect(edgeLoop(c, k)).toEqual([k]);
  });

  it('gives nothing for a key that is no edge', () => {
    expect(edgeLoop(strip(1), '0,3')).toEqual([]);
  });
});

describe('edgeRing', () => {
  it('closes round the tube of a torus', () => {
    const c = prim('torus');
    const r = edgeRing(c, ek(5, 9));
    expect(r.closed).toBe(true);
    expect(r.faces).toHaveLength(4);
    expect(r.ring).toHaveLength(4);
    // every crossed edge runs from ring station 1 to station 2, so its x stays on one side
    for (const [x, y] of r.ring) expect([Math.floor(x / 4), Math.floor(y / 4)]).toEqual([1, 2]);
  });

  it('runs along a strip from border to border', () => {
    expect(edgeRing(strip(3), ek(1, 5))).toEqual({
      ring: [
        [3, 7],
        [2, 6],
        [1, 5],
        [0, 4],
      ],
      faces: [2, 1, 0],
      closed: false,
    });
  });

  it('closes round the box', () => {
    const c = prim('box');
    const r = edgeRing(c, edgeAt(c, [20, 0, 0], [20, -20, 0]));
    expect(r.closed).toBe(true);
    expect(r.faces).toHaveLength(8);
    const [x0, y0] = r.ring[0];
    for (const [x, y] of r.ring) expect([c.verts[x][1], c.verts[y][1]]).toEqual([c.verts[x0][1], c.verts[y0][1]]);
  });

  it('stops at a triangle', () => {
    const c: Cage = {
      verts: [
        [0, 0, 0],
        [1, 0, 0],
        [1, 1, 0],
        [0, 1, 0],
        [0.5, 2, 0],
      ],
      faces: [
        [0, 1, 2, 3],
        [3, 2, 4],
      ],
      creases: [],
    };
    expect(edgeRing(c, ek(0, 1))).toEqual({
      ring: [
        [0, 1],
        [3, 2],
      ],
      faces: [0],
      closed: false,
    });
  });
});

describe('faceLoop', () => {
  it.each<[string, number, string | undefined, number[]]>([
    ['across the strip through its first side', 1, undefined, [1]],
    ['along the strip through a rung', 1, '2,6', [0, 1, 2]],
    ['through its first side when the edge is not one of its sides', 1, '0,4', [1]],
  ])('%s', (_what, face, near, want) => {
    expect(faceLoop(strip(3), face, near).sort()).toEqual(want);
  });

  it('selects a face that is not a quad alone', () => {
    const c = prim('cylinder', { faces: [7, 1, 1] });
    const tri = c.faces.findIndex((f) => f.length === 3);
    expect(faceLoop(c, tri)).toEqual([tri]);
  });

  it('goes round the box', () => {
    expect(faceLoop(prim('box'), 0)).toHaveLength(8);
  });
});
