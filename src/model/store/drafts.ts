// The default draft of every command kind, made from the active features, the selection and the last result.
import type { Feature, FeatureType, PlaneDef, SheetStyle, SketchFeature, SubRef, V3 } from '../types';
import type { RebuildResult } from '../../kernel/bundle';
import { newId, nextName } from './ids';
import { planeFromFace, offsetPlane } from './planes';
import type { CommandKind, PickMode, Sel } from './state';

export interface DraftContext {
  features: Feature[];
  selection: Sel[];
  result: RebuildResult | null;
  sheet: SheetStyle;
}

/** Values several kinds start from. */
interface Common {
  op: 'join' | 'new';
  feats: string[];
  sk: SketchFeature | undefined;
  skId: string;
  edges: SubRef[];
  faces: SubRef[];
  oneRegion: number[];
  solidRegions: number[];
  ctx: DraftContext;
}

const SOLID_KINDS = new Set<FeatureType>(['extrude', 'revolve', 'loft', 'hole', 'sweep', 'pipe', 'coil', 'emboss']);

const sketches = (features: Feature[]) => features.filter((f): f is SketchFeature => f.type === 'sketch');
const last = <T>(list: T[]): T | undefined => list[list.length - 1];
const oneRegionOf = (sk: SketchFeature | undefined) => (sk && sk.regions.length === 1 ? [0] : []);
const picks = (selection: Sel[], kind: Sel['kind']): SubRef[] =>
  selection.filter((s) => s.kind === kind && s.point).map((s) => ({ body: s.body ?? 0, p: s.point! }));
const pointCount = (sk: SketchFeature) => sk.geom.filter((g) => g.k === 'point').length;

/** The latest solid-making feature, the one patterns and mirrors copy by default. */
function latestSolid(features: Feature[]): Feature | undefined {
  return last(features.filter((f) => !f.suppressed && SOLID_KINDS.has(f.type)));
}

/** A solid feature's own normal, else its sketch's plane normal. */
function solidNormal(features: Feature[]): V3 | undefined {
  const f = latestSolid(features) as (Feature & { normal?: V3; sketch?: string }) | undefined;
  if (!f) return undefined;
  if (f.normal) return f.normal;
  const sk = sketches(features).find((s) => s.id === f.sketch);
  return sk?.plane.normal;
}

const AXES: V3[] = [
  [1, 0, 0],
  [0, 1, 0],
  [0, 0, 1],
];

/** Two world axes that do not run along n, in X, Y, Z order. */
function patternDirections(n: V3): [V3, V3] {
  const len = Math.hypot(...n) || 1;
  const free = AXES.filter((a) => Math.abs(a[0] * n[0] + a[1] * n[1] + a[2] * n[2]) / len < 0.9);
  return free.length >= 2
    ? [free[0], free[1]]
    : [
        [1, 0, 0],
        [0, 0, -1],
      ];
}

/** A line of the sketch to turn about: the first that the test picks, else its first line, else none. */
function sketchAxis(sk: SketchFeature | undefined, preferred: (g: SketchFeature['geom'][number]) => boolean): string {
  if (!sk) return '';
  const lines = sk.geom.filter((g) => g.k === 'line');
  return (lines.find(preferred) ?? lines[0])?.id ?? '';
}

function holeFields(c: Common) {
  const face = c.ctx.selection.find((s) => s.kind === 'face' && s.normal && s.point);
  const used = new Set(
    c.ctx.features.flatMap((f) => (f.type === 'hole' || f.type === 'patternSketch' ? [f.sketch ?? ''] : [])),
  );
  const pointSketch = face
    ? undefined
    : last(sketches(c.ctx.features).filter((s) => !s.suppressed && pointCount(s) >= 1 && !used.has(s.id)));
  const fields: Record<string, unknown> = {
    body: face?.body ?? 0,
    positions: face ? [face.point] : [],
    normal: face?.normal ?? pointSketch?.plane.normal ?? [0, 0, 1],
    diameter: 6.6,
    depth: 10,
    through: false,
    holeType: 'simple',
    cbDiameter: 11,
    cbDepth: 6.4,
    csDiameter: 13,
    csAngle: 90,
    drillPoint: true,
  };
  if (pointSketch) fields.sketch = pointSketch.id;
  return fields;
}

function workPlaneFields(c: Common) {
  const picked = c.ctx.selection.find((s) => s.kind === 'plane' && s.plane)?.plane;
  const face = c.ctx.selection.find((s) => s.kind === 'face' && s.point && s.normal);
  const base: PlaneDef =
    picked ??
    (face ? planeFromFace(face.point!, face.normal!) : { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] });
  return { base, offset: 20, plane: offsetPlane(base, 20) };
}

type Fields = (c: Common) => Record<string, unknown>;

/** Per kind: the draft's fields besides id, name and type, and the first pick mode. */
export const DRAFTS: Record<CommandKind, [Fields, PickMode]> = {
  extrude: [
    (c) => {
      const picked = c.ctx.selection
        .filter((s) => s.kind === 'region' && s.sketch === c.sk?.id && s.index != null)
        .map((s) => s.index!);
      return {
        sketch: c.skId,
        regions: picked.length ? picked : c.oneRegion,
        distance: 10,
        distance2: 10,
        direction: 'one',
        through: false,
        reverse: false,
        operation: c.op,
      };
    },
    'region',
  ],
  revolve: [
    (c) => ({
      sketch: c.skId,
      regions: c.oneRegion,
      axis: sketchAxis(c.sk, (g) => !!g.construction),
      angle: 360,
      reverse: false,
      operation: c.op,
    }),
    'region',
  ],
  loft: [(c) => ({ sections: [], ruled: false, operation: c.op }), 'region'],
  fillet: [(c) => ({ radius: 2, edges: c.edges }), 'edge'],
  chamfer: [(c) => ({ distance: 1, edges: c.edges }), 'edge'],
  shell: [(c) => ({ thickness: 2, faces: c.faces }), 'face'],
  hole: [holeFields, 'facePoint'],
  mirror: [(c) => ({ features: c.feats, body: 0, origin: [0, 0, 0], normal: [1, 0, 0], merge: true }), 'plane'],
  patternRect: [
    (c) => {
      const [dir1, dir2] = patternDirections(solidNormal(c.ctx.features) ?? [0, 1, 0]);
      return { features: c.feats, body: 0, dir1, count1: 3, spacing1: 20, dir2, count2: 1, spacing2: 20 };
    },
    'none',
  ],
  workPlane: [workPlaneFields, 'plane'],
  pipe: [
    (c) => ({
      path: { sketch: last(c.ctx.features.filter((f) => f.type === 'sketch3d'))?.id ?? '', geom: [] },
      diameter: 20,
      thickness: 2,
      operation: c.op,
    }),
    'path',
  ],
  patch: [
    (c) => {
      const sk = last(sketches(c.ctx.features).filter((s) => s.regions.length > 0));
      return { sketch: sk?.id ?? '', regions: oneRegionOf(sk) };
    },
    'region',
  ],
  stitch: [
    (c) => {
      const bodies: number[] = [];
      for (const s of c.ctx.selection) {
        if (s.kind !== 'face' || s.body == null || bodies.includes(s.body)) continue;
        if (c.ctx.result?.bodies[s.body]?.surface) bodies.push(s.body);
      }
      return { bodies, tolerance: 0.01 };
    },
    'face',
  ],
  sweep: [
    (c) => {
      const sk = last(sketches(c.ctx.features).filter((s) => s.regions.length > 0));
      return { sketch: sk?.id ?? '', regions: oneRegionOf(sk), path: { sketch: '', geom: [] }, operation: c.op };
    },
    'region',
  ],
  coil: [
    (c) => ({
      sketch: c.skId,
      regions: c.oneRegion,
      axis: sketchAxis(c.sk, (g) => !!(g.axis || g.construction)),
      pitch: 10,
      turns: 5,
      clockwise: false,
      reverse: false,
      operation: c.op,
    }),
    'region',
  ],
  rib: [(c) => ({ body: 0, path: { sketch: c.skId, geom: [] }, thickness: 3 }), 'path'],
  emboss: [
    (c) => ({ sketch: c.skId, regions: c.solidRegions, depth: 1, engrave: false, reverse: false, body: 0 }),
    'region',
  ],
  draft: [() => ({ faces: [], pull: [0, 1, 0], angle: 3, fixedOrigin: [0, 0, 0], fixedNormal: [0, 1, 0] }), 'face'],
  thread: [
    () => ({
      body: 0,
      origin: [0, 0, 0],
      axis: [0, 0, 1],
      radius: 0,
      pitch: 1.25,
      length: 10,
      external: true,
      modeled: false,
      designation: '',
    }),
    'cylinder',
  ],
  split: [() => ({ body: 0, origin: [0, 0, 0], normal: [1, 0, 0], keep: 'both' }), 'plane'],
  combine: [() => ({ base: 0, tools: [1], operation: 'join', keepTools: false }), 'none'],
  moveBody: [
    (c) => ({
      body: c.ctx.selection.find((s) => s.body != null)?.body ?? 0,
      translate: [0, 0, 0],
      rotateAxis: [0, 0, 1],
      rotateOrigin: [0, 0, 0],
      angle: 0,
      copy: false,
    }),
    'face',
  ],
  thicken: [(c) => ({ faces: c.faces, body: 0, distance: 2, mode: 'face' }), 'face'],
  deleteFace: [(c) => ({ faces: c.faces }), 'face'],
  patternSketch: [
    (c) => ({
      body: 0,
      features: c.feats,
      sketch: last(sketches(c.ctx.features).filter((s) => pointCount(s) > 1))?.id ?? '',
    }),
    'none',
  ],
  sketch3d: [() => ({ points: [] }), 'point3d'],
  workAxis: [() => ({ origin: [0, 0, 0], dir: [0, 0, 1] }), 'axisRef'],
  workPoint: [() => ({ point: [0, 0, 0] }), 'point3d'],
  ucs: [() => ({ origin: [0, 0, 0], xDir: [1, 0, 0], yDir: [0, 1, 0] }), 'none'],
  smFace: [(c) => ({ sketch: c.skId, regions: c.solidRegions.slice(0, 1), ...c.ctx.sheet, reverse: false }), 'region'],
  smFlange: [(c) => ({ edge: c.edges.length ? { body: 0, p: c.edges[0].p } : null, angle: 90, length: 20 }), 'edge'],
  smContour: [(c) => ({ path: { sketch: c.skId, geom: [] }, width: 50, ...c.ctx.sheet, flip: false }), 'path'],
  smLoft: [
    (c) => ({
      path: { sketch: '', geom: [] },
      path2: { sketch: '', geom: [] },
      thickness: c.ctx.sheet.thickness,
      flip: false,
      rail: 1,
    }),
    'path',
  ],
  smCut: [(c) => ({ sketch: c.skId, regions: c.solidRegions }), 'region'],
  patternCirc: [
    (c) => ({
      axis: solidNormal(c.ctx.features) ?? [0, 0, 1],
      features: c.feats,
      body: 0,
      origin: [0, 0, 0],
      count: 6,
      angle: 360,
    }),
    'axisRef',
  ],
};

/** The default draft of a new command and its first pick mode (before any unit conversion). */
export function defaultDraft(kind: CommandKind, ctx: DraftContext): { draft: Feature; pick: PickMode } {
  const sk = last(sketches(ctx.features));
  const solid = latestSolid(ctx.features);
  const c: Common = {
    op: ctx.result && ctx.result.bodies.length > 0 ? 'join' : 'new',
    feats: solid ? [solid.id] : [],
    sk,
    skId: sk?.id ?? '',
    edges: picks(ctx.selection, 'edge'),
    faces: picks(ctx.selection, 'face'),
    oneRegion: oneRegionOf(sk),
    solidRegions: sk ? sk.regions.flatMap((r, i) => (r.island ? [] : [i])) : [],
    ctx,
  };
  const [fields, pick] = DRAFTS[kind];
  const draft = { id: newId(), name: nextName(ctx.features, kind), type: kind, ...fields(c) } as Feature;
  return { draft, pick };
}
