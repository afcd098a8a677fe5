import { describe, expect, it } from 'vitest';
import { anglePlane, axisFromRefs, hingeError, offsetPlane, planeFrom3, planeFromFace, rebasePlane } from './planes';
import { normalize } from '../lib/vec3';
import type { AxisRef, PlaneDef, V3 } from './types';
import { expectClose } from './closeFixture';

const XY: PlaneDef = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] };

describe('planeFromFace', () => {
  it.each([
    ['a top face', [3, 4, 5], [0, 0, 2], [0, 0, 5], [1, 0, 0], [0, 0, 1]],
    ['a face facing +Y uses world X', [1, 7, 1], [0, 1, 0], [0, 7, 0], [1, 0, 0], [0, 1, 0]],
    ['a face facing +X', [2, 1, 1], [1, 0, 0], [2, 0, 0], [0, 0, -1], [1, 0, 0]],
  ] as [string, V3, V3, V3, V3, V3][])('%s', (_n, point, normal, origin, xDir, n) => {
    const p = planeFromFace(point, normal);
    expectClose(p.origin, origin);
    expectClose(p.xDir, xDir);
    expectClose(p.normal, n);
  });
});

describe('planeFrom3', () => {
  it.each([
    [
      'fewer than three points',
      [
        [0, 0, 0],
        [1, 0, 0],
      ],
    ],
    [
      'collinear points',
      [
        [0, 0, 0],
        [1, 1, 1],
        [2, 2, 2],
      ],
    ],
    [
      'a repeated point',
      [
        [0, 0, 0],
        [0, 0, 0],
        [1, 0, 0],
      ],
    ],
  ] as [string, V3[]][])('is null for %s', (_n, pts) => expect(planeFrom3(pts)).toBeNull());

  it('goes through the first point with x towards the second', () => {
    const p = planeFrom3([
      [1, 1, 0],
      [3, 1, 0],
      [1, 4, 0],
    ])!;
    expectClose(p.origin, [1, 1, 0]);
    expectClose(p.xDir, [1, 0, 0]);
    expectClose(p.normal, [0, 0, 1]);
  });
});

describe('anglePlane and hingeError', () => {
  it('turns a plane about a line in it', () => {
    const p = anglePlane(XY, { origin: [0, 0, 0], dir: [2, 0, 0] }, 90);
    expectClose(p.xDir, [1, 0, 0]);
    expectClose(p.normal, [0, -1, 0]);
  });

  it('moves the turned plane by its offset', () => {
    const p = anglePlane(XY, { origin: [0, 5, 0], dir: [1, 0, 0] }, 0, 3);
    expectClose(p.origin, [0, 5, 3]);
  });

  it('takes a side direction when the line runs along the base normal', () => {
    const p = anglePlane(XY, { origin: [0, 0, 0], dir: [0, 0, 1] }, 0);
    expect(Math.abs(p.normal[0] * 0 + p.normal[2])).toBeLessThan(1e-12);
  });

  it.each([
    [[1, 0, 0], null],
    [[1, 0, 0.0005], null],
    [
      [1, 0, 0.01],
      'The line to turn around must lie in (or run parallel to) the base face - pick another line or base',
    ],
  ] as [V3, string | null][])('line %j against the XY plane', (dir, err) => {
    expect(hingeError(XY, { origin: [0, 0, 0], dir })).toBe(err);
  });
});

describe('offsetPlane and rebasePlane', () => {
  it('moves along the unit normal', () => expectClose(offsetPlane({ ...XY, normal: [0, 0, 4] }, 2).origin, [0, 0, 2]));

  it('keeps the x axis square to the old one and falls back when it runs along the new normal', () => {
    const kept = rebasePlane({ origin: [1, 2, 3], xDir: [1, 0, 0], normal: [0, 0, 1] }, [0, 0, 2], [0, 0, 10]);
    expectClose(kept.origin, [1, 2, 10]);
    expectClose(kept.xDir, [1, 0, 0]);
    const turned = rebasePlane(XY, [1, 0, 0], [5, 0, 0]);
    expectClose(turned.xDir, [0, 1, 0]);
    expectClose(turned.origin, [5, 0, 0]);
  });

  it('normalises a zero vector without dividing by zero', () => expect(normalize([0, 0, 0])).toEqual([0, 0, 0]));
});

describe('axisFromRefs', () => {
  const pt = (p: V3): AxisRef => ({ kind: 'point', p });
  const line = (origin: V3, dir: V3, what?: string): AxisRef => ({
    kind: 'line',
    origin,
    dir,
    ...(what ? { what } : {}),
  });
  const plane = (origin: V3, normal: V3, at: V3 = origin): AxisRef => ({
    kind: 'plane',
    plane: { origin, xDir: [1, 0, 0], normal },
    at,
  });

  it.each([
    ['no pick', [], null],
    ['one point', [pt([1, 2, 3])], null],
    ['one line', [line([1, 0, 0], [0, 0, 5])], { origin: [1, 0, 0], dir: [0, 0, 1], label: 'on line' }],
    [
      'one labelled line',
      [line([0, 0, 0], [1, 0, 0], 'X axis')],
      { origin: [0, 0, 0], dir: [1, 0, 0], label: 'X axis' },
    ],
    [
      'one plane',
      [plane([0, 0, 0], [0, 0, 2], [1, 1, 0])],
      { origin: [1, 1, 0], dir: [0, 0, 1], label: 'normal to face (pick a point or a 2nd plane)' },
    ],
    ['two points', [pt([0, 0, 0]), pt([0, 3, 0])], { origin: [0, 0, 0], dir: [0, 1, 0], label: 'through 2 points' }],
    [
      'the same point twice',
      [pt([1, 1, 1]), pt([1, 1, 1 + 1e-7])],
      { error: 'Both clicks are on the same point - pick another point' },
    ],
    [
      'a point and a line',
      [line([0, 0, 0], [0, 2, 0]), pt([5, 0, 0])],
      { origin: [5, 0, 0], dir: [0, 1, 0], label: 'through point, parallel to line' },
    ],
    [
      'a point and a plane',
      [pt([1, 2, 3]), plane([0, 0, 0], [0, 0, 1])],
      { origin: [1, 2, 3], dir: [0, 0, 1], label: 'normal to plane through point' },
    ],
    [
      'two parallel planes',
      [plane([0, 0, 0], [0, 0, 1]), plane([0, 0, 5], [0, 0, -1])],
      { error: 'The two planes are parallel - they do not meet in a line' },
    ],
    ['two lines', [line([0, 0, 0], [1, 0, 0]), line([0, 0, 0], [0, 1, 0])], null],
    ['three points', [pt([0, 0, 0]), pt([1, 0, 0]), pt([2, 0, 0])], null],
  ] as [string, AxisRef[], unknown][])('%s', (_n, refs, expected) => {
    const got = axisFromRefs(refs);
    if (expected && 'origin' in (expected as object)) {
      const e = expected as { origin: V3; dir: V3; label: string };
      const g = got as typeof e;
      expectClose(g.origin, e.origin);
      expectClose(g.dir, e.dir);
      expect(g.label).toBe(e.label);
    } else expect(got).toEqual(expected);
  });

  it('meets two planes in the line nearest the world origin', () => {
    const got = axisFromRefs([plane([0, 0, 4], [0, 0, 1]), plane([3, 0, 0], [1, 0, 0])]) as { origin: V3; dir: V3 };
    expectClose(got.origin, [3, 0, 4]);
    expectClose(got.dir, [0, 1, 0]);
  });
});
