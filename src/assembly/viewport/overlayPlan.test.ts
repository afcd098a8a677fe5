import { describe, expect, it } from 'vitest';
import { translation } from '../solve/matrix';
import type { AsmPointerState, AsmSel, AsmTool, HoverSnap } from './host';
import { GLYPH, overlayPlan, TINT } from './overlayPlan';
import { asmDoc, joint, occ } from './pointerFixture';

const doc = () =>
  asmDoc(
    [occ('A', { grounded: true }), occ('B', { T: translation([10, 0, 0]) }), occ('C', { T: translation([0, 5, 7]) })],
    [joint('j1', 'revolute', 'B', 'A', { values: [0] })],
  );

const jointTool = (step: number, asBuilt = false): AsmTool => ({
  kind: 'joint',
  type: 'rigid',
  asBuilt,
  step,
  draft: joint('j9', 'rigid', 'C', 'B'),
  occA: 'C',
  occB: step >= 1 ? 'B' : undefined,
  before: doc(),
});

function plan(extra: Partial<AsmPointerState>, status: Record<string, string> = {}, snap: HoverSnap | null = null) {
  const state: AsmPointerState = {
    doc: doc(),
    editing: null,
    sel: [],
    hover: { kind: 'occ', id: 'A' },
    tool: null,
    ...extra,
  };
  const boxes = (id: string) => (id === 'B' ? [[0, 0, 0, 20, 10, 4]] : []);
  return overlayPlan({ state, status, snap, boxes });
}

const sel = (kind: AsmSel['kind'], id: string): AsmSel => ({ kind, id });

describe('the assembly overlay', () => {
  it.each([
    ['no command', null, [{ occ: 'A', ...TINT.hover }]],
    ['a joint command', jointTool(0), []],
    [
      'an as-built joint while its components are clicked',
      jointTool(1, true),
      [
        { occ: 'A', ...TINT.hover },
        { occ: 'C', ...TINT.first },
        { occ: 'B', ...TINT.second },
      ],
    ],
    [
      'an as-built joint once they are',
      jointTool(3, true),
      [
        { occ: 'C', ...TINT.first },
        { occ: 'B', ...TINT.second },
      ],
    ],
  ])('tints with %s', (_name, tool, tints) => {
    expect(plan({ tool }).tints).toEqual(tints);
  });

  it('tints the selected occurrences and draws a selected joint at its frame, red with a problem', () => {
    const p = plan({ hover: null, sel: [sel('occ', 'C'), sel('joint', 'j1')] }, { j1: 'Over-constrained' });
    expect(p.tints).toEqual([{ occ: 'C', ...TINT.selected }]);
    expect(p.glyphs).toHaveLength(1);
    expect(p.glyphs[0]).toMatchObject({ px: 15, color: GLYPH.problem });
    // component 2 is A at the origin, its frame turned by the mating half turn
    expect(p.glyphs[0].M.slice(8, 15)).toEqual([0, 0, -1, 0, 0, 0, 0]);
    expect(plan({ hover: null, sel: [sel('joint', 'j1')] }).glyphs[0].color).toBe(GLYPH.ok);
  });

  it('shows the first picked origin, the placed draft, the hover snap and its points', () => {
    const snap: HoverSnap = {
      world: { o: [1, 2, 3], z: [0, 0, 1], x: [1, 0, 0] },
      origin: { occ: 'B', o: [1, 2, 3], z: [0, 0, 1], x: [1, 0, 0] },
      label: 'Face centre',
      dots: [
        [1, 2, 3],
        [4, 5, 6],
      ],
    };
    const picking = plan({ tool: jointTool(1) }, {}, snap);
    expect(picking.glyphs.map((g) => [g.px, g.color])).toEqual([
      [13, GLYPH.picked],
      [14, GLYPH.snap],
    ]);
    // component 1's origin is carried by its placement
    expect(picking.glyphs[0].M.slice(12, 15)).toEqual([0, 5, 7]);
    expect(picking.dots).toEqual([
      { p: [1, 2, 3], px: 8, color: GLYPH.snap },
      { p: [4, 5, 6], px: 8, color: GLYPH.snap },
    ]);
    const placed = plan({ tool: jointTool(2) }, { j9: 'conflict' });
    expect(placed.glyphs.map((g) => [g.px, g.color])).toEqual([
      [13, GLYPH.picked],
      [17, GLYPH.problem],
    ]);
  });

  it.each([
    ['the centre of the moved bodies', ['B', 'C'], [10, 5, 2]],
    ['the first moved occurrence without bodies', ['C'], [0, 5, 7]],
    ['the origin when it is gone', ['Z'], [0, 0, 0]],
  ])('stands the manipulator at %s', (_name, occs, at) => {
    expect(plan({ tool: { kind: 'move', occs, before: doc() } }).manipulator).toEqual(at);
  });

  it('draws nothing while a component is edited in place', () => {
    const p = plan({ editing: 'B', sel: [sel('joint', 'j1')], tool: { kind: 'move', occs: ['B'], before: doc() } });
    expect(p).toEqual({ tints: [], glyphs: [], dots: [], manipulator: null });
  });
});
