import { describe, expect, it } from 'vitest';
import { SketchBuilder } from './builder';
import { dist } from './geom2';
import { SketchOps, circum, fitCircle, tidy } from './ops';
import { signedArea } from './sampling';
import { splinePoles } from './spline';
import { solve } from './solver';
import type { SkArc, SkLine, SketchData, V2 } from './types';

let seq = 0;
const ids = (prefix: string) => `${prefix}#${seq++}`;
const ops = (sk: SketchData) => new SketchOps(sk, ids);
const lines = (sk: SketchData) => sk.entities.filter((e): e is SkLine => e.kind === 'line');
const pos = (o: SketchOps, id: string) => o.P(id);
/** The operation's result already satisfies its constraints: solving moves nothing. */
function expectSolvedInPlace(o: SketchOps) {
  const res = solve(o.sk);
  expect(res.ok).toBe(true);
  res.sketch.points.forEach((p, i) => {
    expect(p.x).toBeCloseTo(o.sk.points[i].x, 6);
    expect(p.y).toBeCloseTo(o.sk.points[i].y, 6);
  });
}
/** Points compared to 1e-9. */
const near = (pts: number[][]) => pts.map((p) => p.map((v) => expect.closeTo(v, 9)));

/** A horizontal line from (0,0) to (30,0) crossed by vertical lines at x = 10 and x = 20. */
function crossedLine() {
  const b = new SketchBuilder();
  const h = b.line(b.point(0, 0), b.point(30, 0));
  b.con('horizontal', [h]);
  b.con('distance', [h], { value: 30 });
  const v1 = b.line(b.point(10, -5), b.point(10, 5));
  const v2 = b.line(b.point(20, -5), b.point(20, 5));
  return { b, h, v1, v2 };
}

/** A 40 × 20 rectangle from (0,0), sides l0 bottom, l1 right, l2 top, l3 left. */
function rectangle(originCorner = false) {
  const b = new SketchBuilder();
  const p = [originCorner ? 'o' : b.point(0, 0), b.point(40, 0), b.point(40, 20), b.point(0, 20)];
  const l = p.map((a, i) => b.line(a, p[(i + 1) % 4]));
  b.con('horizontal', [l[0]]);
  b.con('vertical', [l[1]]);
  b.con('horizontal', [l[2]]);
  b.con('vertical', [l[3]]);
  return { b, p, l };
}

describe('trim', () => {
  it('trimming the middle of a crossed line leaves two horizontal pieces held on the crossing lines', () => {
    const { b, h, v1, v2 } = crossedLine();
    const o = ops(b.sk);
    expect(o.trim(h, [15, 0.2])).toBe(true);
    const hs = lines(o.sk).filter((l) => l.id === h || o.added.includes(l.id));
    expect(hs).toHaveLength(2);
    const held = o.sk.constraints.filter((c) => c.kind === 'pointOnLine');
    expect(held.map((c) => c.refs[1]).sort()).toEqual([v1, v2].sort());
    expect(pos(o, hs[0].p2)).toEqual([10, 0]);
    expect(pos(o, hs[1].p1)).toEqual([20, 0]);
    for (const l of hs) expect(o.sk.constraints.some((c) => c.kind === 'horizontal' && c.refs[0] === l.id)).toBe(true);
    expect(o.sk.constraints.some((c) => c.kind === 'distance')).toBe(false);
    expect(solve(o.sk).ok).toBe(true);
  });

  it.each([
    {
      name: 'one end',
      click: [3, 0] as V2,
      kept: [
        [10, 0],
        [30, 0],
      ],
    },
    {
      name: 'other end',
      click: [27, 0] as V2,
      kept: [
        [0, 0],
        [20, 0],
      ],
    },
  ])('trimming the $name piece shortens the line', ({ click, kept }) => {
    const { b, h } = crossedLine();
    const o = ops(b.sk);
    expect(o.trim(h, click)).toBe(true);
    const l = o.ent(h) as SkLine;
    expect([pos(o, l.p1), pos(o, l.p2)]).toEqual(kept);
  });

  it.each([
    { name: 'crossed once is deleted', ys: [0], arcs: 0, circles: 0 },
    { name: 'crossed twice becomes an arc', ys: [0, 2], arcs: 1, circles: 0 },
  ])('a circle $name', ({ ys, arcs, circles }) => {
    const b = new SketchBuilder();
    const ci = b.circle(b.point(0, 0), 10);
    b.con('diameter', [ci], { value: 20, expr: 'd1*2' });
    // a line through the centre crosses twice; a tangent line touches once
    if (ys.length === 1) b.line(b.point(-20, 10), b.point(20, 10));
    else b.line(b.point(-20, 0), b.point(20, 0));
    const o = ops(b.sk);
    expect(o.trim(ci, [0, 10])).toBe(true);
    expect(o.sk.entities.filter((e) => e.kind === 'arc')).toHaveLength(arcs);
    expect(o.sk.entities.filter((e) => e.kind === 'circle')).toHaveLength(circles);
    if (arcs) {
      const arc = o.sk.entities.find((e) => e.kind === 'arc') as SkArc;
      // the clicked upper half goes: the arc runs counter-clockwise from (-10,0) under the centre to (10,0)
      expect(pos(o, arc.p1)[0]).toBeCloseTo(-10, 9);
      expect(pos(o, arc.p2)[0]).toBeCloseTo(10, 9);
      const r = o.sk.constraints.find((c) => c.refs[0] === arc.id)!;
      expect([r.kind, r.value, r.expr]).toEqual(['radius', 10, undefined]);
    }
  });

  it('a cut at an existing end of the other curve reuses that point', () => {
    const b = new SketchBuilder();
    const corner = b.point(10, 0);
    const h = b.line(b.point(0, 0), b.point(20, 0));
    b.line(corner, b.point(10, 10));
    const o = ops(b.sk);
    expect(o.trim(h, [18, 0])).toBe(true);
    expect((o.ent(h) as SkLine).p2).toBe(corner);
    expect(o.sk.constraints.some((c) => c.kind === 'pointOnLine')).toBe(false);
  });

  it('a line without crossings is deleted with its points', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0), b.point(5, 0));
    const o = ops(b.sk);
    expect(o.trim(l, [1, 0])).toBe(true);
    expect(o.sk.entities).toEqual([]);
    expect(o.sk.points.map((p) => p.id)).toEqual(['o']);
  });
});

describe('split and extend', () => {
  it('splits a line at the crossing nearest the click, the new piece keeping the shape constraints', () => {
    const { b, h } = crossedLine();
    const o = ops(b.sk);
    expect(o.split(h, [18, 0])).toBe(true);
    const piece = o.ent(o.added[0]) as SkLine;
    expect(pos(o, (o.ent(h) as SkLine).p2)).toEqual([20, 0]);
    expect([pos(o, piece.p1), pos(o, piece.p2)]).toEqual([
      [20, 0],
      [30, 0],
    ]);
    expect(
      o.sk.constraints
        .filter((c) => c.kind === 'horizontal')
        .map((c) => c.refs[0])
        .sort(),
    ).toEqual([h, piece.id].sort());
  });

  it('split without a crossing fails and leaves the copy untouched', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0), b.point(5, 0));
    const o = ops(b.sk);
    const before = structuredClone(o.sk);
    expect(o.split(l, [1, 0])).toBe(false);
    expect(o.sk).toEqual(before);
  });

  it.each([
    { name: 'the end near the click', click: [9, 0] as V2, ok: true, end: [20, 0] },
    { name: 'the start backwards', click: [-9, 0] as V2, ok: false, end: null },
  ])('extends $name', ({ click, ok, end }) => {
    const b = new SketchBuilder();
    const l = b.line(b.point(-10, 0), b.point(10, 0));
    b.line(b.point(20, -5), b.point(20, 5));
    const o = ops(b.sk);
    expect(o.extend(l, click)).toBe(ok);
    if (end) expect(pos(o, (o.ent(l) as SkLine).p2)).toEqual(end);
  });
});

describe('fillet and chamfer', () => {
  it('a rectangle corner filleted with r = 2 keeps its 30 mm side dimension', () => {
    const { b, p, l } = rectangle();
    b.con('distance', [l[0]], { value: 40, expr: '40' });
    const o = ops(b.sk);
    expect(o.fillet(p[1], 2)).toBe(true);
    const arc = o.sk.entities.find((e) => e.kind === 'arc') as SkArc;
    expect(o.radius(arc)).toBeCloseTo(2, 9);
    expect(o.sk.constraints.filter((c) => c.kind === 'tangent').map((c) => c.refs)).toEqual([
      [l[0], arc.id],
      [l[1], arc.id],
    ]);
    expect(o.sk.constraints.find((c) => c.kind === 'radius')?.value).toBe(2);
    const bottom = o.ent(l[0]) as SkLine;
    expect([pos(o, bottom.p2), pos(o, (o.ent(l[1]) as SkLine).p1)]).toEqual(
      near([
        [38, 0],
        [40, 2],
      ]),
    );
    const dim = o.sk.constraints.find((c) => c.kind === 'distance')!;
    expect(dim.refs).toEqual([p[0], l[1]]);
    expect(dim.value).toBeCloseTo(40, 9);
    expect(dim.expr).toBeUndefined();
    expect(o.sk.points.some((q) => q.id === p[1])).toBe(false);
    expectSolvedInPlace(o);
  });

  it('filleting the origin corner keeps both sides through the origin', () => {
    const { b, l } = rectangle(true);
    const o = ops(b.sk);
    expect(o.fillet('o', 3)).toBe(true);
    const held = o.sk.constraints.filter((c) => c.kind === 'pointOnLine' && c.refs[0] === 'o').map((c) => c.refs[1]);
    expect(held.sort()).toEqual([l[0], l[3]].sort());
    expect(o.sk.points.find((q) => q.id === 'o')).toEqual({ id: 'o', x: 0, y: 0, fixed: true });
    expectSolvedInPlace(o);
  });

  it('a cut-back corner hands its dimensions to the new end on the fitting side, with the values they measure now', () => {
    const { b, p, l } = rectangle();
    const far = b.point(60, 0);
    b.add({ kind: 'point', p: far });
    const dims = [
      b.con('hDistance', ['o', p[1]], { value: 40, expr: '40' }),
      b.con('vDistance', [p[1], p[2]], { value: 20 }),
      b.con('distance', [p[1], l[3]], { value: 40 }),
      b.con('distance', [p[1], far], { value: 20 }),
    ];
    const o = ops(b.sk);
    expect(o.fillet(p[1], 2)).toBe(true);
    const got = dims.map((id) => o.sk.constraints.find((c) => c.id === id)!);
    // hDistance and the distance to the vertical side go to the end on the vertical side (40, 2); vDistance and the
    // distance to a point along the bottom go to the end on the bottom (38, 0)
    expect(got.map((c) => o.P(c.refs[c.refs[0] === 'o' || c.refs[0] === p[2] ? 1 : 0]))).toEqual(
      near([
        [40, 2],
        [38, 0],
        [40, 2],
        [40, 2],
      ]),
    );
    expect(got.map((c) => c.value)).toEqual(
      [40, 20, 40, 20].map((v, i) => expect.closeTo(i === 3 ? Math.hypot(20, 2) : v, 9)),
    );
    expect(got[0].expr).toBeUndefined();
    expectSolvedInPlace(o);
  });

  it('a fixed corner stays an anchor: a construction point entity holds it and both sides pass through it', () => {
    const b = new SketchBuilder();
    const corner = b.point(40, 0, true);
    const l = [b.line(b.point(0, 0), corner), b.line(corner, b.point(40, 20))];
    const o = ops(b.sk);
    expect(o.chamfer(corner, 3)).toBe(true);
    expect(o.sk.points.find((q) => q.id === corner)).toMatchObject({ x: 40, y: 0, fixed: true });
    expect(o.sk.entities.find((e) => e.kind === 'point')).toMatchObject({ p: corner, construction: true });
    const held = o.sk.constraints.filter((c) => c.kind === 'pointOnLine' && c.refs[0] === corner).map((c) => c.refs[1]);
    expect(held.sort()).toEqual(l.sort());
    expectSolvedInPlace(o);
  });

  it('filleting the corner of two arcs puts a tangent arc inside both, tangent from within', () => {
    const h = Math.sqrt(75);
    const b = new SketchBuilder();
    const top = b.point(5, h);
    const bot = b.point(5, -h);
    b.arc(b.point(0, 0), bot, top);
    b.arc(b.point(10, 0), top, bot);
    const o = ops(b.sk);
    expect(o.fillet(top, 1)).toBe(true);
    const fil = o.ent(o.added[0]) as SkArc;
    expect(o.P(fil.c)).toEqual(near([[5, Math.sqrt(81 - 25)]])[0]);
    expect(o.sk.constraints.filter((c) => c.kind === 'tangent').map((c) => c.s)).toEqual([-1, -1]);
    expect(o.sk.points.some((q) => q.id === top)).toBe(false);
    expectSolvedInPlace(o);
  });

  it('a fillet larger than the shorter side fails and changes nothing', () => {
    const { b, p } = rectangle();
    const o = ops(b.sk);
    const before = structuredClone(o.sk);
    expect(o.fillet(p[1], 25)).toBe(false);
    expect(o.sk).toEqual(before);
  });

  it('fillets a line meeting an arc with a tangent arc', () => {
    const b = new SketchBuilder();
    const joint = b.point(10, 0);
    b.line(b.point(0, 0), joint);
    b.arc(b.point(20, 0), b.point(20, 10), joint);
    const o = ops(b.sk);
    expect(o.fillet(joint, 2)).toBe(true);
    const fil = o.ent(o.added[0]) as SkArc;
    expect(o.radius(fil)).toBeCloseTo(2, 9);
    expect(o.sk.constraints.filter((c) => c.kind === 'tangent' && c.refs[1] === fil.id)).toHaveLength(2);
    expectSolvedInPlace(o);
  });

  it.each([
    {
      name: 'symmetric',
      d1: 2,
      d2: undefined,
      first: undefined,
      ends: [
        [38, 0],
        [40, 2],
      ],
    },
    {
      name: '2 along the first line picked',
      d1: 2,
      d2: 4,
      first: 'right',
      ends: [
        [36, 0],
        [40, 2],
      ],
    },
    { name: 'too long', d1: 25, d2: 2, first: 'right', ends: null },
  ])('chamfer $name', ({ d1, d2, first, ends }) => {
    const { b, p, l } = rectangle();
    const o = ops(b.sk);
    const ok = o.chamfer(p[1], d1, d2, first === 'right' ? l[1] : undefined);
    expect(ok).toBe(ends !== null);
    if (!ends) return;
    const ch = o.ent(o.added[o.added.length - 1]) as SkLine;
    expect([pos(o, ch.p1), pos(o, ch.p2)].sort()).toEqual(ends.sort());
  });
});

describe('offset', () => {
  const loopPolygon = (o: SketchOps, ids: string[]) => ids.map((id) => pos(o, (o.ent(id) as SkLine).p1));

  it('a closed rectangle offset outwards by 2 is 4 larger each way with sharp corners', () => {
    const { b, l } = rectangle();
    const o = ops(b.sk);
    expect(o.offset(l, 2)).toBe(true);
    expect(loopPolygon(o, o.added)).toEqual(
      near([
        [-2, -2],
        [42, -2],
        [42, 22],
        [-2, 22],
      ]),
    );
  });

  it('a negative distance offsets inwards', () => {
    const { b, l } = rectangle();
    const o = ops(b.sk);
    expect(o.offset(l, -2)).toBe(true);
    expect(loopPolygon(o, o.added)).toEqual(
      near([
        [2, 2],
        [38, 2],
        [38, 18],
        [2, 18],
      ]),
    );
  });

  it('offset of a concave loop moves every side outwards (the centroid rule turned the notch inwards)', () => {
    // An L: the inner corner sides' midpoints lie on the far side of the centroid.
    const b = new SketchBuilder();
    const pts: V2[] = [
      [0, 0],
      [30, 0],
      [30, 4],
      [4, 4],
      [4, 30],
      [0, 30],
    ];
    const p = pts.map(([x, y]) => b.point(x, y));
    const l = p.map((a, i) => b.line(a, p[(i + 1) % p.length]));
    const o = ops(b.sk);
    expect(o.offset(l, 1)).toBe(true);
    const out = loopPolygon(o, o.added);
    expect(out).toEqual(
      near([
        [-1, -1],
        [31, -1],
        [31, 5],
        [5, 5],
        [5, 31],
        [-1, 31],
      ]),
    );
    expect(signedArea(out)).toBeGreaterThan(signedArea(pts));
  });

  it.each([
    { name: 'outwards', d: 1, r: 1, sides: [9, 11] },
    { name: 'inwards', d: -1, r: 3, sides: [7, 13] },
  ])(
    "offsetting a plate with a U slot $name turns the slot's arc with its sides (the centroid rule grew it)",
    ({ d, r, sides }) => {
      // the slot's bottom arc runs counter-clockwise from (8,4) round (10,2) to (12,4): backwards along the outline
      const b = new SketchBuilder();
      const xy = [
        [0, 0],
        [20, 0],
        [20, 10],
        [12, 10],
        [12, 4],
        [8, 4],
        [8, 10],
        [0, 10],
      ];
      const p = xy.map(([x, y]) => b.point(x, y));
      const ids = p.map((a, i) => (i === 4 ? b.arc(b.point(10, 4), p[5], p[4]) : b.line(a, p[(i + 1) % p.length])));
      const o = ops(b.sk);
      expect(o.offset(ids, d)).toBe(true);
      const arc = o.added.map((id) => o.ent(id)!).find((e): e is SkArc => e.kind === 'arc')!;
      expect([o.radius(arc), dist(o.P(arc.c), o.P(arc.p2))]).toEqual([expect.closeTo(r, 9), expect.closeTo(r, 9)]);
      expect([o.P(arc.p1), o.P(arc.p2)]).toEqual(
        near([
          [sides[0], 4],
          [sides[1], 4],
        ]),
      );
      expect(o.P((o.ent(o.added[0]) as SkLine).p1)).toEqual(near([[-d, -d]])[0]);
    },
  );

  it("a slot's arcs grow and its sides move out together", () => {
    const b = new SketchBuilder();
    const [a, c, d, e] = [b.point(0, 0), b.point(10, 0), b.point(10, 4), b.point(0, 4)];
    const ids = [b.line(a, c), b.arc(b.point(10, 2), c, d), b.line(d, e), b.arc(b.point(0, 2), e, a)];
    const o = ops(b.sk);
    expect(o.offset(ids, 1)).toBe(true);
    const arcs = o.added.map((id) => o.ent(id)!).filter((x): x is SkArc => x.kind === 'arc');
    expect(arcs.map((x) => o.radius(x))).toEqual([3, 3]);
    const bottom = o.ent(o.added[0]) as SkLine;
    expect(pos(o, bottom.p1)).toEqual([0, -1]);
  });

  it('a circle always grows by d, and shrinking to zero fails', () => {
    const b = new SketchBuilder();
    const ci = b.circle(b.point(5, 5), 2);
    const o = ops(b.sk);
    expect(o.offset([ci], 1.5)).toBe(true);
    expect(o.sk.entities.map((e) => e.kind === 'circle' && e.r)).toEqual([2, 3.5]);
    expect(ops(b.sk).offset([ci], -2)).toBe(false);
  });
});

describe('transform', () => {
  it('copying a horizontal line gives an equal, horizontal copy', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0), b.point(10, 0));
    b.con('horizontal', [l]);
    const o = ops(b.sk);
    expect(o.transform([l], ([x, y]) => [x, y + 5], { copy: true })).toBe(true);
    const cp = o.added[0];
    expect(o.sk.constraints.filter((c) => c.refs.includes(cp)).map((c) => c.kind)).toEqual(['equal', 'horizontal']);
  });

  it('a pattern instance turned by 90° gets vertical instead of horizontal', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(5, 0), b.point(10, 0));
    b.con('horizontal', [l]);
    const o = ops(b.sk);
    const turn = ([x, y]: V2): V2 => [-y, x];
    expect(o.transform([l], turn, { copy: true, rot: Math.PI / 2 })).toBe(true);
    expect(o.sk.constraints.filter((c) => c.refs.includes(o.added[0])).map((c) => c.kind)).toEqual([
      'equal',
      'vertical',
    ]);
  });

  it('mirroring two points about a line adds two symmetric constraints', () => {
    const b = new SketchBuilder();
    const axis = b.line(b.point(0, -10), b.point(0, 10));
    const pts = [b.point(3, 1), b.point(5, 2)].map((p) => b.add({ kind: 'point', p }));
    const o = ops(b.sk);
    expect(
      o.transform(pts, ([x, y]) => [-x, y], { copy: true, mirror: true, rot: Math.PI / 2, mirrorLine: axis }),
    ).toBe(true);
    const sym = o.sk.constraints.filter((c) => c.kind === 'symmetric');
    expect(sym).toHaveLength(2);
    expect(sym.every((c) => c.refs[2] === axis)).toBe(true);
    expect(o.sk.constraints).toHaveLength(2);
  });

  it('a move leaves the origin where it is, a copy gets a new free point in its place', () => {
    const b = new SketchBuilder();
    const far = b.point(10, 0);
    const l = b.line('o', far);
    b.con('fix', [far]);
    const moved = ops(b.sk);
    expect(moved.transform([l], ([x, y]) => [x + 3, y + 4])).toBe(true);
    expect(moved.P('o')).toEqual([0, 0]);
    expect(moved.P(far)).toEqual([13, 4]);
    expect(moved.sk.constraints.some((c) => c.kind === 'fix')).toBe(false);
    const copied = ops(b.sk);
    expect(copied.transform([l], ([x, y]) => [x + 3, y + 4], { copy: true })).toBe(true);
    const cp = copied.ent(copied.added[0]) as SkLine;
    expect(cp.p1).not.toBe('o');
    expect(copied.P(cp.p1)).toEqual([3, 4]);
    expect(copied.sk.points.find((q) => q.id === cp.p1)?.fixed).toBeUndefined();
  });

  it.each([
    { name: 'scaled by 2', f: ([x, y]: V2): V2 => [2 * x, 2 * y], opts: { scale: 2 } },
    { name: 'turned by 90°', f: ([x, y]: V2): V2 => [-y, x], opts: { rot: Math.PI / 2 } },
    { name: 'mirrored about the y axis', f: ([x, y]: V2): V2 => [-x, y], opts: { mirror: true, rot: Math.PI / 2 } },
  ])('a spline with a tangent handle $name is exactly the mapped curve', ({ f, opts }) => {
    const b = new SketchBuilder();
    const fit: V2[] = [
      [0, 0],
      [10, 4],
      [20, -2],
    ];
    const tangents: (V2 | null)[] = [null, [0.6, 0.8], null];
    const sp = b.add({ kind: 'spline', pts: fit.map(([x, y]) => b.point(x, y)), tangents });
    const o = ops(b.sk);
    expect(o.transform([sp], f, opts)).toBe(true);
    const moved = o.ent(sp);
    if (moved?.kind !== 'spline') throw new Error('spline lost');
    const poles = splinePoles(
      moved.pts.map((id) => o.P(id)),
      moved.tangents,
    );
    expect(poles).toEqual(near(splinePoles(fit, tangents).map(f)));
  });

  it("a mirrored copy swaps an arc's ends so it still runs counter-clockwise, and mirrors an ellipse's turn", () => {
    const b = new SketchBuilder();
    // quarter arc from (10,0) to (0,10) about the origin; ellipse turned by 0.3
    const arc = b.arc(b.point(0, 0), b.point(10, 0), b.point(0, 10));
    const el = b.add({ kind: 'ellipse', c: b.point(5, 5), r1: 3, r2: 1, rot: 0.3 });
    const o = ops(b.sk);
    // mirror about the x axis: the line's direction is 0
    expect(o.transform([arc, el], ([x, y]) => [x, -y], { copy: true, mirror: true, rot: 0 })).toBe(true);
    const [ca, ce] = o.added.map((id) => o.ent(id)!);
    if (ca.kind !== 'arc' || ce.kind !== 'ellipse') throw new Error('copies lost');
    expect([o.P(ca.p1), o.P(ca.p2)]).toEqual(
      near([
        [0, -10],
        [10, 0],
      ]),
    );
    expect(ce.rot).toBeCloseTo(-0.3, 12);
    expect(o.P(ce.c)).toEqual([5, -5]);
  });

  it('scaling drops the size dimensions and scales circle radii', () => {
    const b = new SketchBuilder();
    const ci = b.circle(b.point(1, 1), 2);
    b.con('radius', [ci], { value: 2 });
    const o = ops(b.sk);
    expect(o.transform([ci], ([x, y]) => [2 * x, 2 * y], { scale: 2 })).toBe(true);
    expect(o.sk.entities[0]).toMatchObject({ kind: 'circle', r: 4 });
    expect(o.sk.constraints).toEqual([]);
  });
});

describe('projection', () => {
  it('a circle seen edge-on gives a line of exactly its diameter and a centre point', () => {
    const o = ops(new SketchBuilder().sk);
    const samples: V2[] = Array.from({ length: 9 }, (_, i) => [7 + 4.99 * Math.cos((i * Math.PI) / 8), 3]);
    expect(o.project(samples, [7, 3], 5)).toBe(true);
    const line = o.sk.entities.find((e) => e.kind === 'line') as SkLine;
    expect([o.P(line.p1), o.P(line.p2)].sort((a, b) => a[0] - b[0])).toEqual([
      [2, 3],
      [12, 3],
    ]);
    expect(o.sk.entities.find((e) => e.kind === 'point')).toMatchObject({ center: true });
    expect(o.sk.points.filter((q) => q.id !== 'o').every((q) => q.fixed)).toBe(true);
  });

  it.each([
    { name: 'closed ring gives a circle', closed: true, kind: 'circle' },
    { name: 'open quarter gives an arc', closed: false, kind: 'arc' },
  ])('$name', ({ closed, kind }) => {
    const o = ops(new SketchBuilder().sk);
    const n = closed ? 33 : 9;
    const span = closed ? 2 * Math.PI : Math.PI / 2;
    const pts: V2[] = Array.from({ length: n }, (_, i) => [
      4 + 6 * Math.cos((span * i) / (n - 1)),
      -2 + 6 * Math.sin((span * i) / (n - 1)),
    ]);
    expect(o.project(pts)).toBe(true);
    const e = o.sk.entities[0];
    expect(e.kind).toBe(kind);
    expect(o.P((e as SkArc).c)).toEqual([4, -2]);
    if (e.kind === 'arc')
      expect([o.P(e.p1), o.P(e.p2)]).toEqual([
        [10, -2],
        [4, 4],
      ]);
    if (e.kind === 'circle') expect(e.r).toBe(6);
  });

  it('fewer than two points fail; a wavy edge becomes a spline', () => {
    expect(ops(new SketchBuilder().sk).project([[0, 0]])).toBe(false);
    const o = ops(new SketchBuilder().sk);
    const wave: V2[] = Array.from({ length: 30 }, (_, i) => [i, Math.sin(i / 3) * 2 + i * 0.1]);
    expect(o.project(wave)).toBe(true);
    expect(o.sk.entities[0].kind).toBe('spline');
  });

  it.each([
    { name: 'a single point', pts: [[0, 0]] as V2[] },
    {
      name: 'a segment seen end-on',
      pts: [
        [1, 1],
        [1, 1],
      ] as V2[],
    },
    {
      name: 'an edge within 1e-6 of one spot',
      pts: [
        [1, 1],
        [1 + 1e-7, 1],
        [1, 1 + 1e-7],
      ] as V2[],
    },
  ])('projecting $name fails and adds nothing (no one-point spline)', ({ pts }) => {
    const o = ops(new SketchBuilder().sk);
    const before = structuredClone(o.sk);
    expect(o.project(pts)).toBe(false);
    expect(o.sk).toEqual(before);
  });

  it('projectPoint reuses a point and does not repeat its point entity', () => {
    const o = ops(new SketchBuilder().sk);
    expect(o.projectPoint([1.0000003, 2])).toBe(true);
    expect(o.projectPoint([1, 2.000001])).toBe(true);
    expect(o.sk.entities).toHaveLength(1);
    expect(o.sk.points.find((q) => q.id !== 'o')).toMatchObject({ x: 1, y: 2, fixed: true });
  });
});

describe('helpers and clean-up', () => {
  it.each([
    [50.0000003, 50],
    [12.34567, 12.34567],
    [-0.99999999, -1],
  ])('tidy(%d) = %d', (v, want) => expect(tidy(v)).toBe(want));

  it('circum finds the centre, null for collinear points; fitCircle converges', () => {
    expect(circum([1, 0], [0, 1], [-1, 0])).toEqual([0, expect.closeTo(0, 12)]);
    expect(circum([0, 0], [1, 1], [2, 2])).toBeNull();
    const pts: V2[] = Array.from({ length: 12 }, (_, i) => [3 + 2 * Math.cos(i / 2), 4 + 2 * Math.sin(i / 2)]);
    expect(fitCircle(pts, [2.5, 4.4])).toEqual([3, 4]);
  });

  it('clean drops point-on-curve constraints on own ends, unused points and dangling constraints', () => {
    const b = new SketchBuilder();
    const a = b.point(0, 0);
    const l = b.line(a, b.point(5, 0));
    b.point(9, 9);
    b.con('pointOnLine', [a, l]);
    b.con('horizontal', ['gone']);
    const out = ops(b.sk).clean();
    expect(out.points).toHaveLength(3);
    expect(out.constraints).toEqual([]);
  });
});
