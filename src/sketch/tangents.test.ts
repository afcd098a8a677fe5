// Tangent arcs, sides and sweeps as plain geometry.
import { describe, expect, it } from 'vitest';
import { SketchBuilder } from './builder';
import { sideOf, sweepOf, tangentArc, tangentStart } from './tangents';
import type { V2 } from './types';

describe('tangent arcs', () => {
  it.each<{ name: string; dir: V2; end: V2; want: { c: V2; ccw: boolean } | null }>([
    { name: 'a half circle to the left', dir: [1, 0], end: [0, 10], want: { c: [0, 5], ccw: true } },
    { name: 'a half circle to the right', dir: [1, 0], end: [0, -10], want: { c: [0, -5], ccw: false } },
    { name: 'an end on the tangent line', dir: [1, 0], end: [10, 0], want: null },
  ])('$name', ({ dir, end, want }) => {
    const g = tangentArc([0, 0], dir, end);
    if (!want) return expect(g).toBeNull();
    expect(g!.ccw).toBe(want.ccw);
    expect(g!.c[0]).toBeCloseTo(want.c[0], 9);
    expect(g!.c[1]).toBeCloseTo(want.c[1], 9);
  });

  it('start from the one profile curve ending at a point, along it and away from its other end', () => {
    const b = new SketchBuilder();
    const a = b.point(0, 0);
    const e = b.point(10, 0);
    const l = b.line(a, e);
    expect(tangentStart(b.sk, e)).toEqual({ dir: [1, 0], curve: l });
    // a second curve at the point, or construction geometry, gives no start
    b.line(e, b.point(10, 10));
    expect(tangentStart(b.sk, e)).toBeNull();
    const c = new SketchBuilder();
    const p = c.point(0, 0);
    const q = c.point(0, 10);
    c.add({ kind: 'line', p1: p, p2: q, construction: true }, 'l');
    expect(tangentStart(c.sk, q)).toBeNull();
  });
});

describe('sides and sweeps', () => {
  it.each<[V2, V2, V2, number | null]>([
    [[0, 0], [10, 0], [5, 3], 3],
    [[0, 0], [10, 0], [5, -2], -2],
    [[0, 0], [0, 0], [5, 3], null],
  ])('the side of %j → %j for %j is %s', (a, b, p, w) => {
    const s = sideOf(a, b, p);
    if (w === null) return expect(s).toBeNull();
    expect(s!.w).toBeCloseTo(w, 9);
  });

  it.each<[V2, number]>([
    [[0, 10], 90],
    [[-10, 0], 180],
    [[0, -10], 270],
    [[10, 0], 360],
  ])('the counter-clockwise sweep from +x to %j is %i°', (p, deg) => {
    expect(sweepOf([0, 0], [10, 0], p)).toBeCloseTo(deg, 9);
  });
});
