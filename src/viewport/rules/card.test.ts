import { describe, expect, it } from 'vitest';
import type { Command, PickMode } from '../../model/store/state';
import type { CommandKind } from '../../model/kinds';
import type { Feature } from '../../model/types';
import { DRAFTS, defaultDraft } from '../../model/store/drafts';
import { ruleOf } from './picks';
import { sketchWith } from './meshFixture';
import {
  activeStep,
  advancePick,
  bannerOf,
  commandSteps,
  commandTip,
  finishText,
  hintLine,
  pickHint,
  stepLine,
  stepMark,
  valuesText,
  type ToolStep,
} from './card';

const sketch = sketchWith('s1', {
  name: 'Sketch1',
  geom: [{ id: 'l1', k: 'line', a: [0, 0], b: [0, 5], construction: true }],
  regions: [{ loops: [], area: 1, holes: [], poly: [] }],
});
const ctx = { features: [sketch] as Feature[], unit: 'mm' as const };

function command(kind: CommandKind, draft: Record<string, unknown>, pick: PickMode, extra: Partial<Command> = {}) {
  return { kind, draft: { id: 'd', name: 'D', type: kind, ...draft } as Feature, pick, ...extra } as Command;
}

describe('every command kind', () => {
  const kinds = Object.keys(DRAFTS) as CommandKind[];
  const started = (kind: CommandKind) => {
    const { draft, pick } = defaultDraft(kind, {
      features: [sketch],
      selection: [],
      bodies: [],
      sheet: {} as never,
    });
    return { kind, draft, pick, start: draft } as Command;
  };

  it.each(kinds)('%s: a click in each step’s pick mode has a rule to apply', (kind) => {
    const c = started(kind);
    for (const step of commandSteps(c, ctx)) {
      if (step.pick && step.pick !== 'edit3d') expect(ruleOf(kind, step.pick), `${kind} ${step.pick}`).toBeDefined();
    }
    // the mode the command starts in picks something whenever it asks for a click
    if (c.pick !== 'none' && c.pick !== 'edit3d') expect(ruleOf(kind, c.pick)).toBeDefined();
  });

  it.each(kinds)('%s: the card and the hint line have a text at the start', (kind) => {
    const c = started(kind);
    const steps = commandSteps(c, ctx);
    const values = valuesText(c, ctx);
    expect(steps.length > 0 || values != null).toBe(true);
    expect(
      hintLine({ env: 'model', mode: 'model', command: c, measure: null, pickingSketchPlane: false }, ctx),
    ).toMatch(/\S/);
  });
});

describe('steps as the card shows them', () => {
  it.each<[string, ToolStep, string]>([
    ['one body in the singular', { label: 'Click the bodies', count: 1, unit: 'bodies' }, 'Click the bodies · 1 body'],
    ['two bodies', { label: 'Click the bodies', count: 2, unit: 'bodies' }, 'Click the bodies · 2 bodies'],
    ['no unit', { label: 'Click faces', count: 3 }, 'Click faces · 3 selected'],
    ['an open optional step', { label: 'Faces', count: 0, optional: true }, 'Faces · 0 selected · optional'],
    ['a done optional step', { label: 'Faces', count: 1, optional: true, done: true }, 'Faces · 1 selected'],
    ['an automatic choice', { label: 'Path', auto: 'using the last 3D sketch' }, 'Path · using the last 3D sketch'],
  ])('%s', (_what, step, text) => {
    expect(stepLine(step)).toBe(text);
  });

  it('counts a stitch’s picked surfaces in the singular for one', () => {
    const one = commandSteps(command('stitch', { bodies: [2] }, 'face'), ctx);
    expect(stepLine(one[0])).toBe('Click the surface bodies to stitch (at least 2) · 1 body');
    expect(one[0].done).toBe(false);
    const two = commandSteps(command('stitch', { bodies: [2, 3] }, 'face'), ctx);
    expect(stepLine(two[0])).toBe('Click the surface bodies to stitch (at least 2) · 2 bodies');
    expect(two[0].done).toBe(true);
  });

  // Mended fault: a mirror or pattern of the whole body still asked for features to be ticked, 0 selected
  it.each<[CommandKind, string[], string]>([
    ['mirror', [], 'Choose the part in the panel'],
    ['patternCirc', [], 'Choose the part in the panel'],
    ['mirror', ['e1'], 'Features to copy - tick them in the panel · 1 selected'],
    ['patternRect', ['e1', 'e2'], 'Features to copy - tick them in the panel · 2 selected'],
  ])('a %s copying features %j asks in its first step: %s', (kind, features, text) => {
    const [first] = commandSteps(
      command(kind, { features, body: 0, origin: [0, 0, 0], normal: [1, 0, 0] }, 'plane'),
      ctx,
    );
    expect(stepLine(first)).toBe(text);
    expect(first.done).toBe(true);
  });

  it('marks steps with a tick, a number among several, or an arrow alone', () => {
    expect(stepMark({ label: 'a', done: true }, 0, 2)).toBe('✓');
    expect(stepMark({ label: 'a' }, 1, 2)).toBe('2');
    expect(stepMark({ label: 'a' }, 0, 1)).toBe('›');
  });

  it('highlights the open step of the current pick mode, else the first open one', () => {
    const steps: ToolStep[] = [
      { label: 'a', pick: 'region' },
      { label: 'b', pick: 'axis' },
      { label: 'c', pick: 'axis', done: true },
    ];
    expect(activeStep(steps, 'axis')).toBe(1);
    expect(activeStep(steps, 'face')).toBe(0);
    expect(
      activeStep(
        steps.map((s) => ({ ...s, done: true })),
        'axis',
      ),
    ).toBe(-1);
  });

  it.each<[string, Command, string | null]>([
    ['any kind without a card', command('derive' as CommandKind, {}, 'none'), 'Set the values in the panel'],
    ['a kind whose card has no values', command('deleteFace', { faces: [] }, 'face'), null],
    ['a surface sweep', command('sweep', { surface: true, path: { sketch: '', geom: [] } }, 'curves'), null],
    [
      'a surface extrusion',
      command('extrude', { surface: true, sketch: 's1', regions: [] }, 'curves'),
      'Set the distance and direction',
    ],
    [
      'a move body',
      command('moveBody', { body: 0, translate: [0, 0, 0], angle: 0 }, 'face'),
      'Or type the distances / rotation  ·  Shift while dragging = 0.1 mm steps',
    ],
  ])('values text of %s', (_what, c, want) => {
    expect(valuesText(c, ctx)).toBe(want);
  });

  it('closes with the line that fits the command', () => {
    expect(finishText(command('sketch3d', { points: [] }, 'point3d'))).toBe('OK / Enter finishes the 3D sketch');
    expect(finishText(command('fillet', { edges: [] }, 'edge', { editId: 'f1' }))).toBe(
      'OK / Enter applies the change',
    );
    expect(finishText(command('fillet', { edges: [] }, 'edge'))).toBe('OK / Enter creates it');
  });
});

describe('automatic advance between steps', () => {
  const revolve = (axis: string, startAxis: string) =>
    command('revolve', { sketch: 's1', regions: [0], axis }, 'region', {
      start: { type: 'revolve', sketch: 's1', regions: [], axis: startAxis } as unknown as Feature,
    });

  it('stays after an extrusion’s profile, having nothing further to pick', () => {
    const steps = commandSteps(command('extrude', { sketch: 's1', regions: [0] }, 'region'), ctx);
    expect(advancePick(steps, 'region', false, false)).toBeNull();
  });

  it('moves a revolve to its axis step only when no axis was found', () => {
    const found = commandSteps(revolve('l1', 'l1'), ctx);
    expect(found[1].auto).toBe('found a line automatically - click a centreline to change it');
    expect(advancePick(found, 'region', false, false)).toBeNull();
    const missing = commandSteps(revolve('', ''), ctx);
    expect(advancePick(missing, 'region', false, false)).toBe('axis');
    // only the moment the step becomes done: a step that was done before does not push again
    expect(advancePick(missing, 'region', false, true)).toBeNull();
  });

  it('never leaves the point step of a 3D sketch by itself', () => {
    const c = command(
      'sketch3d',
      {
        points: [
          [0, 0, 0],
          [1, 0, 0],
          [1, 1, 0],
        ],
      },
      'point3d',
    );
    const steps = commandSteps(c, ctx);
    expect(steps[0].done).toBe(true);
    expect(advancePick(steps, 'point3d', false, false)).toBeNull();
    expect(advancePick(steps, 'point3d', true, true)).toBeNull();
  });

  it('moves a draft feature from the fixed plane to its faces once the plane is picked', () => {
    const steps: ToolStep[] = [
      { label: 'faces', pick: 'face' },
      { label: 'plane', pick: 'fixedPlane', done: true },
    ];
    expect(advancePick(steps, 'face', false, false)).toBeNull();
    const done: ToolStep[] = [
      { label: 'profile', pick: 'region', done: true },
      { label: 'path', pick: 'path' },
    ];
    expect(advancePick(done, 'region', true, true)).toBe('path');
  });
});

describe('tips, banner and hint line', () => {
  it.each<[string, Command, string | null]>([
    ['a loft', command('loft', { sections: [] }, 'region'), 'Click profiles in loft order  ·  Ctrl+click removes'],
    [
      'a move body',
      command('moveBody', { body: 0 }, 'face'),
      'Click the part to move  ·  drag an arrow (along X / Y / Z) or a square (in that plane) · Shift = 0.1 mm  ·  or type the distances',
    ],
    [
      'a hole on a sketch',
      command('hole', { sketch: 's1', positions: [] }, 'facePoint'),
      'Holes on the points of Sketch1  ·  or click a planar face to place centers',
    ],
    [
      'a three-point plane after two',
      command(
        'workPlane',
        {
          pts: [
            [0, 0, 0],
            [1, 0, 0],
          ],
        },
        'point3d',
      ),
      'Click point 3 of 3  ·  snaps to model corners (green dot)',
    ],
    [
      'a three-point plane complete',
      command(
        'workPlane',
        {
          pts: [
            [0, 0, 0],
            [1, 0, 0],
            [0, 1, 0],
          ],
        },
        'point3d',
      ),
      'Plane through the 3 points  ·  OK to finish, or click again to start over',
    ],
    [
      'an edited 3D sketch point',
      command('sketch3d', { points: [] }, 'edit3d', { sel: 2 }),
      'P3: drag an arrow to move along X / Y / Z, or a square to move in that plane (Shift = 0.1 mm)  ·  click another point, or OK to finish',
    ],
    ['a split', command('split', {}, 'plane'), 'Click a plane or planar face to split with'],
    ['nothing to pick', command('combine', {}, 'none'), null],
  ])('pick-mode tip of %s', (_what, c, want) => {
    expect(pickHint(c, ctx)).toBe(want);
  });

  it('prefers the active step’s own hint over the pick mode’s', () => {
    expect(commandTip(command('fillet', { edges: [] }, 'edge'), ctx)).toBe(
      'Click the edges on the part  ·  click again or Ctrl+click removes one',
    );
    expect(commandTip(command('moveBody', { body: 0, translate: [0, 0, 0], angle: 0 }, 'none'), ctx)).toBeNull();
  });

  const quiet = { mode: 'model' as const, pickingSketchPlane: false, command: null, measure: null, features: [sketch] };

  it.each<[string, Parameters<typeof bannerOf>[0], Record<string, unknown> | null]>([
    ['nothing on', quiet, null],
    [
      'an open sketch',
      { ...quiet, mode: 'sketch', sketchName: 'Sketch1', toolName: 'Line' },
      { kind: 'sk2', title: '2D SKETCH', line: 'Sketch1  ·  Line', button: 'Finish Sketch' },
    ],
    [
      'choosing a sketch plane',
      { ...quiet, pickingSketchPlane: true },
      { kind: 'sk2', title: 'NEW 2D SKETCH', button: 'Cancel' },
    ],
    [
      'dragging an offset plane',
      { ...quiet, pickingSketchPlane: true, planeOffset: '4.5 mm' },
      { title: 'NEW 2D SKETCH', line: 'Plane offset 4.5 mm  ·  release to start sketching' },
    ],
    [
      'a new fillet',
      { ...quiet, command: command('fillet', { edges: [] }, 'edge') },
      { kind: 'cmd', title: 'FILLET', line: 'OK / Enter creates it  ·  Esc cancels' },
    ],
    [
      'an edited sketch feature',
      { ...quiet, command: command('extrude', {}, 'region', { editId: 's1' }) },
      { kind: 'cmd', title: 'EDIT SKETCH1', line: 'Extrusion' },
    ],
    ['a 3D sketch', { ...quiet, command: command('sketch3d', { points: [] }, 'point3d') }, { kind: 'sk3' }],
    ['a work axis', { ...quiet, command: command('workAxis', {}, 'axisRef') }, { kind: 'work', title: 'WORK AXIS' }],
    [
      'Measure',
      { ...quiet, measure: { pts: [] } },
      { kind: 'cmd', title: 'MEASURE', line: 'Esc ends', button: 'Done' },
    ],
  ])('banner for %s', (_what, s, want) => {
    const b = bannerOf(s);
    if (want == null) expect(b).toBeNull();
    else expect(b).toMatchObject(want);
  });

  it('offers no button while a face is dragged to offset a new sketch plane', () => {
    expect(bannerOf({ ...quiet, pickingSketchPlane: true, planeOffset: '2 mm' })?.button).toBeUndefined();
  });

  const idle = {
    env: 'model' as const,
    mode: 'model' as const,
    command: null,
    measure: null,
    pickingSketchPlane: false,
  };

  it.each<[string, Parameters<typeof hintLine>[0], string | null]>([
    ['nothing while rendering', { ...idle, env: 'render', measure: { pts: [] } }, null],
    ['a plane fit', { ...idle, fit: 'plane' }, 'Click a flat area of the scan  ·  Esc cancels'],
    ['the sketch select tool', { ...idle, mode: 'sketch', selectTool: true, sketchStep: 'x' }, null],
    ['a sketch tool step', { ...idle, mode: 'sketch', sketchStep: 'Click the start point' }, 'Click the start point'],
    ['an open step', { ...idle, command: command('fillet', { edges: [] }, 'edge') }, 'Click the edges to round'],
    [
      'all steps done',
      { ...idle, command: command('fillet', { edges: [{ body: 0, p: [0, 0, 0] }] }, 'edge') },
      'Set the radius  ·  OK / Enter creates it',
    ],
    [
      'all done, no values',
      { ...idle, command: command('deleteFace', { faces: [{ body: 0, p: [0, 0, 0] }] }, 'face') },
      'OK / Enter creates it',
    ],
    // Mended fault: while a feature was edited the line said that OK creates it, where the card says it applies
    [
      'all done while a feature is edited',
      { ...idle, command: command('fillet', { edges: [{ body: 0, p: [0, 0, 0] }] }, 'edge', { editId: 'f1' }) },
      'Set the radius  ·  OK / Enter applies the change',
    ],
    [
      'all done, no values, while a feature is edited',
      { ...idle, command: command('deleteFace', { faces: [{ body: 0, p: [0, 0, 0] }] }, 'face', { editId: 'f1' }) },
      'OK / Enter applies the change',
    ],
    // Mended fault: in Whole body mode the line still asked for features to be ticked
    [
      'a mirror of the whole body',
      { ...idle, command: command('mirror', { features: [], body: 0, origin: [0, 0, 0], normal: [1, 0, 0] }, 'plane') },
      'Choose join to the part or keep separate  ·  OK / Enter creates it',
    ],
    [
      'a rectangular pattern of the whole body, edited',
      { ...idle, command: command('patternRect', { features: [], body: 1 }, 'none', { editId: 'p1' }) },
      'Set direction, count and spacing for each direction  ·  OK / Enter applies the change',
    ],
    [
      'Measure with one point',
      { ...idle, measure: { pts: [{ p: [0, 0, 0], label: 'edge' }] } },
      'Click two points on faces or edges',
    ],
    [
      'Measure with two points',
      {
        ...idle,
        measure: {
          pts: [
            { p: [0, 0, 0], label: 'edge' },
            { p: [1, 0, 0], label: 'edge' },
          ],
        },
      },
      'Click to start a new measurement · Esc to finish',
    ],
    [
      'choosing a sketch plane',
      { ...idle, pickingSketchPlane: true },
      'Click an origin plane, work plane or flat face  ·  press on a face and drag = offset plane  ·  Esc cancels',
    ],
    ['a hovered face', { ...idle, hoveredFace: 'cylinder' }, 'Face (cylinder)'],
    ['nothing at all', idle, null],
  ])('hint line for %s', (_what, s, want) => {
    expect(hintLine(s, ctx)).toBe(want);
  });
});
