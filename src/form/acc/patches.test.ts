// The preview's patches: the same poles as the core on the shared fixtures, and the cage rules on small cages.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { add, scale } from '../../lib/vec3';
import { cagePatches, finalPoints, planPatches } from './patches';
import { subdivideOnce, unflat } from './subdivide';
import { cube, grid, refinedCube } from './testCages';
import type { CageData, V3 } from './types';

interface Fixture extends Required<CageData> {
  level: number;
  patches: V3[][];
}

const fixture = (name: string): Fixture =>
  JSON.parse(readFileSync(join(__dirname, '../../../fixtures/form', `${name}.json`), 'utf8'));

const near = (a: readonly number[], b: readonly number[], tol: number) => a.every((x, k) => Math.abs(x - b[k]) <= tol);

describe('cagePatches against the core', () => {
  it.each(['box', 'box_with_crease', 'extraordinary_vertex', 'open_cage'])(
    'gives the poles the core wrote for %s to 1e-9',
    (name) => {
      const f = fixture(name);
      const p = cagePatches(f);
      expect(p.levels).toBe(f.level);
      expect(p.poles.length).toBe(f.patches.length);
      const off: string[] = [];
      p.poles.forEach((poles, k) =>
        poles.forEach((q, i) => {
          if (!near(q, f.patches[k][i], 1e-9)) off.push(`patch ${k} pole ${i}: ${q} vs ${f.patches[k][i]}`);
        }),
      );
      expect(off.slice(0, 5)).toEqual([]);
    },
  );
});

const TRI: V3[] = [
  [0, 0, 0],
  [1, 0, 0],
  [0, 1, 0],
];

describe('cagePatches', () => {
  it('makes the bilinear patch of a single planar quad, unsubdivided', () => {
    const P: V3[] = [[0, 0, 0], [3, 0, 0], [3, 6, 0], [0, 6, 0]]; // prettier-ignore
    const p = cagePatches({ verts: P, faces: [[0, 1, 2, 3]] });
    expect(p.levels).toBe(0);
    expect(p.face).toEqual([0]);
    // bilinear: P(i, j) at (i/3 along v0 → v1, j/3 along v0 → v3)
    const want = Array.from({ length: 16 }, (_, k) => [Math.floor(k / 4), (k % 4) * 2, 0]);
    expect(p.poles[0].every((q, k) => near(q, want[k], 1e-12))).toBe(true);
  });

  it('subdivides the 24-quad box twice into 384 patches, 16 on each box face', () => {
    const box = refinedCube(1);
    const p = cagePatches(box);
    expect([box.faces.length, p.levels, p.poles.length]).toEqual([24, 2, 384]);
    const count = new Array(24).fill(0);
    for (const f of p.face) count[f]++;
    expect(count).toEqual(new Array(24).fill(16));
  });

  it('keeps a regular open grid unsubdivided, one patch per quad', () => {
    const p = cagePatches(grid(4, 4));
    expect([p.levels, p.poles.length]).toEqual([0, 16]);
  });

  it.each([
    ['a triangle', { verts: TRI, faces: [[0, 1, 2]] }, 12, [0]],
    ['a face cleaned to a triangle', { verts: TRI, faces: [[0, 0, 1, 2, 0]] }, 12, [0]],
    [
      'a dropped first face',
      {
        ...grid(1, 1),
        faces: [
          [2, 2, 2],
          [0, 1, 3, 2],
        ],
      },
      1,
      [1],
    ],
    [
      'a face of two indices after cleaning',
      {
        ...grid(1, 1),
        faces: [
          [1, 2, 2, 1],
          [0, 1, 3, 2],
        ],
      },
      1,
      [1],
    ],
  ])('maps the patches of %s to the caller’s face', (_, cage, n, faces) => {
    const p = cagePatches(cage);
    expect(p.poles.length).toBe(n);
    expect([...new Set(p.face)]).toEqual(faces);
  });

  it('maps the patches of a face that keeps four corners but only two distinct vertices to that face', () => {
    // a rule that counts distinct vertices would skip the first face and give its patches to the second
    const p = cagePatches({
      ...grid(1, 1),
      faces: [
        [0, 1, 0, 1],
        [0, 1, 3, 2],
      ],
    });
    expect(p.poles.length).toBe(32);
    expect(p.face).toEqual([...new Array(16).fill(0), ...new Array(16).fill(1)]);
  });

  it('gives no patches for a cage without faces after cleaning', () => {
    expect(
      cagePatches({
        verts: [
          [0, 0, 0],
          [1, 0, 0],
        ],
        faces: [[0, 1, 1, 0]],
      }),
    ).toEqual({ poles: [], face: [], levels: 0 });
  });

  it('throws on a face that uses a missing vertex, even in a face the cleaning would drop', () => {
    expect(() => cagePatches({ verts: [[0, 0, 0]], faces: [[0, 1, 0]] })).toThrow('form face uses a missing vertex');
  });

  it('ignores a crease between vertices that share no edge, and a vertex no face uses', () => {
    const plain = cagePatches(cube());
    const c = cube();
    expect(cagePatches({ ...c, creases: [[0, 6]] }).poles).toEqual(plain.poles);
    expect(cagePatches({ verts: [...c.verts, [500, 500, 500]], faces: c.faces }).poles).toEqual(plain.poles);
  });

  it('puts the corner poles of a creased loop on the cubic B-spline of the loop', () => {
    // a ring of a refined cube round its middle, creased; after the two steps, the loop's vertices are curve
    // vertices, and each corner pole is (P(a) + 4 P(v) + P(b)) / 6 on the final cage
    const c = refinedCube(1);
    const ring = c.verts.flatMap((p, v) => (Math.abs(p[2]) < 1e-9 ? [v] : []));
    const edges = c.faces.flatMap((f) => f.map((v, i) => [v, f[(i + 1) % 4]] as [number, number]));
    const creases = edges.filter(([a, b]) => ring.includes(a) && ring.includes(b) && a < b);
    expect(creases.length).toBe(8);
    const cage = { ...c, creases };
    const plan = planPatches(cage)!;
    const P = unflat(finalPoints(plan, cage.verts).at(-1)!);
    const { topo } = plan.poles;
    const curves = topo.kind.flatMap((k, v) => (k.k === 'curve' ? [{ v, a: k.a, b: k.b }] : []));
    // the 8 loop vertices and the 8 + 16 edge points the two steps add on it
    expect(curves.length).toBe(32);
    const poles = cagePatches(cage).poles;
    for (const { v, a, b } of curves) {
      const fi = topo.vertFaces[v][0];
      const corner = poles[fi][[0, 12, 15, 3][topo.faces[fi].indexOf(v)]];
      expect(near(corner, scale(add(add(P[a], scale(P[v], 4)), P[b]), 1 / 6), 1e-12)).toBe(true);
    }
  });
});

describe('subdivideOnce', () => {
  it('turns each face of m corners into m quads, numbering edge points by their keys’ text', () => {
    const cage = {
      verts: [
        [0, 0, 0],
        [2, 0, 0],
        [0, 2, 0],
        [2, 2, 0],
      ] as V3[],
      faces: [
        [0, 1, 2],
        [1, 3, 2],
      ],
      creases: new Set(['1,2', '0,3']),
    };
    const s = subdivideOnce(cage);
    expect(s.faces.length).toBe(6);
    expect(s.parent).toEqual([0, 0, 0, 1, 1, 1]);
    // keys in text order: 0,1 0,2 1,2 1,3 2,3 → vertices 4..8; face points 9, 10
    expect(s.faces[0]).toEqual([0, 4, 9, 5]);
    // the crease on the cage edge 1–2 splits at its midpoint; the one on no edge is dropped
    expect([...s.creases].sort()).toEqual(['1,6', '2,6']);
    expect(s.verts[6]).toEqual([1, 1, 0]);
  });
});
