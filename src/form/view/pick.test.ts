// Picking in the form view without WebGL: a box cage seen from above through a fake orthographic view, so
// the top face hides the bottom one.
import { describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import { ek, edgeLoop, faceNormal, noSel, primitive, type Cage } from '../cage';
import { boxTess } from './boxMesh';
import { CagePicker, manipAxes, meshDiagonal, rayHit, type ViewGeom } from './pick';

/** Looking down −Z from z = 1000, 2 px per millimetre, the origin at (100, 100). */
const view: ViewGeom = {
  toScreen: (p) => ({ x: 100 + 2 * p[0], y: 100 - 2 * p[1] }),
  ray: (x, y) => ({ origin: [(x - 100) / 2, (100 - y) / 2, 1000], dir: [0, 0, -1] }),
};

/** A 20 mm cube of six quads centred on the origin. */
const cube: Cage = primitive({ kind: 'box', size: [20, 20, 20], faces: [1, 1, 1], caps: true });
const top = cube.faces.findIndex((_, f) => faceNormal(cube, f)[2] > 0.9);
const vertAt = (p: V3) => cube.verts.findIndex((q) => q.every((x, i) => Math.abs(x - p[i]) < 1e-9));
const picker = () => new CagePicker(cube, boxTess(cube), view);
const at = (p: V3) => view.toScreen(p);

describe('pickAt', () => {
  it('takes the visible vertex where a hidden one projects to the same pixel', () => {
    const s = at([10, 10, 10]);
    expect(picker().pickAt(s.x + 3, s.y + 3, 'all')).toEqual({ kind: 'v', v: vertAt([10, 10, 10]) });
  });

  it('a vertex hidden behind the body is not visible', () => {
    expect(picker().visible([10, 10, -10])).toBe(false);
    expect(picker().visible([10, 10, 10])).toBe(true);
  });

  it.each([
    ['all', { kind: 'f', f: top }],
    ['vertex', null],
    ['edge', null],
    ['face', { kind: 'f', f: top }],
  ] as const)('a click in the middle of the top face with the filter %s picks %j', (filter, expected) => {
    expect(picker().pickAt(100, 100, filter)).toEqual(expected);
  });

  it('takes the edge within 7 px of the cursor, and nothing farther', () => {
    const mid = at([0, 10, 10]);
    const key = ek(vertAt([-10, 10, 10]), vertAt([10, 10, 10]));
    expect(picker().pickAt(mid.x, mid.y + 6, 'edge')).toEqual({ kind: 'e', k: key });
    expect(picker().pickAt(mid.x, mid.y + 8, 'edge')).toBeNull();
  });

  it('picks nothing in a form without faces', () => {
    expect(new CagePicker({ ...cube, faces: [] }, null, view).pickAt(120, 80, 'all')).toBeNull();
  });

  it('with the body filter any pick selects every face', () => {
    const p = picker();
    expect(p.selectionOf(p.pickAt(100, 100, 'body'), 'body').faces).toEqual([0, 1, 2, 3, 4, 5]);
    expect(p.selectionOf(null, 'body')).toEqual(noSel());
  });
});

describe('box selection', () => {
  const everything = { x0: 0, y0: 0, x1: 200, y1: 200 };
  const topVerts = [
    [-10, -10, 10],
    [10, -10, 10],
    [10, 10, 10],
    [-10, 10, 10],
  ].map((p) => vertAt(p as V3));

  it('takes only the visible vertices inside the box', () => {
    expect(picker().boxSelect(everything, 'all').verts.sort()).toEqual([...topVerts].sort());
  });

  it('with the edge filter takes the edges with both ends inside, with the face filter the faces', () => {
    const edges = picker().boxSelect(everything, 'edge').edges;
    expect(edges).toHaveLength(4);
    expect(edges.every((k) => k.split(',').every((v) => topVerts.includes(Number(v))))).toBe(true);
    expect(picker().boxSelect(everything, 'face').faces).toEqual([top]);
  });

  it('a box dragged from right to left holds the same', () => {
    const r = { x0: 200, y0: 200, x1: 110, y1: 0 };
    expect(picker().boxSelect(r, 'vertex').verts.sort()).toEqual([vertAt([10, -10, 10]), vertAt([10, 10, 10])].sort());
  });
});

describe('double-click loops', () => {
  it('on an edge selects its edge loop', () => {
    const mid = at([0, 10, 10]);
    const key = ek(vertAt([-10, 10, 10]), vertAt([10, 10, 10]));
    expect(picker().loopAt(mid.x, mid.y, 'all')).toEqual({ ...noSel(), edges: edgeLoop(cube, key) });
  });

  it('on a face selects the ring of faces across the side nearest the cursor', () => {
    // near the top face's side at y = +10: the ring runs round the cube through the faces facing ±Y and ±Z
    const loop = picker().loopAt(100, 100 - 2 * 8, 'face')!;
    const normals = loop.faces.map((f) => faceNormal(cube, f).map(Math.round));
    expect(loop.faces).toHaveLength(4);
    expect(normals.every((n) => n[0] === 0)).toBe(true);
  });
});

describe('manipulator axes', () => {
  const faceWith = (n: V3) =>
    cube.faces.findIndex((_, f) => faceNormal(cube, f).every((x, i) => Math.abs(x - n[i]) < 1e-9));

  it.each([
    [
      'the top face',
      [faceWith([0, 0, 1])],
      'auto',
      [
        [1, 0, 0],
        [0, 1, 0],
        [0, 0, 1],
      ],
    ],
    [
      'a side face',
      [faceWith([1, 0, 0])],
      'auto',
      [
        [0, 1, 0],
        [0, 0, 1],
        [1, 0, 0],
      ],
    ],
    [
      'a side face in world space',
      [faceWith([1, 0, 0])],
      'world',
      [
        [1, 0, 0],
        [0, 1, 0],
        [0, 0, 1],
      ],
    ],
    [
      'two opposite faces',
      [faceWith([1, 0, 0]), faceWith([-1, 0, 0])],
      'auto',
      [
        [1, 0, 0],
        [0, 1, 0],
        [0, 0, 1],
      ],
    ],
  ] as const)('for %s', (_, faces, space, axes) => {
    const got = manipAxes(cube, { ...noSel(), faces: [...faces] }, space);
    got.forEach((a, i) => a.forEach((x, j) => expect(x).toBeCloseTo(axes[i][j], 12)));
  });
});

describe('the preview mesh', () => {
  it('a ray that misses has no hit; the diagonal without a mesh is 100', () => {
    expect(rayHit(boxTess(cube), { origin: [50, 50, 1000], dir: [0, 0, -1] })).toBeNull();
    expect(rayHit(boxTess(cube), { origin: [0, 0, 1000], dir: [0, 0, -1] })?.t).toBeCloseTo(990, 9);
    expect(meshDiagonal(null)).toBe(100);
    expect(meshDiagonal(boxTess(cube))).toBeCloseTo(Math.sqrt(3) * 20, 5);
  });
});
