// Mirror and circular symmetry: the images found, moves carried to them, selections widened.
import { describe, expect, it } from 'vitest';
import type { FormSymmetry } from '../../model/types';
import { ek } from '../acc/key';
import { faceCenter } from './topology';
import { frameOf, toLocal, toWorld, type Cage, type Frame, type V3 } from './model';
import { moveVerts, SYM_MAX_SECTORS, symmetryMap, symSelection } from './symmetry';
import { prim } from './testCages';

/** A frame turned and moved away from the world's, so that local and world coordinates differ. */
const FRAME: Frame = frameOf({ origin: [5, -3, 2], xDir: [0, 1, 0], normal: [1, 0, 0] });
const FRAME_WORLD: Frame = frameOf({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
const MX: FormSymmetry = { mirror: [true, false, false] };

/** A cage of loose vertices at the given local points. */
const cageAt = (frame: Frame, pts: V3[]): Cage => ({
  verts: pts.map((q) => toWorld(frame, q)),
  faces: [],
  creases: [],
});
const local = (c: Cage, v: number) => toLocal(FRAME, c.verts[v]);
const close = (a: readonly number[], b: readonly number[]) => a.forEach((x, k) => expect(x).toBeCloseTo(b[k], 9));

describe('symmetryMap', () => {
  it.each<[string, Frame | null, FormSymmetry | null]>([
    ['no frame', null, MX],
    ['no symmetry', FRAME, null],
    ['no mirror and no circular', FRAME, { mirror: [false, false, false] }],
    ['no mirror and circular 1', FRAME, { mirror: [false, false, false], circular: 1 }],
  ])('is null with %s', (_what, frame, sym) => {
    expect(symmetryMap(prim('box'), frame, sym)).toBeNull();
  });

  it('pairs every box vertex with its mirror image, and those on the plane with themselves', () => {
    const c = prim('box');
    const placed: Cage = { ...c, verts: c.verts.map((q) => toWorld(FRAME, q)) };
    const map = symmetryMap(placed, FRAME, MX)!;
    placed.verts.forEach((_, v) => {
      expect(map.images[v]).toHaveLength(1);
      const [img] = map.images[v];
      expect(img.g).toBe(0);
      const q = local(placed, v);
      close(local(placed, img.v), [-q[0], q[1], q[2]]);
      expect(img.v === v).toBe(q[0] === 0);
      close(
        img.m(FRAME.x),
        FRAME.x.map((x) => -x),
      );
      close(img.m(FRAME.y), FRAME.y);
    });
  });

  it('numbers the group: mirrors x then y, each applied after what came before', () => {
    const c = cageAt(FRAME, [
      [1, 2, 3],
      [-1, 2, 3],
      [1, -2, 3],
      [-1, -2, 3],
    ]);
    const map = symmetryMap(c, FRAME, { mirror: [true, true, false] })!;
    expect(map.images[0].map(({ v, g }) => [v, g])).toEqual([
      [1, 0],
      [2, 1],
      [3, 2],
    ]);
  });

  it('turns a vertex about Z by quarter turns with circular 4', () => {
    const c = prim('box');
    const map = symmetryMap(c, frameOf({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }), {
      mirror: [false, false, false],
      circular: 4,
    })!;
    const at = (p: V3) => c.verts.findIndex((q) => q.every((x, k) => Math.abs(x - p[k]) < 1e-9));
    const v = at([20, 0, 0]);
    expect(map.images[v].map((i) => c.verts[i.v])).toEqual([
      [0, 20, 0],
      [-20, 0, 0],
      [0, -20, 0],
    ]);
    close(map.images[v][0].m([1, 0, 0]), [0, 1, 0]);
    // the top centre lies on the axis: every turn finds it again
    expect(map.images[at([0, 0, 20])].map((i) => i.v)).toEqual([at([0, 0, 20]), at([0, 0, 20]), at([0, 0, 20])]);
  });

  it('cuts a sector count past the most to it instead of stalling on it', () => {
    const ring = Array.from({ length: SYM_MAX_SECTORS }, (_, i): V3 => {
      const a = (2 * Math.PI * i) / SYM_MAX_SECTORS;
      return [50 * Math.cos(a), 50 * Math.sin(a), 0];
    });
    const map = symmetryMap(cageAt(FRAME, ring), FRAME, { mirror: [false, false, false], circular: 1e9 })!;
    expect(map.images[0].map((i) => i.v)).toEqual(Array.from({ length: SYM_MAX_SECTORS - 1 }, (_, k) => k + 1));
  });

  it('finds images within the tolerance of the cage size only', () => {
    const c = cageAt(FRAME, [
      [100, 0, 0],
      [-100.001, 0, 0],
      [50, 7, 0],
      [-50.1, 7, 0],
    ]);
    const map = symmetryMap(c, FRAME, MX)!;
    expect(map.images.map((list) => list.map((i) => i.v))).toEqual([[1], [0], [], []]);
  });
});

it('builds the map of a cage with more coordinates than one call can take as arguments', () => {
  // a 60 × 40 × 25 grid of loose vertices, x outermost
  const verts = Array.from({ length: 60000 }, (_, i): V3 => [
    Math.floor(i / 1000) - 29.5,
    Math.floor(i / 25) % 40,
    i % 25,
  ]);
  const map = symmetryMap({ verts, faces: [], creases: [] }, FRAME_WORLD, MX)!;
  expect(map.images[0].map((i) => i.v)).toEqual([59000]);
  expect(map.images[59999].map((i) => i.v)).toEqual([999]);
});

describe('moveVerts', () => {
  const pts: V3[] = [
    [10, 5, 0],
    [-10, 5, 0],
    [0, 5, 0],
    [0, 0, 4],
  ];

  it.each<[string, FormSymmetry, [number, V3][], V3[]]>([
    [
      'a mirrored vertex drags its image',
      MX,
      [[0, [12, 5, 0]]],
      [
        [12, 5, 0],
        [-12, 5, 0],
        [0, 5, 0],
        [0, 0, 4],
      ],
    ],
    [
      'a vertex on the mirror plane stays on it',
      MX,
      [[2, [3, 6, 1]]],
      [
        [10, 5, 0],
        [-10, 5, 0],
        [0, 6, 1],
        [0, 0, 4],
      ],
    ],
    [
      'the first vertex of an orbit in the map drives the others',
      MX,
      [
        [1, [-11, 6, 0]],
        [0, [50, 50, 50]],
      ],
      [
        [11, 6, 0],
        [-11, 6, 0],
        [0, 5, 0],
        [0, 0, 4],
      ],
    ],
    [
      'a vertex on the axis of circular symmetry stays on it',
      { mirror: [false, false, false], circular: 3 },
      [[3, [2, -1, 7]]],
      [
        [10, 5, 0],
        [-10, 5, 0],
        [0, 5, 0],
        [0, 0, 7],
      ],
    ],
  ])('%s', (_what, sym, moves, want) => {
    const c = cageAt(FRAME, pts);
    const out = moveVerts(c, new Map(moves.map(([v, q]) => [v, toWorld(FRAME, q)])), symmetryMap(c, FRAME, sym));
    out.verts.forEach((_, v) => close(local(out, v), want[v]));
    expect(c).toEqual(cageAt(FRAME, pts));
  });

  it('moves only the given vertices without a map, ignoring indices that are no vertices', () => {
    const c = cageAt(FRAME, pts);
    const out = moveVerts(
      c,
      new Map<number, V3>([
        [0, [1, 1, 1]],
        [9, [2, 2, 2]],
      ]),
      null,
    );
    expect(out.verts).toEqual([[1, 1, 1], ...c.verts.slice(1)]);
  });
});

describe('symSelection', () => {
  const box = prim('box');
  const map = symmetryMap(box, frameOf({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }), MX);
  const at = (p: V3) => box.verts.findIndex((q) => q.every((x, k) => x === p[k]));

  it('adds the mirror images of vertices, edges and faces', () => {
    const face = box.faces.findIndex((_, f) => faceCenter(box, f).join() === '10,10,20');
    const mirrored = box.faces.findIndex((_, f) => faceCenter(box, f).join() === '-10,10,20');
    const sel = symSelection(
      box,
      { verts: [at([20, 20, 20])], edges: [ek(at([20, 0, 20]), at([20, 20, 20]))], faces: [face] },
      map,
    );
    expect(sel.verts).toEqual([at([20, 20, 20]), at([-20, 20, 20])]);
    expect(sel.edges).toEqual([ek(at([20, 0, 20]), at([20, 20, 20])), ek(at([-20, 0, 20]), at([-20, 20, 20]))]);
    expect(sel.faces).toEqual([face, mirrored]);
  });

  it('keeps a selection on the mirror plane as it is, and drops what is not an edge', () => {
    const onPlane = ek(at([0, 0, 20]), at([0, 20, 20]));
    const sel = symSelection(box, { verts: [at([0, 0, 20])], edges: [onPlane, ek(0, 25)], faces: [] }, map);
    expect(sel).toEqual({ verts: [at([0, 0, 20])], edges: [onPlane], faces: [] });
  });

  it('copies the selection without a map', () => {
    const sel = { verts: [1], edges: ['0,1'], faces: [2] };
    expect(symSelection(box, sel, null)).toEqual(sel);
  });
});
