import { describe, expect, it } from 'vitest';
import { SketchBuilder } from './builder';
import { solve } from './solver';
import { solveDense } from './solverDense';
import { emptySketch, type SketchData } from './types';

const pos = (sk: SketchData, id: string) => {
  const p = sk.points.find((q) => q.id === id)!;
  return [p.x, p.y];
};

/** The grouped solve agrees with the dense one: same ok and dof, positions within 1e-9. */
function expectSameAsDense(sk: SketchData, ok: boolean, dof: number) {
  const fast = solve(sk);
  const ref = solveDense(sk);
  expect([fast.ok, fast.dof]).toEqual([ok, dof]);
  expect([ref.ok, ref.dof]).toEqual([ok, dof]);
  if (!ok) return;
  fast.sketch.points.forEach((p, i) => {
    expect(Math.abs(p.x - ref.sketch.points[i].x)).toBeLessThan(1e-9);
    expect(Math.abs(p.y - ref.sketch.points[i].y)).toBeLessThan(1e-9);
  });
}

interface Case {
  name: string;
  build: () => { sk: SketchData; check?: (out: SketchData) => void };
  ok: boolean;
  dof: number;
}

const cases: Case[] = [
  { name: 'empty sketch with the fixed origin', build: () => ({ sk: emptySketch() }), ok: true, dof: 0 },
  {
    name: 'one free line',
    build: () => {
      const b = new SketchBuilder();
      b.line(b.point(1, 1), b.point(5, 2));
      return { sk: b.sk };
    },
    ok: true,
    dof: 4,
  },
  {
    name: 'horizontal line with a length',
    build: () => {
      const b = new SketchBuilder();
      const p1 = b.point(0, 1);
      const p2 = b.point(5, 2);
      const l = b.line(p1, p2);
      b.con('horizontal', [l]);
      b.con('distance', [l], { value: 20 });
      return {
        sk: b.sk,
        check: (o) => {
          const [a, c] = [pos(o, p1), pos(o, p2)];
          expect(a[1]).toBeCloseTo(c[1], 9);
          expect(Math.hypot(c[0] - a[0], c[1] - a[1])).toBeCloseTo(20, 9);
        },
      };
    },
    ok: true,
    dof: 2,
  },
  {
    name: 'rectangle on the origin with width and height',
    build: () => {
      const b = new SketchBuilder();
      const r = b.rect(0.3, -0.2, 40, 25);
      b.con('coincident', [r.p[0], 'o']);
      b.con('distance', [r.l[0]], { value: 80 });
      b.con('distance', [r.l[1]], { value: 50 });
      return {
        sk: b.sk,
        check: (o) => {
          expect(pos(o, r.p[2])[0]).toBeCloseTo(80, 9);
          expect(pos(o, r.p[2])[1]).toBeCloseTo(50, 9);
        },
      };
    },
    ok: true,
    dof: 0,
  },
  {
    name: 'two different lengths on one line conflict',
    build: () => {
      const b = new SketchBuilder();
      const l = b.line(b.point(0, 0), b.point(10, 0));
      b.con('distance', [l], { value: 10 });
      b.con('distance', [l], { value: 12 });
      return { sk: b.sk };
    },
    ok: false,
    dof: 3,
  },
  {
    name: 'redundant third parallel keeps the count',
    build: () => {
      const b = new SketchBuilder();
      const l1 = b.line(b.point(0, 0), b.point(10, 0.5));
      const l2 = b.line(b.point(0, 5), b.point(10, 5.2));
      const l3 = b.line(b.point(0, 9), b.point(10, 8.9));
      b.con('parallel', [l1, l2]);
      b.con('parallel', [l2, l3]);
      b.con('parallel', [l1, l3]);
      return { sk: b.sk };
    },
    ok: true,
    dof: 10,
  },
  {
    name: 'driven dimension adds no row',
    build: () => {
      const b = new SketchBuilder();
      const l = b.line(b.point(0, 0), b.point(10, 0));
      b.con('horizontal', [l]);
      b.con('distance', [l], { value: 99, driven: true });
      return { sk: b.sk };
    },
    ok: true,
    dof: 3,
  },
  {
    name: 'angle of 370 degrees equals 10 degrees',
    build: () => {
      const b = new SketchBuilder();
      const p2 = b.point(10, 1);
      const l = b.line('o', p2);
      b.con('angle', [l], { value: 370 });
      b.con('distance', [l], { value: 10 });
      return {
        sk: b.sk,
        check: (o) => {
          const [x, y] = pos(o, p2);
          expect(Math.atan2(y, x)).toBeCloseTo((10 * Math.PI) / 180, 9);
        },
      };
    },
    ok: true,
    dof: 0,
  },
  {
    name: 'fillet arc tangent to two lines has no free rotation',
    build: () => {
      // Corner at (10, 10) of a horizontal and a vertical line, filleted with r = 2.
      const b = new SketchBuilder();
      const a = b.point(0, 10, true);
      const t1 = b.point(8, 10);
      const t2 = b.point(10, 8);
      const z = b.point(10, 0, true);
      const c = b.point(8, 8);
      const l1 = b.line(a, t1);
      const l2 = b.line(t2, z);
      const arc = b.arc(c, t2, t1);
      b.con('horizontal', [l1]);
      b.con('vertical', [l2]);
      b.con('tangent', [l1, arc]);
      b.con('tangent', [l2, arc]);
      b.con('radius', [arc], { value: 2 });
      return { sk: b.sk };
    },
    ok: true,
    dof: 0,
  },
  {
    name: 'negative solved radius comes back positive',
    build: () => {
      const b = new SketchBuilder();
      const ci = b.circle(b.point(0, 0, true), -3);
      b.con('diameter', [ci], { value: -10 });
      return {
        sk: b.sk,
        check: (o) => {
          const e = o.entities.find((x) => x.id === ci)!;
          expect(e.kind === 'circle' && e.r).toBeCloseTo(5, 9);
        },
      };
    },
    ok: true,
    dof: 0,
  },
  {
    name: 'tangent circles outside each other',
    build: () => {
      const b = new SketchBuilder();
      const o1 = b.point(0, 0, true);
      const o2 = b.point(12, 0.5);
      const c1 = b.circle(o1, 5);
      const c2 = b.circle(o2, 4);
      b.con('tangent', [c1, c2], { s: 1 });
      b.con('horizontal', [o1, o2]);
      b.con('radius', [c2], { value: 4 });
      b.con('radius', [c1], { value: 5 });
      return { sk: b.sk, check: (o) => expect(pos(o, o2)[0]).toBeCloseTo(9, 9) };
    },
    ok: true,
    dof: 0,
  },
  {
    name: 'symmetric points about a vertical axis',
    build: () => {
      const b = new SketchBuilder();
      const ax = b.line(b.point(0, 0, true), b.point(0, 10, true), true);
      const pa = b.point(-3, 2);
      const pb = b.point(5, 1);
      b.con('symmetric', [pa, pb, ax]);
      return {
        sk: b.sk,
        check: (o) => {
          expect(pos(o, pa)[0]).toBeCloseTo(-pos(o, pb)[0], 9);
          expect(pos(o, pa)[1]).toBeCloseTo(pos(o, pb)[1], 9);
        },
      };
    },
    ok: true,
    dof: 2,
  },
  {
    name: 'hDistance and vDistance with a sign',
    build: () => {
      const b = new SketchBuilder();
      const p = b.point(3, 3);
      b.con('hDistance', ['o', p], { value: 7, s: -1 });
      b.con('vDistance', ['o', p], { value: 4 });
      return { sk: b.sk, check: (o) => expect(pos(o, p)).toEqual([expect.closeTo(-7, 9), expect.closeTo(4, 9)]) };
    },
    ok: true,
    dof: 0,
  },
];

describe('solve', () => {
  it.each(cases)('$name', ({ build, ok, dof }) => {
    const { sk, check } = build();
    const out = solve(sk);
    expect(out.ok).toBe(ok);
    expect(out.dof).toBe(dof);
    if (ok) expect(out.residual).toBeLessThan(1e-5);
    check?.(out.sketch);
    expectSameAsDense(sk, ok, dof);
  });

  it.each([80, 100, 2000])(
    "the count does not depend on the sketch's size: perpendicular rectangle %d mm wide",
    (w) => {
      const b = new SketchBuilder();
      const p = [b.point(0.1, 0.2), b.point(w * 0.9, 0.4), b.point(w * 0.95, 45), b.point(-0.3, 52)];
      const l = p.map((a, i) => b.line(a, p[(i + 1) % 4]));
      b.con('coincident', [p[0], 'o']);
      b.con('horizontal', [l[0]]);
      for (let i = 0; i < 3; i++) b.con('perpendicular', [l[i], l[i + 1]]);
      b.con('distance', [l[0]], { value: w });
      const free = solve(b.sk);
      expect([free.ok, free.dof]).toEqual([true, 1]);
      b.con('distance', [l[1]], { value: 50 });
      const out = solve(b.sk);
      expect([out.ok, out.dof]).toEqual([true, 0]);
      expect(pos(out.sketch, p[2])).toEqual([expect.closeTo(w, 9), expect.closeTo(50, 9)]);
    },
  );

  it('keeps a locked point where the drag put it and moves the rest', () => {
    const b = new SketchBuilder();
    const p1 = b.point(0, 0);
    const p2 = b.point(10, 3);
    const l = b.line(p1, p2);
    b.con('horizontal', [l]);
    const out = solve(b.sk, new Set([p2]));
    expect(pos(out.sketch, p2)).toEqual([10, 3]);
    expect(pos(out.sketch, p1)[1]).toBeCloseTo(3, 9);
    expect(pos(out.sketch, p1)[0]).toBeCloseTo(0, 9);
  });

  it('leaves fixed points, entities and constraints untouched and never throws on dangling refs', () => {
    const b = new SketchBuilder();
    const p = b.point(2, 2);
    b.con('coincident', [p, 'gone']);
    b.con('parallel', ['gone', 'missing']);
    const out = solve(b.sk);
    expect(out.ok).toBe(true);
    expect(pos(out.sketch, p)[0]).toBeCloseTo(0, 9);
    expect(out.sketch.constraints).toBe(b.sk.constraints);
    expect(pos(out.sketch, 'o')).toEqual([0, 0]);
  });

  it('matches the dense solve on a sketch that uses every constraint kind', () => {
    const b = new SketchBuilder();
    const r = b.rect(1, 1, 30, 20);
    b.con('coincident', [r.p[0], 'o']);
    b.con('distance', [r.l[0]], { value: 40 });
    const c = b.point(12, 9);
    const ci = b.circle(c, 4);
    b.con('diameter', [ci], { value: 9 });
    b.con('hDistance', [r.p[0], c], { value: 12 });
    const c2 = b.point(25, 9.5);
    const ci2 = b.circle(c2, 3);
    b.con('tangent', [ci, ci2], { s: 1 });
    b.con('equal', [ci, ci2]);
    b.con('vDistance', [r.p[0], c2], { value: 9 });
    b.con('pointOnCircle', [b.point(12, 13), ci]);
    const m = b.point(20, 21);
    b.con('midpoint', [m, r.l[2]]);
    const d1 = b.line(b.point(5, 30), b.point(15, 32));
    b.con('parallel', [d1, r.l[0]]);
    const d2 = b.line(b.point(20, 31), b.point(30, 31.5));
    b.con('collinear', [d1, d2]);
    b.con('perpendicular', [b.line(b.point(2, 40), b.point(3, 50)), d1]);
    b.con('angle', [d2, b.line(b.point(40, 0), b.point(50, 8))], { value: 30 });
    b.con('concentric', [ci, b.circle(b.point(12.5, 8.5), 1)]);
    b.con('symmetric', [b.point(-3, 5), b.point(4, 6), r.l[3]]);
    b.con('pointOnLine', [b.point(50, 1), r.l[0]]);
    b.con('vertical', [b.point(60, 0), b.point(61, 10)]);
    b.con('fix', [b.point(70, 70)]);
    expect(solve(b.sk).ok).toBe(true);
    expectSameAsDense(b.sk, true, solveDense(b.sk).dof);
  });

  it.each([
    { name: 'well-posed', redundant: false, free: false, dof: 0 },
    { name: 'with redundant parallels', redundant: true, free: false, dof: 0 },
    { name: 'with the cell widths left free', redundant: false, free: true, dof: 6 },
  ])('a connected ladder of cells $name matches the dense solve', ({ redundant, free, dof }) => {
    const b = new SketchBuilder();
    const bot = [b.point(0.2, -0.1)];
    const top = [b.point(-0.1, 9.8)];
    b.con('coincident', [bot[0], 'o']);
    const v0 = b.line(bot[0], top[0]);
    b.con('vertical', [v0]);
    b.con('distance', [v0], { value: 10 });
    for (let i = 1; i <= 6; i++) {
      bot.push(b.point(10 * i + 0.3 * Math.sin(i), 0.2 * Math.cos(i)));
      top.push(b.point(10 * i - 0.2, 10 + 0.1 * i));
      const lb = b.line(bot[i - 1], bot[i]);
      const lt = b.line(top[i - 1], top[i]);
      b.con('horizontal', [lb]);
      if (!free) b.con('distance', [lb], { value: 8 + i });
      b.con('horizontal', [lt]);
      b.con('vertical', [b.line(bot[i], top[i])]);
      if (redundant) b.con('parallel', [lb, lt]);
    }
    expectSameAsDense(b.sk, true, dof);
  });

  it('matches the dense solve on many independent dimensioned rectangles', () => {
    const b = new SketchBuilder();
    for (let i = 0; i < 6; i++) {
      const r = b.rect(i * 30 + 0.4, 0.3 * i, 20, 10);
      b.con('distance', [r.l[0]], { value: 15 + i });
      b.con('distance', [r.l[1]], { value: 8 });
      b.con('hDistance', ['o', r.p[0]], { value: i * 30 });
      b.con('vDistance', ['o', r.p[0]], { value: 0 });
    }
    expectSameAsDense(b.sk, true, 0);
  });
});

describe('driven dimensions', () => {
  it.each([
    ['grouped', solve],
    ['dense', solveDense],
  ] as const)('a driven dimension kept its old measure after the geometry changed (%s solve)', (_, run) => {
    const b = new SketchBuilder();
    const a = b.point(0, 0, true);
    const e = b.point(30, 0);
    const l = b.line(a, e);
    b.con('horizontal', [l]);
    b.con('distance', [l], { value: 40 });
    const driven = b.con('distance', [a, e], { value: 30, driven: true });
    const out = run(b.sk);
    expect(out.ok).toBe(true);
    expect(pos(out.sketch, e)[0]).toBeCloseTo(40, 9);
    expect(out.sketch.constraints.find((c) => c.id === driven)!.value).toBeCloseTo(40, 9);
  });
});
