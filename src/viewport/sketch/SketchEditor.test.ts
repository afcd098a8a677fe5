// @vitest-environment jsdom
// The open sketch's drawing in the editor: moved positions reach the drawn lines and points in place, any
// other change draws anew, and either way the picture is that of a freshly opened editor; the regions wait
// while a drag runs and are right once it ends.
import { Group, Mesh } from 'three';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { commandOf } from '../../environments/registry';
import { initialState, useStore } from '../../model/store';
import { SketchBuilder } from '../../sketch/builder';
import type { SketchData, V2 } from '../../sketch/types';
import { objects, picture } from '../drawingFixture';
import { fatLines, LineMaterials } from '../fatLines';
import type { Scene } from '../Scene';
import { SketchEditor } from './SketchEditor';
import { currentDrive, setDriveClock, stopDrive } from './constraintTools';
import { registerEditTools } from './editTools';
import type { SketchFeature } from '../../model/types';
import type { SketchToolId } from '../../sketch/toolIds';

let frames: FrameRequestCallback[] = [];
let unregister: () => void;
beforeAll(() => {
  // the constraint glyphs, the dimensions and the drive
  unregister = registerEditTools();
});
afterAll(() => unregister());
beforeEach(() => {
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal('cancelAnimationFrame', () => {});
});
afterEach(() => {
  stopDrive(false);
  editors.forEach((e) => e.dispose());
  editors = [];
  vi.unstubAllGlobals();
});

/** Runs the frames asked for so far (the editor draws in them). */
function flush(): void {
  const now = frames;
  frames = [];
  for (const f of now) f(0);
}

/** A scene with the few things the editor asks of one; a pixel is 1/8 mm. */
function fakeScene(): Scene {
  const mats = new LineMaterials();
  return {
    editG: new Group(),
    host: document.createElement('div'),
    setSketchGrid() {},
    setToolHover() {},
    addRenderListener: () => () => {},
    request() {},
    lineMat: (c: number, w: number, o?: object) => mats.make(c, w, o),
    fatLines,
    worldPerPixel: () => 1 / 8,
    gridStep: () => 1,
    toScreen: (p: number[]) => ({ x: 8 * p[0], y: -8 * p[1] }),
    toPlane: (x: number, y: number) => ({ x: x / 8, y: -y / 8 }),
  } as unknown as Scene;
}

let editors: SketchEditor[] = [];

/** An editor on the open sketch, drawn; its region, sketch and preview groups. */
function open() {
  const s = useStore.getState();
  const f = s.features.find((x) => x.id === s.editSketchId) as SketchFeature;
  const ed = new SketchEditor(fakeScene(), f, useStore);
  editors.push(ed);
  flush();
  const [regions, sketch, , previews] = ed.scene.editG.children[0].children as Group[];
  return { ed, regions, sketch, previews };
}

/**
 * A closed rectangle with a horizontal bottom and a measured right side, an open polyline (loose ends), a
 * construction line, a circle.
 */
function sketch(dx = 0, extra = false): SketchData {
  const b = new SketchBuilder();
  const p = [b.point(0, 0), b.point(40, 0), b.point(40 + dx, 20), b.point(0, 20)];
  b.con('horizontal', [b.line(p[0], p[1])]);
  b.con('distance', [b.line(p[1], p[2])], { value: 20, driven: true });
  b.line(p[2], p[3]);
  b.line(p[3], p[0]);
  const q = [b.point(60, 0), b.point(70, 10), b.point(80, 0)];
  b.line(q[0], q[1]);
  b.line(q[1], q[2]);
  b.line(b.point(0, -10), b.point(40, -10), true);
  b.circle(b.point(100, 0), 5);
  if (extra) b.line(q[0], q[2]);
  return b.sk;
}

function start(sk: SketchData, tool: SketchToolId = 'select'): void {
  useStore.setState(initialState());
  useStore.getState().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
  useStore.getState().setSketch(sk);
  useStore.getState().setSketchTool(tool);
}

const regionPicture = (g: Group) =>
  g.children.map((m) => Array.from((m as Mesh).geometry.getAttribute('position').array));

describe('the open sketch drawing', () => {
  it.each([
    ['a corner moved', () => useStore.getState().setSketch(sketch(7)), true],
    ['a line added', () => useStore.getState().setSketch(sketch(0, true)), false],
    ['a line selected', () => useStore.getState().setSketchSel([sketch().entities[1].id]), false],
  ] as [string, () => void, boolean][])('%s: drawn as a freshly opened editor draws it', (_, change, inPlace) => {
    start(sketch());
    const moved = open();
    const groups = [moved.sketch, moved.previews];
    const before = groups.map(objects);
    const old = groups.map(picture);
    // the measured side's dimension lines are among the previews
    expect(old[1].length).toBeGreaterThan(0);
    change();
    flush();
    groups.forEach((g, k) => {
      const now = objects(g);
      if (inPlace) {
        expect(now.length).toBe(before[k].length);
        now.forEach((o, i) => expect(o).toBe(before[k][i]));
      } else expect(now.filter((o) => before[k].includes(o))).toEqual([g]);
    });
    const shown = groups.map(picture);
    expect(shown[0]).not.toEqual(old[0]);
    const fresh = open();
    expect(shown).toEqual([picture(fresh.sketch), picture(fresh.previews)]);
  });

  it('a drag keeps the regions until it ends, then shows those of the moved sketch', () => {
    start(sketch());
    const { ed, regions } = open();
    // the rectangle and the circle
    expect(regions.children.length).toBe(2);
    const meshes = [...regions.children];
    const before = regionPicture(regions);
    const corner: V2 = [40, 20];
    ed.core.move({ p: corner, button: 0 });
    ed.core.down({ p: corner, button: 0 });
    flush();
    // a press alone changes nothing: the regions stay in sight
    expect(regions.visible).toBe(true);
    for (const dx of [2, 4, 6]) {
      ed.core.move({ p: [corner[0] + dx, corner[1]], button: 0 }, 1);
      flush();
      expect(regions.visible).toBe(false);
      expect(regions.children.length).toBe(2);
      regions.children.forEach((m, i) => expect(m).toBe(meshes[i]));
    }
    expect(regionPicture(regions)).toEqual(before);
    ed.core.up({ p: [corner[0] + 6, corner[1]], button: 0 }, false);
    flush();
    expect(regions.visible).toBe(true);
    const after = regionPicture(regions);
    expect(after).not.toEqual(before);
    expect(useStore.getState().sketch!.points.find((q) => q.x === 46 && q.y === 20)).toBeDefined();
    expect(after).toEqual(regionPicture(open().regions));
  });

  it('a drive keeps the regions while it runs and shows those of the driven sketch when it pauses', () => {
    const ticks: ((now: number) => void)[] = [];
    setDriveClock({ request: (cb) => ticks.push(cb), cancel: () => {} });
    try {
      // the bottom line's length, driven through a dimension on it
      const sk = sketch();
      const bottom = sk.constraints.find((c) => c.kind === 'horizontal')!.refs;
      start({ ...sk, constraints: [...sk.constraints, { id: 'dw', kind: 'distance', refs: bottom, value: 40 }] });
      const { regions } = open();
      const meshes = [...regions.children];
      const before = regionPicture(regions);
      const drive = () => currentDrive()!;
      commandOf('sketch.drive')!('dw');
      drive().forward();
      for (let now = 16; now <= 64; now += 16) {
        ticks.shift()!(now);
        flush();
        expect(regions.visible).toBe(false);
        regions.children.forEach((m, i) => expect(m).toBe(meshes[i]));
      }
      drive().pause();
      flush();
      expect(regions.visible).toBe(true);
      const after = regionPicture(regions);
      expect(after).not.toEqual(before);
      expect(after).toEqual(regionPicture(open().regions));
    } finally {
      setDriveClock({ request: (cb) => requestAnimationFrame(cb), cancel: (h) => cancelAnimationFrame(h) });
    }
  });
});
