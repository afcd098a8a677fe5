import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ViewLines, ViewRequest } from '../kernel/rebuild';
import { useStore } from '../model/store';
import type { FlatPattern } from '../kernel/bundle';
import type { DimRef, DrawingDim, DrawingView, V2 } from '../model/types';

// The core's projection, answered by hand: each call waits until the test resolves it.
const calls: { views: ViewRequest[]; resolve: (v: ViewLines[]) => void; reject: (e: Error) => void }[] = [];
let kernel = true;
vi.mock('../kernel/rebuild', () => ({
  projectViews: (_features: unknown, views: ViewRequest[]) =>
    new Promise<ViewLines[]>((resolve, reject) => calls.push({ views, resolve, reject })),
}));
vi.mock('../kernel/api', () => ({ hasKernel: () => kernel }));

const { drawingActions, drawingRedo, drawingUndo, lostText, projectionOf, resetDrawingHistory, useDrawing, viewSize } =
  await import('./store');
const { refAt } = await import('./geom/follow');
const { nameOfDir, projectedFrom } = await import('./geom/views');
const { buildSheet } = await import('./writers/sheet');
const { toDxf } = await import('./writers/dxf');
const { toPdf } = await import('./writers/pdf');

const D = () => useDrawing.getState();
const sheet = () => D().sheets[D().active];
const view = (id: string) => sheet().views.find((v) => v.id === id)!;
const square = (x0: number, y0: number, x1: number, y1: number): [number, number][] => [
  [x0, y0],
  [x1, y0],
  [x1, y1],
  [x0, y1],
  [x0, y0],
];
const answer = (lines: ViewLines['lines'] = [[0, square(0, 0, 10, 10)]], error: string | null = null): ViewLines => ({
  lines,
  error,
});
/** Answers every waiting projection with one outline per view. */
async function answerAll(): Promise<void> {
  while (calls.length) {
    const c = calls.shift()!;
    c.resolve(c.views.map(() => answer()));
    await Promise.resolve();
  }
  await new Promise((r) => setTimeout(r, 0));
}

/** A part whose one body is a 200 x 100 x 20 box standing on the origin. */
function partWithBox(units: 'mm' | 'in' = 'mm'): void {
  useStore.setState({
    docName: 'Bracket',
    units,
    material: 'Steel S235',
    features: [],
    marker: null,
    dirty: false,
    message: null,
    result: {
      features: [],
      meshes: [],
      bodies: [{ volume: 1, area: 1, cog: [0, 0, 0], bbox: [0, 0, 0, 200, 100, 20], surface: false, key: 'b' }],
    },
  });
}

beforeEach(() => {
  calls.length = 0;
  kernel = true;
  partWithBox();
  drawingActions.clear();
});

describe('sheets', () => {
  it('creates sheet 1 from the document without an undo step and without marking the part unsaved, and later sheets as steps', () => {
    drawingActions.ensureSheet();
    drawingActions.ensureSheet();
    expect(D().sheets).toHaveLength(1);
    expect(sheet()).toMatchObject({
      name: 'Sheet:1',
      paper: 'A3',
      landscape: true,
      projection: 'first',
      title: {
        title: 'Bracket',
        partNo: 'Bracket',
        material: 'Steel S235',
        scale: '1:1',
        company: 'Tavisk',
        drawnBy: '',
      },
    });
    expect(sheet().title.date).toMatch(/^\d{4}-\d\d-\d\d$/);
    expect(D().undoN).toBe(0);
    expect(useStore.getState().dirty).toBe(false);
    drawingActions.addSheet();
    expect(D().active).toBe(1);
    expect(sheet().name).toBe('Sheet:2');
    expect(D().undoN).toBe(1);
    expect(useStore.getState().dirty).toBe(true);
  });

  it('gives an inch document third angle on its first sheet only', () => {
    partWithBox('in');
    drawingActions.ensureSheet();
    drawingActions.addSheet();
    expect(D().sheets.map((s) => s.projection)).toEqual(['third', 'first']);
    expect(projectionOf(undefined)).toBe('first');
  });
});

describe('views', () => {
  beforeEach(() => drawingActions.ensureSheet());

  it('scales a 200 x 100 front view on A3 to 1:2, written into the title block only for the first view', () => {
    drawingActions.placeBase([100, 100], 'Front');
    const [base] = sheet().views;
    expect(base).toMatchObject({
      kind: 'base',
      name: 'Front',
      scale: 0.5,
      hidden: true,
      dir: [0, 0, 1],
      xdir: [1, 0, 0],
    });
    expect(sheet().title.scale).toBe('1:2');
    expect(D().selected).toBe(base.id);
    expect(calls[0].views).toEqual([{ dir: [0, 0, 1], x: [1, 0, 0] }]);
    drawingActions.setSheet({ title: { ...sheet().title, scale: 'mine' } });
    drawingActions.placeBase([300, 100], 'Iso');
    expect(sheet().title.scale).toBe('mine');
    expect(sheet().views[1]).toMatchObject({ name: 'Iso', hidden: false });
    expect(viewSize({ dir: [0, 0, 1], xdir: [1, 0, 0] }, 0.5)).toEqual([100, 50]);
  });

  it.each([
    ['first', [250, 100], 'Left', [-1, 0, 0]],
    ['third', [250, 100], 'Right', [1, 0, 0]],
    ['first', [100, 40], 'Bottom', [0, -1, 0]],
    ['third', [100, 40], 'Top', [0, 1, 0]],
    ['first', [100, 200], 'Top', [0, 1, 0]],
    ['third', [-50, 100], 'Left', [-1, 0, 0]],
  ] as const)('in %s angle a view placed at %j from a front view is the %s view', (projection, at, name, dir) => {
    drawingActions.setSheet({ projection });
    const parent = drawingActions.placeBase([100, 100])!;
    const id = drawingActions.placeProjected(parent, [...at])!;
    expect(view(id)).toMatchObject({ kind: 'projected', name, dir, parent, scale: view(parent).scale });
    // lined up with the parent
    if (Math.abs(at[0] - 100) > Math.abs(at[1] - 100)) expect(view(id).y).toBe(100);
    else expect(view(id).x).toBe(100);
  });

  it('places an isometric view at a diagonal click and names a view below a third-angle top view Front', () => {
    const parent = drawingActions.placeBase([100, 100])!;
    const iso = drawingActions.placeProjected(parent, [130, 75])!;
    expect(view(iso)).toMatchObject({ name: 'Iso', x: 130, y: 75, hidden: false });
    const d = view(iso).dir;
    expect(d.map((c) => Math.sign(Math.round(c * 1e6)))).toEqual([1, 1, 1]);
    const top = { ...view(parent), dir: [0, 1, 0], xdir: [1, 0, 0] } as DrawingView;
    expect(projectedFrom(top, [100, 200], 'third').name).toBe('Front');
    expect(nameOfDir([0, 0.99999, 0.0001])).toBe('Top');
    expect(nameOfDir([0.6, 0.8, 0])).toBeNull();
  });

  it('labels section views A, B, ... Z and then A again, and cuts through the parent plane', () => {
    const parent = drawingActions.placeBase([100, 100])!;
    const first = drawingActions.placeSection(parent, [50, 10], [250, 110])!;
    expect(view(first)).toMatchObject({
      name: 'A-A',
      kind: 'section',
      dir: [1, 0, 0],
      xdir: [0, 0, -1],
      x: 250,
      y: 100,
      hidden: false,
      section: { origin: [50, 10, 0], label: 'A', vertical: true, at: 50 },
    });
    expect(calls.at(-1)!.views).toEqual([{ dir: [1, 0, 0], x: [0, 0, -1], section: { origin: [50, 10, 0] } }]);
    const below = drawingActions.placeSection(parent, [50, 10], [100, 200])!;
    expect(view(below)).toMatchObject({ name: 'B-B', dir: [0, -1, 0], xdir: [1, 0, 0], x: 100, y: 200 });
    expect(view(below).section).toMatchObject({ vertical: false, at: 10 });
    for (let i = 2; i < 26; i++) drawingActions.placeSection(parent, [0, 0], [300, 100]);
    expect(sheet().views.at(-1)!.name).toBe('Z-Z');
    const again = drawingActions.placeSection(parent, [0, 0], [300, 100])!;
    expect(view(again).name).toBe('A-A');
  });

  it('drags a base view with the views lined up on it but not a diagonal one, and keeps a side view on its line', () => {
    const base = drawingActions.placeBase([100, 100])!;
    const side = drawingActions.placeProjected(base, [250, 100])!;
    const top = drawingActions.placeProjected(base, [100, 200])!;
    const iso = drawingActions.placeProjected(base, [250, 200])!;
    const sideChild = drawingActions.placeProjected(side, [250, 250])!;
    drawingActions.moveView(base, [110, 90]);
    expect([view(base).x, view(base).y]).toEqual([110, 90]);
    expect([view(side).x, view(side).y]).toEqual([260, 90]);
    expect([view(top).x, view(top).y]).toEqual([110, 190]);
    expect([view(iso).x, view(iso).y]).toEqual([250, 200]);
    expect([view(sideChild).x, view(sideChild).y]).toEqual([260, 240]);
    drawingActions.moveView(side, [300, 30]);
    expect([view(side).x, view(side).y]).toEqual([300, 90]);
    expect([view(sideChild).x, view(sideChild).y]).toEqual([300, 240]);
  });

  it('sets the scale of a view and of everything projected from it in one undo step', () => {
    const base = drawingActions.placeBase([100, 100])!;
    const side = drawingActions.placeProjected(base, [250, 100])!;
    const grand = drawingActions.placeProjected(side, [250, 200])!;
    const other = drawingActions.placeBase([300, 250])!;
    const steps = D().undoN;
    drawingActions.setScale(base, 2);
    expect([base, side, grand].map((id) => view(id).scale)).toEqual([2, 2, 2]);
    expect(view(other).scale).toBe(0.5);
    expect(D().undoN).toBe(steps + 1);
    drawingUndo();
    expect([base, side, grand].map((id) => view(id).scale)).toEqual([0.5, 0.5, 0.5]);
  });

  it('keeps the title block at the first view scale on screen, in PDF and in DXF, unless the field was written over', async () => {
    const base = drawingActions.placeBase([100, 100])!;
    const side = drawingActions.placeProjected(base, [250, 100])!;
    await answerAll();
    const other = drawingActions.placeBase([300, 250])!;
    drawingActions.setScale(other, 5);
    drawingActions.setScale(base, 2);
    drawingActions.setScale(base, 1);
    expect(sheet().title.scale).toBe('1:1');
    const prims = buildSheet(sheet(), D().lines);
    const title = prims.filter((p) => p.t === 'text' && p.layer === 'TITLE').map((p) => (p.t === 'text' ? p.text : ''));
    expect(title).toContain('1:1');
    expect(title).not.toContain('2:1');
    const dxf = toDxf(prims, 297).split('\n');
    expect(dxf).toContain('1:1');
    expect(dxf).not.toContain('2:1');
    expect(new TextDecoder('latin1').decode(toPdf([{ sheet: sheet(), prims }]))).toContain('(1:1) Tj');
    drawingUndo();
    expect(sheet().title.scale).toBe('2:1');
    // a view projected from the first one has a scale of its own
    drawingActions.setScale(side, 0.5);
    expect(sheet().title.scale).toBe('2:1');
    drawingActions.setSheet({ title: { ...sheet().title, scale: 'AS SHOWN' } });
    drawingActions.setScale(base, 4);
    expect(sheet().title.scale).toBe('AS SHOWN');
  });

  it('deletes a view with its family and their dimensions, and re-projects after undoing it', async () => {
    const base = drawingActions.placeBase([100, 100])!;
    const side = drawingActions.placeProjected(base, [250, 100])!;
    const keep = drawingActions.placeBase([300, 250])!;
    drawingActions.addDim({ view: side, a: [0, 0], b: [1, 0], kind: 'horizontal', offset: 5 });
    const kept = drawingActions.addDim({ view: keep, a: [0, 0], b: [1, 0], kind: 'horizontal', offset: 5 });
    await answerAll();
    drawingActions.select(base);
    drawingActions.deleteSelected();
    expect(sheet().views.map((v) => v.id)).toEqual([keep]);
    expect(sheet().dims.map((d) => d.id)).toEqual([kept]);
    expect(D().selected).toBeNull();
    drawingUndo();
    expect(sheet().views.map((v) => v.id)).toEqual([base, side, keep]);
    expect(calls.at(-1)!.views).toHaveLength(3);
    drawingRedo();
    expect(sheet().views).toHaveLength(1);
  });
});

describe('the drawing history', () => {
  beforeEach(() => drawingActions.ensureSheet());

  it('keeps the newest 100 of 101 changes', () => {
    for (let i = 0; i < 101; i++) drawingActions.addNote(i, i, `n${i}`);
    expect(D().undoN).toBe(100);
    for (let i = 0; i < 100; i++) drawingUndo();
    expect(sheet().notes.map((n) => n.text)).toEqual(['n0']);
    drawingUndo();
    expect(sheet().notes).toHaveLength(1);
    expect(D().redoN).toBe(100);
  });

  it('makes one step of a drag and two steps of two drags of the same view', async () => {
    const { newDrawingDrag } = await import('./store');
    const base = drawingActions.placeBase([100, 100])!;
    const before = D().undoN;
    newDrawingDrag();
    for (let i = 1; i <= 5; i++) drawingActions.moveView(base, [100 + i, 100]);
    expect(D().undoN).toBe(before + 1);
    newDrawingDrag();
    drawingActions.moveView(base, [120, 100]);
    drawingActions.moveView(base, [130, 100]);
    expect(D().undoN).toBe(before + 2);
    drawingUndo();
    expect(view(base).x).toBe(105);
  });

  it('starts empty after a reset and after loading a file', () => {
    drawingActions.addNote(1, 1, 'a');
    resetDrawingHistory();
    expect(D().undoN).toBe(0);
    drawingActions.addNote(2, 2, 'b');
    drawingActions.loadDrawings([{ ...sheet(), projection: 'third' }], 'third');
    expect([D().undoN, D().redoN, D().active, D().projection]).toEqual([0, 0, 0, 'third']);
    expect(D().lines).toEqual({});
  });

  it('keeps each document its own history while another is shown, as the part does', () => {
    drawingActions.addNote(1, 1, 'a');
    drawingActions.addNote(2, 2, 'b');
    drawingUndo();
    const parked = drawingActions.capture();
    // another document: a drawing of its own, and none of the first one's steps
    drawingActions.restore(null);
    drawingActions.ensureSheet();
    drawingActions.addNote(9, 9, 'other');
    expect([D().undoN, D().redoN]).toEqual([1, 0]);
    const other = drawingActions.capture();
    drawingActions.restore(parked);
    expect([D().undoN, D().redoN]).toEqual([1, 1]);
    drawingRedo();
    expect(sheet().notes.map((n) => n.text)).toEqual(['a', 'b']);
    drawingUndo();
    drawingUndo();
    expect(sheet().notes).toEqual([]);
    drawingActions.restore(other);
    expect([D().undoN, D().redoN]).toEqual([1, 0]);
    expect(sheet().notes.map((n) => n.text)).toEqual(['other']);
  });
});

describe('projection', () => {
  beforeEach(() => drawingActions.ensureSheet());

  it('stores each view its answer, toasts a view that failed and clears busy', async () => {
    const a = drawingActions.placeBase([100, 100])!;
    const b = drawingActions.placeBase([300, 100], 'Top')!;
    await answerAll();
    void drawingActions.refresh();
    expect(D().busy).toBe(true);
    const call = calls.shift()!;
    call.resolve([answer([[0, square(0, 0, 5, 5)]]), answer([], 'gp_Dir() - zero norm')]);
    await new Promise((r) => setTimeout(r, 0));
    expect(D().lines[a]).toEqual([[0, square(0, 0, 5, 5)]]);
    expect(D().lines[b]).toEqual([]);
    expect(useStore.getState().message).toEqual({ text: 'Top: gp_Dir() - zero norm', level: 'error' });
    expect(D().busy).toBe(false);
  });

  it('says so when the request is refused or there is no kernel', async () => {
    drawingActions.placeBase([100, 100]);
    calls.shift()!.reject(new Error('the model has no bodies'));
    await new Promise((r) => setTimeout(r, 0));
    expect(useStore.getState().message?.text).toBe('Projection failed: the model has no bodies');
    expect(D().busy).toBe(false);
    kernel = false;
    void drawingActions.refresh();
    expect(calls).toHaveLength(0);
    expect(useStore.getState().message?.text).toBe('Drawing views need the desktop app (kernel)');
  });

  // Mended fault: an answer that arrived after an undo, a deletion or a newer projection of the same
  // view was stored on the view as it is now, showing lines of a direction it no longer has.
  it('never lands an answer on a view that changed, went away or was asked again meanwhile', async () => {
    const v = drawingActions.placeBase([100, 100])!;
    const slow = calls.shift()!;
    drawingActions.setView(v, { dir: [0, 1, 0] });
    const fresh = calls.shift()!;
    fresh.resolve([answer([[0, square(0, 0, 1, 1)]])]);
    await new Promise((r) => setTimeout(r, 0));
    slow.resolve([answer([[0, square(0, 0, 99, 99)]])]);
    await new Promise((r) => setTimeout(r, 0));
    expect(D().lines[v]).toEqual([[0, square(0, 0, 1, 1)]]);

    // undone while its projection runs: the view is gone, so its lines are not stored
    const w = drawingActions.placeBase([300, 100])!;
    const pending = calls.shift()!;
    drawingUndo();
    calls.length = 0; // the re-projection after the undo
    pending.resolve([answer()]);
    await new Promise((r) => setTimeout(r, 0));
    expect(w in D().lines).toBe(false);

    // the same view asked twice: the older answer arriving last is dropped
    void drawingActions.refresh([v]);
    void drawingActions.refresh([v]);
    const [older, newer] = calls.splice(0, 2);
    newer.resolve([answer([[1, square(0, 0, 2, 2)]])]);
    await new Promise((r) => setTimeout(r, 0));
    older.resolve([answer([[1, square(0, 0, 3, 3)]], 'late')]);
    await new Promise((r) => setTimeout(r, 0));
    expect(D().lines[v]).toEqual([[1, square(0, 0, 2, 2)]]);
    expect(useStore.getState().message?.text ?? '').not.toContain('late');
  });

  it('draws flat views from the flat pattern: outlines as kind 0 and bends as kind 5', () => {
    useStore.setState({ result: { ...useStore.getState().result!, flat: undefined } });
    drawingActions.addFlatView();
    expect(useStore.getState().message?.text).toBe('No sheet metal flat pattern in this part');
    useStore.setState({
      result: {
        ...useStore.getState().result!,
        flat: {
          outline: [square(0, 0, 50, 30)],
          bends: [{ a: [25, 0], b: [25, 30], angle: 90, radius: 1, up: true }],
          thickness: 2,
        },
      },
    });
    drawingActions.addFlatView();
    const flat = sheet().views.at(-1)!;
    expect(flat).toMatchObject({ name: 'Flat Pattern', kind: 'flat', x: 126, scale: 1 });
    expect(flat.y).toBeCloseTo(103.95, 9);
    expect(D().lines[flat.id]).toEqual([
      [0, square(0, 0, 50, 30)],
      [
        5,
        [
          [25, 0],
          [25, 30],
        ],
      ],
    ]);
    expect(calls).toHaveLength(0);
  });
});

describe('dimensions that follow the model', () => {
  beforeEach(() => drawingActions.ensureSheet());

  type Names = NonNullable<ViewLines['names']>;
  /**
   * A front view of a plate `w` wide and 100 high as the core draws it: its edges and corners named (A at the
   * origin, B at (w, 0)), its hole a ring named "rim" of radius r at (50, 50). `without` leaves out the lines of
   * those edges, as an edit that removed them.
   */
  function plate(w: number, r = 10, without: string[] = []): ViewLines {
    const ring = Array.from({ length: 25 }, (_, i): [number, number] => [
      50 + r * Math.cos((i / 24) * 2 * Math.PI),
      50 + r * Math.sin((i / 24) * 2 * Math.PI),
    ]);
    const all: [ViewLines['lines'][number], Names[number]][] = [
      [
        [
          0,
          [
            [0, 0],
            [w, 0],
          ],
        ],
        ['k', 'bottom', 'A', 'B'],
      ],
      [
        [
          0,
          [
            [w, 0],
            [w, 100],
          ],
        ],
        ['k', 'right', 'B', 'C'],
      ],
      [
        [
          0,
          [
            [w, 100],
            [0, 100],
          ],
        ],
        ['k', 'top', 'C', 'D'],
      ],
      [
        [
          0,
          [
            [0, 100],
            [0, 0],
          ],
        ],
        ['k', 'left', 'D', 'A'],
      ],
      [
        [0, ring],
        ['k', 'rim', 'R', 'R'],
      ],
    ];
    const kept = all.filter(([, n]) => !without.includes(n![1]!));
    return { lines: kept.map(([l]) => l), error: null, names: kept.map(([, n]) => n) };
  }
  const ref = (name: string, on: DimRef['on']): DimRef => ({ body: 'k', name, on });
  const width = {
    a: [0, 0],
    b: [180, 0],
    kind: 'horizontal',
    offset: -10,
    aRef: ref('A', 'vertex'),
    bRef: ref('B', 'vertex'),
  } as const;
  const hole = {
    a: [50, 50],
    b: [60, 50],
    kind: 'diameter',
    offset: 8,
    aRef: ref('rim', 'centre'),
    bRef: ref('rim', 'circle'),
  } as const;

  async function project(view: ViewLines): Promise<void> {
    void drawingActions.refresh();
    calls.shift()!.resolve([view]);
    await new Promise((r) => setTimeout(r, 0));
  }
  const dim = (id: string) => sheet().dims.find((d) => d.id === id)!;

  async function placed(): Promise<{ v: string; w: string; h: string }> {
    const v = drawingActions.placeBase([200, 150])!;
    calls.shift()!.resolve([plate(180)]);
    await new Promise((r) => setTimeout(r, 0));
    const w = drawingActions.addDim({ view: v, ...width, a: [0, 0], b: [180, 0] });
    const h = drawingActions.addDim({ view: v, ...hole, a: [50, 50], b: [60, 50] });
    useStore.setState({ dirty: false, message: null });
    return { v, w, h };
  }

  it('moves with the corners and the circle they were placed on, and back, as no step of the drawing history', async () => {
    const { w, h } = await placed();
    const steps = D().undoN;
    await project(plate(200, 12));
    expect(dim(w).b).toEqual([200, 0]);
    expect(dim(h).a[0]).toBeCloseTo(50, 9);
    expect(dim(h).b[0]).toBeCloseTo(62, 9);
    expect(D().undoN).toBe(steps);
    expect(useStore.getState().dirty).toBe(true);
    expect(D().detached.size).toBe(0);
    expect(useStore.getState().message).toBeNull();
    // the model's undo projects the old plate again: the old values come back
    await project(plate(180));
    expect(dim(w).b).toEqual([180, 0]);
    expect(dim(h).b[0]).toBeCloseTo(60, 9);
    // the written values follow too
    const texts = buildSheet(sheet(), D().lines).flatMap((p) => (p.t === 'text' && p.layer === 'DIM' ? [p.text] : []));
    expect(texts).toEqual(['180', 'Ø20']);
  });

  it('is detached where its element is gone, keeps its last points and says how many lost their geometry', async () => {
    const { w, h } = await placed();
    const before = sheet();
    await project(plate(200, 10, ['rim']));
    expect([...D().detached]).toEqual([h]);
    expect(dim(h)).toEqual(before.dims.find((d) => d.id === h));
    expect(dim(w).b).toEqual([200, 0]);
    expect(useStore.getState().message).toEqual({
      text: '1 dimension lost its geometry in the model and stays where it was',
      level: 'error',
    });
    await project(plate(220, 10, ['rim', 'bottom', 'right']));
    expect(new Set(D().detached)).toEqual(new Set([w, h]));
    expect(dim(w).b).toEqual([200, 0]);
    expect(useStore.getState().message?.text).toBe(
      '2 dimensions lost their geometry in the model and stay where they were',
    );
    // the element back (the edit undone): attached again, where it is now
    await project(plate(180));
    expect(D().detached.size).toBe(0);
    expect(dim(w).b).toEqual([180, 0]);
  });

  it("keeps an older file's dimensions, which say nothing of what they were placed on, where they are", async () => {
    const v = drawingActions.placeBase([200, 150])!;
    calls.shift()!.resolve([plate(180)]);
    await new Promise((r) => setTimeout(r, 0));
    const old = {
      ...sheet(),
      dims: [{ id: 'd1', view: v, a: [0, 0], b: [180, 0], kind: 'horizontal', offset: -10 } as DrawingDim],
    };
    drawingActions.openDrawings([old], 'first');
    useStore.setState({ dirty: false, message: null });
    await project(plate(200));
    expect(sheet().dims).toEqual(old.dims);
    expect(sheet()).toBe(D().savedSheets![0]);
    expect(D().detached.size).toBe(0);
    expect(useStore.getState().dirty).toBe(false);
    expect(useStore.getState().message).toBeNull();
  });

  it('detaches a dimension on a circle the core names by a place in a list once the circle is elsewhere', async () => {
    const { w, h } = await placed();
    // an older file's hole, named by its centre's place: the core says so with the name
    const byPlace = (view: ViewLines): ViewLines => ({
      ...view,
      names: view.names!.map((n) => (n?.[1] === 'rim' ? [n[0], n[1], n[2], n[3], 1] : n)),
    });
    await project(byPlace(plate(200, 12)));
    expect(D().detached.size).toBe(0);
    expect(dim(h).b[0]).toBeCloseTo(62, 9);
    const moved = byPlace(plate(200, 12));
    moved.lines = moved.lines.map(([k, pts], i) =>
      moved.names![i]?.[1] === 'rim' ? [k, pts.map(([x, y]): [number, number] => [x + 30, y])] : [k, pts],
    );
    await project(moved);
    expect([...D().detached]).toEqual([h]);
    expect(dim(h).a[0]).toBeCloseTo(50, 9);
    expect(dim(w).b).toEqual([200, 0]);
  });

  it('detaches every dimension placed on the model when the projection is refused, the refusal left showing', async () => {
    const { w, h } = await placed();
    const before = sheet();
    const messages: string[] = [];
    const unsubscribe = useStore.subscribe((s) => s.message && messages.push(s.message.text));
    void drawingActions.refresh();
    calls.shift()!.reject(new Error('the model has no bodies'));
    await new Promise((r) => setTimeout(r, 0));
    unsubscribe();
    expect(new Set(D().detached)).toEqual(new Set([w, h]));
    expect(sheet()).toBe(before);
    expect(messages).toEqual([
      '2 dimensions lost their geometry in the model and stay where they were',
      'Projection failed: the model has no bodies',
    ]);
    // the model back: attached again
    await project(plate(180));
    expect(D().detached.size).toBe(0);
  });

  it('finds a reopened dimension whose element is gone detached on the first projection, never as it was saved', async () => {
    const { v, w, h } = await placed();
    const saved = structuredClone(sheet());
    drawingActions.openDrawings([saved], 'first');
    expect(D().detached.size).toBe(0);
    await project(plate(180, 10, ['rim']));
    expect([...D().detached]).toEqual([h]);
    expect(dim(h)).toEqual(saved.dims.find((d) => d.id === h));
    expect(dim(w).view).toBe(v);
    expect(useStore.getState().message?.text).toBe('1 dimension lost its geometry in the model and stays where it was');
  });

  it("never lets an undo on another sheet bring back a dimension's points from before the model changed", async () => {
    const { v, w } = await placed();
    drawingActions.addSheet();
    drawingActions.addNote(50, 50, 'a step recorded while the plate was 180 wide');
    // the model edited: the file actions project the first sheet, whose width follows to 200
    useStore.setState({ features: [] });
    const projecting = drawingActions.files().project([0, 1]);
    calls.shift()!.resolve([plate(200)]);
    expect((await projecting).sheets[0].dims.find((d) => d.id === w)!.b).toEqual([200, 0]);
    // the note undone on the second sheet gives back the sheets as they were, the first one's 180 with them
    drawingUndo();
    expect(D().active).toBe(1);
    const again = drawingActions.files().project([0, 1]);
    await new Promise((r) => setTimeout(r, 0));
    expect(calls.map((c) => c.views.length)).toEqual([1]);
    calls.shift()!.resolve([plate(200)]);
    const { sheets, lines } = await again;
    expect(sheets[0].dims.find((d) => d.id === w)!.b).toEqual([200, 0]);
    const texts = buildSheet(sheets[0], lines).flatMap((p) => (p.t === 'text' && p.layer === 'DIM' ? [p.text] : []));
    expect(texts).toEqual(['200', 'Ø20']);
    expect(sheets[0].views[0].id).toBe(v);
  });

  it('says why a view lost its dimensions: the view that failed is the message left', async () => {
    const { w } = await placed();
    await project({ lines: [], error: 'split failed', names: [] });
    expect(D().detached.has(w)).toBe(true);
    expect(useStore.getState().message?.text).toBe('Front: split failed');
  });
});

// The row: a dimension across a flat pattern still read 84.52 after the flange went from 20 to 30, in the
// normal colour and without a message.
describe('dimensions on a flat view', () => {
  type Name = NonNullable<FlatPattern['names']>[number];
  /**
   * A face 60 long with a flange laid flat beside it (bend allowance 4.524), `leg` long: the outline's four sides,
   * the face's far side named "f1:face:side:c0", the leg's "fl:leg:side:l0s2", each corner by its two sides.
   */
  function pattern(leg: number, named = true): FlatPattern {
    const x = 64.524 + leg;
    const far = (side: string, k: number, at: number): [V2[], Name] => [
      [
        [at, 0],
        [at, 40],
      ],
      [side, `<${side}|${side}${k}>`, `<${side}|${side}${k + 1}>`],
    ];
    const sides: [V2[], Name][] = [
      far('f1:face:side:c0', 0, 0),
      far('fl:leg:side:l0s2', 2, x),
      [
        [
          [0, 0],
          [x, 0],
        ],
        null,
      ],
      [
        [
          [0, 40],
          [x, 40],
        ],
        null,
      ],
    ];
    return {
      outline: sides.map(([pts]) => pts),
      ...(named ? { names: sides.map(([, n]) => n) } : {}),
      bends: [{ a: [62.262, 0], b: [62.262, 40], angle: 90, radius: 2, up: true, names: ['fl:bend:line', 'p', 'q'] }],
      thickness: 2,
    };
  }
  function withFlat(flat: FlatPattern): void {
    useStore.setState({ result: { ...useStore.getState().result!, flat }, message: null });
  }
  /** The flat view and the dimension across it, placed where the user clicks the outline's far corners. */
  function placedAcross(): { v: string; d: string } {
    withFlat(pattern(20));
    drawingActions.addFlatView();
    const v = sheet().views.at(-1)!.id;
    const lines = D().lines[v];
    const a = refAt(view(v), lines, [0, 0])!;
    const b = refAt(view(v), lines, [84.524, 0])!;
    const d = drawingActions.addDim({
      view: v,
      a: a.p,
      b: b.p,
      aRef: a.ref,
      bRef: b.ref,
      kind: 'horizontal',
      offset: 10,
    });
    return { v, d };
  }
  const values = () =>
    buildSheet(sheet(), D().lines, { detached: D().detached }).flatMap((p) =>
      p.t === 'text' && p.layer === 'DIM' && p.text !== '!' ? [p.text] : [],
    );

  it('follows the sheet as the flange grows, in the sheet and the files written from it', async () => {
    const { d } = placedAcross();
    expect(values()).toEqual(['84.52']);
    withFlat(pattern(30));
    await drawingActions.refresh();
    expect(sheet().dims.find((x) => x.id === d)!.b).toEqual([94.524, 0]);
    expect(D().detached.size).toBe(0);
    expect(values()).toEqual(['94.52']);
    expect(toDxf(buildSheet(sheet(), D().lines), 297)).toContain('\n1\n94.52\n');
    expect(useStore.getState().message).toBeNull();
  });

  it('is shown detached once the part is rebuilt without sheet metal, never while its result is still to come', async () => {
    const { d } = placedAcross();
    const without = { ...useStore.getState().result!, flat: undefined };
    useStore.setState({ result: without, rebuilding: true });
    await drawingActions.refresh();
    expect(D().detached.size).toBe(0);
    useStore.setState({ result: null, rebuilding: false });
    await drawingActions.refresh();
    expect(D().detached.size).toBe(0);
    expect(useStore.getState().message).toBeNull();

    useStore.setState({ result: without });
    await drawingActions.refresh();
    expect([...D().detached]).toEqual([d]);
    expect(useStore.getState().message?.text).toBe(lostText(1));
    // the view keeps its last lines, and the dimension its value, drawn detached
    expect(values()).toEqual(['84.52']);
  });

  it('follows each result of the part as it lands, telling only what is newly lost', () => {
    const { d } = placedAcross();
    const b = () => sheet().dims.find((x) => x.id === d)!.b;
    withFlat(pattern(30));
    drawingActions.followFlatPattern();
    expect(b()).toEqual([94.524, 0]);
    expect(useStore.getState().message).toBeNull();

    withFlat(pattern(40, false));
    drawingActions.followFlatPattern();
    expect([...D().detached]).toEqual([d]);
    expect(useStore.getState().message?.text).toBe(lostText(1));
    useStore.setState({ message: null });
    drawingActions.followFlatPattern();
    expect(useStore.getState().message).toBeNull();
    useStore.setState({ result: { ...useStore.getState().result!, flat: undefined } });
    drawingActions.followFlatPattern();
    expect(useStore.getState().message).toBeNull();
    expect(b()).toEqual([94.524, 0]);

    withFlat(pattern(20));
    drawingActions.followFlatPattern();
    expect(D().detached.size).toBe(0);
    expect(b()).toEqual([84.524, 0]);
  });

  it('is shown detached where the sheet no longer names its corner, counted in the message', async () => {
    const { d } = placedAcross();
    withFlat(pattern(30, false));
    await drawingActions.refresh();
    expect([...D().detached]).toEqual([d]);
    expect(sheet().dims.find((x) => x.id === d)!.b).toEqual([84.524, 0]);
    expect(useStore.getState().message?.text).toBe(lostText(1));
  });
});
