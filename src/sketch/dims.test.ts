import { describe, expect, it } from 'vitest';
import { SketchBuilder } from './builder';
import {
  confirmDimension,
  dimensionFor,
  dimLabel,
  dimShape,
  editDimensionValue,
  editFields,
  existingDimension,
  measure,
  MSG_BAD_VALUE,
  MSG_DRIVEN,
  MSG_NOT_POSITIVE,
  msgCircular,
  placeAt,
  prepareDims,
  toggleDriven,
  MSG_DRIVING_REJECTED,
} from './dims';
import { fixtureEditor } from './editorFixture';
import { solve } from './solver';
import type { SkConstraint, SketchData, V2 } from './types';

const dofOf = (sk: SketchData) => solve(sk).dof;

const con = (sk: SketchData, id: string) => sk.constraints.find((c) => c.id === id)!;
const at = (sk: SketchData, id: string): V2 => {
  const p = sk.points.find((q) => q.id === id)!;
  return [p.x, p.y];
};

/** A rectangle 40 × 20 with its corner on the origin: four lines, horizontal and vertical, one corner fixed. */
function rectangle() {
  const b = new SketchBuilder();
  const r = b.rect(0, 0, 40, 20);
  b.con('coincident', [r.p[0], 'o']);
  return { b, ...r };
}

describe('measure', () => {
  const b = new SketchBuilder();
  const o = b.point(0, 0);
  const l = b.line(o, b.point(30, 40));
  const back = b.line(b.point(10, 10), b.point(0, 0));
  const ci = b.circle(b.point(5, 5), 7);
  const ac = b.point(20, 0);
  const arc = b.arc(ac, b.point(26, 0), b.point(20, 6));
  const q = b.point(0, 10);
  it.each<[string, Omit<SkConstraint, 'id'>, number]>([
    ['a line length', { kind: 'distance', refs: [l] }, 50],
    ['a point from the infinite line', { kind: 'distance', refs: [q, l] }, 6],
    ['the line first, then the point', { kind: 'distance', refs: [l, q] }, 6],
    ['two centres', { kind: 'distance', refs: [ci, arc] }, Math.hypot(15, 5)],
    ['a horizontal distance', { kind: 'hDistance', refs: [arc, q], s: -1 }, 20],
    ['a vertical distance', { kind: 'vDistance', refs: [q, ci] }, 5],
    ['a circle diameter', { kind: 'diameter', refs: [ci] }, 14],
    ['an arc radius from its centre to p1', { kind: 'radius', refs: [arc] }, 6],
    ['one line from the x axis', { kind: 'angle', refs: [l] }, (Math.atan2(40, 30) * 180) / Math.PI],
    ['a line pointing down-left, in [0, 360)', { kind: 'angle', refs: [back] }, 225],
    ['two lines, absolute', { kind: 'angle', refs: [l, back] }, 180 - (Math.atan2(40, 30) * 180) / Math.PI + 45],
  ])('%s', (_n, c, want) => {
    expect(measure(b.sk, { id: 'x', ...c })).toBeCloseTo(want, 9);
  });
});

describe('names and expressions', () => {
  it('names new dimensions after the highest number, whatever the case', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0), b.point(10, 0));
    const ci = b.circle(b.point(0, 0), 3);
    b.con('distance', [l], { value: 10, name: 'D5' });
    b.con('horizontal', [l]);
    const n1 = b.con('diameter', [ci], { value: 6 });
    b.con('distance', [l], { value: 10, name: 'd0', driven: true });
    const n2 = b.con('radius', [ci], { value: 3, driven: true });
    const out = prepareDims(b.sk, false).sketch;
    expect([con(out, n1).name, con(out, n2).name]).toEqual(['d6', 'd7']);
    expect(out.constraints.filter((c) => c.kind === 'horizontal')[0].name).toBeUndefined();
  });

  it('a length typed as d0 * 2 follows d0 when d0 is edited', () => {
    const b = new SketchBuilder();
    const l1 = b.line(b.point(0, 0, true), b.point(10, 0));
    const l2 = b.line(b.point(0, 5, true), b.point(12, 5));
    b.con('horizontal', [l1]);
    b.con('horizontal', [l2]);
    const d0 = b.con('distance', [l1], { value: 10, name: 'd0' });
    const ed = fixtureEditor(b.sk);
    const c1: SkConstraint = { id: 'c1', kind: 'distance', refs: [l2] };
    expect(confirmDimension(ed.sk, c1, 'd0 * 2', 'mm', ed.commit, dofOf)).toEqual({});
    expect(con(ed.sk, 'c1')).toMatchObject({ value: 20, expr: 'd0 * 2', name: 'd1' });
    expect(editDimensionValue(ed.sk, d0, '15', 'mm', ed.commit)).toEqual({});
    expect(con(ed.sk, 'c1').value).toBeCloseTo(30, 9);
    expect(measure(ed.sk, con(ed.sk, 'c1'))).toBeCloseTo(30, 6);
    expect(dimLabel(ed.sk, con(ed.sk, 'c1'), 'mm')).toBe('fx: 30');
    expect(editFields(ed.sk, con(ed.sk, 'c1'), 'mm')).toEqual({ label: 'd1', value: 'd0 * 2', unit: 'mm' });
    expect(editFields(ed.sk, con(ed.sk, d0), 'mm')).toEqual({ label: 'd0', value: '15', unit: 'mm' });
  });

  it.each([
    { order: 'd0 first', d0First: true, named: 'd1' },
    { order: 'd1 first', d0First: false, named: 'd0' },
  ])('a circular edit is refused and names where the cycle closed ($order)', ({ d0First, named }) => {
    const b = new SketchBuilder();
    const l1 = b.line(b.point(0, 0, true), b.point(10, 0));
    const l2 = b.line(b.point(0, 5, true), b.point(11, 5));
    b.con('horizontal', [l1]);
    b.con('horizontal', [l2]);
    const c0: Omit<SkConstraint, 'id'> = { kind: 'distance', refs: [l1], value: 10, name: 'd0' };
    const c1: Omit<SkConstraint, 'id'> = { kind: 'distance', refs: [l2], value: 11, name: 'd1', expr: 'd0 + 1' };
    const ids = d0First
      ? [b.con(c0.kind, c0.refs, c0), b.con(c1.kind, c1.refs, c1)]
      : [b.con(c1.kind, c1.refs, c1), b.con(c0.kind, c0.refs, c0)];
    const d0 = d0First ? ids[0] : ids[1];
    const ed = fixtureEditor(b.sk);
    const before = ed.sk;
    expect(editDimensionValue(ed.sk, d0, 'd1', 'mm', ed.commit)).toEqual({ error: msgCircular(named) });
    expect(ed.sk).toBe(before);
  });

  it('deleting d0 drops the expression that used it; the dimension keeps its value and name', () => {
    const b = new SketchBuilder();
    const l1 = b.line(b.point(0, 0, true), b.point(10, 0));
    const l2 = b.line(b.point(0, 5, true), b.point(20, 5));
    const d0 = b.con('distance', [l1], { value: 10, name: 'd0' });
    const d1 = b.con('distance', [l2], { value: 20, name: 'd1', expr: 'd0 * 2' });
    const d2 = b.con('distance', [l1, l2], { value: 5, name: 'd2', expr: 'd1 / 4', driven: true });
    const gone = { ...b.sk, constraints: b.sk.constraints.filter((c) => c.id !== d0) };
    const out = prepareDims(gone, false);
    expect(out.failed).toBeNull();
    expect(con(out.sketch, d1)).toEqual({ id: d1, kind: 'distance', refs: [l2], value: 20, name: 'd1' });
    // a driven dimension is measured, its expression is not evaluated
    expect(con(out.sketch, d2).expr).toBe('d1 / 4');
    expect(prepareDims(gone, true).failed).toBe('d1');
  });

  it('a dimension whose parameter failed still evaluates once that expression was dropped', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0, true), b.point(10, 0));
    const ci = b.circle(b.point(0, 0, true), 3);
    const bad = b.con('distance', [l], { value: 10, name: 'd0', expr: 'dx + 1' });
    const dep = b.con('diameter', [ci], { value: 6, name: 'd1', expr: 'd0 / 2' });
    const out = prepareDims(b.sk, false).sketch;
    expect(con(out, bad).expr).toBeUndefined();
    expect(con(out, dep)).toMatchObject({ value: 5, expr: 'd0 / 2' });
  });

  it.each([
    { unit: 'in' as const, text: 'd0 + 1', want: 25.4 * 3, exprUnit: 'in' },
    { unit: 'mm' as const, text: 'd0 + 1', want: 50.8 + 1, exprUnit: undefined },
    { unit: 'in' as const, text: '2 * d1', want: 2 * 30, exprUnit: undefined },
  ])('in a $unit document "$text" is read in the unit it was typed in', ({ unit, text, want, exprUnit }) => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0, true), b.point(50.8, 0));
    const l2 = b.line(b.point(0, 9, true), b.point(70, 9));
    const l3 = b.line(b.point(0, -9, true), b.point(20, -5));
    const l4 = b.line(b.point(0, -20, true), b.point(10, -20));
    b.con('horizontal', [l]);
    b.con('horizontal', [l2]);
    b.con('distance', [l], { value: 50.8, name: 'd0' });
    b.con('angle', [l3], { value: 30, name: 'd1', s: 1 });
    const ed = fixtureEditor(b.sk);
    const c: SkConstraint = text.includes('d1')
      ? { id: 'n', kind: 'angle', refs: [l4], s: 1 }
      : { id: 'n', kind: 'distance', refs: [l2] };
    expect(confirmDimension(ed.sk, c, text, unit, ed.commit, dofOf)).toEqual({});
    const out = con(ed.sk, 'n');
    expect(out.value).toBeCloseTo(want, 9);
    expect(out.expr).toBe(text);
    expect(out.exprUnit).toBe(exprUnit);
    expect(measure(ed.sk, out)).toBeCloseTo(want, 6);
    // the next commit evaluates it the same way
    expect(con(prepareDims(ed.sk, false).sketch, 'n').value).toBeCloseTo(want, 9);
  });
});

describe('typed values', () => {
  const b = new SketchBuilder();
  const l = b.line(b.point(0, 0, true), b.point(10, 0));
  b.con('horizontal', [l]);
  const base = b.sk;
  it.each([
    ['abc', MSG_BAD_VALUE],
    ['', MSG_BAD_VALUE],
    ['0', MSG_NOT_POSITIVE],
    ['5 - 8', MSG_NOT_POSITIVE],
  ])('"%s" keeps the box open with its message', (text, error) => {
    const ed = fixtureEditor(base);
    expect(confirmDimension(ed.sk, { id: 'n', kind: 'distance', refs: [l] }, text, 'mm', ed.commit, dofOf)).toEqual({
      error,
    });
    expect(ed.sk.constraints).toHaveLength(1);
  });

  it('an angle may be zero or negative and is read in degrees', () => {
    const ed = fixtureEditor(base);
    expect(confirmDimension(ed.sk, { id: 'n', kind: 'angle', refs: [l], s: 1 }, '-45', 'mm', ed.commit, dofOf)).toEqual(
      {
        info: MSG_DRIVEN,
      },
    );
    const b2 = new SketchBuilder();
    const l2 = b2.line(b2.point(0, 0, true), b2.point(10, 0));
    const ed2 = fixtureEditor(b2.sk);
    expect(
      confirmDimension(ed2.sk, { id: 'n', kind: 'angle', refs: [l2], s: 1 }, '90 / 2', 'mm', ed2.commit, dofOf),
    ).toEqual({});
    const p2 = at(ed2.sk, (ed2.sk.entities[0] as { p2: string }).p2);
    expect(Math.atan2(p2[1], p2[0]) * (180 / Math.PI)).toBeCloseTo(45, 6);
    // a text that evaluates without parameters is a plain value, not an expression
    expect(con(ed2.sk, 'n').expr).toBeUndefined();
  });
});

describe('driving and driven', () => {
  it('a fourth dimension on a fully dimensioned rectangle is placed driven and follows the geometry', () => {
    const { b, l } = rectangle();
    const w = b.con('distance', [l[0]], { value: 40 });
    b.con('distance', [l[1]], { value: 20 });
    const ed = fixtureEditor(b.sk);
    expect(ed.sk.constraints.filter((c) => c.name).length).toBe(2);
    const extra: SkConstraint = { id: 'n', kind: 'distance', refs: [l[2]], name: 'keep?', expr: 'd0' };
    expect(confirmDimension(ed.sk, extra, '55', 'mm', ed.commit, dofOf)).toEqual({ info: MSG_DRIVEN });
    const placed = con(ed.sk, 'n');
    expect(placed).toMatchObject({ driven: true, value: 40 });
    expect(placed.expr).toBeUndefined();
    expect(placed.name).toBe('d2');
    expect(dimLabel(ed.sk, placed, 'mm')).toBe('(40)');
    expect(editDimensionValue(ed.sk, w, '70', 'mm', ed.commit)).toEqual({});
    expect(dimLabel(ed.sk, con(ed.sk, 'n'), 'mm')).toBe('(70)');
    expect(con(ed.sk, 'n').value).toBeCloseTo(70, 9);
    expect(toggleDriven(ed.sk, 'n', ed.commit, dofOf)).toEqual({ error: MSG_DRIVING_REJECTED });
    expect(toggleDriven(ed.sk, w, ed.commit, dofOf)).toEqual({});
    expect(con(ed.sk, w).driven).toBe(true);
    expect(con(ed.sk, w).value).toBeCloseTo(70, 6);
    expect(toggleDriven(ed.sk, 'n', ed.commit, dofOf)).toEqual({});
    expect(con(ed.sk, 'n').driven).toBeUndefined();
  });

  it('a fourth dimension confirmed at its measured value is placed driven, and the others stay editable', () => {
    const { b, l } = rectangle();
    const w = b.con('distance', [l[0]], { value: 40 });
    b.con('distance', [l[1]], { value: 20 });
    const ed = fixtureEditor(b.sk);
    expect(dofOf(ed.sk)).toBe(0);
    // Enter on the pre-filled value: the geometry already agrees, so the solver alone would take it
    const extra: SkConstraint = { id: 'n', kind: 'distance', refs: [l[2]] };
    expect(confirmDimension(ed.sk, extra, '40', 'mm', ed.commit, dofOf)).toEqual({ info: MSG_DRIVEN });
    expect(con(ed.sk, 'n')).toMatchObject({ driven: true, value: 40 });
    expect(dimLabel(ed.sk, con(ed.sk, 'n'), 'mm')).toBe('(40)');
    expect(editDimensionValue(ed.sk, w, '55', 'mm', ed.commit)).toEqual({});
    expect(dimLabel(ed.sk, con(ed.sk, 'n'), 'mm')).toBe('(55)');
  });

  it('a dimension that fixes something new is placed driving', () => {
    const { b, l } = rectangle();
    b.con('distance', [l[0]], { value: 40 });
    const ed = fixtureEditor(b.sk);
    expect(confirmDimension(ed.sk, { id: 'n', kind: 'distance', refs: [l[1]] }, '20', 'mm', ed.commit, dofOf)).toEqual(
      {},
    );
    expect(con(ed.sk, 'n').driven).toBeUndefined();
    expect(dofOf(ed.sk)).toBe(0);
  });

  it('an edit the solver rejects changes nothing', () => {
    const b = new SketchBuilder();
    const p = b.point(0, 0, true);
    const q = b.point(10, 0, true);
    const l = b.line(p, q);
    const d = b.con('distance', [l], { value: 10 });
    const ed = fixtureEditor(b.sk);
    const before = ed.sk;
    expect(editDimensionValue(ed.sk, d, '12', 'mm', ed.commit)).toEqual({ error: 'Could not solve with that value' });
    expect(ed.sk).toBe(before);
  });
});

describe('picking and placing', () => {
  const b = new SketchBuilder();
  const p = b.point(0, 0);
  const q = b.point(30, 10);
  const h1 = b.line(b.point(0, 20), b.point(40, 20));
  const h2 = b.line(b.point(5, 30), b.point(30, 30.001));
  const slant = b.line(b.point(0, 0), b.point(10, 10));
  const down = b.line(b.point(0, 0), b.point(10, -10));
  const ci = b.circle(q, 4);
  const sk = b.sk;

  it.each<[string, string, string, Partial<SkConstraint> | null]>([
    ['two parallel lines', h1, h2, { kind: 'distance', refs: [(sk.entities[1] as { p1: string }).p1, h1] }],
    ['two lines at an angle, counter-clockwise', h1, slant, { kind: 'angle', refs: [h1, slant], s: 1 }],
    ['two lines at an angle, clockwise', h1, down, { kind: 'angle', refs: [h1, down], s: -1 }],
    ['a point and a line', p, h1, { kind: 'distance', refs: [p, h1] }],
    ['a line and a point', h1, p, { kind: 'distance', refs: [p, h1] }],
    ['a point and a circle', p, ci, { kind: 'distance', refs: [p, ci] }],
    ['a circle and its own centre', ci, q, null],
    ['a line and a circle', h1, ci, null],
  ])('%s', (_n, a, c, want) => {
    const got = dimensionFor(sk, a, c);
    if (!want) expect(got).toBeNull();
    else expect(got).toMatchObject(want);
  });

  it.each<[string, V2, string, number | undefined]>([
    ['to the side: vertical', [50, 5], 'vDistance', 1],
    ['above: horizontal', [15, 40], 'hDistance', 1],
    ['diagonally away: aligned', [50, 40], 'distance', undefined],
  ])('a point pair placed %s', (_n, cursor, kind, s) => {
    const placed = placeAt(sk, { id: 'n', kind: 'distance', refs: [p, q] }, cursor, true);
    expect(placed.kind).toBe(kind);
    expect(placed.s).toBe(s);
    expect(measure(sk, placed)).toBeCloseTo(
      kind === 'vDistance' ? 10 : kind === 'hDistance' ? 30 : Math.hypot(30, 10),
      9,
    );
    // the label lies where the cursor put it, across the measuring direction
    const shape = dimShape(sk, placed, 0.1);
    const along = kind === 'vDistance' ? 0 : 1;
    expect(shape.label[along]).toBeCloseTo(kind === 'distance' ? shape.label[along] : cursor[along], 9);
  });

  it('a second point below the first gives the sign -1, and a forced mode wins', () => {
    const placed = placeAt(sk, { id: 'n', kind: 'distance', refs: [q, p] }, [50, 5], true);
    expect([placed.kind, placed.s]).toEqual(['vDistance', -1]);
    expect(placeAt(sk, placed, [50, 5], true, 'h')).toMatchObject({ kind: 'hDistance', s: -1 });
  });

  it('finds an existing driving dimension of the same kind on the same refs', () => {
    const s2 = structuredClone(sk);
    s2.constraints.push({ id: 'dia', kind: 'diameter', refs: [ci], value: 8 });
    s2.constraints.push({ id: 'len', kind: 'distance', refs: [h1], value: 40, driven: true });
    expect(existingDimension(s2, 'radius', [ci])?.id).toBe('dia');
    expect(existingDimension(s2, 'distance', [h1])).toBeNull();
    expect(existingDimension(s2, 'distance', [h1, p])).toBeNull();
  });
});

describe('drawing', () => {
  const wpp = 0.5;
  const b = new SketchBuilder();
  const l = b.line(b.point(0, 0), b.point(40, 0));
  const short = b.line(b.point(0, 10), b.point(5, 10));
  const ci = b.circle(b.point(100, 0), 10);

  it('a horizontal length sits above its line with arrows pointing out, at the default gap', () => {
    const s = dimShape(b.sk, { id: 'n', kind: 'distance', refs: [l] }, wpp);
    expect(s.label).toEqual([20, 22 * wpp]);
    const dimLine = s.lines.at(-1)!;
    expect(dimLine).toEqual([
      [0, 11],
      [40, 11],
    ]);
    // extension lines from 3 px off the line to 5 px beyond the dimension line
    expect(s.lines[0]).toEqual([
      [0, 1.5],
      [0, 13.5],
    ]);
    expect(s.arrows[0][0]).toEqual([0, 11]);
    expect(s.arrows[0][1][0]).toBeCloseTo(10 * wpp, 9);
  });

  it('a short dimension puts its arrows outside pointing in and extends its line', () => {
    const s = dimShape(b.sk, { id: 'n', kind: 'distance', refs: [short], off: [-4, 0] }, wpp);
    const dimLine = s.lines.at(-1)!;
    expect(dimLine[0][0]).toBeCloseTo(-12, 9);
    expect(dimLine[1][0]).toBeCloseTo(17, 9);
    expect(dimLine[0][1]).toBeCloseTo(6, 9);
    expect(s.arrows[0][1][0]).toBeLessThan(0);
  });

  it('a diameter crosses the circle along its offset with a leader to an outside label', () => {
    const s = dimShape(b.sk, { id: 'n', kind: 'diameter', refs: [ci], off: [0, 30] }, wpp);
    expect(s.label).toEqual([100, 30]);
    expect(s.lines[0]).toEqual([
      [100, -10],
      [100, 10],
    ]);
    expect(s.lines[1]).toEqual([
      [100, 10],
      [100, 30],
    ]);
    expect(s.arrows).toHaveLength(2);
    const inside = dimShape(b.sk, { id: 'n', kind: 'radius', refs: [ci], off: [1, 0] }, wpp);
    expect(inside.label).toEqual([103.5, 0]);
    expect(inside.lines).toHaveLength(1);
  });

  it('labels: Ø and R, degrees, driven in parentheses', () => {
    expect(dimLabel(b.sk, { id: 'n', kind: 'diameter', refs: [ci], value: 20 }, 'mm')).toBe('Ø20');
    expect(dimLabel(b.sk, { id: 'n', kind: 'radius', refs: [ci], value: 10 }, 'in')).toBe('R0.394');
    expect(dimLabel(b.sk, { id: 'n', kind: 'angle', refs: [l], value: 12.34567 }, 'mm')).toBe('12.346°');
    expect(dimLabel(b.sk, { id: 'n', kind: 'distance', refs: [l], value: 3, driven: true }, 'mm')).toBe('(40)');
  });
});
