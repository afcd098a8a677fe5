// The documents the front end writes into the shared fixtures folder, which the core's reader must read:
// a new part, a part with a feature of every kind, its kernel document, a scan part and older files.
import { kernelDoc } from '../kernel/doc';
import { publishView } from '../environments/registry';
import { migrateLooks } from '../kernel/looks';
import type { BodyInfo } from '../kernel/bundle';
import { meshData, serializeMeshes, type MeshEntryLike } from '../mesh/codec';
import { partFileText, readPartFile, type ShareReader } from './partFile';
import { readDrawingKeys } from '../drawing/fileKeys';
import { readMeshKeys } from '../mesh/fileKeys';
import { useStore } from './store';
import { defaultDraft } from './store/drafts';
import type { CommandKind } from './store/state';
import { unitDraft } from './units';
import { tapData, findThread, designation } from './threads';
import {
  DEFAULT_SHEET,
  FEATURE_TYPES,
  type DocumentData,
  type DrawingSheet,
  type Feature,
  type FeatureType,
  type SketchFeature,
} from './types';

/** Where the files live, from the repository root. */
export const FIXTURE_DIR = 'fixtures/documents/frontend';

const rectangle: SketchFeature = {
  id: 's1',
  name: 'Sketch1',
  type: 'sketch',
  plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
  sketch: {
    points: [
      { id: 'o', x: 0, y: 0, fixed: true },
      { id: 'p1', x: 0, y: 0 },
      { id: 'p2', x: 40, y: 0 },
      { id: 'p3', x: 40, y: 20 },
      { id: 'p4', x: 0, y: 20 },
      { id: 'p5', x: 20, y: 10 },
      { id: 'p6', x: -10, y: 0 },
      { id: 'p7', x: -10, y: 20 },
    ],
    entities: [
      {
        id: 'l1',
        kind: 'line',
        p1: 'p1',
        p2: 'p2',
        srcM: { el: 'edge', body: 0, p: [20, 0, 0], d: [1, 0, 0], at: 'mid' },
      },
      { id: 'l2', kind: 'line', p1: 'p2', p2: 'p3' },
      { id: 'l3', kind: 'line', p1: 'p3', p2: 'p4' },
      { id: 'l4', kind: 'line', p1: 'p4', p2: 'p1' },
      { id: 'pt1', kind: 'point', p: 'p5', center: true },
      { id: 'ax', kind: 'line', p1: 'p6', p2: 'p7', construction: true, centerline: true },
    ],
    constraints: [
      { id: 'c1', kind: 'coincident', refs: ['p1', 'o'] },
      { id: 'c2', kind: 'horizontal', refs: ['l1'] },
      { id: 'c3', kind: 'distance', refs: ['p1', 'p2'], value: 40, name: 'd0', off: [0, -5] },
      { id: 'c4', kind: 'distance', refs: ['p2', 'p3'], value: 20, name: 'd1', expr: 'd0 / 2' },
      {
        id: 'c5',
        kind: 'distance',
        refs: ['p4', 'p1'],
        value: 0.7874015748031497,
        name: 'd2',
        expr: '0.787',
        exprUnit: 'in',
        driven: true,
      },
    ],
  },
  geom: [
    { id: 'l1', k: 'line', a: [0, 0], b: [40, 0], construction: false },
    { id: 'l2', k: 'line', a: [40, 0], b: [40, 20], construction: false },
    { id: 'l3', k: 'line', a: [40, 20], b: [0, 20], construction: false },
    { id: 'l4', k: 'line', a: [0, 20], b: [0, 0], construction: false },
    { id: 'pt1', k: 'point', a: [20, 10], construction: false, center: true },
    { id: 'ax', k: 'line', a: [-10, 0], b: [-10, 20], construction: true, axis: true },
  ],
  regions: [
    {
      loops: [
        [
          { k: 'line', a: [0, 0], b: [40, 0] },
          { k: 'line', a: [40, 0], b: [40, 20] },
          { k: 'line', a: [40, 20], b: [0, 20] },
          { k: 'line', a: [0, 20], b: [0, 0] },
        ],
      ],
      area: 800,
      poly: [
        [0, 0],
        [40, 0],
        [40, 20],
        [0, 20],
      ],
      holes: [],
    },
  ],
};

const m8 = findThread('iso', 'M8')!;
const quarter = findThread('ansi', '1/4', 'UNC')!;
const edge = { body: 0, p: [40, 0, 5] as [number, number, number], d: [0, 0, 1] as [number, number, number] };
const face = { body: 0, p: [20, 10, 10] as [number, number, number], d: [0, 0, 1] as [number, number, number] };
const path = { sketch: 's1', geom: ['l1', 'l2'] };

/** One feature of every kind, in the core's kind order; a record for each is checked by the compiler. */
const EVERY_KIND: { [T in FeatureType]: Extract<Feature, { type: T }> } = {
  sketch: rectangle,
  sketch3d: {
    id: 'k3',
    name: '3DSketch1',
    type: 'sketch3d',
    points: [
      [0, 0, 0],
      [0, 0, 30],
      [20, 0, 30],
    ],
    constraints: [
      { id: 'c31', kind: 'axisZ', a: 0 },
      { id: 'c32', kind: 'length', a: 1, value: 20 },
    ],
    hidden: true,
  },
  extrude: {
    id: 'f1',
    name: 'Extrusion1',
    type: 'extrude',
    sketch: 's1',
    regions: [0],
    distance: 10,
    distance2: 0,
    direction: 'one',
    through: false,
    reverse: false,
    operation: 'new',
    taper: 0,
  },
  revolve: {
    id: 'f2',
    name: 'Revolution1',
    type: 'revolve',
    sketch: 's1',
    regions: [0],
    axis: 'ax',
    angle: 90,
    reverse: false,
    operation: 'join',
    surface: true,
    curves: ['l2'],
  },
  loft: {
    id: 'f3',
    name: 'Loft1',
    type: 'loft',
    sections: [
      { sketch: 's1', region: 0 },
      { sketch: 's1', region: 0 },
    ],
    ruled: true,
    operation: 'new',
  },
  sweep: {
    id: 'f4',
    name: 'Sweep1',
    type: 'sweep',
    sketch: 's1',
    regions: [0],
    path: { sketch: 'k3', geom: [] },
    operation: 'join',
    body: 0,
  },
  patch: { id: 'f5', name: 'Patch1', type: 'patch', sketch: 's1', regions: [] },
  stitch: { id: 'f6', name: 'Stitch1', type: 'stitch', bodies: [1, 2], tolerance: 0.01 },
  pipe: { id: 'f7', name: 'Pipe1', type: 'pipe', path, diameter: 6, thickness: 1, operation: 'new' },
  coil: {
    id: 'f8',
    name: 'Coil1',
    type: 'coil',
    sketch: 's1',
    regions: [0],
    axis: 'ax',
    pitch: 25,
    turns: 2.5,
    clockwise: false,
    reverse: true,
    operation: 'new',
    body: 0,
  },
  rib: { id: 'f9', name: 'Rib1', type: 'rib', body: 0, path: { sketch: 's1', geom: [] }, thickness: 2 },
  emboss: {
    id: 'f10',
    name: 'Emboss1',
    type: 'emboss',
    sketch: 's1',
    regions: [0],
    depth: 0.5,
    engrave: true,
    reverse: false,
  },
  derive: { id: 'f11', name: 'base.korvel', type: 'derive', path: '/parts/base.korvel' },
  fillet: { id: 'f12', name: 'Fillet1', type: 'fillet', edges: [edge, { body: 0, p: [0, 0, 5] }], radius: 2 },
  chamfer: { id: 'f13', name: 'Chamfer1', type: 'chamfer', edges: [edge], distance: 1 },
  shell: { id: 'f14', name: 'Shell1', type: 'shell', faces: [face], thickness: 1.5 },
  draft: {
    id: 'f15',
    name: 'FaceDraft1',
    type: 'draft',
    faces: [face],
    pull: [0, 0, 1],
    angle: 3,
    fixedOrigin: [0, 0, 0],
    fixedNormal: [0, 0, 1],
  },
  thread: {
    id: 'f16',
    name: 'Thread1',
    type: 'thread',
    body: 0,
    origin: [20, 10, 0],
    axis: [0, 0, 1],
    radius: 4,
    pitch: m8.pitch,
    length: 10,
    external: true,
    modeled: false,
    designation: designation(m8, '6g'),
    standard: 'iso',
    size: 'M8',
    series: 'Coarse',
    cls: '6g',
  },
  split: { id: 'f17', name: 'Split1', type: 'split', body: 0, origin: [20, 0, 0], normal: [1, 0, 0], keep: 'both' },
  combine: { id: 'f18', name: 'Combine1', type: 'combine', base: 0, tools: [1], operation: 'cut', keepTools: false },
  moveBody: {
    id: 'f19',
    name: 'MoveBodies1',
    type: 'moveBody',
    body: 0,
    translate: [5, 0, 0],
    rotateAxis: [0, 0, 1],
    rotateOrigin: [0, 0, 0],
    angle: 45,
    copy: true,
  },
  thicken: { id: 'f20', name: 'Thicken/Offset1', type: 'thicken', faces: [face], body: 0, distance: -1, mode: 'face' },
  deleteFace: { id: 'f21', name: 'DeleteFace1', type: 'deleteFace', faces: [face] },
  hole: {
    id: 'f22',
    name: 'Hole1',
    type: 'hole',
    body: 0,
    positions: [
      [10, 10, 10],
      [30, 10, 10],
    ],
    normal: [0, 0, 1],
    diameter: quarter.tapDrill,
    depth: 12.7,
    through: false,
    holeType: 'counterbore',
    cbDiameter: 11.1252,
    cbDepth: 6.35,
    csDiameter: 13.4874,
    csAngle: 82,
    drillPoint: true,
    tap: tapData(quarter, '2B', { length: 10, modeled: true }),
  },
  mirror: {
    id: 'f23',
    name: 'Mirror1',
    type: 'mirror',
    features: ['f22'],
    body: 0,
    origin: [0, 0, 0],
    normal: [1, 0, 0],
    merge: true,
  },
  patternRect: {
    id: 'f24',
    name: 'RectangularPattern1',
    type: 'patternRect',
    features: [],
    body: 0,
    dir1: [1, 0, 0],
    count1: 3,
    spacing1: 50,
    dir2: [0, 1, 0],
    count2: 1,
    spacing2: 30,
  },
  patternCirc: {
    id: 'f25',
    name: 'CircularPattern1',
    type: 'patternCirc',
    features: ['f22'],
    body: 0,
    origin: [0, 0, 0],
    axis: [0, 0, 1],
    count: 6,
    angle: 360,
  },
  patternSketch: {
    id: 'f26',
    name: 'SketchDrivenPattern1',
    type: 'patternSketch',
    body: 0,
    features: [],
    sketch: 's1',
  },
  import: { id: 'f27', name: 'bracket.step', type: 'import', path: '/parts/bracket.step' },
  meshSolid: { id: 'f28', name: 'scan solid', type: 'meshSolid', mesh: 'm1' },
  form: {
    id: 'f29',
    name: 'Form1',
    type: 'form',
    verts: [
      [0, 0, 0],
      [10, 0, 0],
      [10, 10, 0],
      [0, 10, 0],
      [0, 0, 10],
      [10, 0, 10],
      [10, 10, 10],
      [0, 10, 10],
    ],
    faces: [
      [0, 3, 2, 1],
      [4, 5, 6, 7],
      [0, 1, 5, 4],
      [1, 2, 6, 5],
      [2, 3, 7, 6],
      [3, 0, 4, 7],
    ],
    creases: [[0, 1]],
    frame: { origin: [5, 5, 5], xDir: [1, 0, 0], normal: [0, 0, 1] },
    symmetry: { mirror: [true, false, false], circular: 0 },
  },
  smFace: {
    id: 'f30',
    name: 'Face1',
    type: 'smFace',
    sketch: 's1',
    regions: [0],
    thickness: 2,
    bendRadius: 2,
    kFactor: 0.44,
    reverse: false,
  },
  smFlange: { id: 'f31', name: 'Flange1', type: 'smFlange', edge, angle: 90, length: 15, bendRadius: 1, hem: false },
  smContour: {
    id: 'f32',
    name: 'ContourFlange1',
    type: 'smContour',
    path,
    width: 30,
    thickness: 2,
    bendRadius: 2,
    kFactor: 0.44,
    flip: false,
  },
  smLoft: {
    id: 'f33',
    name: 'LoftedFlange1',
    type: 'smLoft',
    path: { sketch: 's1', geom: ['l1'] },
    path2: { sketch: 's1', geom: ['l3'] },
    mids: [],
    thickness: 2,
    flip: false,
    rail: 2,
  },
  smCut: { id: 'f34', name: 'Cut1', type: 'smCut', sketch: 's1', regions: [0] },
  workPlane: {
    id: 'f35',
    name: 'WorkPlane1',
    type: 'workPlane',
    base: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
    offset: 20,
    plane: { origin: [0, 0, 20], xDir: [1, 0, 0], normal: [0, 0, 1] },
    method: 'angle',
    axis: { origin: [0, 0, 0], dir: [1, 0, 0] },
    axisFrom: 'f36',
    baseSrc: { el: 'face', body: 0, p: [20, 10, 10], d: [0, 0, 1] },
    axisSrc: { el: 'workAxis', id: 'f36' },
    angle: 30,
  },
  workAxis: {
    id: 'f36',
    name: 'WorkAxis1',
    type: 'workAxis',
    origin: [0, 0, 0],
    dir: [1, 0, 0],
    hidden: false,
    refs: [
      { kind: 'point', p: [0, 0, 0], src: { el: 'vertex', body: 0, p: [0, 0, 0] } },
      { kind: 'line', origin: [0, 0, 0], dir: [1, 0, 0], what: 'edge', src: { el: 'sk3', sketch: 'k3', seg: 0 } },
      { kind: 'plane', plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] }, at: [3, 0, 4] },
    ],
  },
  workPoint: { id: 'f37', name: 'WorkPoint1', type: 'workPoint', point: [1, 2, 3] },
  ucs: { id: 'f38', name: 'UCS1', type: 'ucs', origin: [0, 0, 0], xDir: [1, 0, 0], yDir: [0, 1, 0], hidden: true },
};

const scanMesh: MeshEntryLike = {
  id: 'm1',
  name: 'scan.stl',
  visible: true,
  mesh: {
    positions: new Float32Array([0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10]),
    indices: new Uint32Array([0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2]),
    colors: new Float32Array([0.8, 0.1, 0.1, 0.1, 0.8, 0.1, 0.1, 0.1, 0.8, 0.5, 0.5, 0.5]),
  },
};

const drawing: DrawingSheet = {
  id: 'dw1',
  name: 'Sheet 1',
  paper: 'A3',
  landscape: true,
  views: [
    { id: 'v1', name: 'Front', kind: 'base', dir: [0, -1, 0], xdir: [1, 0, 0], x: 120, y: 150, scale: 2, hidden: true },
    {
      id: 'v2',
      name: 'A-A',
      kind: 'section',
      dir: [1, 0, 0],
      xdir: [0, 1, 0],
      x: 280,
      y: 150,
      scale: 2,
      hidden: false,
      parent: 'v1',
      section: { origin: [20, 0, 0], label: 'A', vertical: true, at: 20 },
    },
  ],
  dims: [{ id: 'dm1', view: 'v1', a: [0, 0], b: [40, 0], kind: 'horizontal', offset: -8 }],
  notes: [{ id: 'n1', x: 20, y: 20, text: 'Break sharp edges\nAll dimensions in mm', size: 3.5 }],
  title: {
    title: 'Bracket',
    drawnBy: 'K. Developer',
    material: 'Aluminium 6061',
    partNo: 'BR-001',
    scale: '2:1',
    date: '2026-12-14',
    company: 'Korvel',
  },
  projection: 'third',
};

const base = (name: string): DocumentData => ({
  format: 'korvel',
  version: 1,
  name,
  units: 'mm',
  material: 'Steel S235',
  features: [],
  appearances: {},
  sheet: { ...DEFAULT_SHEET },
});

const everyKind = (): Feature[] => [
  ...Object.values(EVERY_KIND),
  // a flange that still waits for its edge
  { id: 'f39', name: 'Flange2', type: 'smFlange', edge: null, angle: 90, length: 10 },
];

/**
 * A part for other parts to derive: a 40 x 20 x 10 block, its mirror across x = 0 kept as a second
 * body, and a flange still waiting for its edge (saved aside, so the core never reads it).
 */
const deriveSource = (): Feature[] => [
  rectangle,
  EVERY_KIND.extrude,
  { ...EVERY_KIND.mirror, id: 'm1', name: 'Mirror1', features: [], merge: false },
  { id: 'fl1', name: 'Flange1', type: 'smFlange', edge: null, angle: 90, length: 10 },
];

/** A part file written by an earlier release: no units, material, sheet, drawings or meshes; appearances by body index. */
export const OLDER_RELEASE =
  '{"format":"korvel","version":1,"name":"Old bracket","features":[' +
  JSON.stringify({ ...rectangle, sketch: { ...rectangle.sketch, entities: rectangle.sketch.entities.slice(1) } }) +
  ',' +
  '{"id":"f1","name":"Extrusion1","type":"extrude","sketch":"s1","regions":[],"distance":10,"distance2":0,"direction":"one","through":false,"reverse":false,"operation":"new"},' +
  '{"id":"f2","name":"Thread1","type":"thread","body":0,"origin":[20,10,0],"axis":[0,0,1],"radius":4,"pitch":1.25,"length":10,"external":true,"modeled":false,"designation":"M8x1.25-6g"}' +
  '],"appearances":{"0":"aluminium","f1":"red"}}';

/** The readers of the environments whose keys the fixtures' part files carry, as the program registers them. */
export const PART_FILE_READERS: readonly ShareReader[] = [readMeshKeys, readDrawingKeys];

/** Opens a file and saves it again; with body keys, after its appearances were moved onto them as a rebuild does. */
function reopened(text: string, bodyKeys?: string[]): string {
  const opened = readPartFile(text, undefined, PART_FILE_READERS);
  if (opened.kind !== 'part') throw new Error('not a part');
  const doc = { ...opened.doc };
  if (bodyKeys) {
    const bodies = bodyKeys.map((key): BodyInfo => ({
      volume: 0,
      area: 0,
      cog: [0, 0, 0],
      bbox: [0, 0, 0, 0, 0, 0],
      surface: false,
      key,
    }));
    doc.appearances = migrateLooks(doc.appearances ?? {}, bodies) ?? doc.appearances;
  }
  return partFileText(doc, {
    drawings: opened.shares.drawings,
    meshes: serializeMeshes(opened.shares.meshes as MeshEntryLike[]),
  });
}

/** A new document as the part store makes it, saved at once. */
function newPart(): string {
  const store = useStore.getState();
  store.newDocument();
  return partFileText(useStore.getState().documentData(), { drawings: [], meshes: [] });
}

const NOT_COMMANDS: ReadonlySet<string> = new Set(['sketch', 'import', 'derive', 'meshSolid', 'form']);

/**
 * The kernel document of a sketch followed by the draft of every new command, in a millimetre and an
 * inch document, as the rebuild loop sends it while the command previews. Ids are numbered, as the
 * drafts' own are made from the clock.
 */
function defaultDrafts(): string {
  const features: Feature[] = [rectangle];
  for (const unit of ['mm', 'in'] as const) {
    for (const kind of FEATURE_TYPES.filter((k) => !NOT_COMMANDS.has(k)) as CommandKind[]) {
      const { draft } = defaultDraft(kind, {
        features: [rectangle],
        selection: [],
        bodies: [],
        sheet: { ...DEFAULT_SHEET },
      });
      features.push({ ...unitDraft(draft, unit), id: `${unit}-${kind}` });
    }
  }
  return kernelDoc(features);
}

/** File name → its text as the front end writes it. */
export function frontendFixtures(): Record<string, string> {
  const features = everyKind();
  const offMeshes = publishView('meshes', {
    data: (ids) => [scanMesh].filter((m) => ids.includes(m.id)).map(meshData),
    version: () => '',
  });
  const kernel = kernelDoc(features);
  offMeshes();
  const every: DocumentData = {
    ...base('Every kind'),
    units: 'in',
    material: 'Aluminium 6061',
    features,
    appearances: { f1: 'anodised-blue', '1': 'brass' },
    hiddenBodies: [2],
    sheet: { thickness: 1.5, bendRadius: 1, kFactor: 0.4 },
    motion: {
      sketch: 's1',
      links: [
        { body: 0, ref: 'l1', kind: 'line' },
        { body: 1, ref: 'p5', kind: 'point' },
      ],
    },
  };
  return {
    'new-part.json': newPart(),
    'every-kind.json': partFileText(every, { drawings: [drawing], meshes: [] }),
    'every-kind.kernel.json': kernel,
    'default-drafts.kernel.json': defaultDrafts(),
    'scan-part.korvel': partFileText(
      { ...base('Scan1'), features: [EVERY_KIND.meshSolid] },
      { drawings: [], meshes: serializeMeshes([scanMesh]) },
    ),
    'derive-source.korvel': partFileText({ ...base('Block'), features: deriveSource() }, { drawings: [], meshes: [] }),
    'older-release.json': OLDER_RELEASE,
    'older-release-saved.json': reopened(OLDER_RELEASE),
    'older-release-rebuilt.json': reopened(OLDER_RELEASE, ['f1']),
  };
}
