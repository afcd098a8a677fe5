import { describe, expect, it } from 'vitest';
import { followModel, followPicks, onlyPicksResolved, relink } from './follow';
import { anglePlane, offsetPlane } from '../planes';
import type {
  Feature,
  FilletFeature,
  HoleFeature,
  PlaneDef,
  SketchFeature,
  V3,
  WorkAxisFeature,
  WorkPlaneFeature,
} from '../types';
import { decodeRefs, type FeatureStatus } from '../../kernel/bundle';
import type { SketchData } from '../../sketch/types';
import { expectClose } from '../closeFixture';
import { filletOn } from './storeFixture';

const XY: PlaneDef = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] };
const byId = <T extends Feature>(list: Feature[], id: string) => list.find((f) => f.id === id) as T;

function sketch(id: string, plane: PlaneDef, data: SketchData, extra: Partial<SketchFeature> = {}): SketchFeature {
  return { id, name: id, type: 'sketch', plane, sketch: data, geom: [], regions: [], ...extra };
}

const k3 = (points: V3[]): Feature => ({ id: 'k', name: 'k', type: 'sketch3d', points });
const axis: WorkAxisFeature = {
  id: 'ax',
  name: 'ax',
  type: 'workAxis',
  origin: [0, 0, 0],
  dir: [1, 0, 0],
  refs: [{ kind: 'line', origin: [0, 0, 0], dir: [1, 0, 0], src: { el: 'sk3', sketch: 'k', seg: 0 } }],
};
const angled: WorkPlaneFeature = {
  id: 'wp',
  name: 'wp',
  type: 'workPlane',
  method: 'angle',
  base: XY,
  offset: 0,
  angle: 90,
  axis: { origin: [0, 0, 0], dir: [1, 0, 0] },
  axisFrom: 'ax',
  plane: anglePlane(XY, { origin: [0, 0, 0], dir: [1, 0, 0] }, 90),
};
const empty: SketchData = { points: [{ id: 'o', x: 0, y: 0, fixed: true }], entities: [], constraints: [] };

describe('relink', () => {
  it('moves axis, angled plane and the sketch on it in one pass when the 3D sketch moves', () => {
    const onPlane = sketch('s', angled.plane, empty, { onPlane: 'wp' });
    const before = [
      k3([
        [0, 0, 0],
        [10, 0, 0],
      ]),
      axis,
      angled,
      onPlane,
    ];
    expect(relink(before)).toBe(before);
    const after = relink([
      k3([
        [0, 5, 0],
        [10, 5, 0],
      ]),
      axis,
      angled,
      onPlane,
    ]);
    expectClose(byId<WorkAxisFeature>(after, 'ax').origin, [0, 5, 0]);
    expectClose(byId<WorkPlaneFeature>(after, 'wp').plane.origin, [0, 5, 0]);
    expectClose(byId<SketchFeature>(after, 's').plane.origin, [0, 5, 0]);
  });

  it('moves a sketch with its offset work plane in the same commit', () => {
    const wp: WorkPlaneFeature = {
      id: 'wp',
      name: 'wp',
      type: 'workPlane',
      base: XY,
      offset: 20,
      plane: offsetPlane(XY, 20),
    };
    const s = sketch('s', wp.plane, empty, { onPlane: 'wp' });
    const moved = relink([{ ...wp, offset: 35, plane: offsetPlane(XY, 35) }, s]);
    expectClose(byId<SketchFeature>(moved, 's').plane.origin, [0, 0, 35]);
  });

  it('keeps an angled plane whose new axis leaves the base plane', () => {
    const after = relink([
      k3([
        [0, 0, 0],
        [10, 0, 10],
      ]),
      axis,
      angled,
    ]);
    expectClose(byId<WorkAxisFeature>(after, 'ax').dir, [Math.SQRT1_2, 0, Math.SQRT1_2]);
    expect(byId<WorkPlaneFeature>(after, 'wp').plane).toEqual(angled.plane);
  });

  it.each([
    [
      'a work point',
      { id: 'src', name: 'src', type: 'workPoint', point: [4, 5, 6] } as Feature,
      { el: 'workPoint', id: 'src' },
      [4, 5, 6],
    ],
    [
      'a 3D sketch point',
      k3([
        [0, 0, 0],
        [7, 8, 9],
      ]),
      { el: 'sk3', sketch: 'k', vertex: 1 },
      [7, 8, 9],
    ],
  ] as [string, Feature, object, V3][])(
    'moves an axis through two points when %s it was picked on moves',
    (_n, src, geo, moved) => {
      const ax: WorkAxisFeature = {
        id: 'ax',
        name: 'ax',
        type: 'workAxis',
        origin: [0, 0, 10],
        dir: [0, 0, -1],
        refs: [
          { kind: 'point', p: [0, 0, 10] },
          { kind: 'point', p: [0, 0, 0], src: geo as never },
        ],
      };
      const after = byId<WorkAxisFeature>(relink([src, ax]), 'ax');
      expect(after.refs![1]).toMatchObject({ p: moved });
      expectClose(after.origin, [0, 0, 10]);
      const d = [moved[0], moved[1], moved[2] - 10];
      const n = Math.hypot(...d);
      expectClose(
        after.dir,
        d.map((v) => v / n),
      );
    },
  );

  it('turns an axis on a sketch line that was redrawn', () => {
    const s = sketch('s', XY, empty, { geom: [{ id: 'g', k: 'line', a: [0, 0], b: [0, 10], construction: false }] });
    const ax: WorkAxisFeature = {
      id: 'ax',
      name: 'ax',
      type: 'workAxis',
      origin: [0, 0, 0],
      dir: [-1, 0, 0],
      refs: [{ kind: 'line', origin: [0, 0, 0], dir: [-1, 0, 0], src: { el: 'sketchLine', sketch: 's', geom: 'g' } }],
    };
    expectClose(byId<WorkAxisFeature>(relink([s, ax]), 'ax').dir, [0, 1, 0]);
  });

  it('moves a projected 3D-sketch line and re-solves the sketch', () => {
    const data: SketchData = {
      points: [...empty.points, { id: 'a', x: 0, y: 0 }, { id: 'b', x: 10, y: 0 }],
      entities: [{ id: 'l', kind: 'line', p1: 'a', p2: 'b', src3: { sketch: 'k', seg: 0 } }],
      constraints: [],
    };
    const after = relink([
      k3([
        [2, 3, 0],
        [12, 3, 0],
      ]),
      sketch('s', XY, data),
    ]);
    const s = byId<SketchFeature>(after, 's');
    expect(s.geom[0]).toMatchObject({ id: 'l', a: [2, 3], b: [12, 3] });
  });
});

describe('followModel', () => {
  /** A sketch on XY with one line projected from a model edge along x. */
  const projected = sketch('s', XY, {
    points: [...empty.points, { id: 'a', x: 0, y: 0 }, { id: 'b', x: 10, y: 0 }],
    entities: [{ id: 'l', kind: 'line', p1: 'a', p2: 'b', srcM: { el: 'edge', body: 0, p: [5, 0, 0], d: [1, 0, 0] } }],
    constraints: [],
  });
  const edge = (start: V3, end: V3): FeatureStatus => ({
    id: 's',
    ok: true,
    refs: decodeRefs([[1, ...start, 1, 0, 0, 0, ...start, ...end]]),
  });

  it.each([
    ['an edge where it was', edge([0, 0, 0], [10, 0, 0])],
    ['an edge moved by display rounding (5e-5)', edge([0, 5e-5, 0], [10, 5e-5, 0])],
    ['no answer for the reference', { id: 's', ok: true, refs: [null] }],
    ['no refs at all', { id: 's', ok: true }],
  ])('leaves the sketch alone for %s', (_n, status) => {
    expect(followModel([projected], [status as FeatureStatus])).toBeNull();
  });

  it.each([
    ['the same way', edge([0, 1, 0], [10, 1, 0])],
    ['the other way, without crossing', edge([10, 1, 0], [0, 1, 0])],
  ])('follows an edge that moved 1 mm and now runs %s', (_n, status) => {
    const next = followModel([projected], [status]);
    const s = next![0] as SketchFeature;
    expect(s.geom[0]).toMatchObject({ a: [0, 1], b: [10, 1] });
    const line = s.sketch.entities[0];
    expect(line.kind === 'line' && line.srcM?.p).toEqual([5, 1, 0]);
  });

  it('moves a projected circle and takes its new radius', () => {
    const circle = sketch('s', XY, {
      points: [...empty.points, { id: 'c', x: 0, y: 0 }],
      entities: [{ id: 'ci', kind: 'circle', c: 'c', r: 5, srcM: { el: 'edge', body: 0, p: [5, 0, 0], d: [0, 0, 1] } }],
      constraints: [],
    });
    const next = followModel(
      [circle],
      [{ id: 's', ok: true, refs: decodeRefs([[2, 3, 4, 0, 0, 0, 1, 6, 0, 0, 0, 0, 0, 0]]) }],
    );
    expect((next![0] as SketchFeature).geom[0]).toMatchObject({ c: [3, 4], r: 6 });
  });

  it('keeps a work axis whose two plane picks became parallel', () => {
    const ax: WorkAxisFeature = {
      id: 'ax',
      name: 'ax',
      type: 'workAxis',
      origin: [0, 0, 0],
      dir: [0, 1, 0],
      refs: [
        { kind: 'plane', plane: XY, at: [0, 0, 0], src: { el: 'face', body: 0, p: [0, 0, 0] } },
        {
          kind: 'plane',
          plane: { origin: [0, 0, 0], xDir: [0, 1, 0], normal: [1, 0, 0] },
          at: [0, 0, 0],
          src: { el: 'face', body: 0, p: [0, 0, 0] },
        },
      ],
    };
    const status: FeatureStatus = {
      id: 'ax',
      ok: true,
      refs: decodeRefs([null, [3, 0, 0, 7, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0]]),
    };
    expect(followModel([ax], [status])).toBeNull();
  });

  it('rebases an offset work plane onto its moved base face', () => {
    const wp: WorkPlaneFeature = {
      id: 'wp',
      name: 'wp',
      type: 'workPlane',
      base: XY,
      offset: 5,
      plane: offsetPlane(XY, 5),
      baseSrc: { el: 'face', body: 0, p: [1, 1, 0] },
    };
    const next = followModel(
      [wp],
      [{ id: 'wp', ok: true, refs: decodeRefs([[3, 1, 1, 8, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0], null]) }],
    );
    const moved = next![0] as WorkPlaneFeature;
    expectClose(moved.plane.origin, [0, 0, 13]);
    expect(moved.baseSrc).toMatchObject({ p: [1, 1, 8] });
  });
});

describe('followPicks', () => {
  const fillet: FilletFeature = {
    id: 'f',
    name: 'Fillet1',
    type: 'fillet',
    radius: 2,
    edges: [
      { body: 0, p: [20, 0, 10], d: [1, 0, 0] },
      { body: 0, p: [40, 15, 10], d: [0, 1, 0], name: 'e1:side:c7' },
    ],
  };
  const hole = {
    id: 'h',
    name: 'Hole1',
    type: 'hole',
    body: 0,
    positions: [
      [5, 5, 10],
      [20, 15, 10],
    ],
    normal: [0, 0, 1],
  } as unknown as HoleFeature;
  const thicken = {
    id: 't',
    name: 'Thicken1',
    type: 'thicken',
    faces: [{ body: 0, p: [1, 1, 10], d: [0, 0, 1] }],
    body: 0,
    distance: 2,
    mode: 'face',
  } as Feature;
  const flange = {
    id: 'fl',
    name: 'Flange1',
    type: 'smFlange',
    edge: { body: 0, p: [0, 5, 2] },
    angle: 90,
    length: 20,
  };
  // an angled plane on a face, turning about a work axis; an axis along a model edge and through a point
  const basePlane: WorkPlaneFeature = {
    ...angled,
    baseSrc: { el: 'face', body: 0, p: [40, 20, 20], d: [0, 0, 1] },
    axisSrc: { el: 'workAxis', id: 'ax' },
  };
  const edgeAxis: WorkAxisFeature = {
    ...axis,
    id: 'wa',
    refs: [
      {
        kind: 'line',
        origin: [0, 0, 10],
        dir: [1, 0, 0],
        src: { el: 'edge', body: 0, p: [5, 0, 10], name: 'e1:side:c1' },
      },
      { kind: 'point', p: [1, 1, 1] },
    ],
  };
  // a sketch with a line projected from a model edge, a line of its own and a circle projected with a name
  const projected = sketch('sp', XY, {
    points: [
      { id: 'a', x: 0, y: 0 },
      { id: 'b', x: 10, y: 0 },
      { id: 'c', x: 5, y: 5 },
    ],
    entities: [
      { id: 'l1', kind: 'line', p1: 'a', p2: 'b', srcM: { el: 'edge', body: 0, p: [5, 0, 10], d: [1, 0, 0] } },
      { id: 'l2', kind: 'line', p1: 'b', p2: 'c' },
      { id: 'k1', kind: 'circle', c: 'c', r: 2, srcM: { el: 'edge', body: 0, p: [7, 5, 10], name: 'e2:side:c1' } },
    ],
    constraints: [],
  });
  const features = [fillet, hole, thicken, flange as Feature, basePlane, edgeAxis, projected];
  /** The answer of an ok feature whose picks, in order, resolved at these places to these names. */
  const resolvedAs = (id: string, places: V3[], names: string[]): FeatureStatus => ({
    id,
    ok: true,
    picks: places.map((p, i) => ({ i, p, name: names[i] })),
  });
  const at = (list: Feature[] | null, id: string) => (list ?? features).find((f) => f.id === id)!;

  it.each<[string, FeatureStatus, string, unknown]>([
    [
      'an edge that moved takes its new place, direction and name',
      { id: 'f', ok: true, picks: [{ i: 0, p: [20, 0, 50], d: [-1, 0, 0], name: 'e1:side:c3' }] },
      'f',
      { edges: [{ body: 0, p: [20, 0, 50], d: [-1, 0, 0], name: 'e1:side:c3' }, fillet.edges[1]] },
    ],
    [
      'an edge found where it was takes its name and keeps its point',
      { id: 'f', ok: true, picks: [{ i: 0, p: [20, 0, 10], d: [1, 0, 0], name: 'e1:side:c3' }] },
      'f',
      { edges: [{ ...fillet.edges[0], name: 'e1:side:c3' }, fillet.edges[1]] },
    ],
    [
      'a named edge that moved without a direction in the answer keeps its direction',
      { id: 'f', ok: true, picks: [{ i: 1, p: [40, 12, 20], name: 'e1:side:c7' }] },
      'f',
      { edges: [fillet.edges[0], { body: 0, p: [40, 12, 20], d: [0, 1, 0], name: 'e1:side:c7' }] },
    ],
    [
      'an answer without a name (an older kernel) moves the pick and keeps its name',
      { id: 'f', ok: true, picks: [{ i: 1, p: [40, 12, 20] }] },
      'f',
      { edges: [fillet.edges[0], { ...fillet.edges[1], p: [40, 12, 20] }] },
    ],
    [
      'a pick that resolved onto an element without a name drops the name it stored',
      { id: 'f', ok: true, picks: [{ i: 1, p: [40, 15, 10], d: [0, 1, 0], name: '' }] },
      'f',
      { edges: [fillet.edges[0], { body: 0, p: [40, 15, 10], d: [0, 1, 0] }] },
    ],
    [
      'a pick that resolved onto an element of another name takes that name where it lies',
      { id: 'f', ok: true, picks: [{ i: 1, p: [40, 15, 10], d: [0, 1, 0], name: 'e1:side:c9' }] },
      'f',
      { edges: [fillet.edges[0], { body: 0, p: [40, 15, 10], d: [0, 1, 0], name: 'e1:side:c9' }] },
    ],
    [
      "a pick from an older file (a body index alone) takes its body's key, and its place in the list now",
      {
        id: 'f',
        ok: true,
        picks: [{ i: 0, p: [20, 0, 10], d: [1, 0, 0], name: 'e1:side:c3', body: 1, bodyKey: 'e2' }],
      },
      'f',
      { edges: [{ ...fillet.edges[0], body: 1, bodyKey: 'e2', name: 'e1:side:c3' }, fillet.edges[1]] },
    ],
    [
      "a work axis' edge takes its body's key with its name",
      {
        id: 'wa',
        ok: true,
        picks: [{ i: 0, p: [5, 0, 10], name: 'e1:side:c3', body: 2, bodyKey: 'e1' }],
      },
      'wa',
      {
        refs: [
          {
            ...edgeAxis.refs![0],
            src: { el: 'edge', body: 2, bodyKey: 'e1', p: [5, 0, 10], name: 'e1:side:c3' },
          },
          edgeAxis.refs![1],
        ],
      },
    ],
    [
      "a hole's centre takes its place and name, the other centres no name",
      { id: 'h', ok: true, picks: [{ i: 1, p: [20, 15, 20], name: 'e1:end' }] },
      'h',
      { positions: [hole.positions[0], [20, 15, 20]], positionNames: ['', 'e1:end'] },
    ],
    [
      "a thickened face takes its element's name",
      { id: 't', ok: true, picks: [{ i: 0, p: [1, 1, 10], d: [0, 0, 1], name: 'e1:end' }] },
      't',
      { faces: [{ body: 0, p: [1, 1, 10], d: [0, 0, 1], name: 'e1:end' }] },
    ],
    [
      "a flange's one edge takes its name and place",
      { id: 'fl', ok: true, picks: [{ i: 0, p: [0, 8, 2], d: [0, 1, 0], name: 'sm1:edge(3)' }] },
      'fl',
      { edge: { body: 0, p: [0, 8, 2], d: [0, 1, 0], name: 'sm1:edge(3)' } },
    ],
    [
      "a work plane's base face takes its name; its hinge on a work axis has none to take",
      resolvedAs(
        'wp',
        [
          [40, 20, 20],
          [0, 0, 0],
        ],
        ['e2:end', 'x'],
      ),
      'wp',
      { baseSrc: { ...basePlane.baseSrc, name: 'e2:end' } },
    ],
    [
      "a work axis' edge takes the name it resolved to; a reference without a model source none",
      resolvedAs(
        'wa',
        [
          [5, 0, 10],
          [1, 1, 1],
        ],
        ['e1:side:c3', 'x'],
      ),
      'wa',
      {
        refs: [
          { ...edgeAxis.refs![0], src: { el: 'edge', body: 0, p: [5, 0, 10], name: 'e1:side:c3' } },
          edgeAxis.refs![1],
        ],
      },
    ],
    [
      "a sketch's projections take the names of their edges, counted over the entities with a model source",
      resolvedAs(
        'sp',
        [
          [5, 0, 10],
          [7, 5, 10],
        ],
        ['<e1:end|e1:side:cback>', ''],
      ),
      'sp',
      {
        sketch: {
          ...projected.sketch,
          entities: [
            {
              ...projected.sketch.entities[0],
              srcM: { el: 'edge', body: 0, p: [5, 0, 10], d: [1, 0, 0], name: '<e1:end|e1:side:cback>' },
            },
            projected.sketch.entities[1],
            { ...projected.sketch.entities[2], srcM: { el: 'edge', body: 0, p: [7, 5, 10] } },
          ],
        },
      },
    ],
  ])('%s', (_n, status, id, stored) => {
    const next = followPicks(features, [status]);
    expect(at(next, id)).toEqual({ ...at(features, id), ...(stored as object) });
    // the other features are the same records, the old ones untouched
    for (const f of features) if (f.id !== id) expect(at(next, f.id)).toBe(f);
    expect(fillet.edges[0]).toEqual({ body: 0, p: [20, 0, 10], d: [1, 0, 0] });
  });

  it("clears a hole centre's name when it now lies on a face without one", () => {
    const named = { ...hole, positionNames: ['', 'e1:end'] } as HoleFeature;
    const next = followPicks([named], [{ id: 'h', ok: true, picks: [{ i: 1, p: [20, 15, 10], name: '' }] }]);
    expect(next?.[0]).toEqual({ ...hole });
    expect(next?.[0]).not.toHaveProperty('positionNames');
  });

  it('stores the new place of each followed pick and keeps the others', () => {
    const next = followPicks(
      [fillet, hole],
      [
        { id: 'f', ok: true, picks: [{ i: 1, p: [40, 12, 20], d: [0, 1, 0] }] },
        { id: 'h', ok: true, picks: [{ i: 0, p: [5, 5, 20] }] },
      ],
    )!;
    expect((next[0] as FilletFeature).edges).toEqual([
      fillet.edges[0],
      { body: 0, p: [40, 12, 20], d: [0, 1, 0], name: 'e1:side:c7' },
    ]);
    expect((next[1] as HoleFeature).positions).toEqual([
      [5, 5, 20],
      [20, 15, 10],
    ]);
    expect('positionNames' in next[1]).toBe(false);
    expect(fillet.edges[1].p).toEqual([40, 15, 10]);
  });

  it("keeps a hole's other names when one centre is named again", () => {
    const named = { ...hole, positionNames: ['e1:end', 'e2:end'] };
    const next = followPicks([named], [{ id: 'h', ok: true, picks: [{ i: 0, p: [5, 5, 10], name: 'e3:end' }] }]);
    expect(next![0]).toEqual({ ...named, positionNames: ['e3:end', 'e2:end'] });
  });

  it.each<[string, FeatureStatus[], string | null]>([
    ['no picks resolved', [{ id: 'f', ok: true }], null],
    [
      'a pick reported where and as it is stored',
      [{ id: 'f', ok: true, picks: [{ i: 1, p: [40, 15, 10], d: [0, 1, 0], name: 'e1:side:c7' }] }],
      null,
    ],
    ['a pick index past the list', [{ id: 'f', ok: true, picks: [{ i: 5, p: [1, 2, 3], name: 'x' }] }], null],
    [
      'entries of a failed feature',
      [{ id: 'f', ok: false, error: 'the picked edge was split', picks: [{ i: 0, p: [1, 2, 3], name: 'x' }] }],
      null,
    ],
    ['entries of the feature being edited in a command', [{ id: 'f', ok: true, picks: [{ i: 0, p: [1, 2, 3] }] }], 'f'],
  ])('changes nothing for %s', (_n, statuses, skip) => {
    expect(followPicks(features, statuses, skip)).toBeNull();
  });
});

describe('onlyPicksResolved', () => {
  const fillet = filletOn();
  const moved: FeatureStatus = { id: 'f', ok: true, picks: [{ i: 0, p: [20, 0, 50], d: [1, 0, 0], name: 'e1:c3' }] };
  const named: FeatureStatus = { id: 'f', ok: true, picks: [{ i: 0, p: [20, 0, 10], d: [1, 0, 0], name: 'e1:c3' }] };
  const before = [fillet];
  const resolvedBy = (status: FeatureStatus) => followPicks(before, [status])!;
  const edge = (f: Feature) => (f as FilletFeature).edges[0];

  it.each<[string, Feature[], FeatureStatus[] | undefined, string | null, boolean]>([
    ['the same list', before, undefined, null, true],
    ['an equal copy', [{ ...fillet }], undefined, null, true],
    ['the names the answer gave', resolvedBy(named), [named], null, true],
    ['the names and new places the answer gave', resolvedBy(moved), [moved], null, true],
    [
      'a name the answer did not give',
      [{ ...fillet, edges: [{ ...edge(fillet), name: 'e1:c9' }] }],
      [named],
      null,
      false,
    ],
    ['names with no answer to give them', resolvedBy(named), undefined, null, false],
    ['the names of an answer for the draft of a command', resolvedBy(named), [named], 'f', false],
    ['a new radius beside the names', [{ ...resolvedBy(named)[0], radius: 3 } as Feature], [named], null, false],
    [
      'a pick made again elsewhere',
      [{ ...fillet, edges: [{ ...edge(fillet), p: [20, 30, 10] }] }],
      [named],
      null,
      false,
    ],
    ['a feature added', [...resolvedBy(named), { ...fillet, id: 'g' }], [named], null, false],
  ])('%s', (_n, after, statuses, skip, want) => {
    expect(onlyPicksResolved(before, after, statuses, skip)).toBe(want);
  });
});
