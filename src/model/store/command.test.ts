import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore, effectiveFeatures, missingPick, draftKey } from './index';
import { extrude, resetStore, resultWith, sketchFeature, workPoint } from './storeFixture';
import type { Feature } from '../types';
import type { Sel } from './state';

const S = () => useStore.getState();
const ids = (list: Feature[]) => list.map((f) => f.id);
const draft = () => S().command!.draft as Feature & Record<string, unknown>;

beforeEach(resetStore);
afterEach(() => vi.useRealTimers());

describe('starting a command', () => {
  it.each([
    ['fillet', 'Create a solid body first'],
    ['shell', 'Create a solid body first'],
    ['extrude', 'Create a sketch first'],
    ['rib', 'Create a solid body first'],
  ] as const)('refuses %s on an empty part with "%s"', (kind, text) => {
    S().startCommand(kind);
    expect(S().command).toBeNull();
    expect(S().message).toEqual({ text, level: 'error' });
  });

  it.each([
    ['one region: picked at once', 1, [0], true],
    ['two regions: nothing until a click', 2, [], false],
  ])('extrude on a sketch with %s', (_n, regions, picked, previews) => {
    S().commit([sketchFeature('s1', regions)]);
    S().startCommand('extrude');
    expect(draft()).toMatchObject({
      type: 'extrude',
      sketch: 's1',
      regions: picked,
      operation: 'new',
      name: 'Extrusion1',
    });
    expect(ids(effectiveFeatures(S())).includes(draft().id)).toBe(previews);
  });

  it('carries every selected edge into a fillet and empties the selection', () => {
    const edges: Sel[] = [
      { kind: 'edge', body: 0, index: 3, point: [1, 0, 0] },
      { kind: 'edge', index: 5, point: [0, 2, 0] },
    ];
    useStore.setState({ result: resultWith(1), selection: edges });
    S().startCommand('fillet');
    expect(draft().edges).toEqual([
      { body: 0, p: [1, 0, 0] },
      { body: 0, p: [0, 2, 0] },
    ]);
    expect(S().command!.pick).toBe('edge');
    expect(S().selection).toEqual([]);
  });

  it('joins new profile features to an existing body', () => {
    useStore.setState({ result: resultWith(1) });
    S().commit([sketchFeature('s1', 1)]);
    S().startCommand('extrude');
    expect(draft().operation).toBe('join');
  });

  it('shows the origin planes for plane-picking commands only', () => {
    useStore.setState({ result: resultWith(1) });
    S().startCommand('mirror');
    expect(S().showOriginPlanes).toBe(true);
    S().cancelCommand();
    S().startCommand('fillet');
    expect(S().showOriginPlanes).toBe(false);
  });

  it.each([
    ['extrude', 'curves'],
    ['revolve', 'curves'],
    ['sweep', 'curves'],
    ['loft', 'region'],
  ] as const)('starts a surface %s in one change, never showing its solid draft', (kind, pick) => {
    S().commit([sketchFeature('s1', 1)]);
    const drafts: (Feature & { surface?: boolean })[] = [];
    const unsubscribe = useStore.subscribe((st) => {
      if (st.command) drafts.push(st.command.draft);
    });
    S().startSurface(kind);
    unsubscribe();
    expect(drafts).toHaveLength(1);
    expect(drafts[0]).toMatchObject({ type: kind, surface: true, operation: 'new' });
    expect('curves' in drafts[0]).toBe(kind !== 'loft');
    expect(S().command).toMatchObject({ pick, start: drafts[0] });
  });

  it('starts a surface extrusion picking curves', () => {
    S().commit([sketchFeature('s1', 2)]);
    S().startSurface('extrude');
    expect(draft()).toMatchObject({ surface: true, operation: 'new', curves: [] });
    expect(S().command!.pick).toBe('curves');
    expect(missingPick(draft())).toBeNull();
  });
});

describe('default drafts', () => {
  const pointSketch = (id: string) =>
    sketchFeature(id, 0, {
      geom: [{ id: 'pt', k: 'point', a: [1, 1], construction: false }],
      plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
    });

  it('takes the latest unused point sketch for a hole', () => {
    useStore.setState({ result: resultWith(1) });
    S().commit([pointSketch('p1'), pointSketch('p2')]);
    S().startCommand('hole');
    expect(draft()).toMatchObject({ sketch: 'p2', positions: [], normal: [0, 1, 0], diameter: 6.6 });
  });

  it('gives a hole no sketch when every point sketch has one', () => {
    useStore.setState({ result: resultWith(1) });
    const hole = {
      id: 'h',
      name: 'Hole1',
      type: 'hole',
      sketch: 'p1',
      body: 0,
      positions: [],
      normal: [0, 0, 1],
      diameter: 6,
      depth: 10,
      through: false,
      holeType: 'simple',
      cbDiameter: 11,
      cbDepth: 6,
      csDiameter: 13,
      csAngle: 90,
      drillPoint: true,
    } as Feature;
    S().commit([pointSketch('p1'), hole]);
    S().startCommand('hole');
    expect('sketch' in draft()).toBe(false);
    expect(draft()).toMatchObject({ positions: [], normal: [0, 0, 1] });
  });

  it('places a hole on a selected face', () => {
    useStore.setState({
      result: resultWith(2),
      selection: [{ kind: 'face', body: 1, point: [1, 2, 3], normal: [0, 0, -1] }],
    });
    S().startCommand('hole');
    expect(draft()).toMatchObject({ body: 1, positions: [[1, 2, 3]], normal: [0, 0, -1] });
  });

  it.each([
    ['a feature on the XY plane', [0, 0, 1], [1, 0, 0], [0, 1, 0]],
    ['a feature on the XZ plane', [0, 1, 0], [1, 0, 0], [0, 0, 1]],
    ['a feature on the YZ plane', [1, 0, 0], [0, 1, 0], [0, 0, 1]],
  ])('starts a rectangular pattern of %s along the free axes', (_n, normal, dir1, dir2) => {
    useStore.setState({ result: resultWith(1) });
    S().commit([
      sketchFeature('s1', 1, { plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: normal as never } }),
      extrude('e1', 's1'),
    ]);
    S().startCommand('patternRect');
    expect(draft()).toMatchObject({ features: ['e1'], dir1, dir2, count1: 3, spacing1: 20 });
  });

  it("gives a revolve the sketch's first construction line as its axis", () => {
    S().commit([
      sketchFeature('s1', 1, {
        geom: [
          { id: 'l1', k: 'line', a: [0, 0], b: [1, 0], construction: false },
          { id: 'l2', k: 'line', a: [0, 0], b: [0, 1], construction: true },
        ],
      }),
    ]);
    S().startCommand('revolve');
    expect(draft()).toMatchObject({ axis: 'l2', angle: 360, regions: [0] });
  });

  it('rounds lengths of a new command in an inch document', () => {
    useStore.setState({ units: 'in' });
    S().commit([sketchFeature('s1', 1)]);
    S().startCommand('extrude');
    expect(draft().distance).toBeCloseTo(9.525, 6);
  });
});

describe('default drafts of every kind from one part and selection', () => {
  // sketch s1: three regions (the middle one an island); lines l1, l3 (axis), l2 (construction); two points
  const s1 = sketchFeature('s1', 3, {
    geom: [
      { id: 'l1', k: 'line', a: [0, 0], b: [1, 0], construction: false },
      { id: 'l3', k: 'line', a: [0, 0], b: [0, 1], construction: false, axis: true },
      { id: 'l2', k: 'line', a: [0, 0], b: [1, 1], construction: true },
      { id: 'q1', k: 'point', a: [1, 1], construction: false },
      { id: 'q2', k: 'point', a: [2, 1], construction: false },
    ],
  });
  s1.regions[1].island = true;
  const k1 = { id: 'k1', name: 'k1', type: 'sketch3d', points: [] } as Feature;
  const faces = [
    { body: 1, p: [0, 0, 5] },
    { body: 0, p: [1, 0, 0] },
    { body: 1, p: [0, 1, 5] },
  ];
  const join = { operation: 'join' };
  const sheet = { thickness: 3, bendRadius: 1, kFactor: 0.4 };
  const noPath = { sketch: '', geom: [] };

  beforeEach(() => {
    const result = resultWith(2);
    result.bodies[1].surface = true;
    S().commit([k1, s1, extrude('e1', 's1')]);
    useStore.setState({
      result,
      sheet,
      selection: [
        { kind: 'face', body: 1, point: [0, 0, 5], normal: [0, 0, 1] },
        { kind: 'face', body: 0, point: [1, 0, 0], normal: [1, 0, 0] },
        { kind: 'face', body: 1, point: [0, 1, 5], normal: [0, 0, 1] },
        { kind: 'edge', body: 0, point: [2, 0, 0] },
      ],
    });
  });

  it.each([
    ['revolve', 'region', { sketch: 's1', regions: [], axis: 'l2', angle: 360, reverse: false, ...join }],
    [
      'coil',
      'region',
      { sketch: 's1', regions: [], axis: 'l3', pitch: 10, turns: 5, clockwise: false, reverse: false, ...join },
    ],
    ['emboss', 'region', { sketch: 's1', regions: [0, 2], depth: 1, engrave: false, reverse: false, body: 0 }],
    ['smCut', 'region', { sketch: 's1', regions: [0, 2] }],
    ['smFace', 'region', { sketch: 's1', regions: [0], ...sheet, reverse: false }],
    ['smContour', 'path', { path: { sketch: 's1', geom: [] }, width: 50, ...sheet, flip: false }],
    ['smLoft', 'path', { path: noPath, path2: noPath, thickness: 3, flip: false, rail: 1 }],
    ['smFlange', 'edge', { edge: { body: 0, p: [2, 0, 0] }, angle: 90, length: 20 }],
    ['stitch', 'face', { bodies: [1], tolerance: 0.01 }],
    [
      'moveBody',
      'face',
      { body: 1, translate: [0, 0, 0], rotateAxis: [0, 0, 1], rotateOrigin: [0, 0, 0], angle: 0, copy: false },
    ],
    ['thicken', 'face', { faces, body: 0, distance: 2, mode: 'face' }],
    ['deleteFace', 'face', { faces }],
    ['shell', 'face', { faces, thickness: 2 }],
    [
      'workPlane',
      'plane',
      {
        base: { origin: [0, 0, 5], xDir: [1, 0, 0], normal: [0, 0, 1] },
        offset: 20,
        plane: { origin: [0, 0, 25], xDir: [1, 0, 0], normal: [0, 0, 1] },
      },
    ],
    ['patternCirc', 'axisRef', { axis: [0, 0, 1], features: ['e1'], body: 0, origin: [0, 0, 0], count: 6, angle: 360 }],
    ['patternSketch', 'none', { body: 0, features: ['e1'], sketch: 's1' }],
    ['mirror', 'plane', { features: ['e1'], body: 0, origin: [0, 0, 0], normal: [1, 0, 0], merge: true }],
    ['pipe', 'path', { path: { sketch: 'k1', geom: [] }, diameter: 20, thickness: 2, ...join }],
    ['patch', 'region', { sketch: 's1', regions: [] }],
    ['sweep', 'region', { sketch: 's1', regions: [], path: noPath, ...join }],
    ['rib', 'path', { body: 0, path: { sketch: 's1', geom: [] }, thickness: 3 }],
    ['combine', 'none', { base: 0, tools: [1], operation: 'join', keepTools: false }],
    ['draft', 'face', { faces: [], pull: [0, 1, 0], angle: 3, fixedOrigin: [0, 0, 0], fixedNormal: [0, 1, 0] }],
    [
      'thread',
      'cylinder',
      {
        body: 0,
        origin: [0, 0, 0],
        axis: [0, 0, 1],
        radius: 0,
        pitch: 1.25,
        length: 10,
        external: true,
        modeled: false,
        designation: '',
      },
    ],
    ['split', 'plane', { body: 0, origin: [0, 0, 0], normal: [1, 0, 0], keep: 'both' }],
    ['chamfer', 'edge', { distance: 1, edges: [{ body: 0, p: [2, 0, 0] }] }],
    ['loft', 'region', { sections: [], ruled: false, ...join }],
    ['workAxis', 'axisRef', { origin: [0, 0, 0], dir: [0, 0, 1] }],
    ['workPoint', 'point3d', { point: [0, 0, 0] }],
    ['ucs', 'none', { origin: [0, 0, 0], xDir: [1, 0, 0], yDir: [0, 1, 0] }],
  ] as const)('%s starts picking %s with its defaults', (kind, pick, fields) => {
    S().startCommand(kind);
    expect(S().command!.pick).toBe(pick);
    const { id: _id, name: _name, type, ...rest } = draft();
    expect(type).toBe(kind);
    // through JSON, as the kernel and the file see it (a zero's sign does not count)
    expect(JSON.parse(JSON.stringify(rest))).toEqual(fields);
  });
});

describe('the effective feature list', () => {
  beforeEach(() => {
    useStore.setState({ result: resultWith(1) });
    S().commit([sketchFeature('s1', 1), extrude('e1', 's1'), workPoint('w1'), extrude('e2', 's1'), workPoint('w2')]);
  });

  it('is the features above the marker', () => {
    S().setMarker(2);
    expect(ids(effectiveFeatures(S()))).toEqual(['s1', 'e1']);
  });

  it("appends the running command's draft", () => {
    S().setMarker(3);
    S().startCommand('chamfer');
    expect(ids(effectiveFeatures(S()))).toEqual(['s1', 'e1', 'w1', draft().id]);
  });

  it('rolls back to the edited feature whatever the marker says', () => {
    S().setMarker(4);
    S().editFeature('w1');
    expect(ids(effectiveFeatures(S()))).toEqual(['s1', 'e1', 'w1']);
    S().updateDraft({ point: [5, 5, 5] } as never);
    const list = effectiveFeatures(S());
    expect(list[2]).toMatchObject({ id: 'w1', point: [5, 5, 5] });
    expect(S().features[2]).toMatchObject({ point: [0, 0, 0] });
  });

  it('leaves out a draft that still misses a pick', () => {
    S().startCommand('extrude');
    S().updateDraft({ regions: [] } as never);
    expect(ids(effectiveFeatures(S()))).toEqual(['s1', 'e1', 'w1', 'e2', 'w2']);
  });
});

describe('missing picks', () => {
  const base = { id: 'x', name: 'x' };
  it.each([
    [{ type: 'extrude', regions: [] }, 'Click a profile first'],
    [{ type: 'smCut', regions: [] }, 'Click a profile first'],
    [{ type: 'extrude', regions: [], surface: true, sketch: '' }, 'Click the sketch curves to use'],
    [{ type: 'sweep', regions: [], surface: true, sketch: 's1' }, null],
    [{ type: 'patch', regions: [] }, 'Click the closed profile(s) to fill'],
    [{ type: 'stitch', bodies: [0] }, 'Click at least two surface bodies'],
    [{ type: 'sketch3d', points: [[0, 0, 0]] }, 'Add at least two points'],
    [{ type: 'extrude', regions: [1] }, null],
    [{ type: 'fillet', edges: [] }, null],
  ])('%j → %j', (fields, text) => {
    expect(missingPick({ ...base, ...fields } as unknown as Feature)).toBe(text);
  });
});

describe('confirming a command', () => {
  beforeEach(() => S().commit([sketchFeature('s1', 1), extrude('e1', 's1'), workPoint('w1')]));

  it('inserts a new feature at the marker and moves the marker past it, as one undo step', () => {
    S().setMarker(2);
    S().startCommand('workPoint');
    const id = draft().id;
    const steps = S().past.length;
    S().okCommand();
    expect(ids(S().features)).toEqual(['s1', 'e1', id, 'w1']);
    expect(S().marker).toBe(3);
    expect(S().past).toHaveLength(steps + 1);
    expect(S().command).toBeNull();
  });

  it('replaces the edited feature in place', () => {
    S().editFeature('e1');
    S().updateDraft({ distance: 25 } as never);
    S().okCommand();
    expect(S().features[1]).toMatchObject({ id: 'e1', distance: 25 });
    expect(S().features).toHaveLength(3);
  });

  it('refuses a draft whose own preview failed', () => {
    S().editFeature('e1');
    S().setResult(
      resultWith(0, [{ id: 'e1', ok: false, error: 'no profile selected' }]),
      true,
      draftKey(S().command!.draft),
    );
    S().okCommand();
    expect(S().command).not.toBeNull();
    expect(S().message).toEqual({ text: 'no profile selected', level: 'error' });
  });

  it('says "Feature failed" for a failed preview without a text', () => {
    S().editFeature('e1');
    S().setResult(resultWith(0, [{ id: 'e1', ok: false }]), true, draftKey(S().command!.draft));
    S().okCommand();
    expect(S().message?.text).toBe('Feature failed');
  });

  it('never acts on the result of an older draft while a newer one is being rebuilt', () => {
    S().editFeature('e1');
    S().setResult(
      resultWith(0, [{ id: 'e1', ok: false, error: 'taper does not fit' }]),
      true,
      draftKey(S().command!.draft),
    );
    S().updateDraft({ distance: 3 } as never);
    S().okCommand();
    expect(S().command).toBeNull();
    expect(S().features[1]).toMatchObject({ distance: 3 });
  });

  it('refuses a 3D sketch with one point', () => {
    S().startCommand('sketch3d');
    S().updateDraft({ points: [[0, 0, 0]] } as never);
    S().okCommand();
    expect(S().message).toEqual({ text: 'Add at least two points', level: 'error' });
  });

  it('turns a 3D sketch with two points to editing first, and finishes on the next OK', () => {
    S().startCommand('sketch3d');
    S().updateDraft({
      points: [
        [0, 0, 0],
        [0, 0, 5],
      ],
    } as never);
    S().okCommand();
    expect(S().command).toMatchObject({ pick: 'edit3d' });
    S().okCommand();
    expect(S().command).toBeNull();
    expect(S().features.at(-1)).toMatchObject({ type: 'sketch3d' });
  });

  it('cancels without committing', () => {
    S().startCommand('workPoint');
    const before = S().features;
    S().cancelCommand();
    expect(S().features).toBe(before);
    expect(S().command).toBeNull();
  });
});

describe('editing a feature', () => {
  it.each([
    ['an extrusion', extrude('x', 's1'), 'region'],
    ['a surface extrusion', extrude('x', 's1', [], { surface: true }), 'curves'],
    [
      'a three-point work plane',
      {
        id: 'x',
        name: 'x',
        type: 'workPlane',
        method: '3points',
        base: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
        offset: 0,
        plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
      },
      'point3d',
    ],
    ['a 3D sketch', { id: 'x', name: 'x', type: 'sketch3d', points: [] }, 'edit3d'],
    ['a UCS', { id: 'x', name: 'x', type: 'ucs', origin: [0, 0, 0], xDir: [1, 0, 0], yDir: [0, 1, 0] }, 'none'],
  ])('opens %s with its pick mode', (_n, f, pick) => {
    S().commit([sketchFeature('s1', 1), f as Feature]);
    S().editFeature('x');
    expect(S().command).toMatchObject({ editId: 'x', pick, kind: (f as Feature).type });
    expect(S().command!.draft).not.toBe(S().features[1]);
  });

  it.each(['import', 'derive', 'meshSolid', 'missing'])('does nothing for %s', (type) => {
    S().commit([{ id: 'x', name: 'x', type, path: '/a', mesh: 'm' } as unknown as Feature]);
    S().editFeature(type === 'missing' ? 'nope' : 'x');
    expect(S().command).toBeNull();
  });
});
