// @vitest-environment jsdom
// Every command's dialog against the part store: the draft each new command starts from and the
// dialog it opens, what the selection made before the command fills in, and OK and Cancel.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature } from '../model/store/storeFixture';
import { FEATURE_LABEL } from '../model/kinds';
import type { Feature, LenUnit } from '../model/types';
import type { CommandKind } from '../model/kinds';
import type { Sel } from '../model/store/state';
import { commandChanged } from '../model/store/inPlace';
import { DIALOG_BODIES } from './CommandDialog';
import { PropertyPanel } from './PropertyPanel';
import { fire, mount, unmount } from './domFixture';

const S = () => useStore.getState();
const draft = () => S().command!.draft as Feature & Record<string, unknown>;
const texts = (sel: string) => [...document.querySelectorAll(sel)].map((el) => el.textContent ?? '');
const buttonNamed = (label: string) =>
  [...document.querySelectorAll<HTMLButtonElement>('.right-panel button')].find((b) =>
    (b.textContent ?? '').startsWith(label),
  );
const pickRow = (label: string) =>
  [...document.querySelectorAll('.pick-row')].find((r) => r.querySelector('.pick-label')?.textContent === label);

const line = (id: string, construction = false) => ({ id, k: 'line', a: [0, 0], b: [0, 10], construction });

/** A part of one sketch (one region, an ordinary and a construction line) and one extrusion of it. */
function part(units: LenUnit = 'mm'): void {
  const s1 = sketchFeature('s1', 1, { geom: [line('g1'), line('g2', true)] as never });
  act(() => {
    S().commit([s1, extrude('e1', 's1')]);
    useStore.setState({ result: resultWith(1, [{ id: 's1' }, { id: 'e1' }]), units, past: [] });
  });
}

const IN = 25.4;

/** Each kind's draft on that part, in a millimetre document, and the pick mode it starts in. */
const DEFAULTS: [CommandKind, Record<string, unknown>, string][] = [
  ['sketch3d', { points: [] }, 'point3d'],
  [
    'extrude',
    {
      sketch: 's1',
      regions: [0],
      distance: 10,
      distance2: 10,
      direction: 'one',
      through: false,
      reverse: false,
      operation: 'join',
    },
    'region',
  ],
  ['revolve', { sketch: 's1', regions: [0], axis: 'g2', angle: 360, reverse: false, operation: 'join' }, 'region'],
  ['loft', { sections: [], ruled: false, operation: 'join' }, 'region'],
  ['sweep', { sketch: 's1', regions: [0], path: { sketch: '', geom: [] }, operation: 'join' }, 'region'],
  ['patch', { sketch: 's1', regions: [0] }, 'region'],
  ['stitch', { bodies: [], tolerance: 0.01 }, 'face'],
  ['pipe', { path: { sketch: '', geom: [] }, diameter: 20, thickness: 2, operation: 'join' }, 'path'],
  [
    'coil',
    {
      sketch: 's1',
      regions: [0],
      axis: 'g2',
      pitch: 10,
      turns: 5,
      clockwise: false,
      reverse: false,
      operation: 'join',
    },
    'region',
  ],
  ['rib', { body: 0, path: { sketch: 's1', geom: [] }, thickness: 3 }, 'path'],
  ['emboss', { sketch: 's1', regions: [0], depth: 1, engrave: false, reverse: false, body: 0 }, 'region'],
  ['fillet', { radius: 2, edges: [] }, 'edge'],
  ['chamfer', { distance: 1, edges: [] }, 'edge'],
  ['shell', { thickness: 2, faces: [] }, 'face'],
  ['draft', { faces: [], pull: [0, 1, 0], angle: 3, fixedOrigin: [0, 0, 0], fixedNormal: [0, 1, 0] }, 'face'],
  [
    'thread',
    { body: 0, origin: [0, 0, 0], axis: [0, 0, 1], radius: 0, pitch: 1.25, length: 10, external: true, modeled: false },
    'cylinder',
  ],
  ['split', { body: 0, origin: [0, 0, 0], normal: [1, 0, 0], keep: 'both' }, 'plane'],
  ['combine', { base: 0, tools: [1], operation: 'join', keepTools: false }, 'none'],
  [
    'moveBody',
    { body: 0, translate: [0, 0, 0], rotateAxis: [0, 0, 1], rotateOrigin: [0, 0, 0], angle: 0, copy: false },
    'face',
  ],
  ['thicken', { faces: [], body: 0, distance: 2, mode: 'face' }, 'face'],
  ['deleteFace', { faces: [] }, 'face'],
  [
    'hole',
    {
      body: 0,
      positions: [],
      normal: [0, 0, 1],
      diameter: 6.6,
      depth: 10,
      through: false,
      holeType: 'simple',
      cbDiameter: 11,
      cbDepth: 6.4,
      csDiameter: 13,
      csAngle: 90,
      drillPoint: true,
    },
    'facePoint',
  ],
  ['mirror', { features: ['e1'], body: 0, origin: [0, 0, 0], normal: [1, 0, 0], merge: true }, 'plane'],
  [
    'patternRect',
    { features: ['e1'], body: 0, dir1: [1, 0, 0], count1: 3, spacing1: 20, dir2: [0, 1, 0], count2: 1, spacing2: 20 },
    'none',
  ],
  ['patternCirc', { features: ['e1'], body: 0, origin: [0, 0, 0], axis: [0, 0, 1], count: 6, angle: 360 }, 'axisRef'],
  ['patternSketch', { body: 0, features: ['e1'], sketch: '' }, 'none'],
  ['smFace', { sketch: 's1', regions: [0], thickness: 2, bendRadius: 2, kFactor: 0.44, reverse: false }, 'region'],
  ['smFlange', { edge: null, angle: 90, length: 20 }, 'edge'],
  [
    'smContour',
    { path: { sketch: 's1', geom: [] }, width: 50, thickness: 2, bendRadius: 2, kFactor: 0.44, flip: false },
    'path',
  ],
  [
    'smLoft',
    { path: { sketch: '', geom: [] }, path2: { sketch: '', geom: [] }, thickness: 2, flip: false, rail: 1 },
    'path',
  ],
  ['smCut', { sketch: 's1', regions: [0] }, 'region'],
  [
    'workPlane',
    {
      base: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
      offset: 20,
      plane: { origin: [0, 20, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
    },
    'plane',
  ],
  ['workAxis', { origin: [0, 0, 0], dir: [0, 0, 1] }, 'axisRef'],
  ['workPoint', { point: [0, 0, 0] }, 'point3d'],
  ['ucs', { origin: [0, 0, 0], xDir: [1, 0, 0], yDir: [0, 1, 0] }, 'none'],
];

beforeEach(() => {
  resetStore();
  mount(<PropertyPanel />);
});
afterEach(unmount);

describe('a new command', () => {
  it('has a dialog body for every command kind and a row in the defaults table', () => {
    expect(DEFAULTS.map(([k]) => k).sort()).toEqual(Object.keys(DIALOG_BODIES).sort());
  });

  it.each(DEFAULTS)('%s starts from its default draft and opens its dialog', (kind, fields, pick) => {
    part();
    act(() => S().startCommand(kind));
    expect(draft()).toMatchObject({ type: kind, ...fields });
    expect(S().command!.pick).toBe(pick);
    expect(texts('.dialog-title')).toEqual([FEATURE_LABEL[kind]]);
    expect(document.querySelector('.right-panel')?.getAttribute('data-show')).toBe('command');
    // nothing of the user's yet: a save goes ahead and closing does not ask
    expect(commandChanged(S())).toBe(false);
  });

  it.each<[CommandKind, Record<string, number>]>([
    ['extrude', { distance: 0.375 * IN, distance2: 0.375 * IN }],
    ['fillet', { radius: 0.0625 * IN }],
    ['pipe', { diameter: 0.8125 * IN, thickness: 0.0625 * IN }],
    ['hole', { diameter: 0.266 * IN, csAngle: 82 }],
    ['patternRect', { spacing1: 0.8125 * IN }],
    ['smFace', { thickness: 2, bendRadius: 2 }],
    ['workPlane', { offset: 20 }],
  ])('%s in an inch document starts from round inch values (sheet metal and work planes excepted)', (kind, v) => {
    part('in');
    act(() => S().startCommand(kind));
    for (const [k, x] of Object.entries(v)) expect(draft()[k], k).toBeCloseTo(x, 9);
    expect(commandChanged(S())).toBe(false);
  });

  it('shows the inch thickness of the sheet unchanged in the face dialog', () => {
    part('in');
    act(() => S().startCommand('smFace'));
    const thickness = document.querySelector<HTMLInputElement>('input[aria-label="Thickness"]')!;
    expect(thickness.value).toBe('0.07874');
    expect(thickness.nextElementSibling?.textContent).toBe('in');
  });

  it('edits a feature under the title "Edit" and its name', () => {
    part();
    act(() => S().editFeature('e1'));
    expect(texts('.dialog-title')).toEqual(['Edit e1']);
    expect(commandChanged(S())).toBe(false);
  });
});

describe('picks made before the command', () => {
  const face: Sel = { kind: 'face', body: 1, point: [1, 2, 3], normal: [0, 0, 1] };
  const edges: Sel[] = [
    { kind: 'edge', body: 0, point: [1, 0, 0] },
    { kind: 'edge', body: 0, point: [0, 1, 0] },
  ];

  it.each<[CommandKind, Sel[], Record<string, unknown>, string, string]>([
    [
      'fillet',
      edges,
      {
        edges: [
          { body: 0, p: [1, 0, 0] },
          { body: 0, p: [0, 1, 0] },
        ],
      },
      'Edges',
      '2 selected',
    ],
    ['shell', [face], { faces: [{ body: 1, p: [1, 2, 3] }] }, 'Remove faces', '1 selected'],
    ['deleteFace', [face], { faces: [{ body: 1, p: [1, 2, 3] }] }, 'Faces', '1 selected'],
    ['hole', [face], { body: 1, positions: [[1, 2, 3]], normal: [0, 0, 1] }, 'Centers', '1 selected'],
    ['smFlange', edges, { edge: { body: 0, p: [1, 0, 0] } }, 'Edge', '1 selected'],
  ])('%s takes the selection into its draft and counts it', (kind, selection, fields, row, count) => {
    part();
    act(() => useStore.setState({ selection }));
    act(() => S().startCommand(kind));
    expect(draft()).toMatchObject(fields);
    expect(pickRow(row)?.querySelector('.pick-count')?.textContent).toBe(count);
    expect(S().selection).toEqual([]);
  });

  it('a work plane on a selected face lies on that face, moved by the offset', () => {
    part();
    act(() => useStore.setState({ selection: [face] }));
    act(() => S().startCommand('workPlane'));
    expect(draft().base).toMatchObject({ origin: [0, 0, 3], normal: [0, 0, 1] });
    expect(draft().plane).toMatchObject({ origin: [0, 0, 23] });
  });

  it('clearing a pick row empties its list and hides the cross', () => {
    part();
    act(() => useStore.setState({ selection: edges }));
    act(() => S().startCommand('fillet'));
    fire(pickRow('Edges')!.querySelector('.pick-clear')!, 'click');
    expect(draft().edges).toEqual([]);
    expect(pickRow('Edges')?.querySelector('.pick-count')?.textContent).toBe('none');
    expect(pickRow('Edges')?.querySelector('.pick-clear')).toBeNull();
  });

  it('a click on a pick row selects its pick mode', () => {
    part();
    act(() => S().startCommand('revolve'));
    expect(pickRow('Axis')?.className).toBe('pick-row');
    expect(pickRow('Axis')?.querySelector('.pick-count')?.textContent).toBe('construction line');
    fire(pickRow('Axis')!, 'click');
    expect(S().command!.pick).toBe('axis');
    expect(pickRow('Axis')?.className).toBe('pick-row active');
  });
});

describe('the steps card in the dialog', () => {
  const steps = () => texts('.command-dialog .tool-card.embedded .tool-step');
  const step = (start: string) =>
    [...document.querySelectorAll('.command-dialog .tool-step')].find((el) =>
      el.textContent?.includes(start),
    ) as HTMLElement;

  it('sits between the head and the body and lists what is still to pick, ending in how to finish', () => {
    part();
    act(() => S().startCommand('revolve'));
    const dialog = document.querySelector('.command-dialog')!;
    expect([...dialog.children].map((el) => el.className)).toEqual([
      'dialog-head',
      'tool-card embedded',
      'dialog-body',
      'dialog-buttons',
    ]);
    expect(steps()).toEqual([
      '✓Click the profile to turn · 1 selected',
      '✓Click the axis line · found a line automatically - click a centreline to change it',
      '3Set the angle (360° = full turn) and Join / Cut / New body',
      '4OK / Enter creates it',
    ]);
  });

  it('a click on a step selects its pick mode; with every pick done the next line is the highlighted one', () => {
    part();
    act(() => S().startCommand('revolve'));
    expect(S().command!.pick).toBe('region');
    fire(step('Click the axis line'), 'click');
    expect(S().command!.pick).toBe('axis');
    const active = [...document.querySelectorAll('.command-dialog .tool-step.active')].map((el) => el.textContent);
    expect(active).toEqual(['3Set the angle (360° = full turn) and Join / Cut / New body']);
  });

  it('an edit finishes by applying the change, and a fillet without edges highlights its edge step', () => {
    part();
    act(() => S().editFeature('e1'));
    expect(steps().at(-1)).toMatch(/OK \/ Enter applies the change$/);
    act(() => S().cancelCommand());
    act(() => S().startCommand('fillet'));
    expect(steps()[0]).toBe('1Click the edges to round · 0 selected');
    expect(step('Click the edges to round').classList.contains('active')).toBe(true);
  });
});

describe('OK and Cancel', () => {
  const ok = () => buttonNamed('OK') ?? buttonNamed('Finish');

  it('OK adds the draft as an undo step; the preview state shows in the header', () => {
    part();
    act(() => S().startCommand('fillet'));
    const id = draft().id;
    act(() => useStore.setState({ result: resultWith(1, [{ id: 's1' }, { id: 'e1' }, { id }]) }));
    expect(texts('.dialog-state')).toEqual(['preview']);
    act(() => useStore.setState({ rebuilding: true }));
    expect(texts('.dialog-state')).toEqual(['computing…']);
    act(() => useStore.setState({ rebuilding: false }));
    expect(ok()!.disabled).toBe(false);
    fire(ok()!, 'click');
    expect(S().command).toBeNull();
    expect(S().features.map((f) => f.id)).toEqual(['s1', 'e1', id]);
    expect(S().past).toHaveLength(1);
  });

  it('a failed preview shows its error under the body and disables OK; Cancel leaves the part as it was', () => {
    part();
    act(() => S().startCommand('shell'));
    const id = draft().id;
    act(() => useStore.setState({ result: resultWith(1, [{ id, ok: false, error: 'shell failed' }]) }));
    expect(texts('.dialog-error')).toEqual(['shell failed']);
    expect(texts('.dialog-state')).toEqual(['']);
    expect(ok()!.disabled).toBe(true);
    fire(buttonNamed('Cancel')!, 'click');
    expect(S().command).toBeNull();
    expect(S().features.map((f) => f.id)).toEqual(['s1', 'e1']);
    expect(S().past).toHaveLength(0);
  });

  it('a thread cannot be confirmed before its cylinder is picked', () => {
    part();
    act(() => S().startCommand('thread'));
    expect(pickRow('Face')?.querySelector('.pick-count')?.textContent).toBe('pick a cylinder');
    expect(ok()!.disabled).toBe(true);
    act(() => S().okCommand());
    expect(S().command).not.toBeNull();
    expect(S().message).toEqual({ text: 'Pick a cylindrical face (shaft or hole)', level: 'error' });
    act(() => S().updateDraft({ radius: 4, designation: 'M8x1.25-6g' } as Partial<Feature>));
    expect(ok()!.disabled).toBe(false);
    expect(pickRow('Face')?.querySelector('.pick-count')?.textContent).toBe('M8x1.25-6g · external');
  });

  // Mended fault: a click on a switch's label did nothing; only the small switch beside it toggled.
  it.each(['extrude', 'hole'] as const)('the Through all switch of %s toggles from its label', (kind) => {
    part();
    act(() => S().startCommand(kind));
    const row = [...document.querySelectorAll('.toggle-row')].find(
      (r) => r.querySelector('span')?.textContent === 'Through all',
    )!;
    const [label, knob] = [row.querySelector('span')!, row.querySelector('button[role="switch"]')!];
    expect(draft().through).toBe(false);
    fire(label, 'click');
    expect(draft().through).toBe(true);
    expect(knob.getAttribute('aria-checked')).toBe('true');
    fire(label, 'click');
    expect(draft().through).toBe(false);
    // the switch itself still turns it exactly once
    fire(knob, 'click');
    expect(draft().through).toBe(true);
  });

  it('a 3D sketch with two points switches to editing on OK, and the button then reads Finish', () => {
    part();
    act(() => S().startCommand('sketch3d'));
    fire(buttonNamed('+ Add point (+X 10)')!, 'click');
    expect(ok()!.disabled).toBe(true);
    fire(buttonNamed('+ Add point (+X 10)')!, 'click');
    expect(draft().points).toEqual([
      [0, 0, 0],
      [10, 0, 0],
    ]);
    fire(ok()!, 'click');
    expect(S().command!.pick).toBe('edit3d');
    expect(ok()!.textContent).toBe('Finish Enter');
    fire(ok()!, 'click');
    expect(S().command).toBeNull();
    expect(S().features.at(-1)).toMatchObject({ type: 'sketch3d' });
  });
});

describe('body choices', () => {
  it('show no body choice with one body', () => {
    part();
    act(() => S().startCommand('split'));
    expect(document.querySelector('select[aria-label="Body"]')).toBeNull();
  });

  it('a split counts the bodies before the command, not the halves of its preview', () => {
    part();
    act(() => useStore.setState({ result: resultWith(2) }));
    act(() => S().startCommand('split'));
    act(() => useStore.setState({ baseMeshes: [{}, {}] as never, result: resultWith(3) }));
    expect(texts('select[aria-label="Body"] option')).toEqual(['Body 1', 'Body 2']);
  });

  it('combine lists the bodies before the command, so a joining preview does not hide its tools', () => {
    part();
    act(() => useStore.setState({ result: resultWith(3) }));
    act(() => S().startCommand('combine'));
    act(() => useStore.setState({ baseMeshes: [{}, {}, {}] as never, result: resultWith(1) }));
    expect(texts('select[aria-label="Base"] option')).toEqual(['Body 1', 'Body 2', 'Body 3']);
    expect(texts('.check-list .check')).toEqual(['Body 2', 'Body 3']);
    const body3 = document.querySelectorAll<HTMLInputElement>('.check-list input')[1];
    fire(body3, 'click');
    expect(draft().tools).toEqual([1, 2]);
  });

  it('combine with one body shows the hint in place of the tool list', () => {
    part();
    act(() => S().startCommand('combine'));
    expect(document.querySelector('.check-list')).toBeNull();
    expect(texts('.hint')).toContain('Needs two or more bodies (use New body in Extrude).');
  });
});
