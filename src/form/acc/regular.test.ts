// The regular faces of a subdivided cage, split from their B-spline patches: the same poles as subdividing the
// whole cage, on cages that mix both routes, and which vertices count as regular.
import { describe, expect, it } from 'vitest';
import { frameOf, PRIM_DEFAULTS, placeCage, primitive, type PrimParams } from '../cage';
import { creaseSet, flatPatches, planPatches, planPolesOf } from './patches';
import { GROUP, regularVertex } from './regular';
import { Topo } from './topo';
import { creasedRing, grid, gridWithTriangles, refinedCube } from './testCages';
import type { CageData, V3 } from './types';

/** The cage with every point moved by up to `by` in each coordinate, the same way on every run. */
function jiggled(cage: CageData, by = 0.3): CageData {
  let seed = 12345;
  const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647 - 0.5) * 2 * by;
  return { ...cage, verts: cage.verts.map((p) => [p[0] + rnd(), p[1] + rnd(), p[2] + rnd()] as V3) };
}

const prim = (p: Omit<PrimParams, 'caps'> & { caps?: boolean }): CageData => {
  const c = placeCage(
    primitive({ caps: true, ...p }),
    frameOf({ origin: [3, -2, 7], xDir: [0, 0, 1], normal: [0, 1, 0] }),
  );
  return { verts: c.verts, faces: c.faces, creases: c.creases };
};

/** The refined cube with a fin: a third face on one edge of a regular region. */
function finned(): CageData {
  const c = refinedCube(2);
  const [a, b] = c.faces[40];
  const verts: V3[] = [...c.verts, [0, 0, 40], [1, 1, 40]];
  return { verts, faces: [...c.faces, [a, b, verts.length - 1, verts.length - 2]] };
}

const CAGES: [string, CageData][] = [
  ['a cube refined twice', jiggled(refinedCube(2))],
  ['a box of 5 × 4 × 3 faces', jiggled(prim({ kind: 'box', size: [40, 30, 20], faces: [5, 4, 3] }))],
  ['a quadball of 4 a side', prim({ kind: 'quadball', size: [40, 40, 40], faces: [4, 4, 4] })],
  [
    'a cylinder of 7 round with its ends closed',
    jiggled(prim({ kind: 'cylinder', size: [30, 40, 0], faces: [7, 3, 1] })),
  ],
  ['a sphere of 8 × 5', prim({ kind: 'sphere', size: [30, 30, 0], faces: [8, 5, 1] })],
  ['an open grid with two triangles in it', gridWithTriangles(7)],
  ['a refined cube with a creased loop', jiggled(creasedRing(), 0.1)],
  ['a refined cube with a fin on one edge', finned()],
];

describe('patches of a subdivided cage', () => {
  it.each(CAGES)('are those of subdividing the whole of %s, to rounding', (_, cage) => {
    const topo = new Topo(cage.verts.length, cage.faces, creaseSet(cage.creases));
    // the regular route must have faces to take
    const regularFaces = cage.faces.filter((f) => f.length === 4 && f.every((v) => regularVertex(topo, v)));
    expect(regularFaces.length).toBeGreaterThan(0);
    const fast = flatPatches(cage);
    const plan = planPatches(cage)!;
    expect(plan.steps.length).toBe(2);
    const whole = planPolesOf(plan, cage.verts);
    expect(fast.levels).toBe(2);
    expect(fast.face).toEqual(plan.face);
    expect(fast.poles.length).toBe(whole.length);
    const size = Math.max(...whole.map(Math.abs));
    let worst = 0;
    for (let i = 0; i < whole.length; i++) worst = Math.max(worst, Math.abs(fast.poles[i] - whole[i]));
    expect(worst).toBeLessThan(1e-12 * size);
  });
});

/**
 * The box of n a side with each quad split into two triangles, one face left out (an open edge loop), every
 * seventh triangle's first side creased and every eleventh pair of triangles kept as its quad.
 */
function openCreasedTriangleBox(n: number): CageData {
  const c = primitive({ ...PRIM_DEFAULTS.box, faces: [n, n, n] });
  const faces = c.faces
    .slice(1)
    .flatMap(([a, b, d, e], i) => (i % 11 === 0 ? [[a, b, d, e]] : [[a, b, d], [a, d, e]])); // prettier-ignore
  const creases = faces.filter((_, i) => i % 7 === 0).map(([a, b]) => [a, b] as [number, number]);
  return jiggled({ verts: c.verts, faces, creases });
}

/** The cage with each quad split into two triangles along a diagonal. */
const splitQuads = (c: CageData): CageData => ({
  ...c,
  faces: c.faces.flatMap(([a, b, d, e]) => [[a, b, d], [a, d, e]]), // prettier-ignore
});

describe('patches of a cage with no regular face', () => {
  // such a cage is subdivided a group of faces at a time, each with the faces round it
  it.each<[string, CageData]>([
    ['a triangle box of 14 a side, opened and creased', openCreasedTriangleBox(14)],
    [
      'a quadball of 14 a side, its quads each split in two',
      splitQuads(prim({ kind: 'quadball', size: [40, 40, 40], faces: [14, 14, 14] })),
    ],
  ])('are those of subdividing the whole of %s at once, to the bit', (_, cage) => {
    expect(cage.faces.length).toBeGreaterThan(2 * GROUP);
    const fast = flatPatches(cage);
    const plan = planPatches(cage)!;
    expect(fast.levels).toBe(2);
    expect(fast.face).toEqual(plan.face);
    const whole = planPolesOf(plan, cage.verts);
    expect(fast.poles.length).toBe(whole.length);
    const off: number[] = [];
    for (let i = 0; i < whole.length && off.length < 5; i++) if (!Object.is(fast.poles[i], whole[i])) off.push(i);
    expect(off).toEqual([]);
  });
});

describe('regularVertex', () => {
  it.each([
    ['inside a grid', grid(2, 2), 4, true],
    ['on the border of a grid', grid(2, 2), 1, false],
    ['with a creased edge', { ...grid(2, 2), creases: [[4, 5]] as [number, number][] }, 4, false],
    ['at a corner of a cube', refinedCube(1), 0, false],
    // four quads round v that are two closed pairs, each pair sharing both of its edges at v
    [
      'at a pinch of two fans',
      {
        verts: Array.from({ length: 9 }, (_, i) => [i, i * i, 0] as V3),
        faces: [
          [0, 1, 2, 3],
          [0, 3, 4, 1],
          [0, 5, 6, 7],
          [0, 7, 8, 5],
        ],
      },
      0,
      false,
    ],
    [
      'among five quads',
      {
        verts: Array.from({ length: 11 }, (_, i) => [i, i * i, 0] as V3),
        faces: [0, 1, 2, 3, 4].map((k) => [0, 1 + 2 * k, 2 + 2 * k, 1 + ((2 * k + 2) % 10)]),
      },
      0,
      false,
    ],
  ] as [string, CageData, number, boolean][])('holds a vertex %s: %s', (_, cage, v, want) => {
    const topo = new Topo(cage.verts.length, cage.faces, creaseSet(cage.creases));
    expect(regularVertex(topo, v)).toBe(want);
  });
});
