// The modify and selection tools driven by clicks and value boxes in sketch coordinates, through the
// editor's logic and the part store.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { useStore } from '../../model/store';
import { SketchBuilder } from '../../sketch/builder';
import type { SkEntity, SketchData, V2 } from '../../sketch/types';
import { openEditor, type TestEditor } from './editorFixture';
import { pos } from './hits';
import { chainOf, MOST_PATTERN_INSTANCES, registerModifyTools } from './modifyTools';
import type { SketchToolId } from '../../sketch/toolIds';

let off: (() => void) | null = null;
beforeAll(() => {
  off = registerModifyTools();
});
afterAll(() => off?.());
let ed: TestEditor | null = null;
afterEach(() => ed?.close());

/** A 40 × 20 rectangle with its corner on (0, 0), and a line crossing its right side. */
function rectAndCross() {
  const b = new SketchBuilder();
  const r = b.rect(0, 0, 40, 20);
  const cross = b.line(b.point(30, 10), b.point(50, 10));
  return { sk: b.sk, ...r, cross };
}

/** Two lines meeting at (10, 10): one along x, one along y (away from the origin, which a click would snap to). */
function corner() {
  const b = new SketchBuilder();
  const c = b.point(10, 10);
  const lx = b.line(c, b.point(40, 10));
  const ly = b.line(c, b.point(10, 40));
  return { sk: b.sk, c, lx, ly };
}

type Step = V2 | { answer: string[] } | 'enter';
const sub2 = (a: V2, b: V2): [number, number] => [a[0] - b[0], a[1] - b[1]];

const lines = (e: TestEditor) =>
  e
    .sketch()
    .entities.filter((x): x is Extract<SkEntity, { kind: 'line' }> => x.kind === 'line')
    .map((l) => [pos(e.sketch(), l.p1), pos(e.sketch(), l.p2)]);
const has = (e: TestEditor, a: V2, b: V2) =>
  lines(e).some(
    ([p, q]) =>
      (Math.hypot(p[0] - a[0], p[1] - a[1]) < 1e-6 && Math.hypot(q[0] - b[0], q[1] - b[1]) < 1e-6) ||
      (Math.hypot(p[0] - b[0], p[1] - b[1]) < 1e-6 && Math.hypot(q[0] - a[0], q[1] - a[1]) < 1e-6),
  );

interface Case {
  name: string;
  tool: SketchToolId;
  start: () => { sk: SketchData; [k: string]: unknown };
  /** Ids selected before the tool is chosen, by the start's field names. */
  select?: (s: Record<string, unknown>) => string[];
  steps: Step[];
  check: (e: TestEditor, s: Record<string, unknown>) => void;
}

const CASES: Case[] = [
  {
    name: 'trim removes the piece up to the crossing',
    tool: 'trim',
    start: rectAndCross,
    steps: [[45, 10]],
    check: (e) => {
      expect(has(e, [30, 10], [40, 10])).toBe(true);
      expect(lines(e)).toHaveLength(5);
    },
  },
  {
    name: 'extend grows a line to the next line it meets',
    tool: 'extend',
    start: () => {
      const b = new SketchBuilder();
      b.line(b.point(0, 0), b.point(10, 0));
      b.line(b.point(25, -10), b.point(25, 10));
      return { sk: b.sk };
    },
    steps: [[9, 0]],
    check: (e) => expect(has(e, [0, 0], [25, 0])).toBe(true),
  },
  {
    name: 'split cuts a line where another crosses it',
    tool: 'split',
    start: rectAndCross,
    steps: [[35, 10]],
    check: (e) => {
      expect(has(e, [30, 10], [40, 10])).toBe(true);
      expect(has(e, [40, 10], [50, 10])).toBe(true);
    },
  },
  {
    name: 'fillet puts an arc of the typed radius into the corner',
    tool: 'sketchFillet',
    start: corner,
    steps: [[10, 10], { answer: ['5'] }],
    check: (e) => {
      const arc = e.sketch().entities.find((x) => x.kind === 'arc') as Extract<SkEntity, { kind: 'arc' }>;
      const c = pos(e.sketch(), arc.c);
      expect(Math.hypot(c[0] - 10, c[1] - 10)).toBeCloseTo(5 * Math.SQRT2, 6);
      expect(has(e, [15, 10], [40, 10])).toBe(true);
    },
  },
  {
    name: 'fillet where a line meets an arc puts in an arc tangent to both',
    tool: 'sketchFillet',
    start: () => {
      // a line along x from (10, 10), and a quarter arc about (-10, 10) leaving that point upwards
      const b = new SketchBuilder();
      const k = b.point(10, 10);
      b.line(k, b.point(40, 10));
      b.arc(b.point(-10, 10), k, b.point(-10, 30));
      return { sk: b.sk };
    },
    steps: [[10, 10], { answer: ['5'] }],
    check: (e) => {
      const sk = e.sketch();
      const arcs = sk.entities.filter((x): x is Extract<SkEntity, { kind: 'arc' }> => x.kind === 'arc');
      const fillet = arcs.find((a) => Math.abs(Math.hypot(...sub2(pos(sk, a.p1), pos(sk, a.c))) - 5) < 1e-6);
      expect(fillet).toBeDefined();
      // 5 above the line and 20 + 5 from the big arc's centre
      const c = pos(sk, fillet!.c);
      expect(c[1]).toBeCloseTo(15, 6);
      expect(Math.hypot(c[0] + 10, c[1] - 10)).toBeCloseTo(25, 6);
    },
  },
  {
    name: 'chamfer takes the first distance along the line nearest the click',
    tool: 'sketchChamfer',
    start: corner,
    steps: [[10.3, 10.1], { answer: ['2', '4'] }],
    check: (e) => {
      expect(has(e, [12, 10], [40, 10])).toBe(true);
      expect(has(e, [10, 14], [10, 40])).toBe(true);
      expect(has(e, [12, 10], [10, 14])).toBe(true);
    },
  },
  {
    name: 'chamfer: a nearer line not ending at the corner does not take the first distance',
    tool: 'sketchChamfer',
    start: () => {
      const b = new SketchBuilder();
      const c = b.point(10, 10);
      b.line(c, b.point(40, 10));
      b.line(c, b.point(10, 40));
      b.line(b.point(5, 11.2), b.point(30, 11.2));
      return { sk: b.sk };
    },
    steps: [[10.6, 10.7], { answer: ['2', '4'] }],
    check: (e) => expect(has(e, [14, 10], [10, 12])).toBe(true),
  },
  {
    name: 'a chamfer with the second distance empty is even',
    tool: 'sketchChamfer',
    start: corner,
    steps: [[10, 10], { answer: ['3', ''] }],
    check: (e) => expect(has(e, [13, 10], [10, 13])).toBe(true),
  },
  {
    name: 'move with the selection made goes straight to the base point',
    tool: 'move',
    start: corner,
    select: (s) => [s.lx as string, s.ly as string],
    steps: [
      [10, 10],
      [20, 15],
    ],
    check: (e) => {
      expect(has(e, [20, 15], [50, 15])).toBe(true);
      expect(useStore.getState().sketchTool).toBe('select');
    },
  },
  {
    name: 'copy stays on: three clicks after the base point give three copies',
    tool: 'copy',
    start: corner,
    select: (s) => [s.lx as string],
    steps: [
      [10, 10],
      [10, 20],
      [10, 30],
      [10, 50],
    ],
    check: (e) => {
      expect(lines(e)).toHaveLength(5);
      for (const y of [10, 20, 40]) expect(has(e, [10, 10 + y], [40, 10 + y])).toBe(true);
      expect(useStore.getState().sketchTool).toBe('copy');
    },
  },
  {
    name: 'rotate turns the selection about the clicked centre by the typed angle',
    tool: 'rotate',
    start: corner,
    select: (s) => [s.lx as string],
    steps: [[10, 10], { answer: ['90'] }],
    check: (e) =>
      expect(
        lines(e).filter(([p, q]) => p[0] === 10 && Math.abs(q[0] - 10) < 1e-6 && Math.abs(q[1] - 40) < 1e-6),
      ).toHaveLength(2),
  },
  {
    name: 'scale about the base point',
    tool: 'scale',
    start: corner,
    select: (s) => [s.lx as string],
    steps: [[10, 10], { answer: ['1 / 2'] }],
    check: (e) => expect(has(e, [10, 10], [25, 10])).toBe(true),
  },
  {
    name: 'a circular pattern of 4 over 360° puts copies at 90°, 180° and 270°',
    tool: 'skPatternCirc',
    start: corner,
    select: (s) => [s.lx as string],
    steps: [[10, 10], { answer: ['4', '360'] }],
    check: (e) => {
      for (const end of [
        [10, 40],
        [-20, 10],
        [10, -20],
      ] as V2[])
        expect(has(e, [10, 10], end)).toBe(true);
    },
  },
  {
    name: 'a circular pattern of 3 over 180° puts copies at 90° and 180°',
    tool: 'skPatternCirc',
    start: corner,
    select: (s) => [s.lx as string],
    steps: [[10, 10], { answer: ['3', '180'] }],
    check: (e) => {
      expect(has(e, [10, 10], [-20, 10])).toBe(true);
      expect(lines(e).filter(([, q]) => Math.abs(q[0] - 10) < 1e-6 && Math.abs(q[1] - 40) < 1e-6)).toHaveLength(2);
    },
  },
  {
    name: 'a rectangular pattern asks its four values at once',
    tool: 'skPatternRect',
    start: corner,
    select: (s) => [s.ly as string],
    steps: [{ answer: ['3', '10', '2', '50'] }],
    check: (e) => {
      expect(lines(e)).toHaveLength(7);
      expect(has(e, [30, 60], [30, 90])).toBe(true);
    },
  },
  {
    name: 'mirror copies across the clicked line, leaving that line out',
    tool: 'skMirror',
    start: corner,
    select: (s) => [s.lx as string, s.ly as string],
    steps: [[10, 20]],
    check: (e) => {
      expect(has(e, [10, 10], [-20, 10])).toBe(true);
      expect(lines(e)).toHaveLength(3);
      expect(e.sketch().constraints.filter((c) => c.kind === 'symmetric').length).toBeGreaterThan(0);
    },
  },
  {
    name: 'offsetting a rectangle picked by one click on a side takes the whole loop',
    tool: 'offset',
    start: rectAndCross,
    steps: [[20, 0], 'enter', { answer: ['-2'] }],
    check: (e) => {
      expect(lines(e)).toHaveLength(9);
      expect(e.sketch().entities.filter((x) => x.kind === 'line').length).toBe(9);
    },
  },
];

describe('modify and selection tools', () => {
  it.each(CASES)('$name', ({ tool, start, select, steps, check }) => {
    const s = start();
    ed = openEditor('select', s.sk);
    if (select) ed.core.select(select(s));
    ed.tool(tool);
    for (const step of steps) {
      if (step === 'enter') ed.core.enter();
      else if (Array.isArray(step)) ed.click(step[0], step[1]);
      else expect(ed.surface.answer(step.answer)).toBe(true);
    }
    check(ed, s);
  });

  it.each([
    ['skPatternRect', [], ['60', '10', '90', '10']],
    ['skPatternRect', [], ['1000000', '10', '1', '10']],
    ['skPatternCirc', [[0, 0]], ['501', '360']],
  ] as const)('sketch pattern without a count limit: %s %j refused in the box', (tool, clicks, answer) => {
    const s = corner();
    ed = openEditor('select', s.sk);
    ed.core.select([s.lx]);
    ed.tool(tool);
    for (const c of clicks) ed.click(c[0], c[1]);
    const before = ed.sketch();
    expect(ed.surface.answer([...answer])).toBe(false);
    expect(ed.surface.box?.error).toBe(`At most ${MOST_PATTERN_INSTANCES} instances in a sketch pattern`);
    expect(ed.sketch()).toBe(before);
  });

  it('asks to select first, and refuses to go on with nothing selected', () => {
    const s = corner();
    ed = openEditor('move', s.sk);
    expect(ed.core.prompt()).toEqual({
      step: 'Step 1: select what to move  ·  click it, or drag a box',
      tip: 'Box left→right = fully inside, right→left = touching  ·  or press on it and drag it to the new place',
    });
    ed.core.enter();
    expect(useStore.getState().message).toMatchObject({ text: 'Nothing selected', level: 'error' });
    ed.click(25, 10);
    ed.click(10, 25);
    expect(ed.core.prompt()?.step).toBe('Step 1: 2 selected  ·  click more, or press OK / Enter to continue');
    ed.core.enter();
    expect(ed.core.prompt()?.step).toBe('Step 2: click the base point  ·  or drag the geometry to its new place');
  });

  const SEP = '  ·  ';
  it.each([
    {
      tool: 'copy',
      clicks: [[10, 10]],
      prompts: [
        {
          step: `Step 2: click the base point${SEP}or drag the geometry to its new place`,
          tip: 'Copy stays on: click again for more copies, OK / Esc when done',
        },
        {
          step: `Step 3: click the new position${SEP}or type the distance, Tab, the angle`,
          tip: 'The ghost shows where it goes',
        },
      ],
    },
    {
      tool: 'stretch',
      clicks: [[10, 10]],
      prompts: [{ step: 'Step 2: click the base point' }, { step: 'Step 3: click the new position' }],
    },
    { tool: 'rotate', prompts: [{ step: 'Step 2: click the centre of rotation', tip: 'Then type the angle' }] },
    { tool: 'scale', prompts: [{ step: 'Step 2: click the base point', tip: 'Then type the scale factor' }] },
    { tool: 'skPatternCirc', prompts: [{ step: 'Step 2: click the centre point', tip: 'Then type count and angle' }] },
    { tool: 'skMirror', prompts: [{ step: 'Step 2: click the line to mirror about' }] },
    { tool: 'offset', prompts: [{ step: 'Type the values' }] },
    { tool: 'skPatternRect', prompts: [{ step: 'Type the values' }] },
    {
      tool: 'offset',
      none: true,
      prompts: [
        {
          step: `Step 1: select what to offset${SEP}click it (a whole loop is taken), or drag a box`,
          tip: 'Box left→right = fully inside, right→left = touching',
        },
      ],
    },
    {
      tool: 'skPatternCirc',
      none: true,
      prompts: [
        {
          step: `Step 1: select what to pattern${SEP}click it, or drag a box`,
          tip: 'Box left→right = fully inside, right→left = touching',
        },
      ],
    },
    {
      tool: 'sketchFillet',
      none: true,
      prompts: [{ step: 'Click the corner where two lines meet', tip: 'Then type the radius' }],
    },
    {
      tool: 'sketchChamfer',
      none: true,
      prompts: [{ step: 'Click the corner where two lines meet', tip: 'Then type the distance(s)' }],
    },
    {
      tool: 'trim',
      none: true,
      prompts: [{ step: 'Click the piece of a line to remove', tip: 'It is cut back to the nearest crossing lines' }],
    },
    {
      tool: 'extend',
      none: true,
      prompts: [{ step: 'Click near the end of a line to extend it', tip: 'It grows to the next line it meets' }],
    },
    {
      tool: 'split',
      none: true,
      prompts: [{ step: 'Click a line where it should be split', tip: 'It is split where other lines cross it' }],
    },
  ] as { tool: SketchToolId; none?: boolean; clicks?: V2[]; prompts: { step: string; tip?: string }[] }[])(
    '$tool prompts each step',
    ({ tool, none, clicks = [], prompts }) => {
      const s = corner();
      ed = openEditor('select', s.sk);
      if (!none) ed.core.select([s.lx]);
      ed.tool(tool);
      expect(ed.core.tool.prompt()).toEqual(prompts[0]);
      clicks.forEach(([x, y], i) => {
        ed!.click(x, y);
        expect(ed!.core.tool.prompt()).toEqual(prompts[i + 1]);
      });
    },
  );

  it('move by press, drag and release takes the pressed line and snaps the press point', () => {
    const s = corner();
    ed = openEditor('move', s.sk);
    ed.drag([25, 10.2], [25, 30.2]);
    // the press snapped onto the line (y 10), the release did not snap to anything
    expect(has(ed, [10, 30.2], [40, 30.2])).toBe(true);
    expect(has(ed, [10, 10], [10, 40])).toBe(false);
    expect(useStore.getState().sketchTool).toBe('select');
  });

  it('while a press drags the line, its ghost follows the cursor to where the release puts it', () => {
    const s = corner();
    ed = openEditor('move', s.sk);
    const ev = (x: number, y: number) => ({ p: [x, y] as V2, button: 0 });
    ed.move(25, 10.2);
    ed.core.down(ev(25, 10.2));
    ed.core.move(ev(25, 20.2), 1);
    const ghost = ed.core.tool.preview!(ed.core.current()).lines ?? [];
    const ends = ghost.map((l) => [l.pts[0], l.pts[l.pts.length - 1]]);
    ed.core.up(ev(25, 20.2), false);
    const moved = lines(ed).find(([p]) => p[1] > 15)!;
    const near = (a: V2, b: V2) => Math.hypot(a[0] - b[0], a[1] - b[1]) < 1e-9;
    // the rubber line from the base point, and the line itself where it lands
    expect(ends.some(([a, b]) => near(a, [25, 10]) && near(b, [25, 20.2]))).toBe(true);
    expect(ends.some(([a, b]) => near(a, moved[0]) && near(b, moved[1]))).toBe(true);
    expect(ghost).toHaveLength(2);
  });

  it('move by a typed distance and angle from the base point', () => {
    const s = corner();
    ed = openEditor('select', s.sk);
    ed.core.select([s.lx]);
    ed.tool('move');
    ed.click(10, 10);
    ed.move(30, 30);
    expect(ed.core.tool.fields!([30, 30]).map((f) => f.key)).toEqual(['len', 'ang']);
    ed.core.typed.type('len', '15');
    expect(ed.core.typed.tab('len')).toBe(true);
    expect(ed.core.typed.submit('ang', '90')).toBe(true);
    expect(has(ed, [10, 25], [40, 25])).toBe(true);
    expect(useStore.getState().sketchTool).toBe('select');
  });

  it('copy by dragging once the selection is confirmed, again and again; a click still toggles', () => {
    const s = corner();
    ed = openEditor('copy', s.sk);
    ed.click(25, 10);
    ed.click(10, 25);
    ed.click(10, 25);
    expect(ed.core.selection()).toEqual([s.lx]);
    ed.core.enter();
    ed.drag([0, 0], [0, -10]);
    ed.drag([0, 0], [0, -20]);
    expect(has(ed, [10, 0], [40, 0])).toBe(true);
    expect(has(ed, [10, -10], [40, -10])).toBe(true);
    expect(lines(ed)).toHaveLength(4);
    expect(useStore.getState().sketchTool).toBe('copy');
  });

  it.each([
    { tool: 'sketchFillet', click: [20, 20] as V2, text: 'Click the corner point where two lines meet' },
    { tool: 'trim', click: [100, 100] as V2, text: 'Nothing to trim' },
    { tool: 'split', click: [25, 10] as V2, text: 'No intersection to split at' },
    { tool: 'extend', click: [39.5, 10] as V2, text: 'Nothing to extend to' },
    {
      tool: 'sketchFillet',
      click: [10, 10] as V2,
      answer: ['100'],
      text: 'Fillet needs a corner of two lines with room for the radius',
    },
    {
      tool: 'sketchChamfer',
      click: [10, 10] as V2,
      answer: ['40', ''],
      text: 'Chamfer needs a corner of two lines that are long enough',
    },
  ] as { tool: SketchToolId; click: V2; answer?: string[]; text: string }[])(
    '$tool tells why nothing happened',
    ({ tool, click, answer, text }) => {
      const s = corner();
      ed = openEditor(tool, s.sk);
      const before = ed.sketch();
      ed.click(click[0], click[1]);
      if (answer) expect(ed.surface.answer(answer)).toBe(true);
      expect(useStore.getState().message).toMatchObject({ text, level: 'error' });
      expect(ed.sketch()).toBe(before);
    },
  );

  it('a value that breaks its limit keeps the box open', () => {
    const s = corner();
    ed = openEditor('select', s.sk);
    ed.core.select([s.lx]);
    ed.tool('scale');
    ed.click(10, 10);
    expect(ed.surface.answer(['0'])).toBe(false);
    expect(ed.surface.answer(['x'])).toBe(false);
    ed.tool('skPatternCirc');
    ed.click(10, 10);
    expect(ed.surface.answer(['1', '360'])).toBe(false);
  });

  it.each<{ name: string; tool: SketchToolId; preselect: boolean; clicks: V2[]; keys: string[]; after: string[] }>([
    {
      name: 'move confirmed at once: Escape drops the base point, then leaves',
      tool: 'move',
      preselect: true,
      clicks: [[10, 10]] as V2[],
      keys: ['escape', 'escape'],
      after: ['move', 'select'],
    },
    {
      name: 'copy after one copy: Escape drops the base point, then leaves',
      tool: 'copy',
      preselect: true,
      clicks: [
        [10, 10],
        [10, 20],
      ] as V2[],
      keys: ['escape', 'escape'],
      after: ['copy', 'select'],
    },
    {
      name: 'rotate confirmed, no centre yet: OK leaves for Select',
      tool: 'rotate',
      preselect: true,
      clicks: [] as V2[],
      keys: ['ok'],
      after: ['select'],
    },
    {
      name: 'move with a line clicked but not confirmed: Escape leaves',
      tool: 'move',
      preselect: false,
      clicks: [[25, 10]] as V2[],
      keys: ['escape'],
      after: ['select'],
    },
    {
      name: 'scale with its value box open: OK closes it and restarts, then leaves',
      tool: 'scale',
      preselect: true,
      clicks: [[10, 10]] as V2[],
      keys: ['ok', 'ok'],
      after: ['scale', 'select'],
    },
  ])('$name', ({ tool, preselect, clicks, keys, after }) => {
    const s = corner();
    ed = openEditor('select', s.sk);
    if (preselect) ed.core.select([s.lx]);
    ed.tool(tool);
    for (const [x, y] of clicks) ed.click(x, y);
    expect(ed.core.busy()).toBe(clicks.length > 0);
    keys.forEach((k, i) => {
      if (k === 'ok') ed!.core.ok();
      else expect(ed!.core.escape()).toBe(true);
      expect(useStore.getState().sketchTool).toBe(after[i]);
      expect(ed!.surface.box).toBeNull();
    });
    // nothing is left for Escape to undo
    expect(ed.core.escape()).toBe(false);
  });

  it('a click after a box adds to what the box took, without the pointer moving in between', () => {
    const s = corner();
    ed = openEditor('move', s.sk);
    ed.drag([5, 5], [45, 15]);
    expect(ed.core.selection()).toEqual([s.lx]);
    const at = { p: [10, 25] as V2, button: 0 };
    ed.core.down(at);
    ed.core.up(at, true);
    expect(ed.core.selection()).toEqual([s.lx, s.ly]);
    ed.core.down(at);
    ed.core.up(at, true);
    expect(ed.core.selection()).toEqual([s.lx]);
  });

  it.each([
    ['move', 1],
    ['copy', 2],
  ] as const)('%s takes a selected centre point with it', (tool, count) => {
    const b = new SketchBuilder();
    const p = b.point(5, 5);
    b.add({ kind: 'point', p, center: true }, 'pt');
    ed = openEditor('select', b.sk);
    ed.core.select([p]);
    ed.tool(tool);
    ed.core.enter();
    ed.click(5, 5);
    ed.click(15, 25);
    const sk = ed.sketch();
    const at = sk.entities.flatMap((e) => (e.kind === 'point' ? [pos(sk, e.p)] : []));
    expect(at).toHaveLength(count);
    expect(at).toContainEqual([15, 25]);
  });

  it('a chain takes every curve joined end to end with the same construction flag', () => {
    const s = rectAndCross();
    expect(chainOf(s.sk, s.l[0]).sort()).toEqual([...s.l].sort());
    expect(chainOf(s.sk, s.cross)).toEqual([s.cross]);
  });
});
