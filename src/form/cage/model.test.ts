// Frames, vector helpers, copying and appending cages, selections.
import { describe, expect, it } from 'vitest';
import {
  cloneCage,
  cross,
  dot,
  emptyCage,
  frameOf,
  len,
  merge,
  noSel,
  norm,
  placeCage,
  selCount,
  toLocal,
  toWorld,
  type Cage,
} from './model';
import { PRIM_DEFAULTS, primitive } from './primitives';
import { signedVolume } from './testCages';

const tri = (): Cage => ({
  verts: [
    [0, 0, 0],
    [1, 0, 0],
    [0, 1, 0],
  ],
  faces: [[0, 1, 2]],
  creases: [[0, 1]],
});

describe('vectors', () => {
  it('normalises a zero vector to itself', () => {
    expect(norm([0, 0, 0])).toEqual([0, 0, 0]);
    expect(len(norm([3, -4, 12]))).toBeCloseTo(1, 12);
  });
});

describe('frameOf', () => {
  const frame = frameOf({ origin: [5, -2, 7], xDir: [0, 0, 3], normal: [2, 0, 0] });

  it('makes a right-handed orthonormal frame from the plane', () => {
    expect(frame.z).toEqual([1, 0, 0]);
    expect(frame.x).toEqual([0, 0, 1]);
    expect(frame.y).toEqual(cross(frame.z, frame.x));
    expect(dot(cross(frame.x, frame.y), frame.z)).toBeCloseTo(1, 12);
  });

  it.each<[number, number, number]>([
    [0, 0, 0],
    [1, 2, 3],
    [-4.5, 0.25, 9],
  ])('takes local %j to world and back', (...q) => {
    const w = toWorld(frame, q);
    toLocal(frame, w).forEach((x, k) => expect(x).toBeCloseTo(q[k], 12));
    expect(len(w.map((x, k) => x - frame.o[k]))).toBeCloseTo(len(q), 12);
  });

  it('places a cage rigidly, keeping its volume and winding', () => {
    const box = primitive(PRIM_DEFAULTS.box);
    const placed = placeCage(box, frame);
    expect(placed.faces).toEqual(box.faces);
    expect(signedVolume(placed)).toBeCloseTo(signedVolume(box), 6);
    expect(placed.verts[0]).toEqual(toWorld(frame, box.verts[0]));
  });
});

describe('cages', () => {
  it('copies deeply', () => {
    const a = tri();
    const b = cloneCage(a);
    b.verts[0][0] = 9;
    b.faces[0][0] = 2;
    b.creases[0][0] = 2;
    expect(a).toEqual(tri());
  });

  it('appends b after a with its indices shifted', () => {
    const m = merge(tri(), tri());
    expect(m.verts).toHaveLength(6);
    expect(m.faces).toEqual([
      [0, 1, 2],
      [3, 4, 5],
    ]);
    expect(m.creases).toEqual([
      [0, 1],
      [3, 4],
    ]);
    expect(merge(emptyCage(), tri())).toEqual(tri());
  });

  it('counts a selection', () => {
    expect(selCount(noSel())).toBe(0);
    expect(selCount({ verts: [1, 2], edges: ['0,1'], faces: [0, 3, 4] })).toBe(6);
  });
});
