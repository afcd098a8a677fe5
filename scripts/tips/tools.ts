// The parts each tool-tip picture shows: for every tool that rebuilds, the features before it and the
// feature it adds, the sketches and picks it starts from and the view it is seen from. Y is up.
import { computeRegions, sketchGeom } from '../../src/sketch/profiles';
import { SketchBuilder } from '../../src/sketch/builder';
import type { PlaneDef, SketchFeature, V3 } from '../../src/model/types';

type Feature = { id: string; type: string; [k: string]: unknown };

export interface TipTool {
  key: string;
  before: Feature[];
  /** The feature the tool adds (several for tools that need more than one). */
  added: Feature[];
  /** The features after the tool when it changes one rather than adding to them (a form's cage operation). */
  after?: Feature[];
  /** Sketches shown in the before picture, with the regions the tool takes selected. */
  sketches?: { id: string; sel?: number[] }[];
  /** Points on the edges or faces the tool picks, shown selected in the before picture. */
  picks?: V3[];
  dir?: V3;
}

/** The ground plane: sketch x along X, sketch y along −Z, extrusions upwards. */
export const GROUND: PlaneDef = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] };
export const at = (p: PlaneDef, y: number): PlaneDef => ({ ...p, origin: [p.origin[0], y, p.origin[2]] });
/** The front plane: sketch x along X, sketch y along Y. */
const FRONT: PlaneDef = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] };

export function sketch(id: string, plane: PlaneDef, draw: (b: SketchBuilder) => void): SketchFeature {
  const b = new SketchBuilder();
  draw(b);
  return { id, name: id, type: 'sketch', plane, sketch: b.sk, geom: sketchGeom(b.sk), regions: computeRegions(b.sk) };
}

export const rect = (x: number, y: number, w: number, h: number) => (b: SketchBuilder) => b.rect(x, y, w, h);
export const circle = (x: number, y: number, r: number) => (b: SketchBuilder) => b.circle(b.point(x, y), r);
export const both =
  (...fs: ((b: SketchBuilder) => unknown)[]) =>
  (b: SketchBuilder) =>
    fs.forEach((f) => f(b));

/** A 40 × 30 block, 20 high, on the ground: x 0…40, y 0…20, z 0…30. */
const block = (h = 20): Feature[] => [
  sketch('s1', GROUND, rect(0, -30, 40, 30)) as unknown as Feature,
  { id: 'e1', type: 'extrude', sketch: 's1', regions: [0], distance: h },
];

const asF = (s: SketchFeature) => s as unknown as Feature;

/** Two edges of the block's top: along its front and its right side. */
const TOP_EDGES: V3[] = [
  [20, 20, 30],
  [40, 20, 15],
];
/** The sheet settings of a new part: 2 mm sheet, bend radius 2, k-factor 0.44. */
const SHEET = { thickness: 2, bendRadius: 2, kFactor: 0.44 };
/** A sheet-metal face from the sketch's first region; on the ground it is y 0…2. */
const sheetFace = (id: string, sketchId: string): Feature => ({
  id,
  type: 'smFace',
  sketch: sketchId,
  regions: [0],
  ...SHEET,
  reverse: false,
});

/** Picked edges or faces of the first body at these points. */
const on = (pts: V3[]) => pts.map((p) => ({ body: 0, p }));

/** The index of a sketch's largest region (the plate around its holes). */
export const largest = (s: SketchFeature): number =>
  s.regions.reduce((best, r, i, all) => (r.area > all[best].area ? i : best), 0);

/** A sketch of lone points: the first is where the patterned feature sits, the others where copies go. */
const pointSketch = (id: string, plane: PlaneDef, pts: [number, number][]) =>
  sketch(id, plane, (b) => pts.forEach(([x, y]) => b.add({ kind: 'point', p: b.point(x, y) }, 'pt')));

/** A plate of `w` × `d`, `h` high, with one round boss of radius `r` at (x, z) on it: the feature to repeat. */
const plateWithBoss = (w: number, d: number, h: number, x: number, z: number, r: number, boss = 8): Feature[] => [
  asF(sketch('s1', GROUND, rect(0, -d, w, d))),
  { id: 'e1', type: 'extrude', sketch: 's1', regions: [0], distance: h },
  asF(sketch('s2', at(GROUND, h), circle(x, -z, r))),
  { id: 'e2', type: 'extrude', sketch: 's2', regions: [0], distance: boss, operation: 'join' },
];

function pathSketch(id: string, plane: PlaneDef, pts: [number, number][]): SketchFeature {
  return sketch(id, plane, (b) => {
    const ids = pts.map(([x, y]) => b.point(x, y));
    for (let i = 0; i + 1 < ids.length; i++) b.line(ids[i], ids[i + 1]);
  });
}

export function tipTools(): TipTool[] {
  const revolveProfile = sketch('s1', FRONT, (b) => {
    b.rect(8, 0, 10, 30);
    b.line(b.point(0, -4), b.point(0, 34), true);
  });
  const axisId = revolveProfile.sketch.entities[revolveProfile.sketch.entities.length - 1].id;
  const coilProfile = sketch('s1', FRONT, (b) => {
    b.circle(b.point(12, 0), 2);
    b.line(b.point(0, 0), b.point(0, 10), true);
  });
  const coilAxis = coilProfile.sketch.entities[1].id;
  const plate = sketch('s1', GROUND, both(rect(0, -30, 40, 30), circle(20, -15, 7)));
  const wall = sketch('s2', at(GROUND, 5), rect(0, -30, 5, 30));
  const emboss = sketch('s2', at(GROUND, 12), both(rect(6, -24, 12, 18), circle(29, -15, 6)));
  const disc = sketch('s1', GROUND, circle(0, 0, 25));
  const hub = sketch('s1', at(GROUND, -4), circle(0, 0, 12));
  return [
    {
      key: 'extrude',
      before: [asF(plate)],
      added: [{ id: 'e1', type: 'extrude', sketch: 's1', regions: [largest(plate)], distance: 15 }],
      sketches: [{ id: 's1', sel: [largest(plate)] }],
    },
    {
      key: 'revolve',
      before: [asF(revolveProfile)],
      added: [{ id: 'r1', type: 'revolve', sketch: 's1', regions: [0], axis: axisId, angle: 270 }],
      sketches: [{ id: 's1', sel: [0] }],
    },
    {
      key: 'loft',
      before: [asF(sketch('a', GROUND, rect(0, -40, 40, 40))), asF(sketch('b', at(GROUND, 30), circle(20, -20, 10)))],
      added: [
        {
          id: 'l1',
          type: 'loft',
          sections: [
            { sketch: 'a', region: 0 },
            { sketch: 'b', region: 0 },
          ],
        },
      ],
      sketches: [
        { id: 'a', sel: [0] },
        { id: 'b', sel: [0] },
      ],
    },
    {
      key: 'sweep',
      before: [
        asF(sketch('s1', GROUND, circle(0, 0, 4))),
        asF(
          pathSketch('s2', FRONT, [
            [0, 0],
            [0, 30],
            [30, 45],
          ]),
        ),
      ],
      added: [{ id: 'w1', type: 'sweep', sketch: 's1', regions: [0], path: { sketch: 's2', geom: [] } }],
      sketches: [{ id: 's1', sel: [0] }, { id: 's2' }],
    },
    {
      key: 'coil',
      before: [asF(coilProfile)],
      added: [{ id: 'c1', type: 'coil', sketch: 's1', regions: [0], axis: coilAxis, pitch: 7, turns: 4 }],
      sketches: [{ id: 's1', sel: [0] }],
    },
    {
      key: 'rib',
      before: [
        ...block(5),
        asF(wall),
        { id: 'e2', type: 'extrude', sketch: 's2', regions: [0], distance: 30, operation: 'join' },
        asF(
          pathSketch('s3', { origin: [0, 0, 15], xDir: [1, 0, 0], normal: [0, 0, 1] }, [
            [10, 28],
            [32, 9],
          ]),
        ),
      ],
      added: [{ id: 'k1', type: 'rib', body: 0, path: { sketch: 's3', geom: [] }, thickness: 3 }],
      sketches: [{ id: 's3' }],
    },
    {
      key: 'emboss',
      before: [...block(12), asF(emboss)],
      added: [{ id: 'm1', type: 'emboss', sketch: 's2', regions: [0, 1], depth: 2, body: 0 }],
      sketches: [{ id: 's2', sel: [0, 1] }],
    },
    {
      key: 'fillet',
      before: block(),
      added: [{ id: 'f1', type: 'fillet', edges: on(TOP_EDGES), radius: 5 }],
      picks: TOP_EDGES,
    },
    {
      key: 'chamfer',
      before: block(),
      added: [{ id: 'c1', type: 'chamfer', edges: on(TOP_EDGES), distance: 4 }],
      picks: TOP_EDGES,
    },
    {
      key: 'shell',
      before: block(),
      added: [{ id: 'h1', type: 'shell', faces: [{ body: 0, p: [20, 20, 15] }], thickness: 2 }],
      picks: [[20, 20, 15]],
    },
    {
      key: 'draft',
      before: block(),
      added: [
        {
          id: 'd1',
          type: 'draft',
          faces: [
            { body: 0, p: [40, 10, 15] },
            { body: 0, p: [20, 10, 30] },
          ],
          pull: [0, 1, 0],
          angle: 10,
          fixedOrigin: [0, 0, 0],
          fixedNormal: [0, 1, 0],
        },
      ],
      picks: [
        [40, 10, 15],
        [20, 10, 30],
      ],
    },
    {
      key: 'deleteFace',
      before: [...block(), { id: 'f1', type: 'fillet', edges: [{ body: 0, p: [20, 20, 30] }], radius: 8 }],
      added: [
        {
          id: 'x1',
          type: 'deleteFace',
          faces: [{ body: 0, p: [20, 20 - 8 + 8 * Math.SQRT1_2, 30 - 8 + 8 * Math.SQRT1_2] }],
        },
      ],
      picks: [[20, 20 - 8 + 8 * Math.SQRT1_2, 30 - 8 + 8 * Math.SQRT1_2]],
    },
    {
      key: 'thicken',
      before: [
        asF(
          pathSketch('s1', GROUND, [
            [0, 0],
            [20, -10],
            [40, 0],
          ]),
        ),
        { id: 'e1', type: 'extrude', sketch: 's1', distance: 20, surface: true },
      ],
      added: [
        {
          id: 't1',
          type: 'thicken',
          faces: [
            { body: 0, p: [10, 10, 5] },
            { body: 0, p: [30, 10, 5] },
          ],
          distance: 3,
        },
      ],
      picks: [
        [10, 10, 5],
        [30, 10, 5],
      ],
    },
    {
      key: 'split',
      before: block(),
      added: [{ id: 'p1', type: 'split', body: 0, origin: [20, 10, 15], normal: [1, 0.6, 0] }],
    },
    {
      key: 'combine',
      before: [
        ...block(),
        asF(sketch('s2', at(GROUND, -5), circle(20, -15, 9))),
        { id: 'e2', type: 'extrude', sketch: 's2', regions: [0], distance: 30, operation: 'new' },
      ],
      added: [{ id: 'c1', type: 'combine', base: 0, tools: [1], operation: 'cut' }],
    },
    {
      key: 'moveBody',
      before: block(),
      added: [
        {
          id: 'm1',
          type: 'moveBody',
          body: 0,
          translate: [30, 0, 0],
          angle: 30,
          rotateAxis: [0, 1, 0],
          rotateOrigin: [20, 0, 15],
        },
      ],
    },
    {
      key: 'hole',
      before: block(),
      added: [
        {
          id: 'h1',
          type: 'hole',
          body: 0,
          normal: [0, 1, 0],
          diameter: 8,
          depth: 10,
          positions: [
            [11, 20, 15],
            [29, 20, 15],
          ],
          through: true,
          holeType: 'counterbore',
          cbDiameter: 14,
          cbDepth: 4,
        },
      ],
      picks: [[20, 20, 15]],
    },
    {
      key: 'workPlane',
      before: block(),
      added: [
        {
          id: 'w1',
          type: 'workPlane',
          base: { origin: [0, 20, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
          offset: 12,
          plane: { origin: [0, 32, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
        },
      ],
      picks: [[20, 20, 15]],
    },
    {
      key: 'workAxis',
      before: [asF(hub), { id: 'e1', type: 'extrude', sketch: 's1', regions: [0], distance: 8 }],
      added: [{ id: 'a1', type: 'workAxis', origin: [0, 0, 0], dir: [0, 1, 0] }],
      picks: [[0, 0, 12]],
      // seen from low down, so the axis shows above and below the hub
      dir: [1, 0.35, 1.2],
    },
    {
      key: 'workPoint',
      before: block(),
      // a point in the middle of the picked edge
      added: [{ id: 'p1', type: 'workPoint', point: [40, 20, 15] }],
      picks: [[40, 20, 15]],
    },
    {
      key: 'sketch3d',
      before: block(),
      added: [
        {
          id: 'k1',
          type: 'sketch3d',
          points: [
            [40, 20, 30],
            [40, 34, 30],
            [20, 40, 15],
            [0, 34, 0],
            [0, 20, 0],
          ],
        },
      ],
    },
    {
      key: 'mirror',
      before: plateWithBoss(30, 30, 10, 20, 15, 6, 14),
      added: [{ id: 'm1', type: 'mirror', features: [], body: 0, origin: [30, 0, 0], normal: [1, 0, 0], merge: true }],
      picks: [[30, 5, 15]],
    },
    {
      key: 'patternRect',
      before: plateWithBoss(60, 40, 5, 9, 8, 4),
      added: [
        {
          id: 'r1',
          type: 'patternRect',
          features: ['e2'],
          body: 0,
          dir1: [1, 0, 0],
          count1: 4,
          spacing1: 14,
          dir2: [0, 0, 1],
          count2: 3,
          spacing2: 12,
        },
      ],
      picks: [[13, 9, 8]],
    },
    {
      key: 'patternCirc',
      before: [
        asF(disc),
        { id: 'e1', type: 'extrude', sketch: 's1', regions: [0], distance: 6 },
        asF(sketch('s2', at(GROUND, 6), circle(17, 0, 3.5))),
        {
          id: 'e2',
          type: 'extrude',
          sketch: 's2',
          regions: [0],
          distance: 6,
          through: true,
          reverse: true,
          operation: 'cut',
        },
      ],
      added: [
        {
          id: 'c1',
          type: 'patternCirc',
          features: ['e2'],
          body: 0,
          origin: [0, 0, 0],
          axis: [0, 1, 0],
          count: 6,
          angle: 360,
        },
      ],
    },
    {
      key: 'patternSketch',
      before: [
        ...plateWithBoss(60, 40, 5, 10, 10, 4),
        asF(
          pointSketch('s3', at(GROUND, 5), [
            [10, -10],
            [30, -14],
            [50, -10],
            [20, -30],
            [44, -31],
          ]),
        ),
      ],
      added: [{ id: 'q1', type: 'patternSketch', features: ['e2'], body: 0, sketch: 's3' }],
      sketches: [{ id: 's3' }],
    },
    {
      key: 'thread',
      before: [
        asF(sketch('s1', GROUND, circle(0, 0, 6))),
        { id: 'e1', type: 'extrude', sketch: 's1', regions: [0], distance: 30 },
      ],
      added: [
        {
          id: 't1',
          type: 'thread',
          body: 0,
          origin: [0, 0, 0],
          axis: [0, 1, 0],
          radius: 6,
          pitch: 2,
          length: 24,
          external: true,
          modeled: true,
          designation: 'M12x2-6g',
        },
      ],
      picks: [[6, 15, 0]],
    },
    {
      key: 'smFace',
      before: [asF(sketch('s1', GROUND, rect(0, -30, 40, 30)))],
      added: [sheetFace('f1', 's1')],
      sketches: [{ id: 's1', sel: [0] }],
    },
    {
      key: 'smFlange',
      before: [asF(sketch('s1', GROUND, rect(0, -30, 40, 30))), sheetFace('f1', 's1')],
      added: [{ id: 'fl1', type: 'smFlange', edge: { body: 0, p: [40, 2, 15] }, angle: 90, length: 20 }],
      picks: [[40, 2, 15]],
    },
    {
      key: 'smContour',
      before: [
        asF(
          pathSketch('s1', FRONT, [
            [0, 0],
            [30, 0],
            [30, 20],
            [10, 20],
          ]),
        ),
      ],
      added: [
        {
          id: 'c1',
          type: 'smContour',
          path: { sketch: 's1', geom: [] },
          width: 30,
          ...SHEET,
          flip: false,
        },
      ],
      sketches: [{ id: 's1' }],
    },
    {
      key: 'smLoft',
      before: [
        asF(
          pathSketch('s1', GROUND, [
            [0, 0],
            [40, 0],
          ]),
        ),
        // An arc sagging towards −Z between the ends of the first rail, 30 higher up.
        asF(sketch('s2', at(GROUND, 30), (b) => b.arc(b.point(20, 5), b.point(0, -25), b.point(40, -25)))),
      ],
      added: [
        {
          id: 'lf1',
          type: 'smLoft',
          path: { sketch: 's1', geom: [] },
          path2: { sketch: 's2', geom: [] },
          thickness: 2,
          flip: false,
        },
      ],
      sketches: [{ id: 's1' }, { id: 's2' }],
    },
    {
      key: 'smCut',
      before: [
        asF(sketch('s1', GROUND, rect(0, -30, 40, 30))),
        sheetFace('f1', 's1'),
        asF(sketch('s2', at(GROUND, 2), circle(20, -15, 7))),
      ],
      added: [{ id: 'x1', type: 'smCut', sketch: 's2', regions: [] }],
      sketches: [{ id: 's2', sel: [0] }],
    },
  ];
}
