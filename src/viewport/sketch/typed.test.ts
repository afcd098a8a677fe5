// Values typed while drawing: the boxes of each stage, the cursor held to them, the dimensions they
// become, tracking from the last shape and points typed as X and Y.
import { afterEach, describe, expect, it } from 'vitest';
import { useStore } from '../../model/store';
import type { SkLine, V2 } from '../../sketch/types';
import { openEditor, type TestEditor } from './editorFixture';
import { pos } from './hits';
import { linearFrame } from '../../sketch/dims';
import { registerConstraintTools } from './constraintTools';
import { SKETCH_TOOL_INFO } from './tools';
import { isDimension } from '../../sketch/types';

let ed: TestEditor | null = null;
let offDims: (() => void) | null = null;
afterEach(() => {
  ed?.close();
  offDims?.();
  offDims = null;
});

/** Types into the boxes in order (Tab between them) and presses Enter in the last. */
function typeValues(e: TestEditor, values: string[]): boolean {
  const boxes = e.core.typed.boxes(e.core.cursor());
  for (let i = 0; i < values.length; i++) {
    const key = boxes[i].key;
    e.core.typed.type(key, values[i]);
    if (i < values.length - 1) {
      if (!e.core.typed.tab(key)) return false;
    } else return e.core.typed.submit(key);
  }
  return true;
}

const lineEnds = (e: TestEditor, l: SkLine): [V2, V2] => [pos(e.sketch(), l.p1), pos(e.sketch(), l.p2)];
const lines = (e: TestEditor) => e.sketch().entities.filter((x): x is SkLine => x.kind === 'line');

describe('typed values while drawing', () => {
  it('line: 50, Tab, 30, Enter gives a 50 mm line at 30° with its length and angle', () => {
    ed = openEditor('line');
    ed.click(10, 10);
    ed.move(40, 40);
    expect(ed.core.typed.boxes(ed.core.cursor()).map((b) => b.key)).toEqual(['len', 'ang']);
    expect(typeValues(ed, ['50', '30'])).toBe(true);
    const [l] = lines(ed);
    const [a, b] = lineEnds(ed, l);
    expect(Math.hypot(b[0] - a[0], b[1] - a[1])).toBeCloseTo(50, 9);
    expect((Math.atan2(b[1] - a[1], b[0] - a[0]) * 180) / Math.PI).toBeCloseTo(30, 9);
    expect(ed.cons().filter((c) => c.kind !== 'pointOnLine')).toEqual([
      { kind: 'distance', refs: [l.id], value: 50 },
      { kind: 'angle', refs: [l.id], value: 30 },
    ]);
  });

  it.each<{ at: V2; len: string; ang: string }>([
    { at: [40, 40], len: '42.426', ang: '45' },
    { at: [40, 20], len: '31.623', ang: '18.435' },
    { at: [10, 30], len: '20', ang: '90' },
  ])('the live boxes at $at read $len and $ang: three decimals, no trailing zeros', ({ at, len, ang }) => {
    ed = openEditor('line');
    ed.click(10, 10);
    ed.move(at[0], at[1]);
    expect(ed.core.typed.boxes(ed.core.cursor()).map((b) => b.text)).toEqual([len, ang]);
  });

  it('a typed length with the cursor 2° off horizontal gives an exactly horizontal line and no angle', () => {
    ed = openEditor('line');
    ed.click(10, 10);
    ed.move(40, 10 + 30 * Math.tan((2 * Math.PI) / 180));
    typeValues(ed, ['50']);
    const [l] = lines(ed);
    expect(lineEnds(ed, l)[1]).toEqual([60, 10]);
    expect(ed.cons().map((c) => c.kind)).toEqual(['horizontal', 'distance']);
  });

  it('rectangle: 80, Tab, 40, Enter places both dimensions outside the rectangle', () => {
    ed = openEditor('rect');
    ed.click(10, 10);
    ed.move(30, 25);
    typeValues(ed, ['80', '40']);
    const ls = lines(ed);
    expect(lineEnds(ed, ls[2])[0]).toEqual([90, 50]);
    const dims = ed.sketch().constraints.filter((c) => c.kind === 'distance');
    expect(dims.map((c) => [c.refs[0], c.value])).toEqual([
      [ls[0].id, 80],
      [ls[1].id, 40],
    ]);
    // each label sits on the far side of its side from the rectangle's middle
    for (const d of dims) {
      const { a, b, n } = linearFrame(ed.sketch(), d);
      const mid: V2 = [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2];
      const label: V2 = [mid[0] + n[0] * d.off![0], mid[1] + n[1] * d.off![0]];
      const outside = label[0] < 10 || label[0] > 90 || label[1] < 10 || label[1] > 50;
      expect(outside).toBe(true);
    }
    expect(useStore.getState().dof).toBe(2);
  });

  it('circle: 20, Enter gives a diameter of 20', () => {
    ed = openEditor('circle');
    ed.click(10, 10);
    ed.move(14, 10);
    typeValues(ed, ['20']);
    const c = ed.sketch().entities.find((x) => x.kind === 'circle')!;
    expect(ed.cons()).toEqual([{ kind: 'diameter', refs: [c.id], value: 20 }]);
    expect(c.kind === 'circle' && c.r).toBeCloseTo(10, 9);
  });

  it('the next circle’s centre typed as 60 lands 60 mm right of the last centre, tied to it', () => {
    ed = openEditor('circle');
    ed.click(10, 10);
    ed.click(14, 10);
    ed.move(50, 11);
    expect(ed.core.typed.boxes(ed.core.cursor()).map((b) => b.key)).toEqual(['tlen', 'tang']);
    expect(ed.core.prompt()?.tip).toMatch(/^Measured from the last shape/);
    typeValues(ed, ['60']);
    ed.click(75, 10);
    const [c1, c2] = ed
      .sketch()
      .entities.filter((x) => x.kind === 'circle')
      .map((x) => (x as { c: string }).c);
    expect(pos(ed.sketch(), c2)).toEqual([70, 10]);
    expect(ed.cons()).toEqual([
      { kind: 'distance', refs: [c1, c2], value: 60 },
      { kind: 'horizontal', refs: [c1, c2] },
    ]);
  });

  it.each([['0'], ['-5'], ['abc']])('refuses the length %s with "Enter a positive value"', (text) => {
    ed = openEditor('line');
    ed.click(10, 10);
    ed.move(30, 20);
    expect(typeValues(ed, [text])).toBe(false);
    expect(useStore.getState().message?.text).toBe('Enter a positive value');
    expect(lines(ed)).toHaveLength(0);
  });

  it('refuses an angle that is no value with "Enter an angle"', () => {
    ed = openEditor('line');
    ed.click(10, 10);
    ed.move(30, 20);
    expect(typeValues(ed, ['20', 'north'])).toBe(false);
    expect(useStore.getState().message?.text).toBe('Enter an angle');
  });

  it('reads a length typed in an inch document in inches', () => {
    ed = openEditor('circle');
    useStore.setState({ units: 'in' });
    ed.click(10, 10);
    ed.move(14, 10);
    typeValues(ed, ['2']);
    expect(ed.cons()[0].value).toBeCloseTo(50.8, 9);
  });

  it.each<{ units: 'mm' | 'in'; typed: string; driven: boolean; want: number }>([
    { units: 'mm', typed: 'd0 / 2', driven: false, want: 10 },
    { units: 'in', typed: 'd0 + 1', driven: false, want: 45.4 },
    { units: 'mm', typed: 'd0 / 4', driven: true, want: 5 },
  ])(
    'a typed $typed in a $units document reads d0 in that unit (driven: $driven, its measure)',
    ({ units, typed, driven, want }) => {
      // the editor's commits name the dimensions
      offDims = registerConstraintTools();
      ed = openEditor('circle');
      ed.click(10, 10);
      ed.move(14, 10);
      typeValues(ed, ['20']);
      if (driven) {
        // a driven dimension's stored number is only a record: the circle measures 20
        const sk = structuredClone(ed.sketch());
        Object.assign(sk.constraints[0], { driven: true, value: 3 });
        expect(ed.core.commit(sk)).toBe(true);
      }
      useStore.setState({ units });
      ed.click(60, 10);
      ed.move(63, 10);
      expect(typeValues(ed, [typed])).toBe(true);
      const [, c2] = ed.sketch().entities.filter((x) => x.kind === 'circle');
      expect(c2.kind === 'circle' && 2 * c2.r).toBeCloseTo(want, 9);
    },
  );

  it('Escape first forgets typed values, then drops the shape', () => {
    ed = openEditor('line');
    ed.click(10, 10);
    ed.move(30, 20);
    ed.core.typed.boxes(ed.core.cursor());
    ed.core.typed.type('len', '7');
    expect(ed.core.escape()).toBe(true);
    expect(ed.core.tool.busy()).toBe(true);
    expect(ed.core.escape()).toBe(true);
    expect(ed.core.tool.busy()).toBe(false);
  });

  it('a locked length holds the cursor while the mouse still clicks', () => {
    ed = openEditor('line');
    ed.click(10, 10);
    ed.move(30, 30);
    ed.core.typed.boxes(ed.core.cursor());
    ed.core.typed.type('len', '10');
    ed.core.typed.tab('len');
    ed.click(30, 30);
    const [a, b] = lineEnds(ed, lines(ed)[0]);
    expect(Math.hypot(b[0] - a[0], b[1] - a[1])).toBeCloseTo(10, 9);
    expect(ed.cons('distance')).toHaveLength(1);
  });

  // What the tool shows at the resting cursor (its preview, the line from the last shape) ends at the tool's
  // point: a value locked with Tab holds it, Escape lets it go and a shape placed with Enter hands it back to
  // the cursor, each at once, with no pointer move in between.
  type Step = ['click' | 'move', number, number] | ['lock', string, string] | ['escape'] | ['enter'];
  it.each<{ name: string; tool: 'rect' | 'line'; steps: Step[]; points: V2[] }>([
    {
      name: 'rectangle: width and height held as typed, let go by Escape',
      tool: 'rect',
      steps: [['click', 0, 0], ['move', 30, 20], ['lock', 'w', '80'], ['lock', 'h', '40'], ['escape']],
      points: [
        [30, 20],
        [80, 20],
        [80, 40],
        [30, 20],
      ],
    },
    {
      name: 'the next shape measured from the last: the distance held, then Escape',
      tool: 'rect',
      steps: [
        ['click', 0, 0],
        ['move', 30, 20],
        ['lock', 'w', '80'],
        ['lock', 'h', '40'],
        ['enter'],
        ['move', -20, -15],
        ['lock', 'tlen', '80'],
        ['escape'],
      ],
      points: [
        [30, 20],
        [80, 20],
        [80, 40],
        [30, 20],
        [-20, -15],
        [-64, -48],
        [-20, -15],
      ],
    },
    {
      name: 'line: a held length let go by Escape',
      tool: 'line',
      steps: [['click', 10, 10], ['move', 40, 50], ['lock', 'len', '10'], ['escape']],
      points: [
        [40, 50],
        [16, 18],
        [40, 50],
      ],
    },
  ])('the tool’s point follows typed values at once: $name', ({ tool, steps, points }) => {
    const e = openEditor(tool);
    ed = e;
    const seen: V2[] = [];
    for (const s of steps) {
      if (s[0] === 'click') {
        e.click(s[1], s[2]);
        continue;
      }
      if (s[0] === 'move') e.move(s[1], s[2]);
      else if (s[0] === 'lock') {
        e.core.typed.boxes(e.core.cursor());
        e.core.typed.type(s[1], s[2]);
        expect(e.core.typed.tab(s[1])).toBe(true);
      } else if (s[0] === 'escape') expect(e.core.escape()).toBe(true);
      else expect(e.core.enter()).toBe(true);
      seen.push(e.core.current()!.p);
    }
    expect(seen.length).toBe(points.length);
    seen.forEach((p, i) => {
      expect(p[0], `point ${i}`).toBeCloseTo(points[i][0], 9);
      expect(p[1], `point ${i}`).toBeCloseTo(points[i][1], 9);
    });
    // the rectangle's preview is drawn to that point
    if (tool === 'rect' && e.core.tool.busy())
      expect(e.core.tool.preview!(e.core.current()).lines![0].pts[2]).toEqual(seen.at(-1));
  });

  it('centre arc: a typed radius, then a typed sweep, give the arc and its radius dimension', () => {
    ed = openEditor('arcCenter');
    ed.click(10, 10);
    // a typed radius holds the cursor's direction: here straight to the right
    ed.move(20, 10);
    expect(ed.core.typed.boxes(ed.core.cursor()).map((b) => [b.key, b.unit])).toEqual([['r', 'R']]);
    typeValues(ed, ['5']);
    ed.move(9, 20);
    expect(ed.core.typed.boxes(ed.core.cursor()).map((b) => b.key)).toEqual(['sweep']);
    typeValues(ed, ['120']);
    const arc = ed.sketch().entities.find((x) => x.kind === 'arc')!;
    if (arc.kind !== 'arc') throw new Error('no arc');
    const [c, s, e] = [arc.c, arc.p1, arc.p2].map((id) => pos(ed!.sketch(), id));
    expect(c).toEqual([10, 10]);
    expect(s[0]).toBeCloseTo(15, 9);
    expect(s[1]).toBeCloseTo(10, 9);
    expect(e[0]).toBeCloseTo(10 + 5 * Math.cos((2 * Math.PI) / 3), 9);
    expect(e[1]).toBeCloseTo(10 + 5 * Math.sin((2 * Math.PI) / 3), 9);
    expect(ed.cons('radius')).toEqual([{ kind: 'radius', refs: [arc.id], value: 5 }]);
  });

  it('three-point rectangle: a typed side and width on the cursor’s side, each a dimension', () => {
    ed = openEditor('rect3');
    ed.click(10, 10);
    ed.move(40, 10.5);
    typeValues(ed, ['30', '0']);
    ed.move(25, 4);
    expect(ed.core.typed.boxes(ed.core.cursor()).map((b) => b.key)).toEqual(['w']);
    typeValues(ed, ['12']);
    const ls = lines(ed);
    expect(ls).toHaveLength(4);
    const corners = ls.map((l) => lineEnds(ed!, l)[0]);
    const near = (p: V2, q: V2) => Math.hypot(p[0] - q[0], p[1] - q[1]) < 1e-9;
    for (const want of [
      [10, 10],
      [40, 10],
      [40, -2],
      [10, -2],
    ] as V2[])
      expect(corners.some((p) => near(p, want))).toBe(true);
    expect(ed.cons('distance').map((c) => [c.refs[0], c.value])).toEqual([
      [ls[0].id, 30],
      [ls[1].id, 12],
    ]);
  });

  it('a slot’s length typed at its second centre becomes its dimension after the width click', () => {
    ed = openEditor('slot');
    ed.click(10, 10);
    ed.move(30, 10.5);
    typeValues(ed, ['30', '0']);
    ed.move(25, 14);
    typeValues(ed, ['8']);
    const axis = lines(ed).find((l) => l.construction)!;
    expect(ed.cons('distance')).toEqual([{ kind: 'distance', refs: [axis.id], value: 30 }]);
    expect(ed.cons('radius')[0].value).toBe(4);
    expect(ed.cons('horizontal').map((c) => c.refs)).toEqual([[axis.id]]);
    expect(useStore.getState().solveOk).toBe(true);
  });
});

describe('points typed as X and Y', () => {
  it('typing a digit with the point tool asks for X and Y and places the point exactly there', () => {
    ed = openEditor('point');
    ed.move(3.1, 4.1);
    expect(ed.core.typed.precise('1', ed.core.cursor())).toBe(true);
    expect(ed.surface.box?.fields.map((f) => [f.label, f.value])).toEqual([
      ['X', '1'],
      ['Y', '4.1'],
    ]);
    expect(ed.surface.answer(['12.5', '2*3'])).toBe(true);
    const pt = ed.sketch().entities[0];
    expect(pt.kind === 'point' && pos(ed.sketch(), pt.p)).toEqual([12.5, 6]);
    // placed exactly, not dimensioned: the tool's tip promises just that
    expect(ed.sketch().constraints.filter((c) => isDimension(c.kind))).toEqual([]);
    expect(SKETCH_TOOL_INFO.point.what).toContain('Typed X and Y place it exactly, without dimensions');
    expect(SKETCH_TOOL_INFO.point.what).not.toMatch(/become dimensions/);
  });

  it('keeps the box open on a value that is no length', () => {
    ed = openEditor('point');
    ed.core.typed.precise('1', [0, 0]);
    expect(ed.surface.answer(['x', '1'])).toBe(false);
    expect(useStore.getState().message?.text).toBe('Type a number (or an expression) for X and Y');
  });

  it('is not offered while measurement boxes show or for other tools', () => {
    ed = openEditor('line');
    ed.click(10, 10);
    expect(ed.core.typed.precise('1', [20, 20])).toBe(false);
    ed.tool('select');
    expect(ed.core.typed.precise('1', [20, 20])).toBe(false);
  });
});
