// Which snap a click takes, the constraints the new point carries, tangent inference and the part's edges.
import { afterEach, describe, expect, it } from 'vitest';
import { useStore } from '../../model/store';
import { SketchBuilder } from '../../sketch/builder';
import type { SketchData, V2, V3 } from '../../sketch/types';
import { openEditor, type TestEditor } from './editorFixture';
import { pos } from './hits';
import { modelEdges, snapAt } from './snaps';
import { DEFAULT_SNAP } from '../../model/store/view';

let ed: TestEditor | null = null;
afterEach(() => ed?.close());

const two = (f: (b: SketchBuilder) => void): SketchData => {
  const b = new SketchBuilder();
  f(b);
  return b.sk;
};
const shortLine = two((b) => b.line(b.point(10, 10), b.point(12, 10)));
const longLine = two((b) => b.line(b.point(10, 10), b.point(30, 10)));
const cross = two((b) => {
  b.line(b.point(10, 10), b.point(40, 40));
  b.line(b.point(10, 30), b.point(40, 0));
});
const circle = two((b) => b.circle(b.point(20, 20), 5));

describe('snap choices (tolerance 1 mm)', () => {
  it.each<[string, SketchData, V2, Partial<typeof DEFAULT_SNAP>, object | null]>([
    [
      'an existing point within reach wins over a nearer midpoint',
      shortLine,
      [10.9, 10],
      {},
      { kind: 'point', p: [10, 10] },
    ],
    ['a line’s midpoint', longLine, [20.3, 10.4], {}, { kind: 'mid', p: [20, 10] }],
    ['the crossing of two lines', cross, [20.3, 20.2], {}, { kind: 'int', p: [20, 20] }],
    ['a circle’s quadrant', circle, [25.2, 20.3], {}, { kind: 'quad', p: [25, 20] }],
    [
      'onto a circle between its quadrants',
      circle,
      [20 + 5.5 * Math.cos(0.6), 20 + 5.5 * Math.sin(0.6)],
      {},
      { kind: 'on' },
    ],
    ['an existing point’s row', longLine, [50, 10.6], {}, { kind: 'align', p: [50, 10] }],
    ['the grid, with nothing else near', longLine, [52.3, 37.6], { grid: true }, { kind: 'grid', p: [52, 38] }],
    ['nothing: the raw cursor', longLine, [52.3, 37.6], {}, null],
    ['no point snap with endpoints off', shortLine, [10.1, 10], { endpoint: false, mid: false }, { kind: 'align' }],
  ])('%s', (_, sk, p, opts, want) => {
    const got = snapAt(sk, p, { tol: 1, opts: { ...DEFAULT_SNAP, ...opts }, gridStep: 1 });
    if (want === null) expect(got).toBeNull();
    else expect(got).toMatchObject(want);
    if (got?.kind === 'on') expect(Math.hypot(got.p[0] - 20, got.p[1] - 20)).toBeCloseTo(5, 12);
  });
});

describe('the point of a click', () => {
  const cases: [string, SketchData, V2, (e: TestEditor, pt: string) => void][] = [
    [
      'a midpoint snap adds "midpoint"',
      longLine,
      [20.3, 10.4],
      (e, pt) => expect(e.cons('midpoint')).toEqual([{ kind: 'midpoint', refs: [pt, e.ents('line')[0]] }]),
    ],
    [
      'a crossing adds "pointOnLine" on both lines',
      cross,
      [20.3, 20.2],
      (e, pt) => expect(e.cons('pointOnLine').map((c) => c.refs)).toEqual(e.ents('line').map((l) => [pt, l])),
    ],
    [
      'near a circle the point goes onto it',
      circle,
      [20 + 5.5 * Math.cos(0.6), 20 + 5.5 * Math.sin(0.6)],
      (e, pt) => {
        expect(e.cons('pointOnCircle')).toEqual([{ kind: 'pointOnCircle', refs: [pt, e.ents('circle')[0]] }]);
        const p = pos(e.sketch(), pt);
        expect(Math.hypot(p[0] - 20, p[1] - 20)).toBeCloseTo(5, 9);
      },
    ],
    [
      'an existing point is reused',
      shortLine,
      [10.9, 10],
      (e, pt) => expect(e.sketch().points.find((p) => p.id === pt)).toMatchObject({ x: 10, y: 10 }),
    ],
  ];
  it.each(cases)('%s', (_, sk, at, check) => {
    ed = openEditor('point', sk);
    ed.click(at[0], at[1]);
    const pt = ed.sketch().entities.find((x) => x.kind === 'point');
    expect(pt?.kind).toBe('point');
    check(ed, (pt as { p: string }).p);
    expect(useStore.getState().solveOk).toBe(true);
  });
});

describe('inference while drawing lines', () => {
  it('with ortho on the second point is held horizontal from the first', () => {
    ed = openEditor('line');
    useStore.getState().setOptions({ snap: { ...DEFAULT_SNAP, ortho: true } });
    ed.click(10, 10);
    ed.click(30, 17);
    const [l] = ed.sketch().entities;
    expect(l.kind === 'line' && pos(ed.sketch(), l.p2)).toEqual([30, 10]);
    expect(ed.cons('horizontal')).toHaveLength(1);
  });

  it('a line leaving a circle’s point along its tangent within 8° becomes tangent', () => {
    const arc = two((b) => b.arc(b.point(20, 20), b.point(30, 20), b.point(20, 30)));
    ed = openEditor('line', arc);
    ed.click(30, 20);
    ed.click(30.5, 5);
    const line = ed.sketch().entities.find((x) => x.kind === 'line')!;
    expect(ed.cons('tangent')).toEqual([{ kind: 'tangent', refs: [line.id, ed.ents('arc')[0]] }]);
    expect(line.kind === 'line' && pos(ed.sketch(), line.p2)[0]).toBeCloseTo(30, 6);
  });

  it('a line ending where it touches a circle ends on it with "pointOnCircle" and "tangent"', () => {
    ed = openEditor('line', circle);
    const touch: V2 = [20 + 5 * Math.cos(1.231), 20 + 5 * Math.sin(1.231)];
    ed.click(35, 20);
    ed.click(touch[0] + 0.1, touch[1] + 0.1);
    const line = ed.sketch().entities.find((x) => x.kind === 'line')!;
    const c = ed.ents('circle')[0];
    expect(ed.cons('tangent')).toEqual([{ kind: 'tangent', refs: [line.id, c] }]);
    expect(ed.cons('pointOnCircle')).toHaveLength(1);
    expect(useStore.getState().solveOk).toBe(true);
  });

  it('a press on a circle dragged away draws a tangent line from it', () => {
    ed = openEditor('line', circle);
    ed.drag([25.1, 20.5], [40, 40]);
    const line = ed.sketch().entities.find((x) => x.kind === 'line')!;
    expect(ed.cons('tangent')).toEqual([{ kind: 'tangent', refs: [line.id, ed.ents('circle')[0]] }]);
    const sk = ed.sketch();
    const a = line.kind === 'line' ? pos(sk, line.p1) : [0, 0];
    const b = line.kind === 'line' ? pos(sk, line.p2) : [0, 0];
    // the radius at the touch point is square to the line
    expect((a[0] - 20) * (b[0] - a[0]) + (a[1] - 20) * (b[1] - a[1])).toBeCloseTo(0, 6);
  });

  it('a press on one circle released on another draws their common tangent nearest both, and ends', () => {
    const pair = two((b) => {
      b.circle(b.point(20, 20), 5);
      b.circle(b.point(50, 20), 3);
    });
    ed = openEditor('line', pair);
    ed.drag([20.3, 25.1], [50.2, 23.1]);
    const sk = ed.sketch();
    const line = sk.entities.find((x) => x.kind === 'line');
    if (line?.kind !== 'line') throw new Error('no line was drawn');
    const [a, b] = [pos(sk, line.p1), pos(sk, line.p2)];
    const off = (c: V2) =>
      Math.abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / Math.hypot(b[0] - a[0], b[1] - a[1]);
    // the outer tangent over the top: each centre lies its radius from the line, both touches above the centres
    expect(off([20, 20])).toBeCloseTo(5, 6);
    expect(off([50, 20])).toBeCloseTo(3, 6);
    expect(a[1] > 20 && b[1] > 20).toBe(true);
    expect(ed.cons('tangent').map((c) => c.refs[1])).toEqual(ed.ents('circle'));
    expect(ed.cons('pointOnCircle')).toHaveLength(2);
    expect(ed.core.tool.busy()).toBe(false);
  });

  it('a press on a circle released inside it says to drag away and draws nothing', () => {
    ed = openEditor('line', circle);
    ed.drag([25.1, 20.2], [21, 20]);
    expect(useStore.getState().message).toMatchObject({
      text: 'Drag away from the circle to draw a tangent line',
      level: 'error',
    });
    expect(ed.ents('line')).toEqual([]);
  });

  it('holding the button draws a line from the press to the release, and the chain goes on', () => {
    ed = openEditor('line');
    ed.drag([10, 10], [40, 25]);
    const sk = ed.sketch();
    const [line] = sk.entities;
    expect(line.kind === 'line' && [pos(sk, line.p1), pos(sk, line.p2)]).toEqual([
      [10, 10],
      [40, 25],
    ]);
    expect(ed.core.tool.busy()).toBe(true);
  });
});

describe('the part’s edges in the sketch plane', () => {
  // the top face of a 40 × 20 box lying in the plane, and one edge standing off it
  const box: V3[][] = [
    [
      [0, 0, 0],
      [40, 0, 0],
    ],
    [
      [40, 0, 0],
      [40, 20, 0],
    ],
    [
      [40, 20, 0],
      [0, 20, 0],
    ],
    [
      [0, 20, 0],
      [0, 0, 0],
    ],
    [
      [0, 0, 0],
      [0, 0, -10],
    ],
  ];

  const ring: V3[] = Array.from({ length: 25 }, (_, i) => {
    const t = (2 * Math.PI * i) / 24;
    return [50 + 6 * Math.cos(t), 5 + 6 * Math.sin(t), 0];
  });

  it('keeps only the edges in the plane and finds round ones', () => {
    const edges = modelEdges([{ edges: [...box, ring] }], (p) => p);
    expect(edges).toHaveLength(5);
    expect(edges.slice(0, 4).every((m) => m.straight && !m.closed)).toBe(true);
    expect(edges[4]).toMatchObject({ closed: true, straight: false, centre: [50, 5], r: 6 });
    expect(edges[4].src.d).toEqual([0, 0, 1]);
  });

  it('a corner click makes a fixed linked point; an edge click projects the edge once', () => {
    ed = openEditor('point');
    ed.surface.edges = modelEdges([{ edges: box }], (p) => p);
    ed.click(39.8, 19.7);
    ed.click(12.3, 0.2);
    ed.click(30.2, 0.1);
    const sk = ed.sketch();
    const corner = sk.entities.find((e) => e.kind === 'point' && e.srcM?.el === 'vertex');
    expect(sk.entities.filter((e) => e.kind === 'point')).toHaveLength(3);
    expect(corner).toMatchObject({ srcM: { el: 'vertex', body: 0, p: [40, 20, 0] } });
    expect(sk.points.find((p) => p.id === (corner as { p: string }).p)).toMatchObject({ x: 40, y: 20, fixed: true });
    const lines = sk.entities.filter((e) => e.kind === 'line');
    expect(lines).toHaveLength(1);
    expect(lines[0]).toMatchObject({ srcM: { el: 'edge', body: 0, p: [20, 0, 0], d: [1, 0, 0] } });
    expect(ed.cons('pointOnLine').map((c) => c.refs[1])).toEqual([lines[0].id, lines[0].id]);
    expect(useStore.getState().solveOk).toBe(true);
  });

  it.each([
    ['a corner', [38.4, 21.3], [40, 20], { el: 'vertex', p: [40, 20, 0] }],
    ['the middle of a straight edge', [21.2, -1.6], [20, 0], { el: 'edge', at: 'mid', d: [1, 0, 0] }],
    ['the centre of a round edge', [51.6, 6.9], [50, 5], { el: 'edge', at: 'center' }],
  ] as const)('a point the grid puts on %s is the part’s fixed, linked point', (_, click, at, src) => {
    ed = openEditor('point');
    const s = useStore.getState();
    useStore.setState({ options: { ...s.options, snap: { ...s.options.snap, grid: true } } });
    ed.surface.grid = 5;
    ed.surface.edges = modelEdges([{ edges: [...box, ring] }], (p) => p);
    ed.click(click[0], click[1]);
    const sk = ed.sketch();
    const [pt] = sk.entities.filter((e) => e.kind === 'point');
    expect(pt).toMatchObject({ srcM: { body: 0, ...src } });
    expect(sk.points.find((p) => p.id === (pt as { p: string }).p)).toMatchObject({ x: at[0], y: at[1], fixed: true });
  });
});
