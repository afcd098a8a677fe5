import { describe, expect, it } from 'vitest';
import type { PlaneDef, V3 } from '../../model/types';
import type { GeomOut, SketchData } from '../../sketch/types';
import { emptyBox, isEmptyBox, type Box3 } from '../geom/camera';
import type { RefItem } from '../geom/refShapes';
import { sketchWith } from './meshFixture';
import { fitBoxFor, grownEditorBox, sketchDataBox, type FitInput } from './framing';

const box = (min: V3, max: V3): Box3 => ({ min, max });
const nothing: FitInput = {
  bodies: emptyBox(),
  scans: emptyBox(),
  refs: [],
  workPlanes: [],
  sketches: [],
  editor: null,
};
const XY: PlaneDef = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] };
// a plane facing +Y at y = 5: its x axis is model X, its y axis runs along model −Z
const FLOOR: PlaneDef = { origin: [0, 5, 0], xDir: [1, 0, 0], normal: [0, 1, 0] };
const line = (a: [number, number], b: [number, number]): GeomOut => ({ id: 'l', k: 'line', a, b, construction: false });
const circle = (c: [number, number], r: number): GeomOut => ({ id: 'c', k: 'circle', c, r, construction: false });
const cube10 = () => box([0, 0, 0], [10, 10, 10]);

const expectBox = (got: Box3, want: Box3) => {
  for (const k of [0, 1, 2]) {
    expect(got.min[k]).toBeCloseTo(want.min[k], 6);
    expect(got.max[k]).toBeCloseTo(want.max[k], 6);
  }
};

describe('the box Zoom All frames', () => {
  it('is empty when nothing is drawn', () => {
    expect(isEmptyBox(fitBoxFor(nothing))).toBe(true);
  });

  it.each<[string, Partial<FitInput>, Box3]>([
    ['the bodies alone', { bodies: cube10() }, cube10()],
    ['bodies and scans', { bodies: cube10(), scans: box([-4, 2, 2], [3, 30, 3]) }, box([-4, 0, 0], [10, 30, 10])],
    [
      'a work point beside the part',
      { bodies: cube10(), refs: [{ kind: 'point', o: [100, 0, 0] }] },
      box([0, 0, 0], [100, 10, 10]),
    ],
    [
      'a 3D sketch on its own',
      {
        refs: [
          {
            kind: 'poly',
            o: [-5, 0, 0],
            pts: [
              [-5, 0, 0],
              [0, 20, 0],
              [3, 3, -7],
            ],
          } as RefItem,
        ],
      },
      box([-5, 0, -7], [3, 20, 0]),
    ],
    [
      // an empty model gives reference drawings a size of 60: the axis reaches 30 past its point both ways
      'a work axis without bodies, as drawn',
      { refs: [{ kind: 'axis', o: [0, 0, 0], d: [0, 0, 2] }] },
      box([0, 0, -30], [0, 0, 30]),
    ],
    [
      'a work plane without bodies: its 60 mm square around its own origin',
      { workPlanes: [{ origin: [0, 0, 7], xDir: [1, 0, 0], normal: [0, 0, 1] }] },
      box([-30, -30, 7], [30, 30, 7]),
    ],
    [
      // the square (30 mm, at least) sits over the middle of the part, (5, 5), whatever the plane's own origin
      'a work plane over the part',
      { bodies: cube10(), workPlanes: [{ origin: [400, -300, 7], xDir: [1, 0, 0], normal: [0, 0, 1] }] },
      box([-10, -10, 0], [20, 20, 10]),
    ],
    [
      'a sketch line on a plane facing up',
      { sketches: [sketchWith('s', { plane: FLOOR, geom: [line([0, 0], [10, 4])] })] },
      box([0, 5, -4], [10, 5, 0]),
    ],
    [
      'a sketch circle reaches its radius',
      { sketches: [sketchWith('s', { plane: XY, geom: [circle([20, 0], 5)] })] },
      box([15, -5, 0], [25, 5, 0]),
    ],
    [
      'a sketch point',
      {
        bodies: cube10(),
        sketches: [sketchWith('s', { geom: [{ id: 'p', k: 'point', a: [-8, 3], construction: false }] })],
      },
      box([-8, 0, 0], [10, 10, 10]),
    ],
    [
      'sketches out beyond a million millimetres are left out',
      { bodies: cube10(), sketches: [sketchWith('s', { geom: [line([0, 0], [2e6, 0])] })] },
      cube10(),
    ],
  ])('takes %s', (_, input, want) => {
    expectBox(fitBoxFor({ ...nothing, bodies: emptyBox(), scans: emptyBox(), ...input }), want);
  });

  it('grows the open sketch so a small one is framed as about 40 mm', () => {
    const got = fitBoxFor({ ...nothing, bodies: cube10(), editor: box([0, 0, 0], [10, 0, 0]) });
    // diagonal 10: grown by 20 − 5 = 15 on every side
    expectBox(got, box([-15, -15, -15], [25, 15, 15]));
  });

  it.each<[string, Box3, number]>([
    ['a point grows by 20', box([1, 1, 1], [1, 1, 1]), 20],
    ['a 10 mm sketch by 15', box([0, 0, 0], [10, 0, 0]), 15],
    ['a 1000 mm sketch by 4 % of its size', box([0, 0, 0], [1000, 0, 0]), 40],
    ['a 45 mm sketch by the 2 mm floor', box([0, 0, 0], [45, 0, 0]), 2],
  ])('%s', (_, b, margin) => {
    const g = grownEditorBox(b);
    expectBox(g, {
      min: b.min.map((v) => v - margin) as V3,
      max: b.max.map((v) => v + margin) as V3,
    });
  });
});

describe('the box of an open sketch', () => {
  it('covers its points and the reach of its circles and arcs', () => {
    const data: SketchData = {
      points: [
        { id: 'a', x: 0, y: 0 },
        { id: 'b', x: 10, y: 0 },
        { id: 'c', x: -20, y: 0 },
        { id: 'd', x: -16, y: 3 },
      ],
      entities: [
        { id: 'l', kind: 'line', p1: 'a', p2: 'b' },
        { id: 'k', kind: 'circle', c: 'b', r: 3 },
        { id: 'r', kind: 'arc', c: 'c', p1: 'd', p2: 'a' },
      ],
      constraints: [],
    };
    // the arc about (−20, 0) through (−16, 3) has radius 5
    expectBox(sketchDataBox(data, XY), box([-25, -5, 0], [13, 5, 0]));
    expectBox(sketchDataBox(data, FLOOR), box([-25, 5, -5], [13, 5, 5]));
  });

  it('is empty for an empty sketch', () => {
    expect(isEmptyBox(sketchDataBox({ points: [], entities: [], constraints: [] }, XY))).toBe(true);
  });
});
