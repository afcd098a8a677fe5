// The creation tools driven by clicks in sketch coordinates, through the editor's logic and the part store.
import { afterEach, describe, expect, it } from 'vitest';
import { useStore } from '../../model/store';
import { SketchBuilder } from '../../sketch/builder';
import type { SketchData, SkEntity, V2 } from '../../sketch/types';
import { openEditor, triangle, type TestEditor } from './editorFixture';
import { pos } from './hits';
import { pointIdsOf } from '../../sketch/ops';
import type { SketchToolId } from '../../sketch/toolIds';

let ed: TestEditor | null = null;
afterEach(() => ed?.close());

type Step = V2 | { drag: [V2, V2] } | 'enter' | 'escape' | { ctrl: V2 } | { double: V2 } | { answer: string[] };

const P = (e: TestEditor, id: string) => pos(e.sketch(), id);
const ent = <K extends SkEntity['kind']>(e: TestEditor, kind: K) =>
  e.sketch().entities.filter((x): x is Extract<SkEntity, { kind: K }> => x.kind === kind);
const kinds = (e: TestEditor) =>
  e
    .sketch()
    .constraints.map((c) => c.kind)
    .sort();
const closeTo = (a: V2, b: V2) => {
  expect(a[0]).toBeCloseTo(b[0], 6);
  expect(a[1]).toBeCloseTo(b[1], 6);
};

function lineSketch(): SketchData {
  const b = new SketchBuilder();
  b.line(b.point(10, 10), b.point(30, 10));
  return b.sk;
}

interface Case {
  name: string;
  tool: SketchToolId;
  start?: () => SketchData;
  steps: Step[];
  check: (e: TestEditor) => void;
}

const CASES: Case[] = [
  {
    name: 'a line chain closed on its start point ends the chain',
    tool: 'line',
    steps: [
      [10, 10],
      [30, 10.5],
      [30, 30],
      [10, 10],
    ],
    check: (e) => {
      const lines = ent(e, 'line');
      expect(lines).toHaveLength(3);
      expect(lines[2].p2).toBe(lines[0].p1);
      expect(kinds(e)).toEqual(['horizontal', 'vertical']);
      expect(e.core.tool.busy()).toBe(false);
      closeTo(P(e, lines[0].p2), [30, 10]);
    },
  },
  {
    name: 'a line 4° off horizontal stays free',
    tool: 'line',
    steps: [
      [10, 10],
      [30, 10 + 20 * Math.tan((4 * Math.PI) / 180)],
    ],
    check: (e) => {
      expect(ent(e, 'line')).toHaveLength(1);
      expect(e.sketch().constraints).toHaveLength(0);
      expect(e.core.tool.busy()).toBe(true);
    },
  },
  {
    name: 'a centerline is one construction line and ends its chain',
    tool: 'centerline',
    steps: [
      [10, 10],
      [12, 40],
    ],
    check: (e) => {
      const [l] = ent(e, 'line');
      expect(l).toMatchObject({ construction: true, centerline: true });
      expect(e.core.tool.busy()).toBe(false);
    },
  },
  {
    name: 'a rectangle by two corners',
    tool: 'rect',
    steps: [
      [10, 10],
      [50, 30],
    ],
    check: (e) => {
      const lines = ent(e, 'line');
      expect(lines).toHaveLength(4);
      expect(kinds(e)).toEqual(['horizontal', 'horizontal', 'vertical', 'vertical']);
      expect(lines.map((l) => P(e, l.p1))).toEqual([
        [10, 10],
        [50, 10],
        [50, 30],
        [10, 30],
      ]);
    },
  },
  {
    name: 'a rectangle by press, drag and release',
    tool: 'rect',
    steps: [
      {
        drag: [
          [10, 10],
          [50, 30],
        ],
      },
    ],
    check: (e) => {
      expect(ent(e, 'line').map((l) => P(e, l.p1))).toEqual([
        [10, 10],
        [50, 10],
        [50, 30],
        [10, 30],
      ]);
    },
  },
  {
    name: 'a centre rectangle on the origin keeps it at the middle of its diagonal',
    tool: 'rectCenter',
    steps: [
      [0.2, 0.1],
      [20, 10],
    ],
    check: (e) => {
      const lines = ent(e, 'line');
      expect(lines).toHaveLength(5);
      const diag = lines.find((l) => l.construction)!;
      const mid = e.sketch().constraints.find((c) => c.kind === 'midpoint')!;
      expect(mid.refs).toEqual(['o', diag.id]);
      closeTo(P(e, diag.p1), [-20, -10]);
      closeTo(P(e, diag.p2), [20, 10]);
    },
  },
  {
    name: 'a three-point rectangle',
    tool: 'rect3',
    steps: [
      [10, 10],
      [30, 20],
      [22, 30],
    ],
    check: (e) => {
      expect(kinds(e)).toEqual(['parallel', 'parallel', 'perpendicular']);
      const lines = ent(e, 'line');
      const [a, b, c] = [P(e, lines[0].p1), P(e, lines[1].p1), P(e, lines[2].p1)];
      const u: V2 = [b[0] - a[0], b[1] - a[1]];
      const v: V2 = [c[0] - b[0], c[1] - b[1]];
      expect(u[0] * v[0] + u[1] * v[1]).toBeCloseTo(0, 9);
    },
  },
  {
    name: 'a circle by centre and a point on it',
    tool: 'circle',
    steps: [
      [10, 10],
      [13, 14],
    ],
    check: (e) => {
      const [c] = ent(e, 'circle');
      expect(c.r).toBeCloseTo(5, 9);
      closeTo(P(e, c.c), [10, 10]);
    },
  },
  {
    name: 'a circle tangent to three lines is the triangle’s incircle',
    tool: 'circleTangent',
    start: triangle,
    steps: [
      [20, 0.2],
      [20, 15],
      [0.2, 15],
    ],
    check: (e) => {
      const [c] = ent(e, 'circle');
      // a 30-40-50 right triangle has the inradius (30 + 40 - 50) / 2 = 10 at (10, 10)
      expect(c.r).toBeCloseTo(10, 6);
      closeTo(P(e, c.c), [10, 10]);
      expect(kinds(e)).toEqual(['tangent', 'tangent', 'tangent']);
    },
  },
  {
    name: 'an ellipse by centre, long axis and short radius',
    tool: 'ellipse',
    steps: [
      [10, 10],
      [20, 20],
      [10, 14],
    ],
    check: (e) => {
      const [el] = ent(e, 'ellipse');
      expect(el.r1).toBeCloseTo(Math.hypot(10, 10), 9);
      expect(el.rot).toBeCloseTo(Math.PI / 4, 9);
      expect(el.r2).toBeCloseTo(4 / Math.SQRT2, 9);
    },
  },
  {
    name: 'a three-point arc runs counter-clockwise through its third click',
    tool: 'arc',
    steps: [
      [10, 10],
      [30, 10],
      [20, 20],
    ],
    check: (e) => {
      const [a] = ent(e, 'arc');
      closeTo(P(e, a.c), [20, 10]);
      closeTo(P(e, a.p1), [30, 10]);
      closeTo(P(e, a.p2), [10, 10]);
    },
  },
  {
    name: 'an arc started on a free line end is tangent to the line',
    tool: 'arc',
    start: lineSketch,
    steps: [
      [30, 10],
      [40, 20],
    ],
    check: (e) => {
      const [a] = ent(e, 'arc');
      const [l] = ent(e, 'line');
      expect(e.sketch().constraints).toEqual([expect.objectContaining({ kind: 'tangent', refs: [l.id, a.id] })]);
      // the radius at the start is square to the line
      closeTo(P(e, a.c), [30, 20]);
      expect(useStore.getState().solveOk).toBe(true);
    },
  },
  {
    name: 'Ctrl on a line end makes a free three-point arc',
    tool: 'arc',
    start: lineSketch,
    steps: [{ ctrl: [30, 10] }, [50, 10], [40, 16]],
    check: (e) => {
      const [a] = ent(e, 'arc');
      expect(e.sketch().constraints).toHaveLength(0);
      expect(P(e, a.c)[0]).toBeCloseTo(40, 9);
    },
  },
  {
    name: 'a line end where a construction line is listed first starts a free three-point arc',
    tool: 'arc',
    start: () => {
      const b = new SketchBuilder();
      const end = b.point(30, 10);
      b.line(b.point(30, -10), end, true);
      b.line(b.point(10, 10), end);
      return b.sk;
    },
    steps: [
      [30, 10],
      [50, 10],
      [40, 16],
    ],
    check: (e) => {
      const [a] = ent(e, 'arc');
      expect(kinds(e)).toEqual([]);
      expect(P(e, a.c)[0]).toBeCloseTo(40, 9);
    },
  },
  {
    name: 'a tangent arc continues from a line end',
    tool: 'arcTangent',
    start: lineSketch,
    steps: [
      [30, 10],
      [30, 30],
    ],
    check: (e) => {
      const [a] = ent(e, 'arc');
      closeTo(P(e, a.c), [30, 20]);
      expect(kinds(e)).toEqual(['tangent']);
    },
  },
  {
    name: 'a centre arc runs counter-clockwise from its start',
    tool: 'arcCenter',
    steps: [
      [20, 20],
      [30, 20],
      [20, 45],
    ],
    check: (e) => {
      const [a] = ent(e, 'arc');
      closeTo(P(e, a.p1), [30, 20]);
      closeTo(P(e, a.p2), [20, 30]);
    },
  },
  {
    name: 'a slot has four tangencies and equal ends',
    tool: 'slot',
    steps: [
      [10, 10],
      [30, 10],
      [20, 14],
    ],
    check: (e) => {
      expect(ent(e, 'line')).toHaveLength(3);
      expect(ent(e, 'arc')).toHaveLength(2);
      expect(kinds(e)).toEqual(['equal', 'tangent', 'tangent', 'tangent', 'tangent']);
      const [a] = ent(e, 'arc');
      const [c, p1] = [P(e, a.c), P(e, a.p1)];
      expect(Math.hypot(p1[0] - c[0], p1[1] - c[1])).toBeCloseTo(4, 9);
      expect(useStore.getState().solveOk).toBe(true);
    },
  },
  {
    name: 'a spline of three clicks finished with Enter',
    tool: 'spline',
    steps: [[10, 10], [20, 15], [30, 10], 'enter'],
    check: (e) => {
      const [s] = ent(e, 'spline');
      expect(s.pts).toHaveLength(3);
    },
  },
  {
    name: 'a spline clicked back on its first point is closed',
    tool: 'spline',
    steps: [
      [10, 10],
      [20, 20],
      [30, 10],
      [10.3, 10.2],
    ],
    check: (e) => {
      const [s] = ent(e, 'spline');
      expect(s.pts).toHaveLength(4);
      expect(s.pts[3]).toBe(s.pts[0]);
    },
  },
  {
    name: 'a spline finished by a double-click has no repeated last point',
    tool: 'spline',
    steps: [[10, 10], [20, 15], [30, 10], [30, 10], { double: [30, 10] }],
    check: (e) => {
      const [sp] = ent(e, 'spline');
      expect(sp.pts.map((id) => P(e, id))).toEqual([
        [10, 10],
        [20, 15],
        [30, 10],
      ]);
      expect(e.core.tool.busy()).toBe(false);
    },
  },
  {
    name: 'Escape with one spline point drops it',
    tool: 'spline',
    steps: [[10, 10], 'escape'],
    check: (e) => {
      expect(e.sketch().entities).toHaveLength(0);
      expect(e.core.tool.busy()).toBe(false);
    },
  },
  {
    name: 'a point, double-clicked: one point entity',
    tool: 'point',
    steps: [
      [12, 7],
      [12, 7],
    ],
    check: (e) => {
      const [p, twice] = ent(e, 'point');
      expect(twice).toBeUndefined();
      expect(p.center).toBeUndefined();
      expect(useStore.getState().skPast).toHaveLength(1);
      closeTo(P(e, p.p), [12, 7]);
    },
  },
  {
    name: 'a centre point',
    tool: 'centerPoint',
    steps: [[12, 7]],
    check: (e) => expect(ent(e, 'point')[0].center).toBe(true),
  },
  {
    name: 'the text box refuses an empty text and a zero height, then places the text',
    tool: 'text',
    steps: [[12, 7], { answer: ['  ', '10'] }, { answer: ['Ab', '0'] }, { answer: ['Ab', '5'] }],
    check: (e) => {
      const [t] = ent(e, 'text');
      expect(t).toMatchObject({ text: 'Ab', size: 5 });
      expect(e.surface.box).toBeNull();
    },
  },
];

describe('creation tools', () => {
  it.each(CASES)('$name', ({ tool, start, steps, check }) => {
    ed = openEditor(tool, start?.());
    const e = ed;
    for (const s of steps) {
      if (s === 'enter') e.core.enter();
      else if (s === 'escape') e.core.escape();
      else if ('drag' in s) e.drag(s.drag[0], s.drag[1]);
      else if ('ctrl' in s) e.click(s.ctrl[0], s.ctrl[1], { ctrl: true });
      else if ('double' in s) e.core.double({ p: s.double, button: 0 });
      else if ('answer' in s) e.surface.answer(s.answer);
      else e.click(s[0], s[1]);
    }
    check(e);
    expect(useStore.getState().solveOk).toBe(true);
  });

  const SEP = '  ·  ';
  const CHAIN = {
    step: `Click the next point${SEP}or type the length, Tab, the angle`,
    tip: `Click the start point to close the shape${SEP}OK / Esc ends the line`,
  };
  const ARC_TIP = 'The arc runs counter-clockwise from the start point';
  const SPLINE_TIP = `OK / Enter finishes${SEP}click the first point to close`;
  it.each([
    {
      tool: 'line',
      clicks: [[10, 10]],
      prompts: [
        {
          step: 'Click the start point',
          tip: `Press on a circle and drag = tangent line${SEP}hold the button and release on an arc = tangent end`,
        },
        CHAIN,
      ],
    },
    { tool: 'centerline', clicks: [[10, 10]], prompts: [{ step: 'Click the start point' }, CHAIN] },
    {
      tool: 'rect',
      clicks: [[10, 10]],
      prompts: [
        { step: 'Click the first corner (or press and drag)' },
        { step: `Click the opposite corner${SEP}or type width, Tab, height` },
      ],
    },
    {
      tool: 'rectCenter',
      clicks: [[10, 10]],
      prompts: [{ step: 'Click the centre' }, { step: `Click a corner${SEP}or type width, Tab, height` }],
    },
    {
      tool: 'rect3',
      clicks: [
        [10, 10],
        [30, 20],
      ],
      prompts: [
        { step: 'Click the first corner' },
        { step: `Click the end of the first side${SEP}or type length, Tab, angle` },
        { step: `Click to set the width${SEP}or type it` },
      ],
    },
    {
      tool: 'circle',
      clicks: [[10, 10]],
      prompts: [
        { step: 'Click the centre (or press and drag)' },
        { step: `Click to set the size${SEP}or type the diameter` },
      ],
    },
    {
      tool: 'circleTangent',
      start: triangle,
      clicks: [
        [20, 0],
        [20, 15],
      ],
      prompts: [1, 2, 3].map((i) => ({ step: `Click line ${i} of 3`, tip: 'The circle touches all three lines' })),
    },
    {
      tool: 'ellipse',
      clicks: [
        [10, 10],
        [30, 20],
      ],
      prompts: [
        { step: 'Click the centre' },
        { step: 'Click the end of the long axis' },
        { step: 'Click to set the short radius' },
      ],
    },
    {
      tool: 'arc',
      clicks: [
        [10, 10],
        [30, 20],
      ],
      prompts: [
        { step: 'Click the start point', tip: `Start on a line end = tangent arc${SEP}Ctrl / Cmd = free arc` },
        { step: 'Click the end point' },
        { step: 'Click a point on the arc' },
      ],
    },
    {
      tool: 'arc',
      start: lineSketch,
      clicks: [[30, 10]],
      prompts: [
        { step: 'Click the start point', tip: `Start on a line end = tangent arc${SEP}Ctrl / Cmd = free arc` },
        { step: `Click the end point${SEP}the arc continues smoothly from the line` },
      ],
    },
    {
      tool: 'arcCenter',
      clicks: [
        [10, 10],
        [30, 20],
      ],
      prompts: [
        { step: 'Click the centre', tip: ARC_TIP },
        { step: `Click the start point${SEP}or type the radius`, tip: ARC_TIP },
        { step: `Click the end point${SEP}or type the angle`, tip: ARC_TIP },
      ],
    },
    {
      tool: 'arcTangent',
      start: lineSketch,
      clicks: [[30, 10]],
      prompts: [{ step: 'Click the end of a line or arc to continue from' }, { step: 'Click the end point' }],
    },
    {
      tool: 'slot',
      clicks: [
        [10, 10],
        [30, 20],
      ],
      prompts: [
        { step: 'Click the first centre' },
        { step: `Click the second centre${SEP}or type length, Tab, angle` },
        { step: `Click to set the width${SEP}or type it` },
      ],
    },
    {
      tool: 'spline',
      clicks: [
        [10, 10],
        [30, 20],
      ],
      prompts: [
        { step: 'Click the first point', tip: SPLINE_TIP },
        { step: 'Click point 2', tip: SPLINE_TIP },
        { step: 'Click point 3', tip: SPLINE_TIP },
      ],
    },
    {
      tool: 'point',
      clicks: [],
      prompts: [{ step: 'Click to place a point', tip: 'Points are used as hole centres' }],
    },
    {
      tool: 'centerPoint',
      clicks: [],
      prompts: [{ step: 'Click to place a centre point', tip: 'Centre points become hole centres' }],
    },
    {
      tool: 'text',
      clicks: [],
      prompts: [{ step: 'Click where the text starts', tip: 'Then type the text and its height' }],
    },
  ] as { tool: SketchToolId; start?: () => SketchData; clicks: V2[]; prompts: { step: string; tip?: string }[] }[])(
    '$tool prompts each step',
    ({ tool, start, clicks, prompts }) => {
      ed = openEditor(tool, start?.());
      expect(ed.core.prompt()).toEqual(prompts[0]);
      clicks.forEach(([x, y], i) => {
        ed!.click(x, y);
        expect(ed!.core.prompt()).toEqual(prompts[i + 1]);
      });
    },
  );

  it('a slot keeps its shape when one centre is dragged', () => {
    ed = openEditor('slot');
    ed.click(10, 10);
    ed.click(30, 10);
    ed.click(20, 14);
    ed.tool('select');
    ed.drag([30, 10], [40, 22]);
    const sk = ed.sketch();
    const arcs = ent(ed, 'arc');
    const lines = ent(ed, 'line').filter((l) => !l.construction);
    const radius = (a: (typeof arcs)[number]) =>
      Math.hypot(...([0, 1].map((i) => P(ed!, a.p1)[i] - P(ed!, a.c)[i]) as [number, number]));
    const off = (c: V2, l: (typeof lines)[number]) => {
      const [a, b] = [pos(sk, l.p1), pos(sk, l.p2)];
      return (
        Math.abs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / Math.hypot(b[0] - a[0], b[1] - a[1])
      );
    };
    // the dragged centre moved; both ends keep one radius and both sides stay tangent to both ends
    expect(arcs.some((a) => Math.hypot(P(ed!, a.c)[0] - 30, P(ed!, a.c)[1] - 10) > 5)).toBe(true);
    const r = radius(arcs[0]);
    expect(r).toBeGreaterThan(1);
    for (const a of arcs) {
      expect(radius(a)).toBeCloseTo(r, 6);
      for (const l of lines) expect(off(P(ed, a.c), l)).toBeCloseTo(r, 6);
    }
  });

  it.each([
    {
      name: 'a line chain whose last point an undo took away starts again at the next click',
      start: undefined,
      before: [
        ['line', [10, 10]],
        ['line', [30, 10]],
        ['line', [30, 30]],
      ],
      after: [
        [10, 30],
        [40, 40],
      ],
      made: 2,
    },
    {
      name: 'an arc started on a line end that an undo took away becomes a three-point arc',
      start: undefined,
      before: [['line', [10, 10]], ['line', [30, 10]], ['double'], ['arc', [30, 10]]],
      after: [
        [30, 10],
        [50, 10],
        [40, 16],
      ],
      made: 1,
    },
    {
      name: 'a tangent circle forgets a picked line that an undo took away',
      start: triangle,
      before: [
        ['line', [50, 0]],
        ['line', [50, 30]],
        ['double'],
        ['circleTangent', [50, 15]],
        ['circleTangent', [20, 0]],
      ],
      after: [
        [20, 15],
        [0, 15],
      ],
      made: 4,
    },
  ] as {
    name: string;
    start?: () => SketchData;
    before: [SketchToolId | 'double', V2?][];
    after: V2[];
    made: number;
  }[])('$name', ({ start, before, after, made }) => {
    ed = openEditor('select', start?.());
    for (const [what, at] of before) {
      if (what === 'double') ed.core.double({ p: [0, 0], button: 0 });
      else {
        if (useStore.getState().sketchTool !== what) ed.tool(what);
        ed.click(at![0], at![1]);
      }
    }
    useStore.getState().undo();
    for (const [x, y] of after) ed.click(x, y);
    const sk = ed.sketch();
    // every reference points at something that exists, and the shapes were made
    const ids = new Set([...sk.points.map((p) => p.id), ...sk.entities.map((e) => e.id)]);
    for (const e of sk.entities) for (const id of pointIdsOf(e)) expect(ids.has(id)).toBe(true);
    for (const c of sk.constraints) for (const id of c.refs) expect(ids.has(id)).toBe(true);
    expect(sk.entities).toHaveLength(made);
    expect(useStore.getState().solveOk).toBe(true);
  });

  it('makes each shape one undo step', () => {
    ed = openEditor('rect');
    ed.click(10, 10);
    ed.click(50, 30);
    expect(useStore.getState().skPast).toHaveLength(1);
  });

  it('a text box left open with a blank text does not change the sketch', () => {
    ed = openEditor('text');
    ed.click(5, 5);
    expect(ed.surface.answer(['', '10'])).toBe(false);
    expect(ed.sketch().entities).toHaveLength(0);
  });

  it('refuses a tangent arc that does not start on a line or arc end', () => {
    ed = openEditor('arcTangent');
    ed.click(10, 10);
    expect(useStore.getState().message?.text).toBe('Start a tangent arc on the end point of a line or arc');
    expect(ed.core.tool.busy()).toBe(false);
  });

  it('Escape steps back: the first corner, then the tool, then the selection', () => {
    ed = openEditor('rect');
    ed.click(10, 10);
    useStore.getState().setSketchSel(['o']);
    expect(ed.core.escape()).toBe(true);
    expect(ed.core.tool.busy()).toBe(false);
    expect(useStore.getState().sketchTool).toBe('rect');
    expect(ed.core.escape()).toBe(true);
    expect(useStore.getState().sketchTool).toBe('select');
    useStore.getState().setSketchSel(['o']);
    expect(ed.core.escape()).toBe(true);
    expect(useStore.getState().sketchSel).toEqual([]);
    expect(ed.core.escape()).toBe(false);
  });
});

describe('reading a tool changes nothing', () => {
  it.each<{ tool: SketchToolId; before: V2[]; after: V2[]; made: [number, number] }>([
    // a chain from (10, 10) whose last point the undo takes
    {
      tool: 'line',
      before: [
        [10, 10],
        [30, 10],
      ],
      after: [[30, 30]],
      made: [2, 0],
    },
    // a tangent arc started on the end of a line the undo takes
    { tool: 'arc', before: [[10, 10]], after: [[20, 20]], made: [1, 1] },
  ])(
    '$tool: its state survives the prompts and previews read between an undo and a redo',
    ({ tool, before, after, made }) => {
      ed = openEditor('line');
      if (tool === 'arc') {
        ed.click(0, 10);
        ed.click(10, 10);
        ed.core.escape();
        ed.tool('arc');
      }
      for (const c of before) ed.click(...c);
      useStore.getState().undo();
      // what the editor reads on every redraw: the tool is back at its first step while its point is gone
      expect(ed.core.busy()).toBe(false);
      ed.core.prompt();
      ed.core.tool.preview?.(ed.core.current());
      useStore.getState().redo();
      expect(ed.core.busy()).toBe(true);
      for (const c of after) ed.click(...c);
      expect([ed.ents('line').length, ed.ents('arc').length]).toEqual(made);
    },
  );
});
