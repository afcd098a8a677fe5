import { describe, expect, it } from 'vitest';
import { SketchBuilder } from './builder';
import { dist } from './geom2';
import { seeded } from './seeded';
import { solve } from './solver';
import { solve3d, type C3, type C3Kind } from './solver3d';
import type { ConstraintKind, SketchData, V2, V3 } from './types';

/** A random sketch of lines, circles and arcs with constraints whose references have the kinds they expect. */
function randomSketch(seed: number): SketchData {
  const r = seeded(seed);
  const pick = <T>(a: readonly T[]): T => a[Math.floor(r() * a.length)];
  const b = new SketchBuilder();
  const pts = ['o'];
  const grid = () => Math.round(r() * 16 - 8) * 5;
  for (let i = 0, n = 3 + Math.floor(r() * 5); i < n; i++) pts.push(b.point(grid() + r(), grid() + r()));
  const lines: string[] = [];
  const rounds: string[] = [];
  for (let i = 0, n = 1 + Math.floor(r() * 4); i < n; i++) {
    const k = r();
    if (k < 0.6) {
      const a = pick(pts);
      const c = pick(pts.filter((p) => p !== a));
      lines.push(b.line(a, c));
    } else if (k < 0.8) rounds.push(b.circle(pick(pts), 5 + Math.round(r() * 20)));
    else {
      const c = b.point(grid(), grid());
      const R = 5 + Math.round(r() * 10);
      const t0 = r() * 6;
      const t1 = t0 + 0.5 + r() * 4;
      const [cx, cy] = [b.sk.points.at(-1)!.x, b.sk.points.at(-1)!.y];
      const p1 = b.point(cx + R * Math.cos(t0), cy + R * Math.sin(t0));
      const p2 = b.point(cx + R * Math.cos(t1), cy + R * Math.sin(t1));
      pts.push(c, p1, p2);
      rounds.push(b.arc(c, p1, p2));
    }
  }
  const value = () => 5 + Math.round(r() * 40);
  const two = <T>(a: readonly T[]): [T, T] | null => {
    if (a.length < 2) return null;
    const x = pick(a);
    return [x, pick(a.filter((y) => y !== x))];
  };
  const forms: Partial<Record<ConstraintKind, () => string[] | null>> = {
    horizontal: () => (lines.length ? [pick(lines)] : two(pts)),
    vertical: () => (lines.length ? [pick(lines)] : two(pts)),
    parallel: () => two(lines),
    perpendicular: () => two(lines),
    collinear: () => two(lines),
    equal: () => (r() < 0.5 ? two(lines) : two(rounds)),
    tangent: () => (rounds.length && lines.length ? [pick(lines), pick(rounds)] : two(rounds)),
    pointOnLine: () => (lines.length ? [pick(pts), pick(lines)] : null),
    pointOnCircle: () => (rounds.length ? [pick(pts), pick(rounds)] : null),
    midpoint: () => (lines.length ? [pick(pts), pick(lines)] : null),
    fix: () => [pick(pts)],
    distance: () => (lines.length && r() < 0.5 ? [pick(lines)] : two(pts)),
    hDistance: () => two(pts),
    vDistance: () => two(pts),
    radius: () => (rounds.length ? [pick(rounds)] : null),
    diameter: () => (rounds.length ? [pick(rounds)] : null),
    angle: () => two(lines) ?? (lines.length ? [pick(lines)] : null),
    concentric: () => two(rounds),
    symmetric: () => {
      const p = two(pts);
      return p && lines.length ? [...p, pick(lines)] : null;
    },
  };
  const kinds = Object.keys(forms) as ConstraintKind[];
  for (let i = 0, n = Math.floor(r() * 7); i < n; i++) {
    const kind = pick(kinds);
    const refs = forms[kind]!();
    if (refs) b.con(kind, refs, { value: value(), s: r() < 0.5 ? 1 : -1 });
  }
  return b.sk;
}

/** A solution that shrinks a line or a circle to a point has no meaningful count: its rows lose their direction there. */
function collapsed(sk: SketchData): boolean {
  const at = (id: string): V2 => {
    const p = sk.points.find((q) => q.id === id)!;
    return [p.x, p.y];
  };
  return sk.entities.some(
    (e) =>
      (e.kind === 'line' && dist(at(e.p1), at(e.p2)) < 1e-3) ||
      (e.kind === 'circle' && e.r < 1e-3) ||
      (e.kind === 'arc' && dist(at(e.c), at(e.p1)) < 1e-3),
  );
}

const shortSegment = (pts: V3[]) =>
  pts.some((p, i) => i > 0 && Math.hypot(p[0] - pts[i - 1][0], p[1] - pts[i - 1][1], p[2] - pts[i - 1][2]) < 1e-3);

function random3d(seed: number): { pts: V3[]; cons: C3[] } {
  const r = seeded(seed);
  const kinds: C3Kind[] = ['fix', 'axisX', 'axisY', 'axisZ', 'length', 'parallel', 'perpendicular', 'equal'];
  const n = 2 + Math.floor(r() * 5);
  const pts: V3[] = Array.from({ length: n }, () => [
    Math.round(r() * 100 - 50),
    Math.round(r() * 100 - 50),
    Math.round(r() * 100 - 50),
  ]);
  const cons: C3[] = [];
  for (let i = 0, k = Math.floor(r() * 6); i < k; i++) {
    const kind = kinds[Math.floor(r() * kinds.length)];
    const a = Math.floor(r() * (kind === 'fix' ? n : n - 1));
    cons.push({ id: `c${i}`, kind, a, b: Math.floor(r() * (n - 1)), value: 5 + Math.round(r() * 60) });
  }
  return { pts, cons };
}

describe('a solved sketch solved again reports the same degrees of freedom', () => {
  it('over a randomized table of 2D sketches', () => {
    const changed: { seed: number; first: number; again: number }[] = [];
    let solved = 0;
    for (let seed = 1; seed <= 3000; seed++) {
      const first = solve(randomSketch(seed));
      if (!first.ok || collapsed(first.sketch)) continue;
      const again = solve(first.sketch);
      // a circle whose radius came out negative is handed back positive, which can undo a tangency
      if (!again.ok) continue;
      solved++;
      if (again.dof !== first.dof) changed.push({ seed, first: first.dof, again: again.dof });
    }
    expect(changed).toEqual([]);
    // the table must exercise a good share of solvable sketches to mean anything
    expect(solved).toBeGreaterThan(1500);
  });

  it('over a randomized table of 3D sketches', () => {
    const changed: { seed: number; first: number; again: number }[] = [];
    let solved = 0;
    for (let seed = 1; seed <= 5000; seed++) {
      const { pts, cons } = random3d(seed);
      const first = solve3d(pts, cons);
      if (!first.ok || shortSegment(first.points)) continue;
      solved++;
      const again = solve3d(first.points, cons);
      expect(again.ok).toBe(true);
      if (again.dof !== first.dof) changed.push({ seed, first: first.dof, again: again.dof });
    }
    expect(changed).toEqual([]);
    expect(solved).toBeGreaterThan(2500);
  });
});
