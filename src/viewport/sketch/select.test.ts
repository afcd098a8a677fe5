// The Select tool's picking, dragging and box selection, deletion and the format toggles, and how the open
// sketch is drawn (loose ends, the done colour).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { useStore } from '../../model/store';
import { SketchBuilder } from '../../sketch/builder';
import { ORIGIN_ID, type SketchData, type V2 } from '../../sketch/types';
import { viewColors } from '../colors';
import { openEditor, type TestEditor } from './editorFixture';
import { boxSelect, hitAt, sketchUnder } from './hits';
import { looseEnds, sketchLook, SEL_COLOR } from './display';
import { HANDLE_FREE, HANDLE_SET, handleStrokes, splineHandles } from './splineHandles';
import { registerModifyTools } from './modifyTools';

let ed: TestEditor | null = null;
afterEach(() => ed?.close());
let offModify: (() => void) | null = null;
beforeAll(() => {
  offModify = registerModifyTools();
});
afterAll(() => offModify?.());

const S = () => useStore.getState();

describe('hit testing', () => {
  it('a click on a 2 mm circle’s edge beside its centre takes the circle', () => {
    const b = new SketchBuilder();
    const c = b.point(10, 10);
    const circle = b.circle(c, 1);
    // tolerance 1 mm: the centre is 1 mm away, the circle 0.05 mm
    expect(hitAt(b.sk, [10.95, 10], 1)).toEqual({ type: 'entity', id: circle });
    expect(hitAt(b.sk, [10.1, 10], 1)).toEqual({ type: 'point', id: c });
  });

  it('an arc is hit only within its span', () => {
    const b = new SketchBuilder();
    const arc = b.arc(b.point(0, 0), b.point(10, 0), b.point(0, 10));
    expect(hitAt(b.sk, [7.1, 7.1], 1)).toEqual({ type: 'entity', id: arc });
    expect(hitAt(b.sk, [-7.1, -7.1], 1)).toBeNull();
  });
});

/** A horizontal line whose right end is tied to a second, fixed-height line. */
function tied(): SketchData {
  const b = new SketchBuilder();
  const a = b.point(10, 10);
  const e = b.point(30, 10);
  const l = b.line(a, e);
  b.con('horizontal', [l]);
  return b.sk;
}

describe('dragging with the Select tool', () => {
  it('an end of a horizontal line from the fixed origin slides along as far as it may; one undo restores it', () => {
    const b = new SketchBuilder();
    const e = b.point(30, 0);
    b.con('horizontal', [b.line('o', e)]);
    ed = openEditor('select', b.sk);
    const before = ed.sketch();
    const steps = S().skPast.length;
    ed.drag([30, 0], [35, 4]);
    expect(ed.sketch().points.find((p) => p.id === e)).toMatchObject({
      x: expect.closeTo(35, 6),
      y: expect.closeTo(0, 9),
    });
    expect(S().skPast.length).toBe(steps + 1);
    S().undo();
    expect(S().sketch!.points).toEqual(before.points);
  });

  it('a circle dragged by its edge takes the pointer’s distance as its radius', () => {
    const b = new SketchBuilder();
    b.circle(b.point(20, 20), 5);
    ed = openEditor('select', b.sk);
    ed.drag([25, 20], [28, 20]);
    const c = ed.sketch().entities[0];
    expect(c.kind === 'circle' && c.r).toBeCloseTo(8, 9);
  });

  it.each([
    ['a line end', [30, 0], [35, 4]],
    ['a circle by its edge', [25, 20], [28, 20]],
  ] as const)('dragging %s leaves the sketch from before the drag, kept for undo, as it was', (_, from, to) => {
    const b = new SketchBuilder();
    b.con('horizontal', [b.line('o', b.point(30, 0))]);
    b.circle(b.point(20, 20), 5);
    ed = openEditor('select', b.sk);
    const held = ed.sketch();
    const copy = structuredClone(held);
    ed.drag([from[0], from[1]], [to[0], to[1]]);
    expect(ed.sketch()).not.toEqual(copy);
    expect(held).toEqual(copy);
    S().undo();
    expect(S().sketch).toEqual(copy);
  });

  it('a fixed point does not move', () => {
    ed = openEditor('select');
    ed.drag([0, 0], [5, 5]);
    expect(ed.sketch().points).toEqual([{ id: 'o', x: 0, y: 0, fixed: true }]);
  });
});

describe('box selection', () => {
  it.each([
    ['right to left over one end takes the line', [12, 12], [8, 8], true],
    ['left to right over the same area does not', [8, 8], [12, 12], false],
    ['left to right round the whole line takes it', [8, 8], [32, 12], true],
  ] as const)('%s', (_, from, to, taken) => {
    ed = openEditor('select', tied());
    ed.drag([from[0], from[1]], [to[0], to[1]]);
    expect(S().sketchSel.length > 0).toBe(taken);
  });

  it.each([
    ['Select: a press on one of two selected lines keeps just it', 'select', [[15, 10, false]], [0]],
    ['Select: Shift takes a selected line out', 'select', [[15, 10, true]], [1]],
    ['Stretch: a press replaces the selection with the line', 'stretch', [[15, 30, false]], [1]],
    [
      'Stretch: Shift toggles',
      'stretch',
      [
        [15, 30, true],
        [15, 10, true],
      ],
      [],
    ],
  ] as const)('%s', (_, tool, presses, expected) => {
    const b = new SketchBuilder();
    const l = [b.line(b.point(10, 10), b.point(20, 10)), b.line(b.point(10, 30), b.point(20, 30))];
    ed = openEditor(tool, b.sk);
    S().setSketchSel([...l]);
    // the tool was chosen before the selection, so Stretch is still selecting
    for (const [x, y, shift] of presses) ed.click(x, y, { shift });
    expect(S().sketchSel).toEqual(expected.map((i) => l[i]));
  });

  it('takes the box where the screen shows it, in a view turned 45° about the sketch normal', () => {
    // client pixels: 8 per mm, turned 45°, y down; and back
    const r = Math.SQRT1_2;
    const toClient = (p: readonly number[]): [number, number] => [
      400 + 8 * r * (p[0] - p[1]),
      300 - 8 * r * (p[0] + p[1]),
    ];
    const toSketch = (x: number, y: number): [number, number] => {
      const u = (x - 400) / 8;
      const v = (300 - y) / 8;
      return [r * (u + v), r * (v - u)];
    };
    const b = new SketchBuilder();
    const line = b.line(b.point(...toSketch(440, 230)), b.point(...toSketch(500, 230)));
    ed = openEditor('select', b.sk);
    Object.assign(ed.surface, { clientMap: () => toClient });
    const at = (x: number, y: number) => ({ p: toSketch(x, y), client: { x, y }, button: 0 });
    const box = (from: [number, number], to: [number, number]) => {
      ed!.core.move(at(...from));
      ed!.core.down(at(...from));
      ed!.core.move(at(...to), 1);
      ed!.core.up(at(...to), false);
      return S().sketchSel;
    };
    // the line's screen image lies inside this window, though not inside the sketch box between its corners
    expect(box([420, 200], [520, 260])).toEqual([line]);
    expect(box([460, 200], [520, 260])).toEqual([]);
    expect(box([520, 260], [460, 200])).toEqual([line]);
  });

  it.each([
    ["a crossing box over the circle's rightmost pixel takes it", [430, 295], [450, 305], true],
    ['a crossing box just right of the circle does not', [445, 295], [455, 305], false],
    ['a crossing box inside the circle, clear of its curve, does not', [390, 290], [410, 310], false],
  ] as const)('in a view turned 45°, %s', (_, from, to, taken) => {
    // a circle of r 5 on the origin shows 40 px round (400, 300); the images of its bounds' corners lie at
    // (400, 356.6), (456.6, 300), (400, 243.4) and (343.4, 300): two of them miss the box on the same side
    const r = Math.SQRT1_2;
    const view = (p: V2): V2 => [400 + 8 * r * (p[0] - p[1]), 300 - 8 * r * (p[0] + p[1])];
    const b = new SketchBuilder();
    const c = b.circle(ORIGIN_ID, 5);
    expect(boxSelect(b.sk, [...from], [...to], true, view)).toEqual(taken ? [c] : []);
  });

  it('Shift adds to the selection; a short press on nothing clears it', () => {
    const b = new SketchBuilder();
    const l1 = b.line(b.point(10, 10), b.point(20, 10));
    const l2 = b.line(b.point(10, 30), b.point(20, 30));
    ed = openEditor('select', b.sk);
    ed.click(15, 10);
    ed.click(15, 30, { shift: true });
    expect(S().sketchSel).toEqual([l1, l2]);
    ed.click(50, 50);
    expect(S().sketchSel).toEqual([]);
  });
});

describe('what lies under a box', () => {
  // a 40 × 20 rectangle with its corner on the origin point
  const b = new SketchBuilder();
  const c = [ORIGIN_ID, b.point(40, 0), b.point(40, 20), b.point(0, 20)];
  c.forEach((p, i) => b.line(p, c[(i + 1) % 4]));
  it.each([
    ['inside the rectangle, clear of its sides', [5, 5], [35, 15], 0],
    ['off the rectangle', [50, 0], [60, 30], 0],
    ['over its top side alone', [10, 15], [30, 25], 1],
    ['over its corner (0, 20): the point and both sides', [-5, 15], [5, 25], 3],
    ['round all of it', [-1, -1], [41, 21], 8],
  ] as const)('counts nothing or what it covers: %s', (_, lo, hi, n) => {
    expect(sketchUnder(b.sk, [...lo], [...hi])).toBe(n);
  });

  it('looks where the view shows the sketch', () => {
    // client pixels, 4 per mm, y down, origin at (100, 200): the corner (0, 20) shows at (100, 120)
    const view = (p: V2): V2 => [100 + 4 * p[0], 200 - 4 * p[1]];
    expect(sketchUnder(b.sk, [90, 110], [110, 130], view)).toBe(3);
    expect(sketchUnder(b.sk, [-5, 15], [5, 25], view)).toBe(0);
  });
});

describe('OK, Cancel and double-click', () => {
  it.each([
    ['OK with a chain running restarts the line, then leaves it', 'line', 'ok', ['line', 'select']],
    ['Cancel with a chain running leaves at once', 'line', 'cancel', ['select']],
    ['a double-click ends the chain', 'line', 'double', ['line']],
    ['OK with two spline points finishes the spline', 'spline', 'ok', ['spline']],
    ['a double-click finishes the spline', 'spline', 'double', ['spline']],
  ] as const)('%s', (_, tool, key, tools) => {
    ed = openEditor(tool);
    ed.click(10, 10);
    ed.click(30, 20);
    const before = ed.sketch().entities.length;
    tools.forEach((want) => {
      if (key === 'ok') ed!.core.ok();
      else if (key === 'cancel') ed!.core.cancel();
      else ed!.core.double({ p: [30, 20], button: 0 });
      expect(S().sketchTool).toBe(want);
      expect(ed!.core.busy()).toBe(false);
    });
    // the line was made by its clicks; the spline only when it was finished
    expect(ed.ents(tool === 'line' ? 'line' : 'spline')).toHaveLength(1);
    expect(ed.sketch().entities.length).toBe(tool === 'line' ? before : before + 1);
  });

  it('Zoom All frames every point and each circle’s full size; nothing without entities', () => {
    const b = new SketchBuilder();
    b.line(b.point(10, 10), b.point(30, 12));
    b.circle(b.point(50, 0), 5);
    ed = openEditor('select');
    expect(ed.core.bounds()).toBeNull();
    S().setSketch(b.sk);
    expect(ed.core.bounds()).toEqual({ min: [0, -5], max: [55, 12] });
  });
});

describe('deleting and formatting the selection', () => {
  it('deletes a line with its constraints and the points nothing else uses', () => {
    ed = openEditor('select', tied());
    const line = ed.ents('line')[0];
    S().setSketchSel([line]);
    ed.core.deleteSelection();
    expect(ed.sketch()).toEqual({ points: [{ id: 'o', x: 0, y: 0, fixed: true }], entities: [], constraints: [] });
    expect(S().sketchSel).toEqual([]);
  });

  it('toggles construction, centerline and centre point', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(10, 10), b.point(20, 10));
    const p = b.point(5, 5);
    b.add({ kind: 'point', p }, 'pt');
    ed = openEditor('select', b.sk);
    S().setSketchSel([l, p]);
    ed.core.toggleCenterline();
    expect(ed.sketch().entities[0]).toMatchObject({ centerline: true, construction: true });
    ed.core.toggleConstruction();
    expect(ed.sketch().entities[0]).toMatchObject({ construction: false });
    ed.core.toggleCenterPoint();
    expect(ed.sketch().entities[1]).toMatchObject({ center: true });
  });

  it('a toggle that applies to nothing selected changes nothing and adds no undo step', () => {
    const b = new SketchBuilder();
    const a = b.point(10, 10);
    const l = b.line(a, b.point(20, 10));
    const c = b.circle(b.point(40, 10), 5);
    ed = openEditor('select', b.sk);
    const before = ed.sketch();
    const steps = S().skPast.length;
    S().setSketchSel([a]);
    ed.core.toggleConstruction();
    ed.core.toggleCenterline();
    ed.core.toggleCenterPoint();
    S().setSketchSel([l, c]);
    ed.core.toggleCenterPoint();
    S().setSketchSel([c]);
    ed.core.toggleCenterline();
    expect(ed.sketch()).toBe(before);
    expect(S().skPast).toHaveLength(steps);
  });
});

describe('how the sketch is drawn', () => {
  it('a rectangle open at one corner shows two loose ends; closed it shows none and has a region', () => {
    const b = new SketchBuilder();
    const p = [b.point(0, 0), b.point(10, 0), b.point(10, 10), b.point(0, 10), b.point(0, 0.5)];
    for (let i = 0; i < 4; i++) b.line(p[i], p[i + 1]);
    expect(looseEnds(b.sk)).toEqual([
      [0, 0],
      [0, 0.5],
    ]);
    const closed = structuredClone(b.sk);
    const last = closed.entities[3];
    if (last.kind === 'line') last.p2 = p[0];
    expect(looseEnds(closed)).toEqual([]);
  });

  it('a lone line has no loose ends', () => {
    const b = new SketchBuilder();
    b.line(b.point(0, 0), b.point(10, 0));
    expect(looseEnds(b.sk)).toEqual([]);
  });

  it('draws a fully constrained, solved sketch in the done colour and the selection on top', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0), b.point(10, 0));
    const other = b.line(b.point(0, 5), b.point(10, 5));
    const done = sketchLook(b.sk, new Set([l]), null, true);
    expect(done.lines.map((g) => [g.color, g.width])).toEqual([
      [SEL_COLOR, 4],
      [viewColors.sketchDone, 2],
    ]);
    const free = sketchLook(b.sk, new Set(), other, false);
    expect(free.lines.map((g) => g.color)).toEqual([viewColors.sketch, 0xff9fe9]);
  });
});

describe('spline tangent handles', () => {
  /** Four points closed, or the first three open; `line` adds a line from a to b after the spline. */
  const spline = (closed: boolean, line?: [V2, V2]): SketchData => {
    const b = new SketchBuilder();
    const ids = [b.point(0, 0), b.point(20, 10), b.point(40, 0), b.point(20, -10)];
    b.add({ kind: 'spline', pts: closed ? [...ids, ids[0]] : ids.slice(0, 3) }, 'sp');
    if (line) b.line(b.point(...line[0]), b.point(...line[1]));
    return b.sk;
  };

  it('a selected spline shows one handle per fit point, a closed one without its repeated last point', () => {
    ed = openEditor('select', spline(true));
    expect(ed.core.handles()).toEqual([]);
    S().setSketchSel([ed.ents('spline')[0]]);
    expect(ed.core.handles().map((h) => h.i)).toEqual([0, 1, 2, 3]);
  });

  it('dragging a handle end sets the derivative in one undo step; a double click frees it again', () => {
    ed = openEditor('select', spline(false));
    const id = ed.ents('spline')[0];
    S().setSketchSel([id]);
    const h = ed.core.handles()[1];
    const steps = S().skPast.length;
    ed.drag(h.end, [h.fit[0] + 8, h.fit[1] + 6]);
    const e = ed.sketch().entities[0];
    const t = e.kind === 'spline' ? e.tangents! : [];
    expect(t[0]).toBeNull();
    expect(t[1]![1] / t[1]![0]).toBeCloseTo(6 / 8, 9);
    expect(S().skPast.length).toBe(steps + 1);
    const moved = ed.core.handles()[1];
    expect(moved.set).toBe(true);
    ed.core.double({ p: moved.end, button: 0 });
    expect(ed.sketch().entities[0]).not.toHaveProperty('tangents');
  });

  it('the mirrored end turns the tangent the other way; a closed spline sets its first and last together', () => {
    ed = openEditor('select', spline(true));
    S().setSketchSel([ed.ents('spline')[0]]);
    const h = ed.core.handles()[0];
    ed.drag(h.mirror, [h.fit[0] - 5, h.fit[1] - 5]);
    const e = ed.sketch().entities[0];
    const t = e.kind === 'spline' ? e.tangents! : [];
    expect(t[0]![0]).toBeGreaterThan(0);
    expect(t[0]![1]).toBeGreaterThan(0);
    expect(t[4]).toEqual(t[0]);
  });

  it('the handle end under the cursor is lit instead of the line below it, and a press there drags that end', () => {
    const sk = spline(false);
    const id = sk.entities[0].id;
    const h = splineHandles(sk, new Set([id]))[1];
    // a line running under the mirrored end of the middle point's handle
    const [x, y] = h.mirror;
    ed = openEditor(
      'select',
      spline(false, [
        [x - 5, y],
        [x + 5, y],
      ]),
    );
    const under = ed.ents('line')[0];
    ed.move(...h.mirror);
    // without the handles shown the line is what the cursor is over
    expect(ed.core.hover).toEqual({ type: 'entity', id: under });
    S().setSketchSel([id]);
    ed.move(...h.mirror);
    expect(ed.core.hoverHandle).toEqual({ spline: id, i: 1, mirrored: true });
    expect(ed.core.hover).toBeNull();
    const lit = handleStrokes(ed.core.handles(), ed.core.hoverHandle, 0.5).filter((x) => x.color === viewColors.hover);
    expect(lit).toHaveLength(1);
    expect(lit[0].segs).toContain(h.mirror[0]);
    // the press takes the lit end: the line stays, the tangent turns away from the pointer's end
    const before = structuredClone(ed.sketch().points);
    ed.drag(h.mirror, [h.fit[0] - 8, h.fit[1] - 6]);
    expect(ed.sketch().points).toEqual(before);
    const e = ed.sketch().entities.find((x) => x.id === id)!;
    const t = e.kind === 'spline' ? e.tangents![1]! : [0, 0];
    expect(t[1] / t[0]).toBeCloseTo(6 / 8, 9);
    expect(t[0]).toBeGreaterThan(0);
    // away from the handles the line is hovered again
    ed.move(h.mirror[0] + 3, h.mirror[1]);
    expect(ed.core.hoverHandle).toBeNull();
    expect(ed.core.hover).toEqual({ type: 'entity', id: under });
  });

  it.each([
    ['the pointer leaves the view', (e: TestEditor) => e.core.leave()],
    ['another tool is chosen', (e: TestEditor) => e.tool('line')],
  ])('the lit handle end goes out when %s', (_, end) => {
    ed = openEditor('select', spline(false));
    S().setSketchSel([ed.ents('spline')[0]]);
    const h = ed.core.handles()[2];
    ed.move(...h.end);
    expect(ed.core.hoverHandle).toMatchObject({ i: 2, mirrored: false });
    end(ed);
    expect(ed.core.hoverHandle).toBeNull();
    expect(handleStrokes(ed.core.handles(), ed.core.hoverHandle, 0.5).some((x) => x.color === viewColors.hover)).toBe(
      false,
    );
  });

  it('draws each handle in the colour of its point, free or set, the hovered end alone in the hover colour', () => {
    const sk = spline(false);
    const id = sk.entities[0].id;
    const spl = sk.entities[0];
    if (spl.kind === 'spline') spl.tangents = [null, [1, 0], null];
    const hs = splineHandles(sk, new Set([id]));
    const strokes = handleStrokes(hs, { spline: id, i: 1, mirrored: false }, 0.5);
    // per handle: the dashed line, the end's diamond, the mirrored end's diamond
    expect(strokes.map((x) => [x.color, !!x.dashed])).toEqual([
      [HANDLE_FREE, true],
      [HANDLE_FREE, false],
      [HANDLE_FREE, false],
      [HANDLE_SET, true],
      [viewColors.hover, false],
      [HANDLE_SET, false],
      [HANDLE_FREE, true],
      [HANDLE_FREE, false],
      [HANDLE_FREE, false],
    ]);
    // a diamond of half-size 0.5 round the end: four corners, each 0.5 from it
    const d = strokes[4].segs;
    const end = hs[1].end;
    for (let k = 0; k < d.length; k += 2) expect(Math.hypot(d[k] - end[0], d[k + 1] - end[1])).toBeCloseTo(0.5, 9);
  });
});

describe('the right-click menu', () => {
  it('selects the item under the cursor first, unless a tool is busy', () => {
    ed = openEditor('select', tied());
    const line = ed.ents('line')[0];
    expect(ed.core.contextAt([20, 10])).toEqual({ busy: false, hasSel: true, dim: null });
    expect(S().sketchSel).toEqual([line]);
    ed.tool('rect');
    ed.click(50, 50);
    S().setSketchSel([]);
    expect(ed.core.contextAt([20, 10])).toMatchObject({ busy: true, hasSel: false });
  });
});
