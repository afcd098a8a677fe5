// The tool-tip parts of the sketch editing tools: a small sketch before, and the same sketch after the tool
// ran on it with clicks and typed values in the sketch editor's logic, on the front plane seen straight on.
import { SketchBuilder } from '../../src/sketch/builder';
import type { SketchData, V2 } from '../../src/sketch/types';
import type { V3 } from '../../src/model/types';
import { feature, type SketchTip } from './sketchTools';
import { openEditor } from '../../src/viewport/sketch/editorFixture';
import { registerEditTools } from '../../src/viewport/sketch/editTools';
import type { SketchToolId } from '../../src/sketch/toolIds';

type Step = V2 | 'enter' | { answer: string[] } | { select: string[] };

/** The sketch after `tool` ran these steps on `start`. */
export function edited(tool: SketchToolId, start: SketchData, steps: Step[]): SketchData {
  const off = registerEditTools();
  const ed = openEditor('select', start);
  try {
    for (const s of steps) if (typeof s === 'object' && 'select' in s) ed.core.select(s.select);
    ed.tool(tool);
    for (const s of steps) {
      if (s === 'enter') ed.core.enter();
      else if (Array.isArray(s)) ed.click(s[0], s[1]);
      else if ('answer' in s) ed.surface.answer(s.answer);
    }
    return ed.sketch();
  } finally {
    ed.close();
    off();
  }
}

/** A 40 × 24 rectangle from (10, 10), its sides square to the axes; corners counter-clockwise. */
function rectangle(): { sk: SketchData; p: string[]; l: string[] } {
  const b = new SketchBuilder();
  const r = b.rect(10, 10, 40, 24);
  return { sk: b.sk, p: r.p, l: r.l };
}

/** The rectangle with a line across its right side. */
function crossed(): SketchData {
  const b = new SketchBuilder();
  b.rect(10, 10, 40, 24);
  b.line(b.point(34, 22), b.point(62, 22));
  return b.sk;
}

/** Two lines that stop short of a third. */
function short(): SketchData {
  const b = new SketchBuilder();
  b.line(b.point(10, 10), b.point(10, 40));
  b.line(b.point(16, 16), b.point(34, 16));
  b.line(b.point(16, 32), b.point(28, 32));
  b.line(b.point(50, 6), b.point(50, 44));
  return b.sk;
}

/** A small triangle and a circle, to copy, turn and pattern. */
function shape(): { sk: SketchData; ids: string[]; axis: string } {
  const b = new SketchBuilder();
  const p = [b.point(20, 10), b.point(32, 10), b.point(20, 22)];
  const ids = [b.line(p[0], p[1]), b.line(p[1], p[2]), b.line(p[2], p[0]), b.circle(b.point(26, 30), 4)];
  const axis = b.line(b.point(40, 4), b.point(40, 40), true);
  return { sk: b.sk, ids, axis };
}

/** Each editing tool's before and after. */
export function sketchEditTips(): SketchTip[] {
  const dir: V3 = [0, 0, 1];
  const rect = rectangle();
  const sh = shape();
  const cases: [SketchToolId, SketchData, Step[]][] = [
    ['trim', crossed(), [[58, 22]]],
    [
      'extend',
      short(),
      [
        [33, 16],
        [27, 32],
      ],
    ],
    ['split', crossed(), [[45, 22]]],
    ['sketchFillet', rect.sk, [[50, 34], { answer: ['8'] }]],
    ['sketchChamfer', rect.sk, [[50, 34], { answer: ['8', '5'] }]],
    ['offset', rect.sk, [[30, 10], 'enter', { answer: ['5'] }]],
    ['stretch', rect.sk, [{ select: [rect.p[1], rect.p[2]] }, 'enter', [50, 10], [64, 10]]],
    ['move', sh.sk, [{ select: sh.ids }, [20, 10], [34, 16]]],
    ['copy', sh.sk, [{ select: sh.ids }, [20, 10], [44, 10]]],
    ['rotate', sh.sk, [{ select: sh.ids }, [20, 10], { answer: ['60'] }]],
    ['scale', sh.sk, [{ select: sh.ids }, [20, 10], { answer: ['1.5'] }]],
    ['skMirror', sh.sk, [{ select: sh.ids }, [40, 20]]],
    ['skPatternCirc', sh.sk, [{ select: sh.ids.slice(0, 3) }, [40, 20], { answer: ['5', '360'] }]],
    ['skPatternRect', sh.sk, [{ select: sh.ids }, { answer: ['3', '18', '2', '26'] }]],
  ];
  return cases.map(([tool, start, steps]) => ({
    key: `sk-${tool}`,
    before: [feature('s1', start)],
    added: [feature('s2', edited(tool, start, steps))],
    dir,
  }));
}
