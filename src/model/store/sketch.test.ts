import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from './index';
import { SketchBuilder } from '../../sketch/builder';
import { extrude, resetStore, workPoint } from './storeFixture';
import type { SketchFeature } from '../types';
import type { SketchData } from '../../sketch/types';
import type { SketchToolId } from '../../sketch/toolIds';

const S = () => useStore.getState();
const XY = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] } as SketchFeature['plane'];

/** Squares side by side, each 10 mm, starting at x = 0, 20, 40 ... */
function squares(n: number): SketchData {
  const b = new SketchBuilder();
  for (let i = 0; i < n; i++) b.rect(i * 20, 0, 10, 10);
  return b.sk;
}

/** Draws into the open sketch as a tool would. */
const draw = (sk: SketchData) => expect(S().setSketch(sk)).toBe(true);
const sketchOf = (id: string) => S().features.find((f) => f.id === id) as SketchFeature;

beforeEach(resetStore);
afterEach(() => vi.useRealTimers());

describe('starting a sketch', () => {
  it('asks for a plane when nothing is selected, then opens with the pending tool', () => {
    S().setSketchTool('line');
    expect(S()).toMatchObject({ pickingSketchPlane: true, showOriginPlanes: true, mode: 'model' });
    expect(S().message?.text).toBe('Select a plane or a planar face to sketch on');
    S().startSketch(XY);
    expect(S()).toMatchObject({
      mode: 'sketch',
      sketchTool: 'line',
      pendingTool: null,
      pickingSketchPlane: false,
      message: null,
    });
    expect(S().viewRequest?.name).toBe('sketch');
    expect(S().features[0]).toMatchObject({ type: 'sketch', name: 'Sketch1', geom: [], regions: [] });
  });

  it('starts at once on a selected work plane and remembers it', () => {
    useStore.setState({ selection: [{ kind: 'plane', plane: XY, work: 'wp1' }] });
    S().beginSketchPlanePick();
    expect(S().mode).toBe('sketch');
    expect(S().features[0]).toMatchObject({ plane: XY, onPlane: 'wp1' });
  });

  it('starts attached to a selected face', () => {
    useStore.setState({ selection: [{ kind: 'face', body: 0, point: [3, 4, 5], normal: [0, 0, 1] }] });
    S().beginSketchPlanePick('rect');
    expect(S().features[0]).toMatchObject({
      attach: { point: [3, 4, 5], normal: [0, 0, 1] },
      plane: { origin: [0, 0, 5] },
    });
    expect(S().sketchTool).toBe('rect');
  });
});

describe('finishing a sketch', () => {
  it('writes the solved sketch, its curves and regions as one step and toasts the profiles', () => {
    S().startSketch(XY);
    draw(squares(2));
    const steps = S().past.length;
    S().finishSketch();
    const f = sketchOf(S().features[0].id);
    expect(f.regions).toHaveLength(2);
    expect(f.geom).toHaveLength(8);
    expect(S().past).toHaveLength(steps);
    expect(S().mode).toBe('model');
    expect(S().message).toEqual({ text: 'Sketch1: 2 closed profiles', level: 'info' });
  });

  it('removes a new sketch finished empty and leaves no undo step, keeping redo', () => {
    S().commit([workPoint('a')]);
    S().commit([workPoint('a'), workPoint('b')]);
    S().undo();
    const past = S().past;
    S().startSketch(XY);
    S().finishSketch();
    expect(S().features.map((f) => f.id)).toEqual(['a']);
    expect(S().past).toEqual(past);
    expect(S().future.map((l) => l.map((f) => f.id))).toEqual([['a', 'b']]);
  });

  it('removes exactly the step its start added when other steps came after it', () => {
    S().commit([workPoint('a')]);
    S().startSketch(XY);
    const sketchId = S().editSketchId!;
    // a change made from the browser while the sketch is open
    S().toggleSuppress('a');
    S().finishSketch();
    expect(S().features.map((f) => f.id)).toEqual(['a']);
    expect(S().features[0].suppressed).toBe(true);
    expect(S().past.map((l) => l.map((f) => f.id))).toEqual([[], ['a']]);
    expect(
      S()
        .past.flat()
        .some((f) => f.id === sketchId),
    ).toBe(false);
    S().undo();
    expect(S().features).toEqual([workPoint('a')]);
  });

  it.each([
    ['opened and finished unchanged adds no step', 1, 0],
    ['changed adds one step', 2, 1],
  ])('an existing sketch %s', (_n, count, added) => {
    S().startSketch(XY);
    draw(squares(1));
    S().finishSketch();
    const id = S().features[0].id;
    const steps = S().past.length;
    S().editSketch(id);
    if (count > 1) draw(squares(count));
    S().finishSketch();
    expect(S().past).toHaveLength(steps + added);
    expect(sketchOf(id).regions).toHaveLength(count);
  });

  it.each([
    ['finished', () => S().finishSketch()],
    ['cancelled', () => S().cancelSketch()],
  ])('an empty sketch that came with the file and is %s leaves as an undoable, unsaved change', (_n, leave) => {
    const empty: SketchFeature = {
      id: 'se',
      name: 'Sketch1',
      type: 'sketch',
      plane: XY,
      sketch: { points: [{ id: 'o', x: 0, y: 0, fixed: true }], entities: [], constraints: [] },
      geom: [],
      regions: [],
    };
    S().loadDocument(
      { format: 'korvel', version: 1, name: 'P', units: 'mm', features: [workPoint('a'), empty] },
      '/p.korvel',
    );
    S().editSketch('se');
    leave();
    expect(S().features.map((f) => f.id)).toEqual(['a']);
    expect(S()).toMatchObject({ mode: 'model', dirty: true });
    S().undo();
    expect(S().features.map((f) => f.id)).toEqual(['a', 'se']);
  });

  it('keeps the redo history when an opened sketch is finished unchanged', () => {
    S().startSketch(XY);
    draw(squares(1));
    S().finishSketch();
    const id = S().features[0].id;
    S().commit([...S().features, workPoint('w')]);
    S().undo();
    S().editSketch(id);
    S().finishSketch();
    expect(S().future.map((l) => l.map((f) => f.id))).toEqual([[id, 'w']]);
    S().redo();
    expect(S().features.map((f) => f.id)).toEqual([id, 'w']);
  });

  it('keeps an extrusion on the same areas when its profile is split in two', () => {
    S().startSketch(XY);
    draw(squares(2));
    S().finishSketch();
    const id = S().features[0].id;
    S().commit([...S().features, extrude('e0', id, [0]), extrude('e1', id, [1])]);
    S().editSketch(id);
    // a line across the first square splits it into two regions
    const sk = structuredClone(S().sketch!);
    sk.points.push({ id: 'm1', x: 5, y: 0 }, { id: 'm2', x: 5, y: 10 });
    sk.entities.push({ id: 'cut', kind: 'line', p1: 'm1', p2: 'm2' });
    draw(sk);
    S().finishSketch();
    const regions = sketchOf(id).regions;
    expect(regions).toHaveLength(3);
    const e0 = S().features.find((f) => f.id === 'e0') as { regions: number[] };
    const e1 = S().features.find((f) => f.id === 'e1') as { regions: number[] };
    const xs = (list: number[]) => list.map((i) => Math.min(...regions[i].poly.map((p) => p[0]))).sort((a, b) => a - b);
    expect(xs(e0.regions).map(Math.round)).toEqual([0, 5]);
    expect(xs(e1.regions).map(Math.round)).toEqual([20]);
  });

  it('drops the edits of an existing sketch on cancel, keeping its stored state and history', () => {
    S().startSketch(XY);
    draw(squares(1));
    S().finishSketch();
    const id = S().features[0].id;
    const before = sketchOf(id);
    const past = S().past;
    S().editSketch(id);
    draw(squares(3));
    S().cancelSketch();
    expect(sketchOf(id)).toBe(before);
    expect(S().past).toBe(past);
    expect(S()).toMatchObject({ mode: 'model', editSketchId: null, sketch: null, sketchSel: [] });
  });

  it.each([
    ['finished empty', () => S().finishSketch()],
    ['cancelled', () => S().cancelSketch()],
  ])('a new sketch %s leaves the unsaved mark as it was, saved or not', (_n, leave) => {
    S().commit([workPoint('a')]);
    for (const before of [false, true]) {
      useStore.setState({ dirty: before });
      S().startSketch(XY);
      expect(S().dirty).toBe(true);
      leave();
      expect(S().dirty).toBe(before);
      expect(S().past).toHaveLength(1);
    }
  });

  it('lowers the marker when a discarded new sketch stood above it', () => {
    S().commit([workPoint('a'), workPoint('b')]);
    S().setMarker(1);
    S().startSketch(XY);
    expect(S().marker).toBe(2);
    S().cancelSketch();
    expect(S().marker).toBe(1);
    expect(S().features.map((f) => f.id)).toEqual(['a', 'b']);
  });
});

describe('solving the open sketch', () => {
  it('rejects a change that cannot be solved and keeps the last good state', () => {
    S().startSketch(XY);
    const b = new SketchBuilder();
    const p = b.point(0, 0);
    const q = b.point(10, 0);
    const l = b.line(p, q);
    b.con('distance', [l], { value: 10 });
    draw(b.sk);
    const good = S().sketch;
    const bad = structuredClone(b.sk);
    bad.constraints.push({ id: 'c9', kind: 'distance', refs: [l], value: 20 });
    expect(S().setSketch(bad)).toBe(false);
    expect(S().sketch).toBe(good);
  });

  it.each([
    { name: 'a dimension on a removed line', refs: (l: string) => [l + 'gone'] },
    { name: 'an angle on a line and a removed one', refs: (l: string) => [l, 'lgone'] },
  ])('refuses a change that stores a constraint on nothing: $name', ({ refs }) => {
    S().startSketch(XY);
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0), b.point(10, 5));
    draw(b.sk);
    const good = S().sketch;
    const past = S().skPast.length;
    const bad = structuredClone(b.sk);
    bad.constraints.push({
      id: 'c9',
      kind: refs(l).length > 1 ? 'angle' : 'distance',
      refs: refs(l),
      value: 20,
      driven: true,
    });
    expect(S().setSketch(bad)).toBe(false);
    expect(S().sketch).toBe(good);
    expect(S().skPast).toHaveLength(past);
  });

  it("takes the solver's best effort for an already unsolvable sketch, but not for a drag", () => {
    const b = new SketchBuilder();
    const p = b.point(0, 0);
    const q = b.point(10, 0);
    const l = b.line(p, q);
    b.con('distance', [l], { value: 10 });
    b.con('distance', [l], { value: 20 });
    S().startSketch(XY);
    useStore.setState({ solveOk: false });
    expect(S().setSketch(b.sk)).toBe(false);
    const unsolved = S().sketch;
    expect(unsolved!.entities).toHaveLength(1);
    const dragged = structuredClone(unsolved!);
    dragged.points[1].x = 3;
    expect(S().setSketch(dragged, [p])).toBe(false);
    expect(S().sketch).toBe(unsolved);
  });

  it('records one undo step per change and none for a drag after its first move', () => {
    S().startSketch(XY);
    draw(squares(1));
    const moved = structuredClone(S().sketch!);
    moved.points[1].x = 1;
    S().setSketch(moved, [], true);
    const again = structuredClone(S().sketch!);
    again.points[1].x = 2;
    S().setSketch(again, [], false);
    expect(S().skPast).toHaveLength(2);
    S().undo();
    expect(S().sketch!.points).toHaveLength(5);
    S().undo();
    expect(S().sketch!.points).toHaveLength(1);
    expect(S().skFuture).toHaveLength(2);
  });

  it.each<[SketchToolId, boolean]>([
    ['move', true],
    ['line', false],
  ])('choosing %s keeps the selection: %s', (tool, keeps) => {
    S().startSketch(XY);
    S().setSketchSel(['l1']);
    S().setSketchTool(tool);
    expect(S().sketchSel).toEqual(keeps ? ['l1'] : []);
  });
});
