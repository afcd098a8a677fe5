import { describe, expect, it } from 'vitest';
import { SketchBuilder } from './builder';
import {
  applyPicks,
  autoConstrain,
  autoConstrainText,
  constraintFromPicks,
  constraintPrompt,
  deleteConstraintsOf,
  deletedText,
  mergePoints,
  MSG_CONFLICT,
  type ConstraintTool,
  type PickResult,
} from './constrain';
import { fixtureEditor } from './editorFixture';
import { dist } from './geom2';
import { glyphLayout, glyphTitle, measureLines } from './measure';
import type { SketchData, V2 } from './types';

const at = (sk: SketchData, id: string): V2 => {
  const p = sk.points.find((q) => q.id === id)!;
  return [p.x, p.y];
};

/** A sketch with a bit of everything to pick. */
function scene() {
  const b = new SketchBuilder();
  const p = b.point(0, 30);
  const q = b.point(20, 31);
  const ptEnt = b.add({ kind: 'point', p: b.point(5, 40) }, 'pt');
  const l1 = b.line(b.point(0, 0), b.point(30, 1));
  const l2 = b.line(b.point(0, 10), b.point(30, 12));
  const c1 = b.circle(b.point(60, 0), 10);
  const c2 = b.circle(b.point(90, 0), 8);
  const inner = b.circle(b.point(62, 1), 3);
  const arcC = b.point(60, 40);
  const arc = b.arc(arcC, b.point(70, 40), b.point(60, 50));
  const sp = b.add({ kind: 'spline', pts: [b.point(0, 60), b.point(10, 65), b.point(20, 60)] }, 'sp');
  return {
    sk: b.sk,
    p,
    q,
    ptEnt,
    l1,
    l2,
    c1,
    c2,
    inner,
    arc,
    sp,
    ptOf: (e: string) => (b.sk.entities.find((x) => x.id === e) as { p: string }).p,
  };
}

describe('constraint tools', () => {
  const s = scene();
  const P = s.ptOf(s.ptEnt);
  it.each<[ConstraintTool, string[], PickResult]>([
    ['horizontal', [s.l1], { do: 'add', cons: [{ kind: 'horizontal', refs: [s.l1] }] }],
    ['vertical', [s.p], { do: 'wait' }],
    ['vertical', [s.p, s.q], { do: 'add', cons: [{ kind: 'vertical', refs: [s.p, s.q] }] }],
    ['horizontal', [s.p, s.l1], { do: 'clear' }],
    ['fix', [s.l1], { do: 'clear' }],
    ['fix', [s.ptEnt], { do: 'add', cons: [{ kind: 'fix', refs: [P] }] }],
    ['coincident', [s.p, s.q], { do: 'merge', keep: s.p, drop: s.q }],
    ['coincident', [s.l1, s.p], { do: 'add', cons: [{ kind: 'pointOnLine', refs: [s.p, s.l1] }] }],
    ['coincident', [s.ptEnt, s.arc], { do: 'add', cons: [{ kind: 'pointOnCircle', refs: [P, s.arc] }] }],
    ['coincident', [s.l1, s.l2], { do: 'clear' }],
    ['midpoint', [s.l2, s.q], { do: 'add', cons: [{ kind: 'midpoint', refs: [s.q, s.l2] }] }],
    ['parallel', [s.l1, s.l2], { do: 'add', cons: [{ kind: 'parallel', refs: [s.l1, s.l2] }] }],
    ['perpendicular', [s.l1, s.l1], { do: 'clear' }],
    ['collinear', [s.l1, s.c1], { do: 'clear' }],
    ['concentric', [s.c1, s.arc], { do: 'add', cons: [{ kind: 'concentric', refs: [s.c1, s.arc] }] }],
    ['equal', [s.c1, s.arc], { do: 'add', cons: [{ kind: 'equal', refs: [s.c1, s.arc] }] }],
    ['equal', [s.c1, s.l1], { do: 'clear' }],
    ['tangent', [s.c1, s.c2], { do: 'add', cons: [{ kind: 'tangent', refs: [s.c1, s.c2], s: 1 }] }],
    ['tangent', [s.c1, s.inner], { do: 'add', cons: [{ kind: 'tangent', refs: [s.c1, s.inner], s: -1 }] }],
    ['tangent', [s.l1, s.l2], { do: 'clear' }],
    ['smooth', [s.sp, s.arc], { do: 'clear' }],
    ['symmetric', [s.p, s.q], { do: 'wait' }],
    ['symmetric', [s.p, s.q, s.l1], { do: 'add', cons: [{ kind: 'symmetric', refs: [s.p, s.q, s.l1] }] }],
    ['symmetric', [s.l1], { do: 'clear' }],
    ['symmetric', [s.p, s.q, s.c1], { do: 'clear' }],
  ])('%s on %j', (tool, picks, want) => {
    expect(constraintFromPicks(s.sk, tool, picks)).toEqual(want);
  });

  it('the coincident tool merges two separate points into one, keeping a fixed one', () => {
    const b = new SketchBuilder();
    const a = b.point(0, 0);
    const c = b.point(10, 0);
    const d = b.point(10.5, 0.5);
    const e = b.point(20, 5);
    const l1 = b.line(a, c);
    const l2 = b.line(d, e);
    b.con('distance', [l2], { value: 12 });
    const ed = fixtureEditor(b.sk);
    expect(applyPicks(ed.sk, 'coincident', [c, d], ed.commit, ed.newId)).toEqual({ done: true });
    expect(ed.sk.points.map((p) => p.id)).not.toContain(d);
    expect(ed.sk.entities.find((x) => x.id === l2)).toMatchObject({ p1: c });
    expect(ed.sk.entities.find((x) => x.id === l1)).toMatchObject({ p2: c });
    // merging with the origin keeps the origin, whichever is picked first
    const merged = mergePoints(ed.sk, a, 'o');
    expect(merged.points.map((p) => p.id)).not.toContain(a);
    expect(merged.entities.find((x) => x.id === l1)).toMatchObject({ p1: 'o' });
  });

  it('tangent of a line and a circle moves the near end onto the circle', () => {
    const b = new SketchBuilder();
    const c = b.point(0, 0, true);
    const ci = b.circle(c, 10);
    b.con('radius', [ci], { value: 10 });
    const near = b.point(3, 13);
    const l = b.line(near, b.point(40, 14));
    const ed = fixtureEditor(b.sk);
    expect(applyPicks(ed.sk, 'tangent', [l, ci], ed.commit, ed.newId)).toEqual({ done: true });
    expect(ed.sk.constraints.slice(-2).map((x) => x.kind)).toEqual(['tangent', 'pointOnCircle']);
    expect(dist(at(ed.sk, near), [0, 0])).toBeCloseTo(10, 6);
  });

  it('falls back to the tangent alone when the touching end cannot move, and reports a conflict', () => {
    const b = new SketchBuilder();
    const ci = b.circle(b.point(0, 0, true), 10);
    b.con('radius', [ci], { value: 10 });
    const l = b.line(b.point(-20, 10), b.point(20, 10));
    const ed = fixtureEditor(b.sk);
    // the end nearer the circle is fixed off it: the pair is rejected, the tangent alone holds
    ed.sk = { ...ed.sk, points: ed.sk.points.map((p) => (p.x === -20 ? { ...p, fixed: true } : p)) };
    expect(applyPicks(ed.sk, 'tangent', [ci, l], ed.commit, ed.newId)).toEqual({ done: true });
    expect(ed.sk.constraints.map((x) => x.kind)).toEqual(['radius', 'tangent']);
    const before = ed.sk;
    expect(applyPicks(ed.sk, 'perpendicular', [l, l], ed.commit, ed.newId)).toEqual({ done: true });
    const l2 = (() => {
      const bb = new SketchBuilder();
      bb.line(bb.point(0, 0, true), bb.point(10, 0, true));
      bb.line(bb.point(0, 5, true), bb.point(10, 6, true));
      return bb.sk;
    })();
    const ed2 = fixtureEditor(l2);
    const [a, c] = ed2.sk.entities.map((e) => e.id);
    expect(applyPicks(ed2.sk, 'parallel', [a, c], ed2.commit, ed2.newId)).toEqual({ done: true, error: MSG_CONFLICT });
    expect(ed.sk).toBe(before);
  });

  it('prompts name the second item by tool', () => {
    expect(constraintPrompt('parallel', 1).step).toBe('Click the second line');
    expect(constraintPrompt('equal', 0).step).toBe('Click the first line or circle');
    expect(constraintPrompt('concentric', 1).step).toBe('Click the second circle or arc');
    expect(constraintPrompt('midpoint', 0).step).toBe('Click the first items');
    expect(constraintPrompt('vertical', 0).tip).toBe(
      'Makes it vertical  ·  applied at once - click the next one, or OK / Esc when done',
    );
    expect(constraintPrompt('horizontal', 1).tip).toBe(
      'Makes it horizontal  ·  applied at once - click the next one, or OK / Esc when done',
    );
  });
});

describe('Delete Constraints', () => {
  it("on a rectangle's side removes its horizontal and everything on its ends, not its length", () => {
    const b = new SketchBuilder();
    const r = b.rect(0, 0, 40, 20);
    const len = b.con('distance', [r.l[0]], { value: 40 });
    const fixA = b.con('fix', [r.p[0]]);
    const far = b.con('fix', [r.p[2]]);
    const { sketch, n } = deleteConstraintsOf(b.sk, [r.l[0]]);
    // the side's horizontal and the fix on its first corner; the verticals name the other sides
    expect(n).toBe(2);
    expect(sketch.constraints.filter((c) => c.kind === 'vertical')).toHaveLength(2);
    const kept = sketch.constraints.map((c) => c.id);
    expect(kept).toContain(len);
    expect(kept).toContain(far);
    expect(kept).not.toContain(fixA);
    expect(sketch.constraints.filter((c) => c.kind === 'horizontal').map((c) => c.refs)).toEqual([[r.l[2]]]);
    expect([deletedText(1), deletedText(4)]).toEqual(['Deleted 1 constraint', 'Deleted 4 constraints']);
    expect(deleteConstraintsOf(b.sk, [len]).n).toBe(0);
  });
});

describe('Auto Constrain', () => {
  const px = 0.1;
  const tol = 0.75 * 8 * px;
  it.each([
    { name: 'ends 3 pixels apart are merged', gap: 3, tilt: 10, want: 1 },
    { name: 'ends 7 pixels apart stay apart', gap: 7, tilt: 10, want: 0 },
    { name: 'a line 1.5° off horizontal becomes horizontal', gap: 20, tilt: 1.5, want: 1 },
    { name: 'both at once', gap: 3, tilt: 1.5, want: 2 },
  ])('$name', ({ gap, tilt, want }) => {
    const b = new SketchBuilder();
    const t = (tilt * Math.PI) / 180;
    const a = b.point(-40, -20);
    const end = b.point(0, 0);
    const l1 = b.line(a, end);
    const start = b.point(gap * px * 0.6, gap * px * 0.8);
    const l2 = b.line(start, b.point(gap * px * 0.6 + 30 * Math.cos(t), gap * px * 0.8 + 30 * Math.sin(t)));
    const ed = fixtureEditor(b.sk);
    const n = autoConstrain(ed.read, null, tol, ed.commit, ed.newId);
    expect(n).toBe(want);
    expect(ed.commits).toBe(want);
    const e2 = ed.sk.entities.find((e) => e.id === l2) as { p1: string; p2: string };
    if (gap === 3) expect(e2.p1).toBe(end);
    if (tilt === 1.5) expect(at(ed.sk, e2.p1)[1]).toBeCloseTo(at(ed.sk, e2.p2)[1], 9);
    expect(ed.sk.entities.find((e) => e.id === l1)).toMatchObject({ p1: a, p2: end });
  });

  it('leaves a line already dimensioned by an angle, and works on the selection only', () => {
    const b = new SketchBuilder();
    const l1 = b.line(b.point(0, 0), b.point(30, 0.5));
    const l2 = b.line(b.point(0, 10), b.point(0.5, 40));
    b.con('angle', [l1], { value: 1, s: 1 });
    const ed = fixtureEditor(b.sk);
    expect(autoConstrain(ed.read, [l1], 0.6, ed.commit, ed.newId)).toBe(0);
    expect(autoConstrain(ed.read, null, 0.6, ed.commit, ed.newId)).toBe(1);
    expect(ed.sk.constraints.at(-1)).toMatchObject({ kind: 'vertical', refs: [l2] });
    expect(autoConstrainText(0)).toBe('Auto Constrain: nothing to add');
    expect(autoConstrainText(2)).toBe('Auto Constrain: added 2 constraints');
  });

  it('a straightening the solver rejects is not counted', () => {
    const b = new SketchBuilder();
    b.line(b.point(0, 0, true), b.point(30, 0.5, true));
    const ed = fixtureEditor(b.sk);
    expect(autoConstrain(ed.read, null, 0.6, ed.commit, ed.newId)).toBe(0);
    expect(ed.sk.constraints).toEqual([]);
  });
});

describe('Measure', () => {
  const s = scene();
  const b = new SketchBuilder();
  const l = b.line(b.point(0, 0), b.point(30, 40));
  const par = b.line(b.point(0, 10), b.point(30, 50));
  const ang = b.line(b.point(0, 0), b.point(-10, 0));
  const ci = b.circle(b.point(50, 0), 10);
  const arc = b.arc(b.point(0, -50), b.point(10, -50), b.point(0, -40));
  const p = b.point(3, 4);
  it.each<[string, string[], string[]]>([
    ['a line', [l], ['Length  50 mm', 'Angle   53.13°', 'Δx 30   Δy 40']],
    ['a point', [p], ['Point', 'X 3   Y 4']],
    ['a circle', [ci], ['Circle', 'Ø 20   R 10', `Circumference ${Number((20 * Math.PI).toFixed(3))}`]],
    ['an arc', [arc], ['Arc', 'R 10   Ø 20', `Sweep 90°   Length ${Number((5 * Math.PI).toFixed(3))}`]],
    ['parallel lines', [l, par], ['Parallel lines', 'Distance 6 mm']],
    ['two lines at an angle', [l, ang], ['Angle 126.87°   (53.13°)']],
    ['a line and a circle', [ci, ang], ['Distance to line 0 mm']],
    ['two centres', [p, ci], ['Distance 47.17 mm', 'Δx 47   Δy 4']],
  ])('%s', (_n, picks, want) => {
    expect(measureLines(b.sk, picks, 'mm')).toEqual(want);
  });

  it('writes lengths in the document unit and names other kinds', () => {
    expect(measureLines(b.sk, [l], 'in')[0]).toBe('Length  1.969 in');
    expect(measureLines(s.sk, [s.sp], 'mm')).toEqual(['Spline - pick a second item for distance']);
  });
});

describe('constraint glyphs', () => {
  it('stack on a shared anchor 21 pixels apart, with a second glyph on a paired line', () => {
    const b = new SketchBuilder();
    const r = b.rect(0, 0, 40, 20);
    const ci = b.circle(b.point(100, 0), 5);
    const par = b.con('parallel', [r.l[0], r.l[2]]);
    const fix = b.con('fix', [r.p[1]]);
    const sym = b.con('symmetric', [r.p[0], r.p[1], r.l[3]]);
    b.con('radius', [ci], { value: 5 });
    const tan = b.con('tangent', [ci, r.l[1]]);
    const g = glyphLayout(b.sk, [par]);
    const of = (key: string) => g.find((x) => x.key === key)!;
    // bottom side: its horizontal, then the parallel
    expect(of(par)).toMatchObject({ at: [20, 0], dx: 33, dy: -12, selected: true, title: 'Parallel constraint' });
    expect(of(`${par}#2`)).toMatchObject({ at: [20, 20], dx: 33 });
    expect(of(fix)).toMatchObject({ at: [40, 0], dx: 12 });
    // the symmetric hangs from its line, after that line's vertical
    expect(of(sym)).toMatchObject({ at: [0, 10], dx: 33, selected: false });
    expect(of(tan)).toMatchObject({ at: [100, 5], dx: 12 });
    expect(of(`${tan}#2`)).toMatchObject({ at: [40, 10], dx: 33 });
    expect(g.some((x) => x.kind === 'radius')).toBe(false);
    expect(glyphTitle('pointOnLine')).toBe('Point On Line constraint');
  });
});
