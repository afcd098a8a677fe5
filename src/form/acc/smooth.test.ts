// The patches of a closed cage without sharp edges made from the cage's own topology: the same poles to the bit
// as subdividing the whole cage twice, on closed cages of triangles, quads and larger faces, and refused where a
// finer cage would have a sharp edge, a face that comes back to a vertex or a face wound the other way.
import { describe, expect, it } from 'vitest';
import { PRIM_DEFAULTS, primitive, type PrimParams } from '../cage';
import { cleanCage, creaseSet, flatPatches, patchRuns, planPatches, planPolesOf } from './patches';
import { SmoothTwice } from './smooth';
import { flat } from './subdivide';
import { cube } from './testCages';
import { Topo } from './topo';
import type { CageData, V3 } from './types';

/** The cage with every point moved by up to `by` in each coordinate, the same way on every run. */
function jiggled(cage: CageData, by = 0.3): CageData {
  let seed = 777;
  const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647 - 0.5) * 2 * by;
  return { ...cage, verts: cage.verts.map((p) => [p[0] + rnd(), p[1] + rnd(), p[2] + rnd()] as V3) };
}

const prim = (p: PrimParams): CageData => {
  const c = primitive(p);
  return { verts: c.verts, faces: c.faces, creases: c.creases };
};

/** Each quad split into two triangles, along one diagonal or, for every `other`-th quad, the other one. */
const split = (c: CageData, other = 0): CageData => ({
  ...c,
  faces: c.faces.flatMap(
    (f, i) =>
    f.length !== 4 ? [f] : other > 0 && i % other === 0 ? [[f[1], f[2], f[3]], [f[1], f[3], f[0]]] : [[f[0], f[1], f[2]], [f[0], f[2], f[3]]], // prettier-ignore
  ),
});

/** A prism over a pentagon: two five-sided faces and five quads, every vertex of valence 3. */
function pentagonPrism(): CageData {
  const verts = Array.from({ length: 10 }, (_, i): V3 => {
    const a = ((i % 5) * 2 * Math.PI) / 5;
    return [Math.cos(a) * 10, Math.sin(a) * 10 + (i % 3), i < 5 ? 0 : 7];
  });
  const ring = [0, 1, 2, 3, 4];
  return { verts, faces: [[4, 3, 2, 1, 0], ring.map((i) => 5 + i), ...ring.map((i) => [i, (i + 1) % 5, 5 + ((i + 1) % 5), 5 + i])] }; // prettier-ignore
}

const box = (n: number, m = n, k = n): CageData => prim({ ...PRIM_DEFAULTS.box, faces: [n, m, k] });

const topoOf = (cage: CageData): Topo => new Topo(cage.verts.length, cleanCage(cage).faces, creaseSet(cage.creases));

describe('SmoothTwice', () => {
  it.each<[string, CageData]>([
    ['a cube', jiggled(cube())],
    ['a box of 2 a side (regular vertices, no regular face)', jiggled(box(2))],
    ['a triangle box of 6 × 5 × 4', jiggled(split(box(6, 5, 4)))],
    ['a triangle box with its diagonals mixed (vertices of 4 to 8 faces)', jiggled(split(box(5, 4, 3), 3), 0.5)],
    ['a box of triangles and quads', jiggled(split(box(4), 2))],
    ['a pentagon prism', pentagonPrism()],
    ['a sphere of triangles', jiggled(split(prim({ ...PRIM_DEFAULTS.sphere, faces: [9, 6, 1] })))],
    ['a torus of triangles', jiggled(split(prim({ ...PRIM_DEFAULTS.torus, faces: [9, 5, 1] })))],
    ['a triangle box with a crease that names no edge', { ...split(box(3)), creases: [[0, 63]] }],
  ])('gives the poles of subdividing the whole of %s, to the bit', (_, cage) => {
    const smooth = SmoothTwice.of(topoOf(cage), flat(cage.verts));
    expect(smooth).not.toBeNull();
    const plan = planPatches(cage)!;
    const whole = planPolesOf(plan, cage.verts);
    const { faces } = cleanCage(cage);
    const out = new Float64Array(48 * 4 * Math.max(...faces.map((f) => f.length)));
    const off: string[] = [];
    let at = 0;
    faces.forEach((f, fi) => {
      smooth!.patches(fi, out);
      for (let i = 0; i < 48 * 4 * f.length; i++)
        if (!Object.is(out[i], whole[at + i]) && off.length < 5) off.push(`face ${fi} number ${i}: ${out[i]} vs ${whole[at + i]}`); // prettier-ignore
      at += 48 * 4 * f.length;
    });
    expect(at).toBe(whole.length);
    expect(off).toEqual([]);
  });

  const tri = split(box(3));
  it.each<[string, CageData]>([
    ['an open cage', { ...tri, faces: tri.faces.slice(1) }],
    ['a crease on an edge', { ...tri, creases: [[tri.faces[7][0], tri.faces[7][1]]] }],
    ['a face wound the other way', { ...tri, faces: [[...tri.faces[0]].reverse(), ...tri.faces.slice(1)] }],
    ['an edge of three faces', { ...tri, faces: [...tri.faces, [tri.faces[0][1], tri.faces[0][0], 0]] }],
    [
      'a face that comes back to a vertex',
      (() => {
        // two triangles on a shared edge made one face through its far corners
        const [a, b, c] = tri.faces[0];
        const d = tri.faces[1][2];
        return { ...tri, faces: [[a, b, c, a, d], ...tri.faces.slice(2)] };
      })(),
    ],
  ])('is refused for %s', (_, cage) => {
    expect(SmoothTwice.of(topoOf(cage), flat(cage.verts))).toBeNull();
  });

  it('keeps the poles of a cage whose patches are being handed out while another cage is made', () => {
    // the tables are kept from one cage to the next; a second cage made in the middle must not take them
    const outer = jiggled(split(box(4)));
    const inner = jiggled(split(box(3, 2, 5)), 0.5);
    const wholeOf = (cage: CageData) => planPolesOf(planPatches(cage)!, cage.verts);
    const got = new Float64Array(wholeOf(outer).length);
    let innerPoles: Float64Array | null = null;
    patchRuns(outer).each((poles, first, n) => {
      innerPoles ??= flatPatches(inner).poles;
      got.set(poles.subarray(0, 48 * n), 48 * first);
    });
    expect(Array.from(got)).toEqual(Array.from(wholeOf(outer)));
    expect(Array.from(innerPoles!)).toEqual(Array.from(wholeOf(inner)));
  });
});
