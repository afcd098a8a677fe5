// The dimension, constraint, driven and measure tools and the editor actions, driven by clicks in sketch
// coordinates through the editor's logic and the part store.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { useStore } from '../../model/store';
import { SketchBuilder } from '../../sketch/builder';
import { measure } from '../../sketch/dims';
import type { SkConstraint, SketchData, V2 } from '../../sketch/types';
import { registerConstraintTools } from './constraintTools';
import { openEditor, type TestEditor } from './editorFixture';
import { sketchAction, sketchOverlays, type OverlayLabel } from './framework';
import { pos } from './hits';
import { ICON_ART } from '../../components/ui/iconArt';
import type { SketchToolId } from '../../sketch/toolIds';

let off: (() => void) | null = null;
beforeAll(() => {
  off = registerConstraintTools();
});
afterAll(() => off?.());
let ed: TestEditor | null = null;
afterEach(() => ed?.close());

/** A circle of radius 10 at (50, 0), a horizontal line (0, 0)–(30, 0) and two point entities, fixed or free. */
function parts(fixed = true) {
  const b = new SketchBuilder();
  const c = b.point(50, 0, true);
  const ci = b.circle(c, 10);
  const a = b.point(0, 0, true);
  const l = b.line(a, b.point(30, 0));
  b.con('horizontal', [l]);
  const p = b.point(0, 20, fixed);
  const q = b.point(30, 30, fixed);
  b.add({ kind: 'point', p }, 'pt');
  b.add({ kind: 'point', p: q }, 'pt');
  return { sk: b.sk, ci, l, p, q };
}

const dims = (e: TestEditor) => e.sketch().constraints.filter((c) => c.name);
const labels = (e: TestEditor): OverlayLabel[] =>
  sketchOverlays().flatMap(
    (o) => o(e.sketch(), e.core, { sel: e.core.selection(), dof: 0, ok: true, showConstraints: true }).labels ?? [],
  );

type Step = V2 | { move: V2 } | { answer: string; mode?: 'aligned' | 'h' | 'v' } | 'escape';

function run(e: TestEditor, steps: Step[]) {
  for (const s of steps) {
    if (s === 'escape') e.core.escape();
    else if (Array.isArray(s)) e.click(s[0], s[1]);
    else if ('move' in s) e.move(s.move[0], s.move[1]);
    else expect(e.surface.answer([s.answer], s.mode)).toBe(true);
  }
}

describe('the dimension tool', () => {
  it.each<{ name: string; steps: Step[]; want: Partial<SkConstraint>; label: string; measured: number }>([
    {
      name: 'a circle gives its diameter',
      steps: [[60, 0], { move: [70, 10] }, [70, 10], { answer: '30' }],
      want: { kind: 'diameter', value: 30, name: 'd0' },
      label: 'Ø30',
      measured: 30,
    },
    {
      name: 'a line alone gives its length, placed by the next click',
      steps: [[15, 0], { move: [15, 5] }, [15, 5], { answer: '2 * 20' }],
      want: { kind: 'distance', value: 40 },
      label: '40',
      measured: 40,
    },
    {
      name: 'two points placed to the side give a vertical distance',
      steps: [[0, 20], [30, 30], { move: [45, 25] }, [45, 25], { answer: '10' }],
      want: { kind: 'vDistance', value: 10, s: 1 },
      label: '10',
      measured: 10,
    },
    {
      name: 'two points with the horizontal mode chosen in the box',
      steps: [[0, 20], [30, 30], { move: [45, 25] }, [45, 25], { answer: '30', mode: 'h' }],
      want: { kind: 'hDistance', value: 30 },
      label: '30',
      measured: 30,
    },
    {
      name: 'a point and a line',
      steps: [[0, 20], [15, 0], { move: [-5, 10] }, [-5, 10], { answer: '20' }],
      want: { kind: 'distance', value: 20 },
      label: '20',
      measured: 20,
    },
  ])('$name', ({ steps, want, label, measured }) => {
    // free points: a dimension between fixed ones fixes nothing and is placed driven
    const s = parts(false);
    ed = openEditor('dimension', s.sk);
    run(ed, steps);
    const d = dims(ed);
    expect(d).toHaveLength(1);
    expect(d[0]).toMatchObject(want);
    expect(labels(ed).find((x) => x.key === d[0].id)?.text).toBe(label);
    // the sketch follows the value
    expect(measure(ed.sketch(), d[0])).toBeCloseTo(measured, 6);
  });

  it('dimensioning the circle again opens the existing dimension; a fourth value on a fixed line goes driven', () => {
    const s = parts();
    ed = openEditor('dimension', s.sk);
    run(ed, [[60, 0], [70, 10], { answer: '30' }]);
    ed.click(65, 0);
    expect(ed.surface.box?.fields[0]).toMatchObject({ label: 'd0', value: '30' });
    expect(ed.surface.answer(['d0 + 4'])).toBe(false);
    expect(useStore.getState().message?.text).toBe(
      'Not a valid value or expression (use d0, d1 ... to reference dimensions)',
    );
    expect(ed.surface.answer(['24'])).toBe(true);
    expect(dims(ed)).toHaveLength(1);
    expect(dims(ed)[0].value).toBe(24);
    // both points are fixed: any distance over-constrains, so it is placed as a reference
    run(ed, [[0, 20], [30, 30], { move: [60, 60] }, [60, 60], { answer: '12' }]);
    const ref = dims(ed)[1];
    expect(ref).toMatchObject({ kind: 'distance', driven: true });
    expect(ref.value).toBeCloseTo(Math.hypot(30, 10), 9);
    expect(useStore.getState().message?.text).toBe(
      'Dimension would over-constrain the sketch - placed as driven (reference)',
    );
    expect(labels(ed).find((x) => x.key === ref.id)?.cls).toBe('sk-label dim driven');
  });

  it('Enter on the pre-filled value between two fixed points places a driven dimension', () => {
    const s = parts();
    ed = openEditor('dimension', s.sk);
    run(ed, [[0, 20], [30, 30], { move: [60, 60] }, [60, 60]]);
    const shown = ed.surface.box?.fields[0].value ?? '';
    expect(Number(shown)).toBeCloseTo(Math.hypot(30, 10), 2);
    expect(ed.surface.answer([shown])).toBe(true);
    const ref = dims(ed)[0];
    expect(ref).toMatchObject({ kind: 'distance', driven: true });
    expect(labels(ed).find((x) => x.key === ref.id)?.text).toBe(`(${shown})`);
  });

  it('a driven dimension placed on an existing label is moved clear of it', () => {
    const s = parts();
    ed = openEditor('dimension', s.sk);
    // the line's length as an expression, its label 5 mm above the line
    run(ed, [[60, 0], [70, 10], { answer: '20' }, [15, 0], { move: [15, 5] }, [15, 5], { answer: 'd0 + 16' }]);
    // the distance of the line's ends, clicked right on that label: the fixed length turns it driven
    run(ed, [[0, 0], [36, 0], { move: [18, 5] }, [18, 5], { answer: '30' }]);
    const shown = labels(ed).filter((x) => x.cls.startsWith('sk-label dim'));
    const fx = shown.find((x) => x.text === 'fx: 36')!;
    const ref = shown.find((x) => x.text === '(36)')!;
    expect(fx).toBeDefined();
    expect(ref).toBeDefined();
    // an 11 px label is about 15 px tall; the two stand side by side on the same x
    const px = ed.surface.wpp();
    expect(Math.abs(fx.p[1] - ref.p[1]) / px).toBeGreaterThanOrEqual(15);
  });

  it('Escape cancels the dimension being placed; a bad value keeps the box open', () => {
    const s = parts();
    ed = openEditor('dimension', s.sk);
    run(ed, [[60, 0], { move: [70, 10] }]);
    expect(ed.core.prompt()?.step).toBe('Move to place the dimension and click  ·  then type the value');
    run(ed, ['escape']);
    expect(ed.core.prompt()?.step).toBe('Click a line, circle or arc  ·  or two points / lines');
    run(ed, [
      [60, 0],
      [70, 10],
    ]);
    expect(ed.surface.answer(['-3'])).toBe(false);
    expect(useStore.getState().message?.text).toBe('Enter a positive value');
    expect(dims(ed)).toHaveLength(0);
  });

  it('the label press edits a driving dimension, and with the Driven tool switches it', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0, true), b.point(30, 0));
    b.con('horizontal', [l]);
    b.con('distance', [l], { value: 30, name: 'd0' });
    ed = openEditor('select', b.sk);
    const label = () => labels(ed!).find((x) => x.cls.includes('dim'))!;
    expect(label().onPress!({ button: 0, shiftKey: false })).toBe(true);
    expect(ed.surface.box?.fields[0]).toMatchObject({ label: 'd0', value: '30' });
    expect(ed.surface.answer(['35'])).toBe(true);
    expect(pos(ed.sketch(), ed.sketch().points.at(-1)!.id)[0]).toBeCloseTo(35, 6);
    ed.tool('driven');
    expect(label().onPress!({ button: 0, shiftKey: false })).toBe(true);
    expect(dims(ed)[0]).toMatchObject({ driven: true });
    expect(label().text).toBe('(35)');
    expect(label().onPress!({ button: 2, shiftKey: false })).toBe(false);
  });
});

describe('the constraint tools', () => {
  const conflict = 'Constraint conflicts with existing constraints';
  it.each<{ tool: SketchToolId; clicks: V2[]; kinds: string[]; error?: string }>([
    {
      tool: 'vertical',
      clicks: [
        [0, 20],
        [30, 30],
      ],
      kinds: ['horizontal'],
      error: conflict,
    },
    {
      tool: 'horizontal',
      clicks: [
        [0, 0],
        [50, 0],
      ],
      kinds: ['horizontal', 'horizontal'],
    },
    {
      tool: 'coincident',
      clicks: [
        [15, 0],
        [0, 20],
      ],
      kinds: ['horizontal'],
      error: conflict,
    },
    {
      tool: 'tangent',
      clicks: [
        [15, 0],
        [50, 10],
      ],
      kinds: ['horizontal', 'pointOnCircle', 'tangent'],
    },
    { tool: 'fix', clicks: [[15, 0]], kinds: ['horizontal'] },
    { tool: 'fix', clicks: [[30, 0]], kinds: ['fix', 'horizontal'] },
  ])('$tool by clicks', ({ tool, clicks, kinds, error }) => {
    const s = parts();
    ed = openEditor(tool, s.sk);
    for (const c of clicks) ed.click(c[0], c[1]);
    expect(
      ed
        .sketch()
        .constraints.map((c) => c.kind)
        .sort(),
    ).toEqual(kinds);
    expect(useStore.getState().message?.text).toBe(error);
  });

  it('coincident merges two points picked one after the other', () => {
    const b = new SketchBuilder();
    const a = b.point(10, 10);
    b.line(b.point(0, 0, true), a);
    const c = b.point(12, 11);
    b.line(c, b.point(30, 5));
    ed = openEditor('coincident', b.sk);
    ed.click(10, 10);
    expect(ed.core.prompt()?.step).toBe('Click the second point, line or curve');
    ed.click(12, 11);
    expect(ed.sketch().points.map((p) => p.id)).not.toContain(c);
    expect(ed.core.busy()).toBe(false);
  });
});

describe('constraint glyphs', () => {
  it('draw the ribbon button art beside the geometry, hidden with the constraints, and select on a press', () => {
    const b = new SketchBuilder();
    const l1 = b.line(b.point(0, 0), b.point(30, 0));
    const l2 = b.line(b.point(0, 10), b.point(30, 10));
    const par = b.con('parallel', [l1, l2]);
    b.con('pointOnLine', [b.point(5, 0), l1]);
    ed = openEditor('select', b.sk);
    const glyphs = labels(ed).filter((x) => x.cls.includes('glyph'));
    expect(glyphs.map((g) => [g.key, g.title])).toEqual([
      [par, 'Parallel constraint'],
      [`${par}#2`, 'Parallel constraint'],
      [ed.sketch().constraints[1].id, 'Point On Line constraint'],
    ]);
    expect(glyphs[0].html).toContain(`d="${ICON_ART.parallel[0]}"`);
    expect(glyphs[2].html).toContain(`d="${ICON_ART.coincident[0].slice(2)}"`);
    expect(glyphs[0].onPress!({ button: 0, shiftKey: false })).toBe(true);
    expect(ed.core.selection()).toEqual([par]);
    const hidden = sketchOverlays().flatMap(
      (o) => o(ed!.sketch(), ed!.core, { sel: [], dof: 0, ok: true, showConstraints: false }).labels ?? [],
    );
    expect(hidden.some((x) => x.cls.includes('glyph'))).toBe(false);
  });
});

describe('the measure tool', () => {
  it('shows the measured text by the click and changes nothing', () => {
    const s = parts();
    ed = openEditor('measure', s.sk);
    const before = ed.sketch();
    ed.click(15, 0);
    const tool = ed.core.tool;
    const label = tool.preview!(null).labels![0];
    expect(label).toMatchObject({ key: '__measure', cls: 'measure', corner: { x: 16, y: 16 }, p: [15, 0] });
    expect(label.text.split('\n')[0]).toBe('Length  30 mm');
    expect(ed.core.prompt()?.step).toBe('Click a second item for distance / angle');
    ed.click(60, 0);
    expect(tool.preview!(null).labels![0].text).toBe('Distance to line 0 mm');
    // it kept asking for a second item while showing the result of two; the next click starts over
    expect(ed.core.prompt()?.step).toBe('Click a line, circle, arc or point');
    ed.click(100, 100);
    expect(tool.preview!(null).labels).toBeUndefined();
    expect(ed.sketch()).toBe(before);
  });
});

describe('editor actions', () => {
  it('Auto Constrain merges close ends and squares lines; Delete Constraints takes the geometric ones', () => {
    const b = new SketchBuilder();
    const l1 = b.line(b.point(0, 0), b.point(20, 0.3));
    b.line(b.point(20.4, 0.5), b.point(20.4, 15));
    b.con('distance', [l1], { value: 20 });
    ed = openEditor('select', b.sk);
    sketchAction('autoConstrain')!(ed.core, undefined, useStore);
    expect(useStore.getState().message?.text).toBe('Auto Constrain: added 3 constraints');
    expect(
      ed
        .sketch()
        .constraints.map((c) => c.kind)
        .sort(),
    ).toEqual(['distance', 'horizontal', 'vertical']);
    ed.core.select([l1]);
    sketchAction('deleteConstraints')!(ed.core, undefined, useStore);
    // the vertical names the other line, not the shared end
    expect(useStore.getState().message?.text).toBe('Deleted 1 constraint');
    expect(ed.sketch().constraints.map((c) => c.kind)).toEqual(['distance', 'vertical']);
    sketchAction('deleteConstraints')!(ed.core, undefined, useStore);
    expect(useStore.getState().message).toMatchObject({
      text: 'No geometric constraints on the selection',
      level: 'error',
    });
  });

  it.each<{ name: string; select: (ids: { pt: string; con: string }) => string[]; lines: boolean }>([
    { name: 'an empty sketch', select: () => [], lines: false },
    { name: 'a selection of a point alone', select: ({ pt }) => [pt], lines: true },
    { name: 'a selection of a constraint alone', select: ({ con }) => [con], lines: true },
  ])('Auto Constrain on $name says "Nothing to constrain" and changes nothing', ({ select, lines }) => {
    const b = new SketchBuilder();
    const pt = b.point(0, 0);
    if (lines) {
      b.line(pt, b.point(20, 0.3));
      b.line(b.point(20.4, 0.5), b.point(20.4, 15));
    }
    const con = lines ? b.con('fix', [pt]) : '';
    ed = openEditor('select', b.sk);
    const before = ed.sketch();
    ed.core.select(select({ pt, con }));
    sketchAction('autoConstrain')!(ed.core, undefined, useStore);
    expect(useStore.getState().message).toMatchObject({ text: 'Nothing to constrain', level: 'info' });
    expect(ed.sketch()).toBe(before);
  });

  it('every commit names new dimensions and drops expressions whose parameter went', () => {
    const b = new SketchBuilder();
    const l = b.line(b.point(0, 0, true), b.point(30, 0));
    const ci = b.circle(b.point(50, 0, true), 5);
    b.con('distance', [l], { value: 30, name: 'd3' });
    b.con('diameter', [ci], { value: 15, name: 'd4', expr: 'd3 / 2' });
    ed = openEditor('select', b.sk);
    const sk: SketchData = ed.sketch();
    ed.core.commit({
      ...sk,
      constraints: sk.constraints
        .filter((c) => c.name !== 'd3')
        .concat({ id: 'n', kind: 'radius', refs: [ci], driven: true }),
    });
    const out = ed.sketch().constraints;
    expect(out.find((c) => c.name === 'd4')).toMatchObject({ value: 15 });
    expect(out.find((c) => c.name === 'd4')?.expr).toBeUndefined();
    expect(out.find((c) => c.id === 'n')?.name).toBe('d5');
  });
});

describe('dimension picks of geometry that went away', () => {
  type Gone = 'undo' | 'delete';
  const takeAway = (e: TestEditor, how: Gone, id: string) => {
    if (how === 'undo') useStore.getState().undo();
    else {
      e.core.select([id]);
      e.core.deleteSelection();
    }
  };
  it.each<{ name: string; how: Gone; picks: V2[] }>([
    { name: 'one line picked, then undone', how: 'undo', picks: [[25, 15]] },
    { name: 'one line picked, then deleted', how: 'delete', picks: [[25, 15]] },
    {
      name: 'two lines picked for an angle, then undone',
      how: 'undo',
      picks: [
        [5, 5],
        [25, 15],
      ],
    },
    {
      name: 'two lines picked for an angle, then deleted',
      how: 'delete',
      picks: [
        [5, 5],
        [25, 15],
      ],
    },
  ])('the dimension tool drops them and stores nothing that refers to nothing: $name', ({ how, picks }) => {
    // a line (0, 0)–(10, 10) from a first chain, then the line (10, 10)–(40, 20) as the last step
    ed = openEditor('line');
    ed.click(0, 0);
    ed.click(10, 10);
    ed.core.escape();
    ed.click(10, 10);
    ed.click(40, 20);
    ed.core.escape();
    const last = ed.ents('line')[1];
    ed.tool('dimension');
    for (const [x, y] of picks) ed.click(x, y);
    takeAway(ed, how, last);
    expect(ed.ents('line')).not.toContain(last);
    // the picks went with the line: the tool is back at its first step
    expect(ed.core.busy()).toBe(false);
    expect(ed.core.prompt()?.step).toBe('Click a line, circle or arc  ·  or two points / lines');
    ed.click(25, 30);
    if (ed.surface.box) ed.surface.answer(['20']);
    const sk = ed.sketch();
    const ids = new Set([...sk.points.map((p) => p.id), ...sk.entities.map((e) => e.id)]);
    for (const c of sk.constraints) for (const r of c.refs) expect(ids.has(r), `${c.kind} refers to ${r}`).toBe(true);
    expect(ed.core.tool.busy()).toBe(false);
    // the tool works on afterwards: the remaining line gets its length
    ed.click(5, 5);
    ed.click(5, 12);
    expect(ed.surface.answer(['20'])).toBe(true);
    expect(ed.cons('distance')).toEqual([{ kind: 'distance', refs: [ed.ents('line')[0]], value: 20 }]);
  });

  it('a value box whose geometry an undo took away closes with a text and stores nothing', () => {
    ed = openEditor('line');
    ed.click(10, 10);
    ed.click(40, 20);
    ed.core.escape();
    ed.tool('dimension');
    ed.click(25, 15);
    ed.click(25, 30);
    expect(ed.surface.box).not.toBeNull();
    useStore.getState().undo();
    expect(ed.surface.answer(['20'])).toBe(true);
    expect(ed.sketch().constraints).toEqual([]);
    expect(useStore.getState().message?.text).toBe('The dimensioned geometry no longer exists');
  });
});
