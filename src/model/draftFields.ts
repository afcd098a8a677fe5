// The pieces the feature kinds' default drafts are made of: what the part, the selection and the last result offer.
import type { Feature, PlaneDef, Sel, SheetStyle, SketchFeature, SubRef, V3 } from './types';
import { offsetPlane, planeFromFace } from './planes';
import { newId } from '../sketch/ids';

export interface DraftContext {
  features: Feature[];
  selection: Sel[];
  /** The bodies of the last result, by index (none before the first rebuild): whether each is a surface. */
  bodies: readonly { surface: boolean }[];
  sheet: SheetStyle;
}

/** Values several kinds start from. */
export interface DraftCommon {
  op: 'join' | 'new';
  feats: string[];
  sk: SketchFeature | undefined;
  skId: string;
  edges: SubRef[];
  faces: SubRef[];
  oneRegion: number[];
  solidRegions: number[];
  /** The latest solid-making feature, the one patterns and mirrors copy by default. */
  solid: Feature | undefined;
  ctx: DraftContext;
}

export const sketches = (features: Feature[]) => features.filter((f): f is SketchFeature => f.type === 'sketch');
export const last = <T>(list: T[]): T | undefined => list[list.length - 1];
export const oneRegionOf = (sk: SketchFeature | undefined) => (sk && sk.regions.length === 1 ? [0] : []);
export const picks = (selection: Sel[], kind: Sel['kind']): SubRef[] =>
  selection.filter((s) => s.kind === kind && s.point).map((s) => ({ body: s.body ?? 0, p: s.point! }));
export const pointCount = (sk: SketchFeature) => sk.geom.filter((g) => g.k === 'point').length;

/** The latest solid feature's own normal, else its sketch's plane normal. */
export function solidNormal(c: DraftCommon): V3 | undefined {
  const f = c.solid as (Feature & { normal?: V3; sketch?: string }) | undefined;
  if (!f) return undefined;
  if (f.normal) return f.normal;
  const sk = sketches(c.ctx.features).find((s) => s.id === f.sketch);
  return sk?.plane.normal;
}

const AXES: V3[] = [
  [1, 0, 0],
  [0, 1, 0],
  [0, 0, 1],
];

/** Two world axes that do not run along n, in X, Y, Z order. */
export function patternDirections(n: V3): [V3, V3] {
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
export function sketchAxis(
  sk: SketchFeature | undefined,
  preferred: (g: SketchFeature['geom'][number]) => boolean,
): string {
  if (!sk) return '';
  const lines = sk.geom.filter((g) => g.k === 'line');
  return (lines.find(preferred) ?? lines[0])?.id ?? '';
}

export function holeFields(c: DraftCommon) {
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
  if (face) fields.positionIds = [newId('hc')];
  if (pointSketch) fields.sketch = pointSketch.id;
  return fields;
}

export function workPlaneFields(c: DraftCommon) {
  const picked = c.ctx.selection.find((s) => s.kind === 'plane' && s.plane)?.plane;
  const face = c.ctx.selection.find((s) => s.kind === 'face' && s.point && s.normal);
  const base: PlaneDef =
    picked ??
    (face ? planeFromFace(face.point!, face.normal!) : { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] });
  return { base, offset: 20, plane: offsetPlane(base, 20) };
}

/** A kind's draft fields besides id, name and type. */
export type DraftFields = (c: DraftCommon) => Record<string, unknown>;
