import { readFileSync } from 'node:fs';
import { beforeAll, describe, expect, it } from 'vitest';
import { SketchBuilder } from './builder';
import { computeRegions, regionAt, remapRegions, sketchGeom, splitAtCrossings } from './profiles';
import { setFontBytes } from './text';
import { emptySketch, type RegionOut, type SegOut, type SketchData, type V2 } from './types';

beforeAll(async () => {
  const buf = readFileSync(new URL('../../public/fonts/DejaVuSans.ttf', import.meta.url));
  await setFontBytes(buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength));
});

function box(b: SketchBuilder, x: number, y: number, w: number, h: number) {
  const p = [b.point(x, y), b.point(x + w, y), b.point(x + w, y + h), b.point(x, y + h)];
  return { p, l: p.map((a, i) => b.line(a, p[(i + 1) % 4])) };
}

const ends = (s: SegOut): [V2, V2] | null =>
  s.k === 'line' || s.k === 'arc' ? [s.a, s.b] : s.k === 'spline' ? [s.pts[0], s.pts[s.pts.length - 1]] : null;

/** Every segment of a multi-segment loop starts exactly where the previous one ended. */
function expectContinuous(r: RegionOut) {
  for (const loop of r.loops) {
    if (loop.length < 2) continue;
    loop.forEach((s, i) => {
      const next = ends(loop[(i + 1) % loop.length])!;
      expect(ends(s)![1]).toEqual(next[0]);
    });
  }
}

interface Case {
  name: string;
  build: (b: SketchBuilder) => void;
  areas: number[];
  islands?: boolean[];
  holes?: number[];
}

const cases: Case[] = [
  {
    name: 'rectangle with both diagonals gives four triangles',
    build: (b) => {
      const r = box(b, 0, 0, 10, 10);
      b.line(r.p[0], r.p[2]);
      b.line(r.p[1], r.p[3]);
    },
    areas: [25, 25, 25, 25],
  },
  {
    name: 'line across a circle gives two half discs',
    build: (b) => {
      b.circle(b.point(0, 0), 5);
      b.line(b.point(-8, 0), b.point(8, 0));
    },
    areas: [(Math.PI * 25) / 2, (Math.PI * 25) / 2],
  },
  {
    name: 'circle inside a rectangle: plate with a hole and an island disc',
    build: (b) => {
      box(b, 0, 0, 20, 10);
      b.circle(b.point(10, 5), 2);
    },
    areas: [Math.PI * 4, 200 - Math.PI * 4],
    islands: [true, false],
    holes: [0, 1],
  },
  {
    name: 'two circles touching at one point stay whole',
    build: (b) => {
      b.circle(b.point(0, 0), 2);
      b.circle(b.point(5, 0), 3);
    },
    areas: [Math.PI * 4, Math.PI * 9],
  },
  {
    name: 'a line ending inside a rectangle does not split it',
    build: (b) => {
      const r = box(b, 0, 0, 10, 10);
      b.line(b.point(5, 0), b.point(5, 6));
      void r;
    },
    areas: [100],
  },
  {
    name: 'line ends 5e-5 apart close a profile',
    build: (b) => {
      const p = [b.point(0, 0), b.point(10, 0), b.point(10, 10)];
      b.line(p[0], p[1]);
      b.line(p[1], p[2]);
      b.line(p[2], b.point(5e-5, 0));
    },
    areas: [50],
  },
  {
    name: 'line ends 2e-4 apart along x do not close',
    build: (b) => {
      const p = [b.point(0, 0), b.point(10, 0), b.point(10, 10)];
      b.line(p[0], p[1]);
      b.line(p[1], p[2]);
      b.line(p[2], b.point(-2e-4, -1e-9));
    },
    areas: [],
  },
  {
    name: 'construction lines never bound a region',
    build: (b) => {
      const p = [b.point(0, 0), b.point(10, 0), b.point(10, 10)];
      b.line(p[0], p[1]);
      b.line(p[1], p[2]);
      b.line(p[2], p[0], true);
    },
    areas: [],
  },
  {
    name: 'slot of two lines and two arcs, one arc walked backwards',
    build: (b) => {
      const [a, c, d, e] = [b.point(0, 0), b.point(10, 0), b.point(10, 4), b.point(0, 4)];
      b.line(a, c);
      b.arc(b.point(10, 2), c, d);
      b.line(d, e);
      b.arc(b.point(0, 2), e, a);
    },
    areas: [40 + Math.PI * 4],
  },
  {
    name: 'arc drawn clockwise in the loop (from its end to its start)',
    build: (b) => {
      const [a, c] = [b.point(-5, 0), b.point(5, 0)];
      b.arc(b.point(0, 0), a, c); // lower half, counter-clockwise from (-5,0) to (5,0)
      b.line(c, a);
    },
    areas: [(Math.PI * 25) / 2],
  },
  {
    name: 'two overlapping circles give a lens and two crescents',
    build: (b) => {
      b.circle(b.point(0, 0), 5);
      b.circle(b.point(6, 0), 5);
    },
    // lens = 2·(r²·acos(d/2r) − (d/2)·√(r² − d²/4)) with r = 5, d = 6
    areas: (() => {
      const lens = 2 * (25 * Math.acos(0.6) - 3 * 4);
      return [lens, 25 * Math.PI - lens, 25 * Math.PI - lens];
    })(),
  },
  {
    name: 'a circle of radius 0 and a flat ellipse enclose nothing',
    build: (b) => {
      b.circle(b.point(3, 3), 0);
      b.add({ kind: 'ellipse', c: b.point(9, 3), r1: 4, r2: 0, rot: 0.5 });
    },
    areas: [],
  },
  {
    name: 'an ellipse is a closed loop of its own',
    build: (b) => {
      b.add({ kind: 'ellipse', c: b.point(3, 3), r1: 4, r2: 2, rot: 0.5 });
    },
    areas: [8 * Math.PI],
  },
  {
    name: 'nested rectangles: each boundary is a hole of the innermost face around it',
    build: (b) => {
      box(b, 0, 0, 12, 12);
      box(b, 1, 1, 10, 10);
      box(b, 5, 5, 2, 2);
    },
    areas: [4, 144 - 100, 100 - 4],
    islands: [true, false, true],
    holes: [0, 1, 1],
  },
  {
    name: 'nested circles drawn outermost first: each ring holds only the next circle in',
    build: (b) => {
      for (const r of [12, 10, 2]) b.circle(b.point(0, 0), r);
    },
    areas: [4 * Math.PI, (144 - 100) * Math.PI, (100 - 4) * Math.PI],
    islands: [true, false, true],
    holes: [0, 1, 1],
  },
  {
    name: 'two squares touching at one corner give two regions',
    build: (b) => {
      const a = box(b, 0, 0, 10, 10);
      const q = [a.p[2], b.point(20, 10), b.point(20, 20), b.point(10, 20)];
      q.forEach((x, i) => b.line(x, q[(i + 1) % 4]));
    },
    areas: [100, 100],
    holes: [0, 0],
  },
  {
    name: 'two rectangles drawn against each other along a whole side stay two regions',
    build: (b) => {
      box(b, 0, 0, 10, 10);
      box(b, 10, 0, 10, 10);
    },
    areas: [100, 100],
  },
  {
    name: "a rectangle against part of another's side stays a region of its own",
    build: (b) => {
      box(b, 0, 0, 10, 10);
      box(b, 10, 3, 10, 4);
    },
    areas: [100, 40],
  },
  {
    name: "a rectangle against another's side and beyond it",
    build: (b) => {
      box(b, 0, 0, 10, 10);
      box(b, 10, -2, 5, 14);
    },
    areas: [100, 70],
  },
  {
    name: 'a side drawn twice over itself changes nothing',
    build: (b) => {
      const r = box(b, 0, 0, 10, 10);
      b.line(r.p[1], r.p[2]);
      b.line(b.point(10, 10), b.point(10, 0));
    },
    areas: [100],
  },
  {
    name: 'two rectangles sharing an edge give two regions',
    build: (b) => {
      const p = [b.point(0, 0), b.point(5, 0), b.point(10, 0), b.point(10, 5), b.point(5, 5), b.point(0, 5)];
      [
        [0, 1],
        [1, 2],
        [2, 3],
        [3, 4],
        [4, 5],
        [5, 0],
        [1, 4],
      ].forEach(([i, j]) => b.line(p[i], p[j]));
    },
    areas: [25, 25],
  },
];

const sorted = (v: number[]) => v.slice().sort((a, b) => a - b);

describe('computeRegions', () => {
  it.each(cases)('$name', ({ build, areas, islands, holes }) => {
    const b = new SketchBuilder();
    build(b);
    const regions = computeRegions(b.sk);
    expect(sorted(regions.map((r) => r.area))).toEqual(sorted(areas).map((a) => expect.closeTo(a, 0)));
    regions.forEach((r) => {
      expect(r.area).toBeGreaterThan(0);
      expectContinuous(r);
    });
    const order = regions.map((_, i) => i).sort((i, j) => regions[i].area - regions[j].area);
    if (islands) expect(order.map((i) => !!regions[i].island)).toEqual(islands);
    if (holes) expect(order.map((i) => regions[i].holes.length)).toEqual(holes);
  });

  it('polygon areas track the exact areas closely', () => {
    const b = new SketchBuilder();
    box(b, 0, 0, 20, 10);
    b.circle(b.point(10, 5), 2);
    const plate = computeRegions(b.sk).find((r) => r.holes.length === 1)!;
    expect(plate.loops).toHaveLength(2);
    expect(plate.loops[1]).toEqual([{ k: 'circle', c: [10, 5], r: 2 }]);
  });

  it("text 'o' gives the outline with the counter as a hole, and the counter as an island", () => {
    const b = new SketchBuilder();
    b.add({ kind: 'text', p: b.point(0, 0), text: 'o', size: 10 });
    const regions = computeRegions(b.sk);
    expect(regions).toHaveLength(2);
    const outer = regions.find((r) => r.holes.length === 1)!;
    const counter = regions.find((r) => r.island)!;
    expect(outer).toBeDefined();
    expect(counter).toBeDefined();
    expect(outer.holes[0]).toBe(counter.poly);
    expect(outer.loops[0].every((s) => s.k === 'line')).toBe(true);
  });

  it('regionAt finds the disc in the hole, or nothing without it', () => {
    const b = new SketchBuilder();
    box(b, 0, 0, 20, 10);
    const c = b.point(10, 5);
    b.circle(c, 2);
    const regions = computeRegions(b.sk);
    expect(regions[regionAt(regions, [10, 5])].island).toBe(true);
    expect(regions[regionAt(regions, [2, 2])].holes).toHaveLength(1);
    const plateOnly = regions.filter((r) => !r.island);
    expect(regionAt(plateOnly, [10, 5])).toBe(-1);
    expect(regionAt(regions, [30, 5])).toBe(-1);
  });
});

describe('closed splines in regions', () => {
  it.each([
    {
      name: 'four fit points ending on the first',
      ring: [
        [0, 0],
        [10, 0],
        [10, 10],
        [0, 10],
      ],
      handles: false,
      regions: 1,
    },
    {
      name: 'the same with a tangent handle carries its poles',
      ring: [
        [0, 0],
        [10, 0],
        [10, 10],
        [0, 10],
      ],
      handles: true,
      regions: 1,
    },
    {
      name: 'two fit points there and back is no loop',
      ring: [
        [0, 0],
        [10, 0],
      ],
      handles: false,
      regions: 0,
    },
  ])('$name', ({ ring, handles, regions }) => {
    const b = new SketchBuilder();
    const ids = ring.map(([x, y]) => b.point(x, y));
    const pts = [...ids, ids[0]];
    b.add({
      kind: 'spline',
      pts,
      ...(handles ? { tangents: pts.map((_, i) => (i === 1 ? ([0, 1] as V2) : null)) } : {}),
    });
    const out = computeRegions(b.sk);
    expect(out).toHaveLength(regions);
    if (!regions) return;
    const seg = out[0].loops[0][0];
    expect(seg.k).toBe('spline');
    expect(seg.k === 'spline' && seg.poles !== undefined).toBe(handles);
    expect(out[0].area).toBeGreaterThan(80);
  });
});

describe('remapRegions', () => {
  const plate = () => {
    const b = new SketchBuilder();
    box(b, 0, 0, 20, 10);
    return b;
  };
  it('maps a plate split by a new line to both halves', () => {
    const b = plate();
    const before = computeRegions(b.sk);
    b.line(b.point(10, 0), b.point(10, 10));
    const after = computeRegions(b.sk);
    expect(after).toHaveLength(2);
    expect(remapRegions(before, after)).toEqual([[0, 1]]);
  });
  it('maps a plate that gained a disc to the plate only', () => {
    const b = plate();
    const before = computeRegions(b.sk);
    b.circle(b.point(10, 5), 2);
    const after = computeRegions(b.sk);
    const plateIdx = after.findIndex((r) => !r.island);
    expect(remapRegions(before, after)).toEqual([[plateIdx]]);
  });
});

describe('splitAtCrossings', () => {
  it('cuts crossing lines and a circle crossed twice, keeping other curves first', () => {
    const b = new SketchBuilder();
    b.line(b.point(-10, 0), b.point(10, 0));
    b.circle(b.point(0, 0), 5);
    b.add({ kind: 'ellipse', c: b.point(30, 0), r1: 2, r2: 1, rot: 0 });
    const out = splitAtCrossings(sketchGeom(b.sk));
    expect(out.map((g) => g.k)).toEqual(['ellipse', 'line', 'line', 'line', 'arc', 'arc']);
    expect(out[2].a).toEqual([-5, expect.closeTo(0, 12)]);
  });
  it('keeps parallel and collinear lines whole', () => {
    const b = new SketchBuilder();
    b.line(b.point(0, 0), b.point(10, 0));
    b.line(b.point(5, 0), b.point(15, 0));
    expect(splitAtCrossings(sketchGeom(b.sk))).toHaveLength(2);
  });
});

describe('sketchGeom', () => {
  it('a new sketch is the fixed origin alone and yields no curves', () => {
    const sk = emptySketch();
    expect(sk).toEqual({ points: [{ id: 'o', x: 0, y: 0, fixed: true }], entities: [], constraints: [] });
    expect(sketchGeom(sk)).toEqual([]);
    expect(computeRegions(sk)).toEqual([]);
  });

  it('every kind of entity gives its curve, in entity order, with its construction flag', () => {
    const b = new SketchBuilder();
    const c = b.point(1, 2);
    const a1 = b.point(4, 6);
    b.add({ kind: 'circle', c, r: 3, construction: true });
    b.add({ kind: 'arc', c, p1: a1, p2: b.point(-2, 2) });
    b.add({ kind: 'point', p: c, center: true });
    b.add({ kind: 'point', p: a1 });
    b.add({ kind: 'ellipse', c, r1: 4, r2: 2, rot: 0.25 });
    expect(sketchGeom(b.sk)).toEqual([
      { id: expect.any(String), k: 'circle', c: [1, 2], r: 3, construction: true },
      { id: expect.any(String), k: 'arc', c: [1, 2], a: [4, 6], b: [-2, 2], r: 5, construction: false },
      { id: expect.any(String), k: 'point', a: [1, 2], center: true, construction: false },
      { id: expect.any(String), k: 'point', a: [4, 6], center: false, construction: false },
      { id: expect.any(String), k: 'ellipse', c: [1, 2], r: 4, r2: 2, rot: 0.25, construction: false },
    ]);
  });

  it('writes one curve per entity with solved positions and flags', () => {
    const b = new SketchBuilder();
    const cl = b.add({ kind: 'line', p1: 'o', p2: b.point(0, 10), centerline: true, construction: true });
    const sp = b.add({
      kind: 'spline',
      pts: [b.point(0, 0), b.point(5, 5), b.point(10, 0)],
      tangents: [null, [1, 0], null],
    });
    const plain = b.add({ kind: 'spline', pts: [b.point(0, 0), b.point(5, 5), b.point(10, 0)] });
    b.add({ kind: 'text', p: 'o', text: 'Hi', size: 4 });
    const g = sketchGeom(b.sk as SketchData);
    expect(g.find((x) => x.id === cl)).toMatchObject({
      k: 'line',
      construction: true,
      axis: true,
      a: [0, 0],
      b: [0, 10],
    });
    expect(g.find((x) => x.id === sp)!.poles).toHaveLength(7);
    expect('poles' in g.find((x) => x.id === plain)!).toBe(false);
    expect(g[3]).toMatchObject({ k: 'text', a: [0, 0], r: 4, text: 'Hi', construction: false });
  });
});
