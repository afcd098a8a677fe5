// Loose ends found through the grid of nearby curves are exactly those found by trying every curve against
// every end, on random sketches whose ends often land on other curves (shared corners, rings through lattice
// points, spline points, curves spanning the whole sketch).
import { describe, expect, it } from 'vitest';
import { SketchBuilder } from '../../sketch/builder';
import { dist } from '../../sketch/geom2';
import type { SketchData, SkEntity, V2 } from '../../sketch/types';
import { looseEnds } from './display';
import { entityDist, pos } from './hits';

/** Every end tried against every other curve: the plain reading of a loose end. */
function looseEndsByEveryCurve(sk: SketchData): V2[] {
  const open = sk.entities.filter(
    (e) =>
      !e.construction &&
      (e.kind === 'line' || e.kind === 'arc' || (e.kind === 'spline' && e.pts[0] !== e.pts[e.pts.length - 1])),
  );
  if (open.length < 2) return [];
  const curves = sk.entities.filter((e) => !e.construction && e.kind !== 'point' && e.kind !== 'text');
  const touches = (p: V2, o: SkEntity): boolean => {
    if (o.kind === 'spline') return o.pts.some((id) => dist(pos(sk, id), p) <= 1e-4);
    if (o.kind === 'arc') return Math.abs(dist(p, pos(sk, o.c)) - dist(pos(sk, o.c), pos(sk, o.p1))) <= 1e-4;
    if (o.kind === 'line' || o.kind === 'circle') return entityDist(sk, o, p) <= 1e-4;
    return false;
  };
  const out: V2[] = [];
  for (const e of open) {
    const ends =
      e.kind === 'spline'
        ? [e.pts[0], e.pts[e.pts.length - 1]]
        : e.kind === 'line' || e.kind === 'arc'
          ? [e.p1, e.p2]
          : [];
    for (const id of ends) {
      const p = pos(sk, id);
      if (!curves.some((o) => o.id !== e.id && touches(p, o))) out.push(p);
    }
  }
  return out;
}

/** A sketch of `n` random curves on a 5 mm lattice, seeded. */
function randomSketch(seed: number, n: number): SketchData {
  let s = seed;
  const rnd = () => (s = (s * 1103515245 + 12345) % 2147483648) / 2147483648;
  const int = (k: number) => Math.floor(rnd() * k);
  const b = new SketchBuilder();
  const lattice = () => b.point(5 * int(12), 5 * int(12));
  for (let i = 0; i < n; i++) {
    const kind = int(10);
    if (kind < 5) b.line(lattice(), lattice(), int(8) === 0);
    else if (kind === 5) b.circle(lattice(), 5 * (1 + int(3)));
    else if (kind === 6) {
      // an arc of radius 5 whose ends sit on lattice points (3-4-5 triangles)
      const c = b.point(5 * int(12), 5 * int(12));
      const [cx, cy] = [b.sk.points.at(-1)!.x, b.sk.points.at(-1)!.y];
      b.arc(c, b.point(cx + 5, cy), b.point(cx + (int(2) ? 3 : -3), cy + 4));
    } else if (kind === 7) b.add({ kind: 'spline', pts: [lattice(), lattice(), lattice()] });
    else if (kind === 8) b.line(b.point(5 * int(12) + 0.00003, 5 * int(12) - 0.00003), lattice());
    else b.line(b.point(-1000, 5 * int(12)), b.point(1000, 5 * int(12)));
  }
  return b.sk;
}

describe('loose ends', () => {
  it.each([
    [1, 4],
    [2, 12],
    [3, 40],
    [4, 120],
    [5, 300],
    [6, 300],
  ])('seed %i with %i curves: the same ends, in the same order, as trying every curve', (seed, n) => {
    const sk = randomSketch(seed, n);
    const want = looseEndsByEveryCurve(sk);
    expect(looseEnds(sk)).toEqual(want);
    if (n >= 40) {
      // the table only means something when some ends are loose and some are not
      expect(want.length).toBeGreaterThan(0);
      expect(want.length).toBeLessThan(2 * n);
    }
  });
});
