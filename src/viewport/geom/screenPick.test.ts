import { describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import { edgeEnds, nearestCorner, pickAxes, pickPolylines, pickSketchCurves } from './screenPick';

// looking down -Z at 10 px per mm
const view = (p: V3) => ({ x: 10 * p[0], y: -10 * p[1] });

describe('3D sketch picking', () => {
  const polys = [
    {
      id: 's1',
      pts: [
        [0, 0, 0],
        [10, 0, 5],
        [10, 10, 0],
      ] as V3[],
    },
    { id: 's2', pts: [[30, 0, 0] as V3, [40, 0, 0] as V3] },
  ];

  it.each([
    ['a middle point within tol + 3 px', 100 + 10, 0, { sketch: 's1', seg: 1, vertex: 1 }],
    ['the last point belongs to the segment it ends', 100, -100 - 5, { sketch: 's1', seg: 1, vertex: 2 }],
    ['the first point of another sketch', 300, 0, { sketch: 's2', seg: 0, vertex: 0 }],
    ['a segment within tol', 50, 7, { sketch: 's1', seg: 0, vertex: null }],
  ] as const)('%s', (_, x, y, want) => {
    expect(pickPolylines(x, y, polys, view)).toMatchObject(want);
  });

  it('interpolates the 3D point along the segment by the screen parameter', () => {
    const h = pickPolylines(25, 3, polys, view);
    expect(h?.point[0]).toBeCloseTo(2.5, 9);
    expect(h?.point[2]).toBeCloseTo(1.25, 9);
  });

  it('finds nothing beyond the tolerance', () => {
    expect(pickPolylines(50, 9, polys, view)).toBeNull();
    expect(pickPolylines(50, 9, polys, view, 10)).not.toBeNull();
  });
});

describe('work axis picking', () => {
  const axes = [
    { id: 'a1', origin: [0, 0, 0] as V3, dir: [1, 0, 0] as V3, a: [-10, 0, 0] as V3, b: [10, 0, 0] as V3 },
    { id: 'a2', origin: [0, 1, 0] as V3, dir: [1, 0, 0] as V3, a: [-10, 1, 0] as V3, b: [10, 1, 0] as V3 },
  ];

  it('the nearest within 7 px, the point along the drawn segment', () => {
    const h = pickAxes(50, -6, axes, view);
    expect(h?.id).toBe('a2');
    expect(h?.point).toEqual([5, 1, 0]);
  });

  it('skips the axis being edited and misses beyond the tolerance', () => {
    expect(pickAxes(50, -6, axes, view, 'a2')?.id).toBe('a1');
    expect(pickAxes(50, -30, axes, view)).toBeNull();
  });
});

describe('corner snapping', () => {
  const corners: V3[] = [
    [0, 0, 0],
    [1, 0, 0],
    [0, 1, -5],
  ];

  it('the nearest corner in sight within the radius', () => {
    expect(nearestCorner(8, 0, corners, view, 14, () => true)).toEqual([1, 0, 0]);
    expect(nearestCorner(8, 0, corners, view, 1, () => true)).toBeNull();
  });

  it('a hidden corner gives way to the next nearest in sight', () => {
    expect(nearestCorner(8, 0, corners, view, 14, (p) => p[0] !== 1)).toEqual([0, 0, 0]);
    expect(nearestCorner(8, 0, corners, view, 14, () => false)).toBeNull();
  });

  it('edge ends are the first and last points of polylines of two points or more', () => {
    const e = [new Float32Array([0, 0, 0, 1, 1, 1, 2, 2, 2]), new Float32Array([5, 5, 5]), new Float32Array(0)];
    expect(edgeEnds(e)).toEqual([
      [0, 0, 0],
      [2, 2, 2],
    ]);
  });
});

describe('sketch curve picking', () => {
  // a line along x at y = 0, z = 0 and one along x at y = 0.5 lying 5 mm nearer the viewer (z = 5)
  const curves = [
    { sketch: 'back', geom: 'l1', segments: new Float32Array([0, 0, 0, 10, 0, 0]) },
    { sketch: 'front', geom: 'l2', segments: new Float32Array([0, 0.5, 5, 10, 0.5, 5, 10, 0.5, 5, 20, 0.5, 5]) },
  ];
  const depth = (p: V3) => 100 - p[2];

  it.each([
    ['the nearer of two curves within reach', 50, 2, { sketch: 'front', geom: 'l2' }],
    ['the only curve in reach', 50, 9, { sketch: 'back', geom: 'l1' }],
    ['a later segment of a curve', 150, -5, { sketch: 'front', geom: 'l2' }],
  ] as const)('%s', (_, x, y, want) => {
    expect(pickSketchCurves(x, y, curves, view, depth)).toMatchObject(want);
  });

  it('interpolates the point along the segment and reports its depth', () => {
    const h = pickSketchCurves(150, -5, curves, view, depth);
    expect(h?.point).toEqual([15, 0.5, 5]);
    expect(h?.distance).toBe(95);
  });

  it('finds nothing beyond the tolerance or in a curve without a whole segment', () => {
    expect(pickSketchCurves(50, 20, curves, view, depth)).toBeNull();
    expect(pickSketchCurves(50, 20, curves, view, depth, 25)).not.toBeNull();
    const stub = [{ sketch: 's', geom: 'g', segments: new Float32Array([0, 0, 0, 10, 0]) }];
    expect(pickSketchCurves(0, 0, stub, view, depth)).toBeNull();
  });
});
