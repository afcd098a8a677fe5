// The primitive cages: their counts, closedness, winding and shape.
import { describe, expect, it } from 'vitest';
import { len, type V3 } from './model';
import { PRIM_MAX_FACES, type PrimKind, type PrimParams } from './primitives';
import { consistentlyWound, euler, prim, signedVolume } from './testCages';
import { edgeMap, isClosed } from './topology';

const faceSizes = (c: { faces: number[][] }) => c.faces.map((f) => f.length);
const rounded = (vs: V3[]) => vs.map((v) => v.map((x) => +x.toFixed(9) + 0));
const count = (xs: number[], n: number) => xs.filter((x) => x === n).length;

describe('primitive', () => {
  it.each<[string, PrimKind, Partial<PrimParams>, number, number, number, number, number | null]>([
    // what, kind, params, verts, quads, triangles, other faces, Euler characteristic (null: open)
    ['the default box', 'box', {}, 26, 24, 0, 0, 2],
    ['the default quadball', 'quadball', {}, 26, 24, 0, 0, 2],
    ['a 3 × 1 × 2 box', 'box', { faces: [3, 1, 2] }, 24, 22, 0, 0, 2],
    ['the default plane', 'plane', {}, 25, 16, 0, 0, null],
    ['the default cylinder', 'cylinder', {}, 26, 24, 0, 0, 2],
    ['a cylinder of 7 faces around', 'cylinder', { faces: [7, 2, 1] }, 23, 20, 2, 0, 2],
    ['a cylinder without caps', 'cylinder', { caps: false }, 24, 16, 0, 0, null],
    ['the default sphere', 'sphere', {}, 26, 24, 0, 0, 2],
    ['a sphere asked for 5 around and 1 along', 'sphere', { faces: [5, 1, 1] }, 8, 6, 0, 0, 2],
    ['the default torus', 'torus', {}, 32, 32, 0, 0, 0],
    ['a torus asked for too few faces', 'torus', { faces: [1, 2, 1] }, 9, 9, 0, 0, 0],
    ['face counts rounded and raised to one', 'box', { faces: [2.4, 0, NaN] }, 12, 10, 0, 0, 2],
    [
      'a face count past the most cut to it',
      'plane',
      { faces: [1e12, 1, 1] },
      2 * (PRIM_MAX_FACES + 1),
      PRIM_MAX_FACES,
      0,
      0,
      null,
    ],
  ])('%s', (_what, kind, over, verts, quads, tris, other, chi) => {
    const c = prim(kind, over);
    expect(c.verts).toHaveLength(verts);
    expect(count(faceSizes(c), 4)).toBe(quads);
    expect(count(faceSizes(c), 3)).toBe(tris);
    expect(c.faces.length - quads - tris).toBe(other);
    expect(c.creases).toEqual([]);
    expect(consistentlyWound(c)).toBe(true);
    expect(isClosed(c)).toBe(chi !== null);
    if (chi !== null) {
      expect(euler(c)).toBe(chi);
      expect(signedVolume(c)).toBeGreaterThan(0);
    }
  });

  it('makes a box of its size, centred on the origin, enclosing its volume', () => {
    const c = prim('box', { size: [10, 20, 30], faces: [3, 1, 2] });
    for (let k = 0; k < 3; k++) {
      const xs = c.verts.map((v) => v[k]);
      expect([Math.min(...xs), Math.max(...xs)]).toEqual([-[10, 20, 30][k] / 2, [10, 20, 30][k] / 2]);
    }
    expect(signedVolume(c)).toBeCloseTo(6000, 9);
  });

  it('puts every quadball vertex on the sphere of its diameter, evenly on the cube faces', () => {
    const c = prim('quadball', { size: [50, 0, 0], faces: [3, 1, 1] });
    expect(c.verts).toHaveLength(6 * 9 + 2);
    for (const v of c.verts) expect(len(v)).toBeCloseTo(25, 9);
    // the cube corner is pushed out along the diagonal
    expect(c.verts.some((v) => v.every((x) => Math.abs(x - 25 / Math.sqrt(3)) < 1e-9))).toBe(true);
  });

  it('lays the plane out row by row in z = 0 with quads facing +Z', () => {
    const c = prim('plane', { size: [30, 10, 0], faces: [3, 1, 1] });
    expect(rounded(c.verts)).toEqual([
      [-15, -5, 0],
      [-5, -5, 0],
      [5, -5, 0],
      [15, -5, 0],
      [-15, 5, 0],
      [-5, 5, 0],
      [5, 5, 0],
      [15, 5, 0],
    ]);
    expect(c.faces[0]).toEqual([0, 1, 5, 4]);
  });

  it.each([8, 7, 3])('caps a cylinder of %i around with a fan round centre vertices on its axis', (around) => {
    const c = prim('cylinder', { size: [20, 10, 0], faces: [around, 1, 1] });
    const map = edgeMap(c);
    const centres = c.verts.flatMap((v, i) => (v[0] === 0 && v[1] === 0 ? [i] : []));
    expect(centres.map((i) => c.verts[i][2])).toEqual([-5, 5]);
    for (const ctr of centres) {
      const spokes = [...map.keys()].filter((k) => k.split(',').map(Number).includes(ctr));
      expect(spokes).toHaveLength(Math.ceil(around / 2));
    }
    // the prism of a regular polygon: the caps lie flat
    const area = (around / 2) * 100 * Math.sin((2 * Math.PI) / around);
    expect(signedVolume(c)).toBeCloseTo(area * 10, 9);
  });

  it('puts the sphere rings on the sphere and its caps at the poles', () => {
    const c = prim('sphere', { size: [30, 0, 0], faces: [6, 3, 1] });
    for (const v of c.verts) expect(len(v)).toBeCloseTo(15, 9);
    const zs = [...new Set(c.verts.map((v: V3) => v[2].toFixed(9)))].map(Number).sort((a, b) => a - b);
    expect(zs).toEqual([-15, -15 * Math.sin(Math.PI / 6), 15 * Math.sin(Math.PI / 6), 15].map((z) => +z.toFixed(9)));
  });

  it('keeps the torus vertices on the tube round the ring', () => {
    const c = prim('torus', { size: [60, 10, 0] });
    for (const v of c.verts) expect(Math.hypot(Math.hypot(v[0], v[1]) - 30, v[2])).toBeCloseTo(5, 9);
  });
});
