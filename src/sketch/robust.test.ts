import { describe, expect, it } from 'vitest';
import { SketchBuilder } from './builder';
import { SketchOps } from './ops';
import { computeRegions } from './profiles';
import { solve } from './solver';
import type { SegOut, V2 } from './types';

/** Small deterministic generator so failures reproduce. */
function rng(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function randomSketch(seed: number) {
  const r = rng(seed);
  const b = new SketchBuilder();
  const pts: string[] = ['o'];
  const grid = () => Math.round(r() * 8) * 5;
  const pick = () =>
    r() < 0.3 && pts.length > 1
      ? pts[Math.floor(r() * pts.length)]
      : (pts.push(b.point(grid(), grid())), pts[pts.length - 1]);
  const curves: string[] = [];
  for (let i = 0; i < 8; i++) {
    const k = r();
    if (k < 0.6) {
      const a = pick();
      let c = pick();
      if (c === a) c = b.point(grid() + 1, grid() + 2);
      curves.push(b.line(a, c));
    } else if (k < 0.8) curves.push(b.circle(pick(), 2 + Math.round(r() * 10)));
    else {
      const c = b.point(grid(), grid());
      const R = 3 + Math.round(r() * 8);
      const t0 = r() * 6;
      const t1 = t0 + 0.5 + r() * 4;
      const p1 = b.point(b.sk.points.at(-1)!.x + R * Math.cos(t0), b.sk.points.at(-1)!.y + R * Math.sin(t0));
      const cc = b.sk.points.find((p) => p.id === c)!;
      const p2 = b.point(cc.x + R * Math.cos(t1), cc.y + R * Math.sin(t1));
      curves.push(b.arc(c, p1, p2));
    }
  }
  return { sk: b.sk, curves, r };
}

const ends = (s: SegOut): [V2, V2] | null =>
  s.k === 'line' || s.k === 'arc' ? [s.a, s.b] : s.k === 'spline' ? [s.pts[0], s.pts[s.pts.length - 1]] : null;

describe('random sketches', () => {
  const seeds = Array.from({ length: 40 }, (_, i) => i + 1);

  it('the random sketches do close regions and the operations do succeed', () => {
    let regions = 0;
    let done = 0;
    for (const seed of seeds) {
      const { sk, curves } = randomSketch(seed);
      regions += computeRegions(sk).length;
      const o = new SketchOps(sk);
      if (o.offset(curves, 1) && new SketchOps(sk).trim(curves[0], [20, 20])) done++;
    }
    expect(regions).toBeGreaterThan(seeds.length);
    expect(done).toBeGreaterThan(seeds.length / 2);
  });

  it.each(seeds)('seed %i: regions are closed, positive and contiguous', (seed) => {
    const { sk } = randomSketch(seed);
    for (const region of computeRegions(sk)) {
      expect(region.area).toBeGreaterThan(0);
      for (const loop of region.loops)
        if (loop.length > 1) loop.forEach((s, i) => expect(ends(s)![1]).toEqual(ends(loop[(i + 1) % loop.length])![0]));
    }
  });

  it.each(seeds)('seed %i: modify operations either fail cleanly or leave a record that solves', (seed) => {
    const { sk, curves, r } = randomSketch(seed);
    const click: V2 = [r() * 40, r() * 40];
    const id = curves[Math.floor(r() * curves.length)];
    const corner = sk.points[Math.floor(r() * sk.points.length)].id;
    const runs: ((o: SketchOps) => boolean)[] = [
      (o) => o.trim(id, click),
      (o) => o.split(id, click),
      (o) => o.extend(id, click),
      (o) => o.offset(curves, 1.5),
      (o) => o.fillet(corner, 1),
      (o) => o.chamfer(corner, 1),
    ];
    for (const run of runs) {
      const o = new SketchOps(sk);
      const before = JSON.stringify(o.sk);
      const ok = run(o);
      if (!ok) {
        expect(JSON.stringify(o.sk)).toBe(before);
        continue;
      }
      const out = o.clean();
      const known = new Set([...out.points.map((p) => p.id), ...out.entities.map((e) => e.id)]);
      for (const c of out.constraints) for (const ref of c.refs) expect(known.has(ref)).toBe(true);
      const res = solve(out);
      expect(Number.isFinite(res.residual)).toBe(true);
      expect(res.dof).toBeGreaterThanOrEqual(0);
    }
  });
});
