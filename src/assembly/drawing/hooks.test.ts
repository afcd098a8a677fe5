import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { drawingExtras } from '../../drawing/extras';
import { drawingActions, useDrawing } from '../../drawing/store';
import type { Prim, PolylinePrim, TextPrim, VLine } from '../../drawing/writers/prims';
import type { ViewRequest } from '../../kernel/rebuild';
import { useStore } from '../../model/store';
import type { DrawingSheet } from '../../model/types';
import { call } from '../kernel/bridge';
import { asmState, partState, at, component, cubes, occurrence, openAsm } from '../store/asmFixture';
import { useAsm } from '../store/core';
import { installAssemblyStore } from '../store/host';
import type { AsmDoc } from '../types/records';
import { NO_PARTS, autoBalloon, plugAssemblyDrawing, setAsmDrawingMode, useAsmDrawing } from './hooks';
import { asmDrawingKey, asmDrawingTab } from './tab';
import { BALLOON_RADIUS, LIST_WIDTH, PARTS_LIST_ID, ROW_HEIGHT, balloonPrims } from './sheetItems';

vi.mock('../kernel/bridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../kernel/bridge')>()),
  call: vi.fn(),
}));

const called = vi.mocked(call);

/** A bracket (aluminium) twice, one of them hidden, and a pin once, each a unit cube. */
function assembly(): AsmDoc {
  const bracket = {
    ...component('bracket', 'Bracket'),
    part: { ...component('bracket').part, material: 'Aluminium 6061' },
  };
  return {
    components: [bracket, component('pin', 'Pin'), component('spare', 'Spare')],
    occurrences: [
      occurrence('o1', 'bracket', at(0)),
      occurrence('o2', 'bracket', at(10), { hidden: true }),
      occurrence('o3', 'pin', at(20)),
    ],
    joints: [],
  };
}

const built = { bracket: cubes(), pin: cubes(), spare: cubes() };

/** A sheet with a front view at (100, 100), scale 2, a parts list and a balloon on the pin's corner (1, 0, 0). */
function sheet(): DrawingSheet {
  return {
    ...useDrawing.getState().sheets[0],
    views: [
      {
        id: 'v1',
        name: 'Front',
        kind: 'base',
        dir: [0, 0, 1],
        xdir: [1, 0, 0],
        x: 100,
        y: 100,
        scale: 2,
        hidden: false,
      },
    ] as DrawingSheet['views'],
    partsList: { x: 20, y: 30 },
    balloons: [{ id: 'bl1', view: 'v1', occ: 'o3', p: [1, 0, 0], off: [12, -12] }],
  };
}

/** The view's lines: a square from (0, 0) to (20, 20) in the view plane, centre (10, 10). */
const lines: Record<string, VLine[]> = {
  v1: [
    [
      0,
      [
        [0, 0],
        [20, 0],
        [20, 20],
        [0, 20],
        [0, 0],
      ],
    ],
  ],
};

let unplug: () => void;
let uninstall: () => void;
beforeAll(() => {
  uninstall = installAssemblyStore();
  unplug = plugAssemblyDrawing(asmDrawingTab, () => 'the panel');
});
afterAll(() => {
  unplug();
  uninstall();
});

beforeEach(() => {
  called.mockReset();
  useAsmDrawing.setState({ mode: null });
  openAsm(assembly(), built);
  drawingActions.clear();
  drawingActions.ensureSheet();
  drawingActions.setSheet(sheet());
  useDrawing.setState({ lines, tool: 'select' });
});

const texts = (out: Prim[]) => out.filter((p): p is TextPrim => p.t === 'text').map((p) => p.text);
const activeSheet = () => useDrawing.getState().sheets[useDrawing.getState().active];

describe('outside an assembly top level every hook answers "not this document"', () => {
  it.each([
    ['a part is open', () => useAsm.setState({ doc: null })],
    ['a component is edited in place', () => useAsm.setState({ editing: 'o1' })],
  ])('when %s', (_label, enter) => {
    enter();
    const out: Prim[] = [];
    expect(drawingExtras().project!([{ dir: [0, 0, 1], x: [1, 0, 0] }])).toBeNull();
    drawingExtras().prims!(sheet(), lines, out);
    expect(out).toEqual([]);
    expect(drawingExtras().down!(sheet(), lines, [25, 35])).toBeNull();
    expect(drawingExtras().del!(PARTS_LIST_ID)).toBe(false);
    expect(drawingExtras().hint!()).toBeNull();
    expect(drawingExtras().titleMaterial!()).toBeNull();
    expect(drawingExtras().ribbon!()).toEqual([]);
    expect(drawingExtras().panel!()).toBeNull();
    expect(activeSheet().partsList).toEqual({ x: 20, y: 30 });
  });
});

describe('projecting an assembly', () => {
  const views: ViewRequest[] = [
    { dir: [0, 0, 1], x: [1, 0, 0] },
    { dir: [0, -1, 0], x: [1, 0, 0] },
  ];

  it('tells every view the assembly has no parts yet without calling the core when no occurrence is shown', async () => {
    const doc = assembly();
    doc.occurrences.forEach((o) => (o.hidden = true));
    openAsm(doc, built);
    const answer = await drawingExtras().project!(views);
    expect(answer).toEqual([
      { lines: [], error: NO_PARTS },
      { lines: [], error: NO_PARTS },
    ]);
    expect(called).not.toHaveBeenCalled();
  });

  it('asks the core for the shown occurrences and the views, and reads its answer', async () => {
    const answer = [
      {
        lines: [
          [
            0,
            [
              [0, 0],
              [1, 1],
            ],
          ],
        ],
        error: null,
      },
      { lines: [], error: null },
    ];
    called.mockResolvedValue(JSON.stringify(answer));
    const requests = views;
    expect(await drawingExtras().project!(requests)).toEqual(answer);
    const [kind, body] = called.mock.calls[0];
    expect(kind).toBe('project');
    const sent = JSON.parse(body);
    expect(sent.views).toEqual(requests);
    expect(sent.insts.map((i: { name: string }) => i.name)).toEqual(['bracket:o1', 'pin:o3']);
  });

  it('rejects an answer that does not give one result per view', async () => {
    called.mockResolvedValue('[]');
    await expect(drawingExtras().project!([{ dir: [0, 0, 1], x: [1, 0, 0] }])).rejects.toThrow(/0 views for 1/);
  });
});

describe('the parts list', () => {
  it('lists every component with an occurrence, hidden ones counted, with its material and the mass of one part', () => {
    const out: Prim[] = [];
    drawingExtras().prims!(activeSheet(), lines, out);
    expect(out.every((p) => p.layer === 'PARTS')).toBe(true);
    const t = texts(out);
    expect(t.slice(0, 6)).toEqual(['PARTS LIST', 'ITEM', 'QTY', 'PART NAME', 'MATERIAL', 'MASS']);
    // unit cubes: 2.7 mg of aluminium, 7.85 mg of steel
    expect(t.slice(6, 16)).toEqual([
      '1',
      '2',
      'Bracket',
      'Aluminium 6061',
      '0.0 g',
      '2',
      '1',
      'Pin',
      'Steel S235',
      '0.0 g',
    ]);
  });

  it('is a table 134 mm wide with a row of 7 mm per part below the title and the heading', () => {
    const out: Prim[] = [];
    drawingExtras().prims!(activeSheet(), lines, out);
    const outline = out[0] as PolylinePrim;
    expect(outline.closed).toBe(true);
    expect(outline.pts).toEqual([
      [20, 30],
      [20 + LIST_WIDTH, 30],
      [20 + LIST_WIDTH, 30 + ROW_HEIGHT * 4],
      [20, 30 + ROW_HEIGHT * 4],
    ]);
    const rules = out.filter(
      (p): p is PolylinePrim => p.t === 'pl' && p.pts.length === 2 && p.pts[0][1] === p.pts[1][1],
    );
    expect(rules.map((r) => [r.pts[0][1], r.w])).toEqual([
      [37, 0.35],
      [44, 0.35],
      [51, 0.18],
    ]);
    const massText = out.find((p): p is TextPrim => p.t === 'text' && p.text === '0.0 g')!;
    expect([massText.x, massText.anchor]).toEqual([20 + LIST_WIDTH - 2, 'end']);
  });

  it('is placed by a press in its mode, dragged from inside it and deleted as one item', () => {
    setAsmDrawingMode('partsList');
    expect(drawingExtras().hint!()).toBe('Parts list: click where its top left corner goes');
    expect(drawingExtras().down!(activeSheet(), lines, [40, 50])).toBe(true);
    expect(activeSheet().partsList).toEqual({ x: 40, y: 50 });
    expect(useAsmDrawing.getState().mode).toBeNull();
    expect(useDrawing.getState().selected).toBe(PARTS_LIST_ID);
    const grab = drawingExtras().down!(activeSheet(), lines, [41, 51]);
    expect(grab).toEqual({ id: PARTS_LIST_ID, orig: [40, 50] });
    drawingExtras().drag!(PARTS_LIST_ID, [60, 70]);
    expect(activeSheet().partsList).toEqual({ x: 60, y: 70 });
    expect(drawingExtras().del!(PARTS_LIST_ID)).toBe(true);
    expect(activeSheet().partsList).toBeUndefined();
    expect(drawingExtras().del!(PARTS_LIST_ID)).toBe(false);
  });
});

describe('balloons', () => {
  /** The balloon circle's centre: the mean of its 32 points. */
  const centreOf = (out: Prim[]) => {
    const ring = out.filter((p): p is PolylinePrim => p.t === 'pl' && p.pts.length === 32 && p.w === 0.35).pop()!;
    return [0, 1].map((k) => ring.pts.reduce((s, q) => s + q[k], 0) / 32);
  };

  it("follows its part: the anchor is the occurrence's point on the sheet, wherever the occurrence is placed", () => {
    const out: Prim[] = [];
    drawingExtras().prims!(activeSheet(), lines, out);
    // pin at x = 20, its point (1, 0, 0) at (21, 0): 11 right of the view centre (10, 10) and 10 below, at scale 2
    const [cx, cy] = centreOf(out);
    expect(cx).toBeCloseTo(100 + 22 + 12, 9);
    expect(cy).toBeCloseTo(100 + 20 - 12, 9);
    expect(texts(out).at(-1)).toBe('2');
    useAsm.setState({
      doc: {
        ...asmState().doc!,
        occurrences: asmState().doc!.occurrences.map((o) => (o.id === 'o3' ? { ...o, T: at(20, 5) } : o)),
      },
    });
    const moved: Prim[] = [];
    drawingExtras().prims!(activeSheet(), lines, moved);
    expect(centreOf(moved)[1]).toBeCloseTo(cy - 10, 9);
  });

  it.each([
    ['its view is not projected', { v1: [] }, 'o3'],
    ['its occurrence is gone', lines, 'gone'],
  ])('is not drawn, and kept, while %s', (_label, shown, occ) => {
    drawingActions.setSheet({ partsList: undefined, balloons: [{ ...sheet().balloons![0], occ }] });
    const out: Prim[] = [];
    drawingExtras().prims!(activeSheet(), shown, out);
    expect(out).toEqual([]);
    expect(activeSheet().balloons).toHaveLength(1);
  });

  it.each([
    ['far', [12, -12], true],
    ['within its radius', [3, 0], false],
  ] as const)('has a leader to the circle only when its centre is %s from the anchor', (_label, off, leader) => {
    const out: Prim[] = [];
    balloonPrims([10, 10], [...off], 7, out);
    const leaders = out.filter((p): p is PolylinePrim => p.t === 'pl' && p.pts.length === 2);
    expect(leaders.length).toBe(leader ? 1 : 0);
    if (leader) {
      const end = leaders[0].pts[1];
      expect(Math.hypot(end[0] - 22, end[1] + 2)).toBeCloseTo(BALLOON_RADIUS, 9);
    }
  });

  it('is dragged by its circle, moving its offset, and deleted', () => {
    const grab = drawingExtras().down!(activeSheet(), lines, [134, 108]);
    expect(grab).toEqual({ id: 'bl1', orig: [12, -12] });
    drawingExtras().drag!('bl1', [5, 9]);
    expect(activeSheet().balloons![0].off).toEqual([5, 9]);
    expect(drawingExtras().del!('bl1')).toBe(true);
    expect(activeSheet().balloons).toEqual([]);
  });

  it('is added in balloon mode on the nearest visible edge of a part, and a press off every edge says so', () => {
    drawingActions.setSheet({ balloons: [] });
    setAsmDrawingMode('balloon');
    // the pin's cube edge runs from (20, 0) to (21, 0) in the view: only its end (20, 0) is on the view's lines
    expect(drawingExtras().down!(activeSheet(), lines, [122, 121])).toBe(true);
    expect(activeSheet().balloons!.map((b) => [b.occ, b.p, b.off])).toEqual([['o3', [0, 0, 0], [12, -12]]]);
    expect(useAsmDrawing.getState().mode).toBe('balloon');
    expect(drawingExtras().down!(activeSheet(), lines, [300, 300])).toBe(true);
    expect(activeSheet().balloons).toHaveLength(1);
  });
});

it('leaves the title block material empty for an assembly: the parts list carries the materials', () => {
  expect(drawingExtras().titleMaterial!()).toBe('');
});

describe('automatic balloons', () => {
  const message = () => partState().message;

  it('gives every shown part one balloon outside the view, 11 mm apart along a side, and then none', () => {
    drawingActions.setSheet({ balloons: [] });
    // the bracket at the view's bottom left corner, the pin at its bottom right: both nearest the bottom side
    useAsm.setState({
      doc: {
        ...asmState().doc!,
        occurrences: asmState().doc!.occurrences.map((o) => (o.id === 'o3' ? { ...o, T: at(5) } : o)),
      },
    });
    autoBalloon('v1');
    const placed = activeSheet().balloons!;
    expect(placed.map((b) => b.occ)).toEqual(['o1', 'o3']);
    const centres = placed.map((b) => {
      const anchor = b.occ === 'o1' ? [80 + 2 * b.p[0], 120] : [90 + 2 * b.p[0], 120];
      return [anchor[0] + b.off[0], anchor[1] + b.off[1]];
    });
    // the view's box runs from y 80 to 120 on the sheet: the balloons sit 12 mm below it
    expect(centres.map((c) => c[1])).toEqual([132, 132]);
    // anchors 10 mm apart: the second balloon moves on to 11 mm from the first
    expect(centres[1][0] - centres[0][0]).toBe(11);
    expect(message()?.text).toBe('2 balloons added');
    autoBalloon('v1');
    expect(activeSheet().balloons).toHaveLength(2);
    expect(message()).toMatchObject({ text: 'Every part in this view has a balloon', level: 'error' });
  });

  it("starts the leaders of parts that share a place at different points of each part's edges", () => {
    drawingActions.setSheet({ balloons: [] });
    // the pin sits exactly on the bracket: both parts show the same points
    useAsm.setState({
      doc: {
        ...asmState().doc!,
        occurrences: asmState().doc!.occurrences.map((o) => (o.id === 'o3' ? { ...o, T: at(0) } : o)),
      },
    });
    autoBalloon('v1');
    const placed = activeSheet().balloons!;
    expect(placed.map((b) => b.occ).sort()).toEqual(['o1', 'o3']);
    const [a, b] = placed.map((x) => x.p);
    expect(Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2])).toBeGreaterThan(0.5);
  });

  it.each([
    ['no view is projected', { v1: [] }, 'Place a view first (Base View), then Auto Balloon it'],
    [
      'the view shows no part',
      {
        v1: [
          [
            0,
            [
              [500, 500],
              [501, 500],
            ],
          ],
        ] as VLine[],
      },
      'No part is visible in this view',
    ],
  ])('reports when %s', (_label, shown, text) => {
    drawingActions.setSheet({ balloons: [] });
    useDrawing.setState({ lines: shown });
    autoBalloon();
    expect(activeSheet().balloons).toEqual([]);
    expect(message()).toMatchObject({ text, level: 'error' });
  });
});

describe('the placement modes', () => {
  it('are started from the Assembly panel of the drawing tab, and ended by Escape or another drawing tool', () => {
    const [panel] = drawingExtras().ribbon!();
    expect(panel.title).toBe('Assembly');
    const partsList = panel.cols[0] as { run: () => void };
    partsList.run();
    expect(useAsmDrawing.getState().mode).toBe('partsList');
    expect(asmDrawingKey({ key: 'Escape', ctrlKey: false, metaKey: false, shiftKey: false })).toBe(true);
    expect(useAsmDrawing.getState().mode).toBeNull();
    expect(asmDrawingKey({ key: 'Escape', ctrlKey: false, metaKey: false, shiftKey: false })).toBe(false);
    setAsmDrawingMode('balloon');
    drawingActions.setTool('dimension');
    expect(useAsmDrawing.getState().mode).toBeNull();
  });
});

describe('views that follow the assembly', () => {
  const answer = JSON.stringify([{ lines: lines.v1, error: null }]);
  const moveThePin = (x: number) =>
    useAsm.setState({
      doc: {
        ...asmState().doc!,
        occurrences: asmState().doc!.occurrences.map((o) => (o.id === 'o3' ? { ...o, T: at(x) } : o)),
      },
    });

  beforeEach(async () => {
    called.mockResolvedValue(answer);
    useStore.setState({ env: 'drawing' });
    await drawingActions.refresh();
    called.mockClear();
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    useStore.setState({ env: 'model' });
  });

  it('projects again once, 300 ms after the last of several moves', async () => {
    moveThePin(21);
    await vi.advanceTimersByTimeAsync(200);
    moveThePin(22);
    await vi.advanceTimersByTimeAsync(299);
    expect(called).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(called).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(called).toHaveBeenCalledTimes(1);
  });

  it('redraws the parts list at once without projecting when a material changes', async () => {
    const before = useDrawing.getState().lines;
    useAsm.setState({
      doc: {
        ...asmState().doc!,
        components: asmState().doc!.components.map((c) =>
          c.id === 'pin' ? { ...c, part: { ...c.part, material: 'Brass' } } : c,
        ),
      },
    });
    expect(useDrawing.getState().lines).not.toBe(before);
    await vi.advanceTimersByTimeAsync(1000);
    expect(called).not.toHaveBeenCalled();
  });

  it('does not project outside the drawing', async () => {
    useStore.setState({ env: 'model' });
    moveThePin(25);
    await vi.advanceTimersByTimeAsync(1000);
    expect(called).not.toHaveBeenCalled();
  });
});
