import { beforeEach, describe, expect, it } from 'vitest';
import type { SnapPlace } from '../snap';
import { toWorld } from '../solve/matrix';
import { solve } from '../solve/solve';
import { asmDoc, ev, fakeStore, fakeView, gesture, joint, occ } from './pointerFixture';
import { createAsmPointer } from './pointer';
import { useAsmUi } from './uiStore';
import type { AsmTool } from './host';

// ground G (x 0-99) pins the arm A (x 100-199) with a revolute joint at the origin and holds R (x 300-399)
// rigidly; F (x 200-299) is on its own
const doc = () =>
  asmDoc(
    [occ('G', { grounded: true }), occ('A'), occ('F'), occ('R')],
    [joint('Revolute1', 'revolute', 'A', 'G', { values: [0] }), joint('Rigid1', 'rigid', 'R', 'G')],
  );
const under = (x: number) => (x < 0 ? null : (['G', 'A', 'F', 'R'][Math.floor(x / 100)] ?? null));

function setup(tool: AsmTool | null = null, places?: (x: number, y: number) => SnapPlace | null) {
  const store = fakeStore(doc(), tool);
  const view = fakeView((x) => under(x), places);
  return { store, view, p: createAsmPointer(store, view) };
}

const placementOf = (store: ReturnType<typeof fakeStore>, id: string) =>
  store.s.doc!.occurrences.find((o) => o.id === id)!.T;

beforeEach(() => useAsmUi.setState({ tip: null, menu: null }));

describe('selecting with the pointer', () => {
  it.each([
    ['a click selects the occurrence alone', [], 250, {}, ['F']],
    ['a click moved 3 px still selects', [], 250, { drift: 3 }, ['F']],
    ['Shift adds to the selection', ['G'], 250, { shift: true }, ['G', 'F']],
    ['Ctrl takes a selected one out', ['G', 'F'], 250, { ctrl: true }, ['G']],
    ['a click on empty space clears it', ['G', 'F'], -50, {}, []],
    ['Shift on empty space keeps it', ['G'], -50, { shift: true }, ['G']],
  ] as [string, string[], number, { shift?: boolean; ctrl?: boolean; drift?: number }, string[]][])(
    '%s',
    (_name, before, x, opts, after) => {
      const { store, p } = setup();
      store.s.sel = before.map((id) => ({ kind: 'occ' as const, id }));
      const drift = opts.drift ?? 0;
      gesture(
        p,
        [
          [x, 10],
          [x + drift, 10],
        ],
        0,
        opts,
      );
      expect(store.s.sel.map((e) => e.id)).toEqual(after);
      expect(store.calls.commits).toHaveLength(0);
    },
  );

  it('hovering names the occurrence beside the cursor and leaving forgets it', () => {
    const { store, p, view } = setup();
    p.move(ev(120, 30));
    expect(store.s.hover).toEqual({ kind: 'occ', id: 'A' });
    expect(useAsmUi.getState().tip).toEqual({ x: 120, y: 30, text: 'A:1' });
    const drawn = view.redraws;
    p.move(ev(125, 30));
    expect(view.redraws).toBe(drawn);
    p.leave();
    expect(store.s.hover).toBeNull();
    expect(useAsmUi.getState().tip).toBeNull();
  });

  it('keeps its hands off the view cube', () => {
    const { store, p } = setup();
    expect(p.down(ev(1100, 50))).toBe(false);
    p.up(ev(1100, 50));
    expect(store.s.sel).toEqual([]);
  });

  it('opens the menu on a right click, selecting the occurrence under it unless it is selected', () => {
    const { store, p } = setup();
    store.s.sel = [{ kind: 'occ', id: 'G' }];
    gesture(p, [[250, 40]], 2);
    expect(store.s.sel).toEqual([{ kind: 'occ', id: 'F' }]);
    expect(useAsmUi.getState().menu).toEqual({ x: 250, y: 40, occ: 'F' });
    gesture(p, [[250, 40]], 2);
    expect(store.s.sel).toEqual([{ kind: 'occ', id: 'F' }]);
    p.down(ev(-20, 5, 2));
    expect(useAsmUi.getState().menu).toBeNull();
    p.up(ev(-20, 5, 2));
    expect(useAsmUi.getState().menu).toEqual({ x: -20, y: 5, occ: null });
  });

  it('edits an occurrence in place on a double click, but not while a command runs', () => {
    const { store, p } = setup();
    expect(p.dbl(ev(250, 0))).toBe(true);
    expect(store.calls.edits).toEqual(['F']);
    store.s.tool = { kind: 'bom' };
    expect(p.dbl(ev(250, 0))).toBe(false);
    expect(store.calls.edits).toEqual(['F']);
  });
});

describe('dragging occurrences', () => {
  it('moves a free part with the cursor from 4 px on, as one undo step', () => {
    const { store, view, p } = setup();
    const before = store.s.doc;
    p.down(ev(250, 10));
    p.move(ev(253, 10));
    expect(store.s.doc).toBe(before);
    p.move(ev(254, 10));
    expect(placementOf(store, 'F')[12]).toBe(4);
    p.move(ev(280, 50));
    expect(view.orbit).toBe(false);
    expect(placementOf(store, 'F').slice(12, 15)).toEqual([30, 40, 0]);
    p.up(ev(280, 50));
    expect(view.orbit).toBe(true);
    expect(store.calls.commits).toEqual([{ next: store.s.doc, before }]);
    expect(store.s.sel).toEqual([]);
  });

  it('adds no step for a drag that ends where it began', () => {
    const { store, p } = setup();
    gesture(p, [
      [250, 10],
      [290, 10],
      [250, 10],
    ]);
    expect(store.calls.commits).toHaveLength(0);
  });

  it.each([
    ['a grounded part', 50, 'G:1 is grounded', false],
    ['a part held by a rigid joint', 350, 'R:1 is held by its joints', true],
    // the revolute joint beside it moves the arm, never the part the rigid joint holds
    ['a part held by a rigid joint beside a free joint', 350, 'R:1 is held by its joints', false],
  ])('leaves %s where it is, saying why once', (_name, x, text, onlyRigid) => {
    const { store, p } = setup();
    if (onlyRigid) store.s.doc = { ...store.s.doc!, joints: store.s.doc!.joints.filter((j) => j.type === 'rigid') };
    const before = store.s.doc;
    p.down(ev(x, 10));
    for (const [mx, my] of [
      [x + 20, 10],
      [x + 40, 30],
      [x + 60, 60],
    ])
      p.move(ev(mx, my));
    expect(useAsmUi.getState().tip?.text).toBe(text);
    p.up(ev(x + 60, 60));
    expect(store.s.doc).toBe(before);
    expect(store.calls.toasts).toEqual([text]);
    expect(store.calls.commits).toHaveLength(0);
  });

  it('turns a part pinned to the ground about its pin and shows the angle', () => {
    const { store, p } = setup();
    p.down(ev(150, 0));
    p.move(ev(120, 60));
    p.move(ev(0, 150));
    const j = store.s.doc!.joints[0];
    expect(Math.abs(j.values[0])).toBeCloseTo(90, 0);
    // the grabbed point follows the cursor round the pin
    const T = solve(store.s.doc!).T.A;
    toWorld(T, [150, 0, 0]).forEach((v, k) => expect(v).toBeCloseTo([0, 150, 0][k], 1));
    expect(useAsmUi.getState().tip?.text).toBe(`Revolute1: ${j.values[0].toFixed(1)}°`);
    p.up(ev(0, 150));
    expect(store.calls.commits).toHaveLength(1);
    expect(store.calls.commits[0].before!.joints[0].values).toEqual([0]);
  });

  it('leaves the undo step of a drag inside the move command to its OK', () => {
    const { store, p } = setup({ kind: 'move', occs: ['F'], before: doc() });
    gesture(p, [
      [250, 10],
      [280, 10],
    ]);
    expect(placementOf(store, 'F')[12]).toBe(30);
    expect(store.calls.commits).toHaveLength(0);
  });

  it("keeps the hovered manipulator handle for the overlay's redraws, and none once the move command ends", () => {
    const { store, view, p } = setup({ kind: 'move', occs: ['F'], before: doc() });
    Object.assign(view, { handleAt: (x: number) => (x === 250 ? 'x' : null), centre: [250, 0, 0] });
    p.move(ev(250, 0));
    expect(view.hot).toBe('x');
    expect(p.hotHandle()).toBe('x');
    p.move(ev(240, 0));
    expect(p.hotHandle()).toBeNull();
    p.move(ev(250, 0));
    store.s.tool = null;
    expect(p.hotHandle()).toBeNull();
  });

  it('drags the manipulator along its arrow, a tenth as far with Shift', () => {
    const { store, view, p } = setup({ kind: 'move', occs: ['F'], before: doc() });
    const handles = fakeView(
      () => null,
      undefined,
      () => 'x',
    );
    Object.assign(view, { handleAt: handles.handleAt, centre: [250, 0, 0] });
    p.down(ev(250, 0));
    p.move(ev(260, 7));
    p.move(ev(270, 9));
    expect(placementOf(store, 'F').slice(12, 15)).toEqual([20, 0, 0]);
    expect(useAsmUi.getState().tip?.text).toBe('Δ 20, 0, 0 mm');
    p.move({ ...ev(270, 9), shiftKey: true });
    expect(placementOf(store, 'F')[12]).toBe(2);
    p.up(ev(270, 9));
    expect(useAsmUi.getState().tip).toBeNull();
    expect(store.calls.commits).toHaveLength(0);
  });
});

describe('the joint command in the view', () => {
  const frame = (x: number) => ({
    o: [x, 0, 0] as [number, number, number],
    z: [0, 0, 1] as [number, number, number],
    x: [1, 0, 0] as [number, number, number],
  });
  const places = (x: number): SnapPlace | null => {
    const o = under(x);
    if (!o) return null;
    const f = frame(Math.floor(x / 100) * 100 + 50);
    return {
      occ: o,
      T: doc().occurrences[0].T,
      key: `${o}|0|f0`,
      frames: [{ ...f, snap: { kind: 'faceCenter', body: 0 }, label: 'Face centre' }],
    };
  };
  const jointTool = (step: number, asBuilt = false, occA?: string): AsmTool => ({
    kind: 'joint',
    type: 'revolute',
    asBuilt,
    step,
    draft: joint('Revolute2', 'revolute', 'A', 'F'),
    occA,
    before: doc(),
  });

  it('shows the snap under the cursor with its place and picks it on a click', () => {
    const { store, p, view } = setup(jointTool(0), (x) => places(x));
    expect(p.down(ev(250, 0))).toBe(true);
    p.move(ev(251, 0));
    expect(useAsmUi.getState().tip?.text).toBe('Face centre · F:1');
    expect(p.hoverSnap()?.world.o).toEqual([250, 0, 0]);
    expect(view.redraws).toBeGreaterThan(0);
    p.up(ev(251, 0));
    expect(store.calls.picked).toEqual([
      { occ: 'F', o: [250, 0, 0], z: [0, 0, 1], x: [1, 0, 0], snap: { kind: 'faceCenter', body: 0 } },
    ]);
    expect(p.hoverSnap()).toBeNull();
    expect(store.s.hover).toBeNull();
  });

  it('finds no origin on component 1 at the second pick', () => {
    const { store, p } = setup(jointTool(1, false, 'F'), (x) => places(x));
    gesture(p, [[250, 0]]);
    expect(store.calls.picked).toEqual([]);
    gesture(p, [[150, 0]]);
    expect(store.calls.picked.map((o) => o.occ)).toEqual(['A']);
  });

  it('picks the components of an as-built joint by clicking them', () => {
    const { store, p } = setup(jointTool(0, true), (x) => places(x));
    gesture(p, [[150, 0]]);
    expect(store.calls.asBuilt).toEqual(['A']);
    expect(store.calls.picked).toEqual([]);
  });

  it('takes a right click as OK and drags nothing', () => {
    const { store, p } = setup(jointTool(2), (x) => places(x));
    const before = store.s.doc;
    gesture(p, [
      [250, 0],
      [290, 40],
    ]);
    expect(store.s.doc).toBe(before);
    gesture(p, [[250, 0]], 2);
    expect(store.calls.ok).toBe(1);
    expect(useAsmUi.getState().menu).toBeNull();
  });
});
