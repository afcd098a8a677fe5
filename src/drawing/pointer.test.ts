import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ViewLines, ViewRequest } from '../kernel/rebuild';
import { useStore } from '../model/store';
import type { Feature } from '../model/types';

const calls: { views: ViewRequest[]; resolve: (v: ViewLines[]) => void }[] = [];
vi.mock('../kernel/rebuild', () => ({
  projectViews: (_f: unknown, views: ViewRequest[]) =>
    new Promise<ViewLines[]>((resolve) => calls.push({ views, resolve })),
}));
vi.mock('../kernel/api', () => ({ hasKernel: () => true }));

const { drawingActions, drawingUndo, useDrawing } = await import('./store');
const { DrawingPointer, PROJECT_DRAG_PX } = await import('./pointer');
const { fitCircle, ZOOM_MAX, ZOOM_MIN } = await import('./geom/pick');

type P = [number, number];
const D = () => useDrawing.getState();
const sheet = () => D().sheets[D().active];

function arc(c: P, r: number, from: number, to: number, n = 24): P[] {
  return Array.from({ length: n + 1 }, (_, i): P => {
    const a = ((from + ((to - from) * i) / n) * Math.PI) / 180;
    return [c[0] + r * Math.cos(a), c[1] + r * Math.sin(a)];
  });
}

// The view's lines as the core gives them: the outline as four edges, a hole, an arc and a circle in two pieces.
const LINES: ViewLines['lines'] = [
  [
    0,
    [
      [0, 0],
      [60, 0],
    ],
  ],
  [
    0,
    [
      [60, 0],
      [60, 30],
    ],
  ],
  [
    0,
    [
      [60, 30],
      [0, 30],
    ],
  ],
  [
    0,
    [
      [0, 30],
      [0, 0],
    ],
  ],
  [0, arc([10, 10], 5, 0, 360, 48)],
  [0, arc([30, 10], 4, 0, 180)],
  [0, arc([48, 15], 5, 0, 180)],
  [0, arc([48, 15], 5, 180, 360)],
];

// At scale 1 the lines' middle (30, 15) sits at the view position (100, 100), y up.
const at = (p: P): P => [100 + p[0] - 30, 100 - (p[1] - 15)];

let pointer: InstanceType<typeof DrawingPointer>;
let base: string;

function ev(sheetPoint: P, extra: Partial<{ screen: P; button: number; alt: boolean; onPaper: boolean }> = {}) {
  return { sheet: sheetPoint, screen: extra.screen ?? sheetPoint, button: 0, onPaper: true, ...extra };
}
function click(p: P) {
  pointer.press(ev(p));
  pointer.release(ev(p));
}

beforeEach(async () => {
  calls.length = 0;
  useStore.setState({ features: [], result: null, message: null, units: 'mm' });
  drawingActions.clear();
  drawingActions.ensureSheet();
  pointer = new DrawingPointer();
  base = drawingActions.placeBase([100, 100])!;
  drawingActions.setScale(base, 1);
  calls.shift()!.resolve([{ lines: LINES, error: null }]);
  await new Promise((r) => setTimeout(r, 0));
  drawingActions.select(null);
});

describe('placing views', () => {
  it('places a base view with the chosen orientation and goes on with projected views from it', () => {
    drawingActions.setTool('base');
    pointer.baseOrient = 'Top';
    click([250, 200]);
    const placed = sheet().views.at(-1)!;
    expect(placed).toMatchObject({ name: 'Top', x: 250, y: 200 });
    expect(D().tool).toBe('projected');
    expect(D().pending).toEqual({ parent: placed.id });
  });

  it('places a projected view where a drag from the parent ends, and only picks the parent on a short drag', () => {
    drawingActions.setTool('projected');
    const count = () => sheet().views.length;
    pointer.press(ev([100, 100], { screen: [500, 400] }));
    pointer.release(ev([101, 100], { screen: [500 + PROJECT_DRAG_PX - 1, 400] }));
    expect(count()).toBe(1);
    expect(D().pending?.parent).toBe(base);
    expect(D().selected).toBe(base);
    pointer.press(ev([100, 100], { screen: [500, 400] }));
    pointer.release(ev([500, 100], { screen: [900, 400], onPaper: false }));
    expect(count()).toBe(1);
    pointer.press(ev([100, 100], { screen: [500, 400] }));
    pointer.release(ev([250, 102], { screen: [650, 402] }));
    expect(count()).toBe(2);
    expect(sheet().views[1]).toMatchObject({ name: 'Left', x: 250, y: 100, parent: base });
    // with the parent chosen, a click on empty paper places a view there
    click([100, 220]);
    expect(sheet().views[2]).toMatchObject({ name: 'Top', x: 100, y: 220 });
  });

  it('ends a projected drag without placing on cancel', () => {
    drawingActions.setTool('projected');
    pointer.press(ev([100, 100], { screen: [0, 0] }));
    pointer.cancel();
    pointer.release(ev([250, 100], { screen: [150, 0] }));
    expect(sheet().views).toHaveLength(1);
  });

  it('places a section from a cut click on a view and a second click beside it', () => {
    drawingActions.setTool('section');
    click([300, 300]);
    expect(D().pending).toBeNull();
    click(at([20, 5]));
    expect(D().pending?.cut).toEqual({ view: base, p: [20, 5] });
    click([250, 90]);
    expect(sheet().views[1]).toMatchObject({ kind: 'section', x: 250, y: 100, section: { vertical: true, at: 20 } });
    expect(D().tool).toBe('select');
  });
});

describe('dimensions', () => {
  beforeEach(() => drawingActions.setTool('dimension'));
  const last = () => sheet().dims.at(-1)!;

  it('dimensions a whole circle as a diameter and an arc as a radius at once', () => {
    click(at([10, 15]));
    expect(last()).toMatchObject({ kind: 'diameter', view: base, offset: 8 });
    expect(last().a[0]).toBeCloseTo(10, 6);
    expect(last().a[1]).toBeCloseTo(10, 6);
    expect(last().b[1]).toBeCloseTo(15, 6);
    click(at([30, 14.3]));
    expect(last()).toMatchObject({ kind: 'radius' });
    expect(Math.hypot(last().b[0] - last().a[0], last().b[1] - last().a[1])).toBeCloseTo(4, 6);
    expect(D().pending).toBeNull();
  });

  it('still dimensions the circle when the click snaps to the end of one of its pieces', () => {
    click(at([53.4, 15.3]));
    expect(last().kind).toBe('radius');
    expect(last().a[0]).toBeCloseTo(48, 6);
    expect(last().a[1]).toBeCloseTo(15, 6);
  });

  it('writes the thread designation of a thread of the same radius', () => {
    const thread = {
      id: 't',
      name: 'Thread1',
      type: 'thread',
      radius: 5.03,
      designation: 'M10x1.5',
    } as unknown as Feature;
    useStore.setState({ features: [thread] });
    click(at([10, 15]));
    expect(last().text).toBe('M10x1.5');
  });

  it.each([
    ['above or below the span', [0, 0], [60, 0], [100, 130], 'horizontal'],
    ['beside the span', [0, 0], [60, 0], [150, 115], 'vertical'],
    ['inside the rectangle of the two points', [0, 0], [60, 30], [100, 100], 'aligned'],
  ] as const)('places a dimension line clicked %s as %s', (_label, a, b, third, kind) => {
    click(at([a[0] + 0.5, a[1] + 0.5]));
    expect(D().pending?.a?.p).toEqual(a);
    click(at([b[0] - 0.5, b[1] - 0.5]));
    click([...third]);
    expect(last()).toMatchObject({ kind, a, b });
    expect(D().pending).toBeNull();
  });
});

describe('dimensions on named lines', () => {
  // The same lines as the core names them: the outline's edges and corners (A at the origin, B at (60, 0), C at
  // (60, 30)), the hole ring "hole" and the arc "arc".
  const NAMES: NonNullable<ViewLines['names']> = [
    ['k', 'bottom', 'A', 'B'],
    ['k', 'right', 'B', 'C'],
    ['k', 'top', 'C', 'D'],
    ['k', 'left', 'D', 'A'],
    ['k', 'hole', 'H', 'H'],
    ['k', 'arc', null, null],
    null,
    null,
  ];
  beforeEach(async () => {
    void drawingActions.refresh([base]);
    calls.shift()!.resolve([{ lines: LINES, error: null, names: NAMES }]);
    await new Promise((r) => setTimeout(r, 0));
    drawingActions.setTool('dimension');
  });
  const last = () => sheet().dims.at(-1)!;

  it('keeps what each point was placed on: corners by their names, a circle by its edge', () => {
    click(at([0.5, 0.5]));
    click(at([59.5, 29.5]));
    click([100, 100]);
    expect(last()).toMatchObject({
      a: [0, 0],
      b: [60, 30],
      aRef: { body: 'k', name: 'A', on: 'vertex' },
      bRef: { body: 'k', name: 'C', on: 'vertex' },
    });
    click(at([10, 15]));
    expect(last()).toMatchObject({
      kind: 'diameter',
      aRef: { body: 'k', name: 'hole', on: 'centre' },
      bRef: { body: 'k', name: 'hole', on: 'circle' },
    });
  });

  it('keeps nothing for a point on empty paper, and puts a point near an edge onto it', () => {
    click(at([30, 20]));
    click(at([40, 30.4]));
    click([140, 60]);
    expect(last().aRef).toBeUndefined();
    expect(last().a).toEqual([30, 20]);
    expect(last().bRef).toEqual({ body: 'k', name: 'top', on: 'edge' });
    expect(last().b[1]).toBeCloseTo(30, 9);
  });
});

describe('select, notes, pan and zoom', () => {
  it('drags a note as one undo step and a view with its press offset', () => {
    const note = drawingActions.addNote(40, 40, 'Deburr');
    drawingActions.setTool('select');
    const steps = D().undoN;
    pointer.press(ev([42, 39]));
    for (let i = 1; i <= 4; i++) pointer.move(ev([42 + i, 39 + i]));
    pointer.release(ev([46, 43]));
    expect(sheet().notes[0]).toMatchObject({ id: note, x: 44, y: 44 });
    expect(D().undoN).toBe(steps + 1);
    drawingUndo();
    expect(sheet().notes[0]).toMatchObject({ x: 40, y: 40 });
    pointer.press(ev([110, 95]));
    pointer.move(ev([120, 105]));
    pointer.release(ev([120, 105]));
    expect(sheet().views[0]).toMatchObject({ x: 110, y: 110 });
    pointer.press(ev([350, 30]));
    expect(D().selected).toBeNull();
  });

  it('selects a dimension pressed on its text or line inside a view, and leaves the view where it is', () => {
    // a horizontal dimension across the view, its line 10 mm above the measured points and its text above that
    const dim = drawingActions.addDim({ view: base, a: [10, 10], b: [50, 10], kind: 'horizontal', offset: -10 });
    drawingActions.setTool('select');
    for (const p of [
      [100, 92.5],
      [88, 95.3],
    ] as P[]) {
      drawingActions.select(null);
      pointer.press(ev(p));
      pointer.move(ev([p[0] + 5, p[1] + 5]));
      pointer.release(ev([p[0] + 5, p[1] + 5]));
      expect(D().selected).toBe(dim);
      expect(sheet().views[0]).toMatchObject({ x: 100, y: 100 });
    }
    // elsewhere in the view the view is taken
    pointer.press(ev([120, 110]));
    expect(D().selected).toBe(base);
  });

  it('adds a note typed at the clicked point and ignores a blank one', () => {
    drawingActions.setTool('note');
    click([50, 60]);
    pointer.finishNote('   ');
    click([50, 60]);
    pointer.finishNote('Break edges');
    expect(sheet().notes.map((n) => [n.x, n.y, n.text, n.size])).toEqual([[50, 60, 'Break edges', 3.5]]);
  });

  it('pans with the middle button and keeps the zoom between 20 % and 2000 % about the pointer', () => {
    pointer.press(ev([0, 0], { screen: [10, 10], button: 1 }));
    pointer.move(ev([0, 0], { screen: [40, 30] }));
    pointer.release(ev([0, 0], { screen: [40, 30] }));
    expect(pointer.pan).toEqual([30, 20]);
    for (let i = 0; i < 50; i++) pointer.wheel([200, 100], 300);
    expect(pointer.zoom).toBe(ZOOM_MIN);
    for (let i = 0; i < 50; i++) pointer.wheel([200, 100], -300);
    expect(pointer.zoom).toBe(ZOOM_MAX);
    const { zoom, pan } = pointer;
    pointer.wheel([200, 100], 100);
    const k = pointer.zoom / zoom;
    // the sheet point under the pointer stays put
    expect((200 - pointer.pan[0]) / pointer.zoom).toBeCloseTo((200 - pan[0]) / zoom, 9);
    expect(k).toBeLessThan(1);
  });
});

describe('circle recognition', () => {
  it.each([
    ['a closed ring', arc([0, 0], 5, 0, 360, 32), 5],
    ['an arc', arc([1, 2], 3, 10, 100, 12), 3],
    ['too few points', arc([0, 0], 5, 0, 90, 3), null],
    ['a straight run', Array.from({ length: 8 }, (_, i): P => [i, 2 * i]), null],
    ['a wobbly ring', arc([0, 0], 5, 0, 360, 32).map(([x, y], i): P => [x * (i % 2 ? 1.05 : 1), y]), null],
  ] as const)('%s', (_label, pts, r) => {
    const c = fitCircle(pts as P[]);
    if (r === null) expect(c).toBeNull();
    else expect(c?.r).toBeCloseTo(r, 9);
  });
});
