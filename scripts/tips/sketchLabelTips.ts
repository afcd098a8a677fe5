// The tool-tip parts of the sketch tools whose result shows in the editor's labels: the constraint tools
// (their glyphs), Dimension and Driven Dimension (the dimension labels), Measure (its result text) and Text.
// Each tool runs on a small sketch by steps that both the editor's logic without a screen (here) and the
// live editor on the picture page replay, so the picture shows what the tool itself made.
import { SketchBuilder } from '../../src/sketch/builder';
import { ORIGIN_ID, type SketchData, type V2 } from '../../src/sketch/types';
import type { V3 } from '../../src/model/types';
import { feature, type SketchTip } from './sketchTools';
import { openEditor } from '../../src/viewport/sketch/editorFixture';
import { registerEditTools } from '../../src/viewport/sketch/editTools';
import { sketchOverlays, type OverlayLabel } from '../../src/viewport/sketch/framework';
import { pos } from '../../src/viewport/sketch/hits';
import type { SketchToolId } from '../../src/sketch/toolIds';

/**
 * One step: a click on an item where it lies now (a point; a line at fraction `t` of its length, 0.5 by
 * default; a circle or arc on its rim at `t` turns from its +x side), moved by `d`; a click at a sketch
 * position; Enter in the open value box with these texts; or a left press on the label with this text.
 */
export type LabelStep = { on: string; t?: number; d?: V2 } | V2 | { answer: string[] } | { label: string };

/** What a live editor offers the steps. */
export interface StepDriver {
  sketch(): SketchData;
  click(p: V2): void;
  answer(values: string[]): void;
  pressLabel(text: string): void;
}

export interface LabelTip extends SketchTip {
  tool: SketchToolId;
  start: SketchData;
  steps: LabelStep[];
  /** The sketch after the tool ran, as the editor's logic makes it. */
  after: SketchData;
  /** Matches what the labels that show the tool's result show (`labelShows`); more of them show after than
   * before. Absent for a tool whose result is drawn geometry. */
  shows?: RegExp;
  /** The labels after the tool ran, as the editor's logic makes them. */
  labels: OverlayLabel[];
  /** Sketch positions the frame also takes in, to leave room for a label that reaches past the sketch. */
  room?: V2[];
}

/** The sketch position of a click on an item as it lies now. */
export function stepPoint(sk: SketchData, s: { on: string; t?: number; d?: V2 }): V2 {
  const d = s.d ?? [0, 0];
  const e = sk.entities.find((x) => x.id === s.on);
  let at: V2;
  if (!e) at = pos(sk, s.on);
  else if (e.kind === 'line') {
    const a = pos(sk, e.p1);
    const b = pos(sk, e.p2);
    const t = s.t ?? 0.5;
    at = [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t];
  } else if (e.kind === 'circle' || e.kind === 'arc') {
    const c = pos(sk, e.c);
    const r = e.kind === 'circle' ? e.r : Math.hypot(pos(sk, e.p1)[0] - c[0], pos(sk, e.p1)[1] - c[1]);
    const w = 2 * Math.PI * (s.t ?? 0);
    at = [c[0] + r * Math.cos(w), c[1] + r * Math.sin(w)];
  } else throw new Error(`no click place on a ${e.kind}`);
  return [at[0] + d[0], at[1] + d[1]];
}

/** Replays the steps on a live editor. */
export function runSteps(drv: StepDriver, steps: LabelStep[]): void {
  for (const s of steps) {
    if (Array.isArray(s)) drv.click(s);
    else if ('on' in s) drv.click(stepPoint(drv.sketch(), s));
    else if ('answer' in s) drv.answer(s.answer);
    else drv.pressLabel(s.label);
  }
}

/** The sketch and the editor's labels after `tool` ran the steps on `start`, in the editor's logic. */
export function labelled(
  tool: SketchToolId,
  start: SketchData,
  steps: LabelStep[],
): { sk: SketchData; labels: OverlayLabel[] } {
  const off = registerEditTools();
  const ed = openEditor(tool, start);
  const labels = (): OverlayLabel[] => {
    const c = ed.core;
    const state = { sel: c.selection(), dof: 0, ok: true, showConstraints: true };
    return [
      ...(c.tool.preview?.(c.current()).labels ?? []),
      ...sketchOverlays().flatMap((o) => o(ed.sketch(), c, state).labels ?? []),
    ];
  };
  try {
    runSteps(
      {
        sketch: () => ed.sketch(),
        click: (p) => ed.click(p[0], p[1]),
        answer: (values) => {
          if (!ed.surface.answer(values)) throw new Error(`${tool}: the value box refused ${values.join(', ')}`);
        },
        pressLabel: (text) => {
          const l = labels().find((x) => x.text === text);
          if (!l?.onPress?.({ button: 0, shiftKey: false })) throw new Error(`${tool}: no label "${text}" to press`);
        },
      },
      steps,
    );
    return { sk: ed.sketch(), labels: labels() };
  } finally {
    ed.close();
    off();
  }
}

/** A closed polygon through these corners; its points and its sides (side i from corner i to the next). */
function polygon(corners: V2[]): { sk: SketchData; p: string[]; l: string[]; b: SketchBuilder } {
  const b = new SketchBuilder();
  const p = corners.map((c) => b.point(...c));
  const l = p.map((q, i) => b.line(q, p[(i + 1) % p.length]));
  return { sk: b.sk, p, l, b };
}

/** One line at a slant; the line and its second end. */
function slanted(from: V2, to: V2): { sk: SketchData; l: string; p2: string } {
  const b = new SketchBuilder();
  const p2 = b.point(...to);
  const l = b.line(b.point(...from), p2);
  return { sk: b.sk, l, p2 };
}

/** Two circles by centre and radius. */
function twoCircles(c1: V2, r1: number, c2: V2, r2: number): { sk: SketchData; a: string; b: string } {
  const b = new SketchBuilder();
  const a = b.circle(b.point(...c1), r1);
  const c = b.circle(b.point(...c2), r2);
  return { sk: b.sk, a, b: c };
}

/** Two rectangles side by side whose tops are not level; their top sides. */
function twoBlocks(): { sk: SketchData; a: string; b: string } {
  const b = new SketchBuilder();
  const r1 = b.rect(10, 10, 20, 20);
  const r2 = b.rect(36, 10, 16, 28);
  return { sk: b.sk, a: r1.l[2], b: r2.l[2] };
}

/** A triangle whose last corner is open: the two ends that should meet. */
function openTriangle(): { sk: SketchData; end: string; start: string } {
  const b = new SketchBuilder();
  const start = b.point(10, 10);
  const q = b.point(50, 10);
  const r = b.point(30, 38);
  const end = b.point(14, 18);
  b.line(start, q);
  b.line(q, r);
  b.line(r, end);
  return { sk: b.sk, end, start };
}

/** A triangle and a circle inside it; the circle's centre and the triangle's base. */
function circleInTriangle(): { sk: SketchData; centre: string; base: string } {
  const t = polygon([
    [10, 10],
    [50, 10],
    [30, 40],
  ]);
  const centre = t.b.point(22, 22);
  t.b.circle(centre, 4);
  return { sk: t.b.sk, centre, base: t.l[0] };
}

/** A circle and a line beside it that does not touch it. */
function circleAndLine(): { sk: SketchData; c: string; l: string } {
  const b = new SketchBuilder();
  const c = b.circle(b.point(20, 22), 10);
  const l = b.line(b.point(38, 6), b.point(44, 38));
  return { sk: b.sk, c, l };
}

/** A cone: an arc over two lines that meet below it, with kinks where they join; the arc and the right line. */
function cone(): { sk: SketchData; arc: string; l: string } {
  const b = new SketchBuilder();
  const right = b.point(32, 24);
  const left = b.point(8, 24);
  const tip = b.point(20, 0);
  const arc = b.arc(b.point(20, 24), right, left);
  b.line(left, tip);
  const l = b.line(tip, right);
  return { sk: b.sk, arc, l };
}

/** Two small circles either side of an upright centre line; the centres and the line. */
function mirrored(): { sk: SketchData; c1: string; c2: string; axis: string } {
  const b = new SketchBuilder();
  const c1 = b.point(14, 14);
  const c2 = b.point(42, 8);
  b.circle(c1, 4);
  b.circle(c2, 4);
  const axis = b.line(b.point(28, 6), b.point(28, 38), true);
  b.con('vertical', [axis]);
  return { sk: b.sk, c1, c2, axis };
}

/** A 36 × 22 rectangle from (10, 10) with its first corner fixed; its sides bottom, right, top, left. */
function rectangle(): { sk: SketchData; l: string[] } {
  const b = new SketchBuilder();
  const r = b.rect(10, 10, 36, 22);
  b.con('fix', [r.p[0]]);
  return { sk: b.sk, l: r.l };
}

/** The Dimension tool's steps that give the rectangle's bottom side 40 and its right side 20. */
function dimensionSteps(l: string[]): LabelStep[] {
  return [
    { on: l[0] },
    { on: l[0], d: [0, -8] },
    { answer: ['40'] },
    { on: l[1] },
    { on: l[1], d: [8, 0] },
    { answer: ['20'] },
  ];
}

interface Case {
  tool: SketchToolId;
  start: SketchData;
  steps: LabelStep[];
  shows?: RegExp;
  room?: V2[];
  /** Only the result is shown. */
  result?: boolean;
}

/** The cases, by tool. */
function cases(): Case[] {
  const glyph = (art: string) => new RegExp(`^glyph:${art}$`);
  const hv = slanted([12, 10], [40, 30]);
  const vt = slanted([22, 8], [34, 36]);
  const par = polygon([
    [10, 10],
    [50, 10],
    [44, 34],
    [14, 28],
  ]);
  par.b.con('horizontal', [par.l[0]]);
  const perp = polygon([
    [10, 10],
    [50, 10],
    [20, 36],
  ]);
  perp.b.con('horizontal', [perp.l[0]]);
  const col = twoBlocks();
  const coin = openTriangle();
  const mid = circleInTriangle();
  const conc = twoCircles([22, 22], 12, [30, 26], 5);
  const eq = twoCircles([18, 22], 10, [44, 22], 5);
  const tan = circleAndLine();
  const smooth = cone();
  const sym = mirrored();
  const fix = slanted([14, 12], [44, 30]);
  const rect = rectangle();
  const dimensioned = labelled('dimension', rect.sk, dimensionSteps(rect.l)).sk;
  const line = slanted([10, 10], [40, 50]);
  return [
    { tool: 'horizontal', start: hv.sk, steps: [{ on: hv.l }], shows: glyph('horizontal') },
    { tool: 'vertical', start: vt.sk, steps: [{ on: vt.l }], shows: glyph('vertical') },
    { tool: 'parallel', start: par.b.sk, steps: [{ on: par.l[0] }, { on: par.l[2] }], shows: glyph('parallel') },
    {
      tool: 'perpendicular',
      start: perp.b.sk,
      steps: [{ on: perp.l[0] }, { on: perp.l[2] }],
      shows: glyph('perpendicular'),
    },
    { tool: 'collinear', start: col.sk, steps: [{ on: col.a }, { on: col.b }], shows: glyph('collinear') },
    // two points merge into one, which shows in the profile closing, not in a glyph
    { tool: 'coincident', start: coin.sk, steps: [{ on: coin.start }, { on: coin.end }] },
    {
      tool: 'midpoint',
      start: mid.sk,
      steps: [{ on: mid.centre }, { on: mid.base, t: 0.75 }],
      shows: glyph('midpoint'),
    },
    { tool: 'fix', start: fix.sk, steps: [{ on: fix.p2 }], shows: glyph('fix') },
    {
      tool: 'concentric',
      start: conc.sk,
      steps: [
        { on: conc.a, t: 0.5 },
        { on: conc.b, t: 0.75 },
      ],
      shows: glyph('concentric'),
    },
    { tool: 'equal', start: eq.sk, steps: [{ on: eq.a, t: 0.5 }, { on: eq.b }], shows: glyph('equal') },
    { tool: 'tangent', start: tan.sk, steps: [{ on: tan.c, t: 0.5 }, { on: tan.l }], shows: glyph('tangent') },
    {
      tool: 'smooth',
      start: smooth.sk,
      steps: [{ on: smooth.arc, t: 0.25 }, { on: smooth.l }],
      shows: glyph('tangent'),
    },
    {
      tool: 'symmetric',
      start: sym.sk,
      steps: [{ on: sym.c1 }, { on: sym.c2 }, { on: sym.axis, t: 0.85 }],
      shows: glyph('symmetric'),
    },
    { tool: 'dimension', start: rect.sk, steps: dimensionSteps(rect.l), shows: /^dim:\d/ },
    { tool: 'driven', start: dimensioned, steps: [{ label: '40' }], shows: /^dim driven:\(/ },
    // the result's box opens right of and below the click: the frame leaves it room there
    { tool: 'measure', start: line.sk, steps: [{ on: line.l, t: 0.5 }], shows: /^measure:Length/, room: [[80, 0]] },
    { tool: 'text', start: new SketchBuilder().sk, steps: [[10, 10], { answer: ['Tavisk', '10'] }], result: true },
  ];
}

/** What a label shows, as "<kind>:<text>": glyphs by their artwork, dimensions and results by their text. */
export function labelShows(l: { cls: string; text: string }): string {
  const kind = l.cls
    .split(' ')
    .filter((c) => c !== 'sk-label' && c !== 'sel' && c !== 'placing')
    .join(' ');
  return `${kind}:${l.text}`;
}

/** Where the cases' sketches are drawn: far enough from the origin that its axes stay out of the picture. */
const AWAY: V2 = [60, 60];

/** A case with its sketch and positions moved by `AWAY`. */
function away(c: Case): Case {
  const by = (p: V2): V2 => [p[0] + AWAY[0], p[1] + AWAY[1]];
  const start = structuredClone(c.start);
  for (const p of start.points) if (p.id !== ORIGIN_ID) [p.x, p.y] = by([p.x, p.y]);
  return {
    ...c,
    start,
    steps: c.steps.map((s) => (Array.isArray(s) ? by(s) : s)),
    room: c.room?.map(by),
  };
}

/** Each tool's before and after, with the labels after. */
export function sketchLabelTips(): LabelTip[] {
  const dir: V3 = [0, 0, 1];
  return cases()
    .map(away)
    .map((c) => {
      const made = labelled(c.tool, c.start, c.steps);
      return {
        key: `sk-${c.tool}`,
        tool: c.tool,
        start: c.start,
        steps: c.steps,
        after: made.sk,
        shows: c.shows,
        labels: made.labels,
        room: c.room,
        before: c.result ? [] : [feature('s1', c.start)],
        added: [feature('s2', made.sk)],
        dir,
      };
    });
}
