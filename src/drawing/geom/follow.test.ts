import { describe, expect, it } from 'vitest';
import type { DimRef, DrawingDim, DrawingView } from '../../model/types';
import { ORDINAL, type LineOrigin, type P2, type VLine } from '../writers/prims';
import { followDim, refAt } from './follow';

const view: DrawingView = {
  id: 'v',
  name: 'Front',
  kind: 'base',
  dir: [0, 0, 1],
  xdir: [1, 0, 0],
  x: 200,
  y: 150,
  scale: 0.5,
  hidden: true,
};

const at = (body: string, edge: string | null, start: string | null = null, end: string | null = null): LineOrigin => ({
  body,
  edge,
  start,
  end,
});

function ring(cx: number, cy: number, r: number, n = 24): P2[] {
  return Array.from({ length: n + 1 }, (_, i): P2 => {
    const t = (i / n) * 2 * Math.PI;
    return [cx + r * Math.cos(t), cy + r * Math.sin(t)];
  });
}

/**
 * A plate `w` wide and 100 high seen from the front, its corners named A (0, 0), B (w, 0), C (w, 100), D (0, 100),
 * the bottom corners of its back face drawn hidden behind A and B, and its hole of radius r at (50, 50).
 */
function plate(w: number, r = 10): VLine[] {
  return [
    [
      0,
      [
        [0, 0],
        [w, 0],
      ],
      at('k', 'bottom', 'A', 'B'),
    ],
    [
      0,
      [
        [w, 0],
        [w, 100],
      ],
      at('k', 'right', 'B', 'C'),
    ],
    [
      0,
      [
        [w, 100],
        [0, 100],
      ],
      at('k', 'top', 'C', 'D'),
    ],
    [
      0,
      [
        [0, 100],
        [0, 0],
      ],
      at('k', 'left', 'D', 'A'),
    ],
    [
      3,
      [
        [0, 0],
        [w, 0],
      ],
      at('k', 'bottom-back', 'A2', 'B2'),
    ],
    [0, ring(50, 50, r), at('k', 'rim', 'R', 'R')],
    // a silhouette: drawn from no edge
    [
      2,
      [
        [w + 20, 0],
        [w + 20, 100],
      ],
    ],
  ];
}

const ref = (name: string, on: DimRef['on'], body = 'k'): DimRef => ({ body, name, on });

describe('what a dimension point is placed on', () => {
  it.each([
    ['a corner, the visible one where a hidden corner is drawn behind it', [0, 0], ref('A', 'vertex'), [0, 0]],
    ['the far corner', [180, 100], ref('C', 'vertex'), [180, 100]],
    ["the hole's centre", [50, 50], ref('rim', 'centre'), [50, 50]],
    ['an edge within 1 sheet mm, put onto it', [90, 101.5], ref('top', 'edge'), [90, 100]],
  ] as [string, P2, DimRef, P2][])('%s', (_n, p, expected, placed) => {
    const found = refAt(view, plate(180), p);
    expect(found?.ref).toEqual(expected);
    expect(found?.p[0]).toBeCloseTo(placed[0], 9);
    expect(found?.p[1]).toBeCloseTo(placed[1], 9);
  });

  it.each([
    ['empty paper', [90, 60]],
    ['beyond the reach of every edge', [90, 102.5]],
    ['a silhouette, which no edge of the model draws', [200, 50]],
  ] as [string, P2][])('nothing on %s', (_n, p) => {
    expect(refAt(view, plate(180), p)).toBeNull();
  });

  it('takes no side where two visible corners of different names are drawn at one point', () => {
    const lines: VLine[] = [
      [
        0,
        [
          [0, 0],
          [10, 0],
        ],
        at('k', 'e1', 'P', 'Q'),
      ],
      [
        0,
        [
          [0, 0],
          [0, 10],
        ],
        at('k', 'e2', 'P2', 'S'),
      ],
    ];
    expect(refAt(view, lines, [0, 0])).toBeNull();
  });

  it("takes the edge at a line's end that is no corner (where the edge goes behind another)", () => {
    const lines: VLine[] = [
      [
        0,
        [
          [0, 0],
          [10, 0],
        ],
        at('k', 'e1', 'P', null),
      ],
    ];
    expect(refAt(view, lines, [10, 0])?.ref).toEqual(ref('e1', 'edge'));
  });

  it('takes hidden edges only in a view that shows them', () => {
    const lines: VLine[] = [
      [
        3,
        [
          [0, 0],
          [100, 0],
        ],
        at('k', 'back'),
      ],
    ];
    expect(refAt(view, lines, [50, 1])?.ref).toEqual(ref('back', 'edge'));
    expect(refAt({ ...view, hidden: false }, lines, [50, 1])).toBeNull();
  });
});

const width: DrawingDim = {
  id: 'd1',
  view: 'v',
  a: [0, 0],
  b: [180, 0],
  kind: 'horizontal',
  offset: -10,
  aRef: ref('A', 'vertex'),
  bRef: ref('B', 'vertex'),
};
const hole: DrawingDim = {
  id: 'd2',
  view: 'v',
  a: [50, 50],
  b: [50, 60],
  kind: 'diameter',
  offset: 8,
  aRef: ref('rim', 'centre'),
  bRef: ref('rim', 'circle'),
};

describe('a dimension after its view is projected again', () => {
  it('moves each named point with its element', () => {
    expect(followDim(width, plate(200))).toEqual({ dim: { ...width, b: [200, 0] }, lost: false });
    const back = followDim(followDim(width, plate(200)).dim, plate(180));
    expect(back).toEqual({ dim: width, lost: false });
  });

  it("follows a round dimension's circle: new centre and radius, the same direction", () => {
    const lines = plate(180, 12).map(([k, pts, o]): VLine =>
      o?.edge === 'rim' ? [k, ring(60, 40, 12), o] : [k, pts, o],
    );
    const { dim, lost } = followDim(hole, lines);
    expect(lost).toBe(false);
    expect(dim.a[0]).toBeCloseTo(60, 9);
    expect(dim.a[1]).toBeCloseTo(40, 9);
    expect(dim.b[0]).toBeCloseTo(60, 9);
    expect(dim.b[1]).toBeCloseTo(52, 9);
  });

  it.each([
    ['a point on an edge: the nearest point of the edge where it is now', ref('right', 'edge'), [180, 30], [200, 30]],
    ["a linear dimension's point on a circle's centre", ref('rim', 'centre'), [50, 50], [50, 50]],
  ] as [string, DimRef, P2, P2][])('moves %s', (_n, bRef, b, expected) => {
    const dim: DrawingDim = { ...width, b, bRef };
    const moved = followDim(dim, plate(200)).dim;
    expect(moved.b[0]).toBeCloseTo(expected[0], 9);
    expect(moved.b[1]).toBeCloseTo(expected[1], 9);
    expect(moved.a).toEqual([0, 0]);
  });

  const otherBody = plate(200).map(([k, pts, o]): VLine => [k, pts, o ? { ...o, body: 'other' } : o]);
  it.each([
    [
      'a width whose corner is gone',
      width,
      plate(200).filter(([, , o]) => o?.edge !== 'bottom' && o?.edge !== 'right'),
    ],
    [
      'a width whose corner is drawn at two places (two corners carry its name)',
      width,
      [
        ...plate(200),
        [
          0,
          [
            [5, 5],
            [6, 6],
          ],
          at('k', 'x', 'B', null),
        ],
      ],
    ],
    ['a diameter whose circle is gone', hole, plate(200).filter(([, , o]) => o?.edge !== 'rim')],
    ["a width whose names now belong to another body's lines", width, otherBody],
    ["a diameter whose circle's name now belongs to another body", hole, otherBody],
    ['a width in a view without lines (its projection failed)', width, []],
    ['a diameter in a view without lines', hole, []],
  ] as [string, DrawingDim, VLine[]][])('loses %s, keeping every last point', (_n, dim, lines) => {
    expect(followDim(dim, lines)).toEqual({ dim, lost: true });
  });

  // Names that hold a place in a list (an older file's hole centres by their place): after an edit another element
  // may carry the name, so it is followed only where the element still lies where the dimension had it.
  const byPlace = (lines: VLine[], names: string[]): VLine[] =>
    lines.map(([k, pts, o]): VLine => {
      if (!o) return [k, pts, o];
      const ordinal =
        (names.includes(o.edge!) ? ORDINAL.edge : 0) |
        (names.includes(o.start!) ? ORDINAL.start : 0) |
        (names.includes(o.end!) ? ORDINAL.end : 0);
      return [k, pts, ordinal ? { ...o, ordinal } : o];
    });
  const moveRim = (lines: VLine[], cx: number, r: number): VLine[] =>
    lines.map(([k, pts, o]): VLine => (o?.edge === 'rim' ? [k, ring(cx, 50, r), o] : [k, pts, o]));
  const onRight: DrawingDim = { ...width, b: [180, 30], bRef: ref('right', 'edge') };
  const toCentre: DrawingDim = { ...width, b: [50, 50], bRef: ref('rim', 'centre') };
  it.each([
    ['a corner that moved', width, byPlace(plate(200), ['B']), null],
    ['a corner that stayed', width, byPlace(plate(180), ['B']), width],
    [
      'a corner whose edge by place moved, the corner named by identity',
      width,
      byPlace(plate(200), ['bottom']),
      { ...width, b: [200, 0] },
    ],
    ['an edge that moved away from the point', onRight, byPlace(plate(200), ['right']), null],
    ['an edge still under the point', onRight, byPlace(plate(180), ['right']), onRight],
    ["a circle's centre that moved", toCentre, byPlace(moveRim(plate(180), 70, 10), ['rim']), null],
    ['a circle that moved', hole, byPlace(moveRim(plate(180), 70, 10), ['rim']), null],
    [
      'a circle that grew about its centre',
      hole,
      byPlace(moveRim(plate(180), 50, 12), ['rim']),
      { ...hole, b: [50, 62] },
    ],
  ] as [string, DrawingDim, VLine[], DrawingDim | null][])(
    'follows an element named by its place in a list only where it still is: %s',
    (_n, dim, lines, expected) => {
      const followed = followDim(dim, lines);
      if (!expected) return expect(followed).toEqual({ dim, lost: true });
      expect(followed.lost).toBe(false);
      for (const k of ['a', 'b'] as const)
        for (const i of [0, 1]) expect(followed.dim[k][i]).toBeCloseTo(expected[k][i], 9);
    },
  );

  it('keeps a dimension placed on empty paper, and the free point of a half-placed one', () => {
    const free: DrawingDim = { ...width, aRef: undefined, bRef: undefined };
    delete free.aRef;
    delete free.bRef;
    expect(followDim(free, plate(200))).toEqual({ dim: free, lost: false });
    expect(followDim(free, [])).toEqual({ dim: free, lost: false });
    const half: DrawingDim = { ...width, a: [7, 8] };
    delete half.aRef;
    expect(followDim(half, plate(200)).dim).toEqual({ ...half, b: [200, 0] });
  });

  it('gives back the same record when nothing moved, so an unchanged model changes no sheet', () => {
    expect(followDim(width, plate(180)).dim).toBe(width);
    expect(followDim(hole, plate(180)).dim).toBe(hole);
  });
});
