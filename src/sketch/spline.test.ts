import { describe, expect, it } from 'vitest';
import { splinePoints } from './sampling';
import {
  derivativeFromHandle,
  handleEnd,
  isClosedSpline,
  splineDerivatives,
  splinePoles,
  splineSample,
} from './spline';
import type { V2 } from './types';

const open4: V2[] = [
  [0, 0],
  [10, 5],
  [20, -3],
  [35, 4],
];
const closed5: V2[] = [
  [0, 0],
  [10, 0],
  [12, 8],
  [2, 9],
  [0, 0],
];

describe('fit-point splines', () => {
  it.each([
    { name: 'open without handles', pts: open4, fixed: [] as (V2 | null)[] },
    { name: 'open with a handle', pts: open4, fixed: [null, [1, 1], null, null] as (V2 | null)[] },
    { name: 'closed without handles', pts: closed5, fixed: [] as (V2 | null)[] },
    {
      name: 'closed with a handle on the seam',
      pts: closed5,
      fixed: [null, null, null, null, [0, -2]] as (V2 | null)[],
    },
  ])('$name: the poles pass exactly through the fit points', ({ pts, fixed }) => {
    const poles = splinePoles(pts, fixed);
    expect(poles).toHaveLength(3 * (pts.length - 1) + 1);
    pts.forEach((p, i) => expect(poles[3 * i]).toEqual(p));
    fixed.forEach((f, i) => {
      if (!f) return;
      const D = splineDerivatives(pts, fixed);
      expect(D[i][0]).toBeCloseTo(f[0], 12);
      expect(D[i][1]).toBeCloseTo(f[1], 12);
    });
  });

  it('the closed rule: more than three points, last on the first', () => {
    expect(isClosedSpline(closed5)).toBe(true);
    expect(
      isClosedSpline([
        [0, 0],
        [5, 5],
        [0, 0],
      ]),
    ).toBe(false);
    expect(
      isClosedSpline([
        [0, 0],
        [5, 5],
        [9, 1],
        [1e-7, 0],
      ]),
    ).toBe(false);
    expect(isClosedSpline(open4)).toBe(false);
  });

  it('a closed spline is smooth at its seam: equal derivatives at first and last point', () => {
    const D = splineDerivatives(closed5);
    expect(D[0]).toEqual(D[4]);
    const poles = splinePoles(closed5);
    const n = poles.length;
    // the tangent leaving the seam continues the tangent arriving there
    const before: V2 = [poles[n - 1][0] - poles[n - 2][0], poles[n - 1][1] - poles[n - 2][1]];
    const after: V2 = [poles[1][0] - poles[0][0], poles[1][1] - poles[0][1]];
    expect(before[0] * after[1] - before[1] * after[0]).toBeCloseTo(0, 9);
  });

  it.each([
    { name: 'open', pts: open4 },
    { name: 'closed, across the seam too', pts: closed5 },
  ])('the $name curve is C2 at its fit points in the chord-length parameter', ({ pts }) => {
    const P = splinePoles(pts);
    const spans = pts.length - 1;
    const H = (i: number) => Math.hypot(pts[i + 1][0] - pts[i][0], pts[i + 1][1] - pts[i][1]);
    const endCurv = (i: number, k: number) =>
      (6 * (P[3 * i + 3][k] - 2 * P[3 * i + 2][k] + P[3 * i + 1][k])) / H(i) ** 2;
    const startCurv = (i: number, k: number) => (6 * (P[3 * i][k] - 2 * P[3 * i + 1][k] + P[3 * i + 2][k])) / H(i) ** 2;
    const joints =
      pts === closed5
        ? [...Array(spans).keys()].map((i) => [i, (i + 1) % spans])
        : [
            [0, 1],
            [1, 2],
          ];
    for (const [a, b] of joints) for (const k of [0, 1]) expect(endCurv(a, k)).toBeCloseTo(startCurv(b, k), 9);
  });

  it('a two-point spline is the straight segment', () => {
    const s = splineSample(
      splinePoles([
        [0, 0],
        [10, 4],
      ]),
      5,
    );
    s.forEach((p) => expect(p[0] * 4 - p[1] * 10).toBeCloseTo(0, 9));
  });

  it("an open spline's poles sample to the same curve as the natural cubic", () => {
    const a = splineSample(splinePoles(open4), 12);
    const b = splinePoints(open4, 12);
    expect(a).toHaveLength(b.length);
    a.forEach((p, i) => {
      expect(p[0]).toBeCloseTo(b[i][0], 9);
      expect(p[1]).toBeCloseTo(b[i][1], 9);
    });
  });

  it.each([0, 2, 3])('handleEnd and derivativeFromHandle invert each other at point %i', (i) => {
    const D = splineDerivatives(open4);
    const at = handleEnd(open4, D, i);
    const back = derivativeFromHandle(open4, i, at);
    expect(back[0]).toBeCloseTo(D[i][0], 12);
    expect(back[1]).toBeCloseTo(D[i][1], 12);
  });
});
