import { describe, expect, it } from 'vitest';
import type { DimRef, DrawingDim, DrawingView } from '../../model/types';
import type { LineOrigin, P2, VLine } from '../writers/prims';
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
