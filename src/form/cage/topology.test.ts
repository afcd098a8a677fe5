// The edge map and the queries on it, selected vertices and the clean-up.
import { describe, expect, it } from 'vitest';
import { dot, emptyCage, sub, type Cage, type Selection } from './model';
import { PRIM_DEFAULTS, primitive } from './primitives';
import { strip } from './testCages';
import {
  allEdges,
  compact,
  creaseSet,
  edgeMap,
  faceCenter,
  faceNormal,
  isBoundary,
  isClosed,
  selVerts,
} from './topology';

const box = () => primitive(PRIM_DEFAULTS.box);

describe('edgeMap', () => {
  it('lists every box edge with its two faces', () => {
    const map = edgeMap(box());
    expect(map.size).toBe(48);
    for (const [key, faces] of map) {
      expect(faces).toHaveLength(2);
      const [a, b] = key.split(',').map(Number);
      expect(a).toBeLessThan(b);
    }
    expect(allEdges(box()).sort()).toEqual([...map.keys()].sort());
    expect(allEdges(map)).toEqual([...map.keys()]);
  });

  it('lists a face once per side on the edge', () => {
    const c: Cage = { ...strip(1), faces: [[0, 1, 0, 2]] };
    expect(edgeMap(c).get('0,1')).toEqual([0, 0]);
  });

  it('tells open edges', () => {
    const map = edgeMap(strip(2));
    expect(['0,1', '2,5', '1,4', '0,5'].map((k) => isBoundary(map, k))).toEqual([true, true, false, false]);
  });

  it('reads creases as keys whatever their order', () => {
    expect(
      creaseSet({
        ...strip(1),
        creases: [
          [1, 0],
          [0, 1],
          [3, 2],
        ],
      }),
    ).toEqual(new Set(['0,1', '2,3']));
  });
});

describe('isClosed', () => {
  it.each<[string, Cage, boolean]>([
    ['an empty cage', emptyCage(), false],
    ['an open strip', strip(3), false],
    ['the box', box(), true],
    ['the box less one face', { ...box(), faces: box().faces.slice(1) }, false],
    ['a cylinder without caps', primitive({ ...PRIM_DEFAULTS.cylinder, caps: false }), false],
    ['the torus', primitive(PRIM_DEFAULTS.torus), true],
  ])('%s', (_what, c, closed) => expect(isClosed(c)).toBe(closed));
});

describe('faces', () => {
  it('centres and points every face of closed primitives outward', () => {
    for (const kind of ['box', 'sphere', 'quadball', 'cylinder'] as const) {
      const c = primitive(PRIM_DEFAULTS[kind]);
      c.faces.forEach((_, f) => {
        const ctr = faceCenter(c, f);
        expect(dot(faceNormal(c, f), ctr)).toBeGreaterThan(0);
        expect(Math.hypot(...faceNormal(c, f))).toBeCloseTo(1, 12);
      });
    }
  });

  it('takes the mean of the corners', () => {
    expect(faceCenter(strip(1), 0)).toEqual([0.5, 0.5, 0]);
    expect(faceNormal(strip(1), 0)).toEqual([0, 0, 1]);
  });
});

describe('selVerts', () => {
  it.each<[string, Selection, number[]]>([
    ['vertices alone', { verts: [3, 1], edges: [], faces: [] }, [3, 1]],
    ['edges after vertices, each vertex once', { verts: [4], edges: ['4,5', '0,1'], faces: [] }, [4, 5, 0, 1]],
    ['face corners last', { verts: [], edges: ['1,2'], faces: [0] }, [1, 2, 0, 4, 3]],
    ['no index that is not a vertex', { verts: [-1, 99, 1.5, 2], edges: ['5,77'], faces: [42] }, [2, 5]],
  ])('%s', (_what, sel, want) => expect(selVerts(strip(2), sel)).toEqual(want));
});

describe('compact', () => {
  const quad = (): Cage => ({ ...strip(1), creases: [[0, 1]] });

  it.each<[string, Cage, number[][], number[], [number, number][]]>([
    // what, cage, faces after, vertex map, creases after
    ['a clean quad', quad(), [[0, 1, 3, 2]], [0, 1, 2, 3], [[0, 1]]],
    [
      'the same quad twice, turned',
      {
        ...quad(),
        faces: [
          [0, 1, 3, 2],
          [1, 3, 2, 0],
        ],
      },
      [[0, 1, 3, 2]],
      [0, 1, 2, 3],
      [[0, 1]],
    ],
    [
      'repeats dropped and the closing repeat',
      { ...quad(), faces: [[0, 0, 1, 3, 3, 2, 0]] },
      [[0, 1, 3, 2]],
      [0, 1, 2, 3],
      [[0, 1]],
    ],
    ['a face of two vertices goes, and its vertices', { ...quad(), faces: [[1, 3, 3, 1]] }, [], [-1, -1, -1, -1], []],
    [
      'an unused vertex goes, a crease on it too',
      {
        ...quad(),
        verts: [[9, 9, 9], ...quad().verts],
        faces: [[1, 2, 4, 3]],
        creases: [
          [0, 1],
          [1, 2],
        ],
      },
      [[0, 1, 3, 2]],
      [-1, 0, 1, 2, 3],
      [[0, 1]],
    ],
    [
      'a crease that is no edge goes, a repeated one is kept once',
      {
        ...quad(),
        creases: [
          [0, 3],
          [1, 0],
          [0, 1],
        ],
      },
      [[0, 1, 3, 2]],
      [0, 1, 2, 3],
      [[1, 0]],
    ],
    [
      'an index that names no vertex is dropped',
      { ...quad(), faces: [[0, 1, 7, 3, 2]] },
      [[0, 1, 3, 2]],
      [0, 1, 2, 3],
      [[0, 1]],
    ],
  ])('%s', (_what, c, faces, map, creases) => {
    const out = compact(c);
    expect(out.cage.faces).toEqual(faces);
    expect(out.map).toEqual(map);
    expect(out.cage.creases).toEqual(creases);
    out.map.forEach((n, o) => {
      if (n >= 0) expect(out.cage.verts[n]).toEqual(c.verts[o]);
    });
  });

  it('keeps a closed cage as it is', () => {
    const c = primitive(PRIM_DEFAULTS.cylinder);
    expect(compact(c).cage).toEqual(c);
    expect(sub(c.verts[0], compact(c).cage.verts[0])).toEqual([0, 0, 0]);
  });
});
