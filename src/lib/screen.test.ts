// Screen points inside a polygon by the even-odd rule, and their distance and parameter along a segment.
import { describe, expect, it } from 'vitest';
import { inPolygon, screenSegment } from './screen';

describe('points in polygons', () => {
  it('even-odd polygon test', () => {
    const sq = [
      { x: 0, y: 0 },
      { x: 10, y: 0 },
      { x: 10, y: 10 },
      { x: 0, y: 10 },
    ];
    expect(inPolygon(5, 5, sq)).toBe(true);
    expect(inPolygon(15, 5, sq)).toBe(false);
    expect(inPolygon(-0.1, 5, sq)).toBe(false);
  });
});

describe('screen distance to a segment', () => {
  it.each([
    [5, 3, 0, 0, 10, 0, 3, 0.5],
    [-4, 3, 0, 0, 10, 0, 5, 0],
    [2, 2, 1, 1, 1, 1, Math.SQRT2, 0],
  ])('(%f, %f) to (%f, %f)-(%f, %f): %f at %f', (px, py, ax, ay, bx, by, dist, t) => {
    const r = screenSegment(px, py, ax, ay, bx, by);
    expect(r.dist).toBeCloseTo(dist);
    expect(r.t).toBeCloseTo(t);
  });
});
