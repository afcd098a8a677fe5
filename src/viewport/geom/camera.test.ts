import { describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import {
  auxFrame,
  cubeDirection,
  cubeView,
  ease,
  fitFrame,
  gridStep,
  namedView,
  nice125,
  orbitStep,
  orthoZoomFor,
  perspectiveDistanceFor,
  projectToPlane,
  turnDirection,
  viewAxis,
  worldPerPixel,
} from './camera';
import { expectClose } from '../../model/closeFixture';

const norm = (v: V3) => Math.hypot(...v);

describe('named views', () => {
  it.each([
    ['front', [0, 0, 1], [0, 1, 0]],
    ['back', [0, 0, -1], [0, 1, 0]],
    ['top', [0, 1, 0], [0, 0, -1]],
    ['bottom', [0, -1, 0], [0, 0, 1]],
    ['right', [1, 0, 0], [0, 1, 0]],
    ['left', [-1, 0, 0], [0, 1, 0]],
  ])('%s looks from %j with up %j', (name, dir, up) => {
    const v = namedView(name);
    expectClose(v.dir, dir);
    expectClose(v.up, up);
  });

  it.each(['iso', 'nonsense', ''])('"%s" is the iso view along (1, 0.8, 1.2)', (name) => {
    const v = namedView(name);
    const k = Math.hypot(1, 0.8, 1.2);
    expectClose(v.dir, [1 / k, 0.8 / k, 1.2 / k]);
    expectClose(v.up, [0, 1, 0]);
  });

  it.each([
    [
      [0, 5, 0.01],
      [0, 0, -1],
    ],
    [
      [0, -3, 0.001],
      [0, 0, 1],
    ],
    [
      [1, 1, 0],
      [0, 1, 0],
    ],
  ] as [V3, V3][])('a custom view along %j has up %j (the poles take a horizontal up)', (d, up) => {
    const v = namedView('custom', null, d);
    expect(norm(v.dir)).toBeCloseTo(1);
    expectClose(v.up, up);
  });

  it('the sketch view looks down the plane normal with normal × xDir up, its target in the plane', () => {
    const plane = { origin: [0, 0, 10] as V3, xDir: [1, 0, 0] as V3, normal: [0, 0, 2] as V3 };
    const v = namedView('sketch', plane);
    expectClose(v.dir, [0, 0, 1]);
    expectClose(v.up, [0, 1, 0]);
    expectClose(projectToPlane([3, 4, 50], plane), [3, 4, 10]);
  });
});

describe('view cube', () => {
  it.each([
    [[0, 0, 1], [0, 0, 1], 'front'],
    [[0.1, -0.3, -1], [0, 0, -1], 'back'],
    [[1, 0.2, 0.5], [1, 0, 0], 'right'],
    [[-1, 0, 0], [-1, 0, 0], 'left'],
    [[0, 1, 0.59], [0, 1, 0], 'top'],
    [[0.3, -1, 0], [0, -1, 0], 'bottom'],
    [[0.8, 1, 0.1], [1, 1, 0], 'custom'],
    [[0.7, 0.65, 1], [1, 1, 1], 'custom'],
    [[-0.9, -1, -0.61], [-1, -1, -1], 'custom'],
  ] as [V3, V3, string][])('a click at %j turns to %j (%s)', (p, dir, name) => {
    const d = cubeDirection(p);
    expect(d).toEqual(dir);
    const v = cubeView(d);
    expect(v.name).toBe(name);
    if (name === 'custom') expect(v.dir).toEqual(dir);
  });

  it('negative zeros still name a face', () => {
    expect(cubeView([-0, 0, -1]).name).toBe('back');
  });
});

describe('orbit steps', () => {
  it('a horizontal drag turns about Y and keeps the height', () => {
    const s = orbitStep([0, 100, 1000], [0, 1, 0], 50, 0);
    expect(s.offset[1]).toBeCloseTo(100);
    expect(norm(s.offset)).toBeCloseTo(Math.hypot(100, 1000));
    expect(Math.atan2(s.offset[0], s.offset[2])).toBeCloseTo(-50 * 0.008);
    expect(s.up).toEqual([0, 1, 0]);
  });

  it('a vertical drag tilts the view, but never within 0.995 of a pole', () => {
    const tilted = orbitStep([0, 0, 1000], [0, 1, 0], 0, -20);
    expect(Math.abs(tilted.offset[1] / 1000)).toBeCloseTo(Math.sin(0.16));
    // near the top pole: the vertical part would pass |y| ≥ 0.995 and is dropped
    const nearPole: V3 = [0, Math.sin(1.47), Math.cos(1.47)];
    const s = orbitStep(nearPole, [0, 1, 0], 10, 40);
    expect(s.offset[1]).toBeCloseTo(nearPole[1]);
    expect(orbitStep(nearPole, [0, 1, 0], 0, -40).offset[1]).toBeLessThan(nearPole[1] - 0.05);
    for (const dy of [7, -7]) {
      let o: V3 = [0, 0, 1];
      for (let i = 0; i < 500; i++) o = orbitStep(o, [0, 1, 0], 3, dy).offset;
      expect(Math.abs(o[1]) / norm(o)).toBeLessThan(0.995);
      expect(Math.abs(o[1]) / norm(o)).toBeGreaterThan(0.9);
    }
  });
});

describe('framing', () => {
  it('an empty box is not framed', () => {
    expect(fitFrame({ min: [1, 1, 1], max: [0, 0, 0] }, false)).toBeNull();
  });

  it('an orthographic fit shows 1.25 × the diagonal; a perspective one backs off to 0.62 · s / tan(17.5°)', () => {
    const box = { min: [0, 0, 0] as V3, max: [30, 40, 0] as V3 };
    const o = fitFrame(box, false)!;
    expect(o.target).toEqual([15, 20, 0]);
    expect(o.distance).toBe(1000);
    expect(300 / o.zoom!).toBeCloseTo(50 * 1.25);
    const p = fitFrame(box, true)!;
    expect(p.distance).toBeCloseTo((50 * 0.62) / Math.tan((17.5 * Math.PI) / 180));
    expect(p.zoom).toBeUndefined();
  });

  it('a box of one point is framed as 100 mm', () => {
    expect(300 / fitFrame({ min: [5, 5, 5], max: [5, 5, 5] }, false)!.zoom!).toBeCloseTo(125);
  });

  it('switching projection keeps what is seen at the target', () => {
    const visible = 300 / 2.5;
    const d = perspectiveDistanceFor(visible);
    expect(worldPerPixel({ perspective: true, distance: d, zoom: 1 }, 600)).toBeCloseTo(
      worldPerPixel({ perspective: false, distance: 1000, zoom: 2.5 }, 600),
    );
    expect(orthoZoomFor(d)).toBeCloseTo(2.5);
  });

  it('an extra view frames the box with room around it', () => {
    const f = auxFrame({ min: [-10, -5, -2], max: [10, 5, 2] }, [0, 0, 1], [0, 1, 0], 2);
    expect(f.center).toEqual([0, 0, 0]);
    expect(f.half).toBeCloseTo(1.25 * Math.max(5, 10 / 2));
    expect(f.distance).toBeCloseTo(Math.hypot(20, 10, 4) * 2 + 100);
    // an empty scene frames the ±50 box
    expect(auxFrame({ min: [1, 1, 1], max: [0, 0, 0] }, [0, 0, 1], [0, 1, 0], 1).half).toBeCloseTo(62.5);
  });
});

describe('grid step', () => {
  it.each([
    [0.1, 1, 2],
    [0.05, 1, 1],
    [0.5, 1, 10],
    [0.35, 1, 5],
    [0.36, 1, 10],
    [3, 1, 50],
    [0.001, 1, 0.02],
    // inch documents step in 1, 2, 5 × 10^k inches
    [0.5, 25.4, 25.4 * 0.5],
    [2, 25.4, 25.4 * 2],
  ])('at %f mm per pixel in a unit of %f mm the step is %f mm', (wpp, unit, step) => {
    expect(gridStep(wpp, unit)).toBeCloseTo(step, 9);
    expect(gridStep(wpp, unit) / wpp).toBeGreaterThanOrEqual(14 - 1e-9);
  });

  it('an exact 1-2-5 value is its own step', () => {
    expect(nice125(20)).toBe(20);
    expect(nice125(0)).toBe(1);
  });
});

describe('camera flights', () => {
  it('ease is 0 at the start and 1 at the end, fast first', () => {
    expect(ease(0)).toBe(0);
    expect(ease(1)).toBe(1);
    expect(ease(0.5)).toBeGreaterThan(0.5);
  });

  it('turning to the opposite view goes about the up vector', () => {
    const half = turnDirection([0, 0, 1], [0, 0, -1], [0, 1, 0], 0.5);
    expectClose(half, [1, 0, 0]);
    expectClose(turnDirection([0, 0, 1], [0, 0, -1], [0, 1, 0], 1), [0, 0, -1]);
  });

  it('an ordinary turn stays on the great circle', () => {
    const mid = turnDirection([1, 0, 0], [0, 1, 0], [0, 0, 1], 0.5);
    expectClose(mid, [Math.SQRT1_2, Math.SQRT1_2, 0]);
  });

  it('the view axis is the one looked along most', () => {
    expect(viewAxis([0.2, -0.9, 0.3])).toEqual([0, 1, 0]);
    expect(viewAxis([-5, 1, 1])).toEqual([1, 0, 0]);
  });
});
