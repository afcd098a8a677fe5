// The form view's pointer driven without WebGL: a box cage seen from above through a fake orthographic view,
// a fake manipulator whose move arrow runs up the screen, and the real session store.
import { beforeEach, describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import { resetStore } from '../../model/store/storeFixture';
import { ek, faceNormal, noSel, primitive, selVerts, type Cage } from '../cage';
import { formActions as A, initialForm, useForm } from '../store';
import type { Handle, Xf } from '../manip';
import { boxTess } from './boxMesh';
import { CagePicker, type ViewGeom } from './pick';
import { FormPointer, type FormViewHost, type PointerIn } from './pointer';

const view: ViewGeom = {
  toScreen: (p) => ({ x: 100 + 2 * p[0], y: 100 - 2 * p[1] }),
  ray: (x, y) => ({ origin: [(x - 100) / 2, (100 - y) / 2, 1000], dir: [0, 0, -1] }),
};

const cube: Cage = primitive({ kind: 'box', size: [20, 20, 20], faces: [1, 1, 1], caps: true });
const faceWith = (c: Cage, n: V3) =>
  c.faces.findIndex((_, f) => faceNormal(c, f).every((x, i) => Math.abs(x - n[i]) < 1e-9));
const top = faceWith(cube, [0, 0, 1]);
const F = () => useForm.getState();

/** The fake manipulator: its move arrow along +Z is grabbed 30 px above its centre; a pixel up moves 0.5 mm. */
function fakeHost(extra: Partial<FormViewHost> = {}) {
  let shown: { at: V3; axes: [V3, V3, V3] } | null = null;
  const calls = { box: [] as unknown[], tip: [] as (string | null)[], hover: [] as unknown[] };
  const host: FormViewHost = {
    picker: () => new CagePicker(F().cage, boxTess(F().cage), view),
    manip: () => {
      const s = F();
      const verts = selVerts(s.cage, s.sel);
      if (!shown && verts.length) {
        const at = [0, 1, 2].map((i) => verts.reduce((a, v) => a + s.cage.verts[v][i], 0) / verts.length) as V3;
        shown = {
          at,
          axes: [
            [1, 0, 0],
            [0, 1, 0],
            [0, 0, 1],
          ],
        };
      }
      return verts.length ? shown : null;
    },
    manipPick: (x, y) => {
      const m = host.manip();
      if (!m) return null;
      const c = view.toScreen(m.at);
      return Math.hypot(x - c.x, y - (c.y - 30)) < 6 ? ('tz' as Handle) : null;
    },
    manipDrag: (_h, start, cur): Xf => ({ kind: 't', d: [0, 0, (start.y - cur.y) / 2] }),
    moveManip: (at) => {
      if (shown) shown = { ...shown, at };
    },
    setHot: () => undefined,
    setHover: (p) => calls.hover.push(p),
    rayPlane: (x, y, origin, normal) => {
      const r = view.ray(x, y);
      const t =
        ((origin[0] - r.origin[0]) * normal[0] +
          (origin[1] - r.origin[1]) * normal[1] +
          (origin[2] - r.origin[2]) * normal[2]) /
        (r.dir[0] * normal[0] + r.dir[1] * normal[1] + r.dir[2] * normal[2]);
      return Number.isFinite(t) ? (r.origin.map((o, i) => o + t * r.dir[i]) as V3) : null;
    },
    modelFace: () => null,
    setBox: (r) => calls.box.push(r),
    setTip: (t) => calls.tip.push(t),
    setCursor: () => undefined,
    ...extra,
  };
  return { host, calls, pointer: new FormPointer(host) };
}

const ev = (x: number, y: number, o: Partial<PointerIn> = {}): PointerIn => ({
  x,
  y,
  button: 0,
  buttons: 0,
  shift: false,
  ctrl: false,
  alt: false,
  ...o,
});

function click(p: FormPointer, x: number, y: number, o: Partial<PointerIn> = {}) {
  p.down(ev(x, y, o));
  p.up(ev(x, y, o));
}

function drag(p: FormPointer, from: [number, number], to: [number, number], o: Partial<PointerIn> = {}) {
  expect(p.down(ev(from[0], from[1], o))).toBe(true);
  for (let k = 1; k <= 4; k++) {
    const x = from[0] + ((to[0] - from[0]) * k) / 4;
    const y = from[1] + ((to[1] - from[1]) * k) / 4;
    p.move(ev(x, y, { ...o, buttons: 1 }));
  }
  p.up(ev(to[0], to[1], o));
}

beforeEach(() => {
  resetStore();
  useForm.setState(initialForm());
  A.start();
  A.cancelTool();
  useForm.setState({ cage: cube, sel: noSel(), past: [], future: [] });
});

describe('clicks select', () => {
  const other = top === 0 ? 1 : 0;
  it.each([
    ['a plain click sets', {}, [other], [top]],
    ['Shift adds', { shift: true }, [other], [other, top]],
    ['Ctrl removes', { ctrl: true }, [other, top], [other]],
  ])('%s', (_, mods, before, faces) => {
    const { pointer } = fakeHost();
    A.select({ ...noSel(), faces: before });
    click(pointer, 100, 100, mods);
    expect([...F().sel.faces].sort()).toEqual([...faces].sort());
  });

  it('a click on nothing clears the selection', () => {
    const { pointer } = fakeHost();
    A.selectAll();
    click(pointer, 190, 190);
    expect(F().sel).toEqual(noSel());
  });

  it('a release of the right button selects nothing', () => {
    const { pointer } = fakeHost();
    expect(pointer.down(ev(100, 100, { button: 2 }))).toBe(false);
    expect(pointer.up(ev(100, 100, { button: 2 }))).toBe(false);
    expect(F().sel).toEqual(noSel());
  });

  it('a press with Alt away from the manipulator is left to the view to orbit', () => {
    const { pointer } = fakeHost();
    expect(pointer.down(ev(100, 100, { alt: true }))).toBe(false);
  });

  it('a drag of more than 5 px draws a box and selects what it holds', () => {
    const { pointer, calls } = fakeHost();
    useForm.setState({ filter: 'face' });
    drag(pointer, [60, 60], [140, 140]);
    expect(calls.box.at(-1)).toBeNull();
    expect(calls.box.some((r) => r != null)).toBe(true);
    expect(F().sel.faces).toEqual([top]);
  });

  it('a double-click on an edge selects its loop, with Shift added to the selection', () => {
    const { pointer } = fakeHost();
    const key = ek(
      cube.verts.findIndex((q) => q[0] === -10 && q[1] === 10 && q[2] === 10),
      cube.verts.findIndex((q) => q[0] === 10 && q[1] === 10 && q[2] === 10),
    );
    A.select({ ...noSel(), faces: [top] });
    expect(pointer.dbl(ev(100, 80, { shift: true }))).toBe(true);
    expect(F().sel.edges).toContain(key);
    expect(F().sel.faces).toEqual([top]);
  });
});

describe('manipulator drags', () => {
  it('moves the selection with the drag, carries the manipulator and makes one undo step', () => {
    const { pointer, host, calls } = fakeHost();
    A.select({ ...noSel(), faces: [top] });
    const c = view.toScreen(host.manip()!.at);
    drag(pointer, [c.x, c.y - 30], [c.x, c.y - 50]);
    const topVerts = cube.faces[top];
    for (const v of topVerts) expect(F().cage.verts[v][2]).toBeCloseTo(20, 9);
    expect(F().cage.verts[cube.faces[faceWith(cube, [0, 0, -1])][0]][2]).toBe(-10);
    expect(host.manip()!.at[2]).toBeCloseTo(20, 9);
    expect(calls.tip.at(-1)).toBeNull();
    expect(calls.tip.filter((t) => t != null).length).toBe(4);
    expect(F().past).toHaveLength(1);
    A.undo();
    expect(F().cage).toBe(cube);
  });

  it('Alt + drag of a move arrow with two faces selected extrudes both and moves them together, one undo step', () => {
    const { pointer, host } = fakeHost();
    const side = faceWith(cube, [1, 0, 0]);
    A.select({ ...noSel(), faces: [top, side] });
    const c = view.toScreen(host.manip()!.at);
    drag(pointer, [c.x, c.y - 30], [c.x, c.y - 50], { alt: true });
    const after = F().cage;
    // each face gets four walls round the region's outline: the two faces share an edge, so six walls
    expect(after.faces).toHaveLength(6 + 6);
    // both faces moved together by the drag's 10 mm, on copies of their corners
    expect([...F().sel.faces].sort()).toEqual([top, side].sort());
    for (const f of [top, side])
      after.faces[f].forEach((v, i) => {
        const was = cube.verts[cube.faces[f][i]];
        expect(v).toBeGreaterThanOrEqual(cube.verts.length);
        expect(after.verts[v]).toEqual([was[0], was[1], was[2] + 10]);
      });
    expect(F().past).toHaveLength(1);
    A.undo();
    expect(F().cage).toBe(cube);
  });

  it.each([
    ['a press and release on a handle', [0, 0]],
    ['a wobble that stays on the spot', [0, 0, 0]],
    ['a drag brought back to where it started', [-10, -20, 0]],
  ] as const)('%s records no undo step and keeps the redo list', (_label, path) => {
    const { pointer, host } = fakeHost();
    A.select({ ...noSel(), faces: [top] });
    A.flatten();
    A.undo();
    expect(F().future).toHaveLength(1);
    const c = view.toScreen(host.manip()!.at);
    const y = c.y - 30;
    expect(pointer.down(ev(c.x, y))).toBe(true);
    for (const dy of path) pointer.move(ev(c.x, y + dy, { buttons: 1 }));
    pointer.up(ev(c.x, y));
    expect(F().cage.verts).toEqual(cube.verts);
    expect(F().past).toHaveLength(0);
    expect(F().future).toHaveLength(1);
  });

  it('ignores the manipulator while a tool is open', () => {
    const { pointer, host } = fakeHost();
    A.select({ ...noSel(), faces: [top] });
    const c = view.toScreen(host.manip()!.at);
    A.startFace();
    click(pointer, c.x, c.y - 30);
    expect(F().past).toHaveLength(0);
  });
});

describe('tool clicks', () => {
  it('a click on a model face puts the primitive on it, facing along its normal', () => {
    const { pointer } = fakeHost({ modelFace: () => ({ point: [5, 6, 7], normal: [0, 0, 2] }) });
    A.startPrim('box');
    click(pointer, 100, 100);
    expect(F().tool).toMatchObject({
      center: [5, 6, 7],
      plane: { origin: [5, 6, 7], xDir: [1, 0, 0], normal: [0, 0, 1] },
    });
  });

  it('a click elsewhere moves the primitive along its plane; a drag is no click', () => {
    const { pointer } = fakeHost();
    A.startPrim('box');
    A.setTool({ plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] } });
    click(pointer, 120, 80);
    expect(F().tool?.kind === 'prim' && F().tool).toMatchObject({ center: [10, 10, 0] });
    drag(pointer, [100, 100], [140, 100]);
    expect(F().tool?.kind === 'prim' && F().tool).toMatchObject({ center: [10, 10, 0] });
  });

  it('a face corner snaps to a vertex within 12 px, else lands on the plane rounded to 0.01', () => {
    const { pointer } = fakeHost();
    A.startFace();
    A.setFaceTool({ plane: { origin: [0, 0, 30], xDir: [1, 0, 0], normal: [0, 0, 1] } });
    // two corners of the cube lie under this pixel: the first of them is taken
    const v = cube.verts.findIndex((q) => q[0] === 10 && q[1] === 10);
    click(pointer, 120 + 8, 80);
    click(pointer, 100.333, 100.777);
    expect(F().tool).toMatchObject({ kind: 'face' });
    expect((F().tool as { pts: unknown }).pts).toEqual([v, [0.17, -0.39, 30]]);
  });
});

describe('hovering', () => {
  it('hovers a cage item but not while a primitive is placed', () => {
    const { pointer, calls } = fakeHost();
    pointer.hover({ x: 100, y: 100 });
    expect(calls.hover.at(-1)).toEqual({ kind: 'f', f: top });
    A.startPrim('box');
    pointer.hover({ x: 100, y: 100 });
    expect(calls.hover.at(-1)).toBeNull();
  });
});
