// What may be picked in the 3D view at any moment, and what a pick does: a selection, a measure point, a
// sketch plane, or a change of the running command's draft by the rule its kind's row names.
import type { RebuildResult } from '../../kernel/bundle';
import { FEATURE_KINDS, type PickMode, type PickRule } from '../../model/kinds';
import type { Command, DocState, Sel } from '../../model/store/state';
import type { AxisRef, Feature, FeatureOf, LenUnit, PathRef, PlaneDef, SubRef, V3 } from '../../model/types';
import { anglePlane, axisFromRefs, hingeError, offsetPlane, planeFrom3, planeFromFace } from '../../model/planes';
import { dot, len, normalize, sub } from '../../lib/vec3';
import { sketchAxis } from '../../model/draftFields';
import { centresWithNames } from '../../model/storedPicks';
import type { Hit, PickFlags } from '../geom/pickRules';
import {
  axisRefOfHit,
  circleOfEdge,
  lineOfHit,
  lineSrc,
  nearestEdge,
  nearestFace,
  refOf,
  straightLine,
  threadFromFace,
  type RefContext,
} from './refs';

/** How a click treats what is already picked: only deselect, add, toggle (in a command), or replace. */
export type Modifier = 'remove' | 'add' | 'toggle' | 'replace';

/** The modifier of a click: Ctrl or Cmd removes, Shift adds, a running command toggles. */
export function clickModifier(
  e: { ctrlKey: boolean; metaKey: boolean; shiftKey: boolean },
  command: boolean,
): Modifier {
  if (e.ctrlKey || e.metaKey) return 'remove';
  if (e.shiftKey) return 'add';
  return command ? 'toggle' : 'replace';
}

/** The pick rule of a kind in a pick mode, from the kind's row. */
export function ruleOf(kind: Command['kind'], mode: PickMode): PickRule | undefined {
  return FEATURE_KINDS[kind].picks?.[mode];
}

const ANY: PickFlags = { faces: true, edges: true, regions: true, planes: true };

type PickState = Pick<DocState, 'mode' | 'env' | 'measure' | 'pickingSketchPlane' | 'command'>;

/** What a click may pick now; an empty record picks nothing. */
export function wantFor(s: PickState): PickFlags {
  if (s.mode === 'sketch' || s.env === 'render') return {};
  if (s.measure) return { faces: true, edges: true };
  if (s.pickingSketchPlane) return { faces: true, planes: true };
  const c = s.command;
  if (!c) return ANY;
  const rule = ruleOf(c.kind, c.pick);
  const draft = c.draft as Feature & { sketch?: string; regions?: number[] };
  switch (c.pick) {
    case 'region':
      return { regions: true, ...(draft.regions?.length && draft.sketch ? { preferSketch: draft.sketch } : {}) };
    case 'axis':
    case 'curves':
      return { axes: true };
    case 'path':
      return rule === 'path3d' ? { axes: true, sketch3d: true } : { axes: true };
    case 'cylinder':
    case 'face':
    case 'facePoint':
      return { faces: true };
    case 'point3d':
      return { faces: true, edges: true };
    case 'edit3d':
    case 'none':
      return {};
    case 'axisRef':
      return rule === 'axisRefs'
        ? { faces: true, edges: true, planes: true, axes: true, workAxes: true, sketch3d: true, skipWork: draft.id }
        : { faces: true, edges: true };
    case 'fixedPlane':
      return { faces: true, planes: true };
    case 'edge':
      return { edges: true };
    case 'plane':
      return rule === 'workPlane'
        ? { faces: true, planes: true, edges: true, axes: true, workAxes: true, sketch3d: true, skipWork: draft.id }
        : { faces: true, planes: true };
    default:
      return ANY;
  }
}

/** What the pick rules read besides the hit. */
export interface PickContext extends RefContext {
  command: Command;
  unit: LenUnit;
  result: RebuildResult | null;
}

/** The reference of a picked edge or face with its body's key, so an earlier body added later leaves it on its body. */
function keyedRefOf(hit: Hit, ctx: PickContext): SubRef {
  const ref = refOf(hit, ctx.bodies);
  const key = ctx.result?.bodies[ref.body]?.key;
  return key ? { ...ref, bodyKey: key } : ref;
}

/** A change of the running command: a draft patch, a new pick mode, a new start record; or a refusal. */
export interface DraftChange {
  draft?: Partial<Feature>;
  pick?: PickMode;
  start?: Feature;
  toast?: string;
}

/** What a click in the view does. */
export type PickAction =
  | { do: 'measure'; p: V3; label: string; normal?: V3 }
  | { do: 'sketch'; plane: PlaneDef; attach?: { point: V3; normal: V3 }; onPlane?: string }
  | { do: 'select'; sel: Sel; additive: boolean | 'add' | 'remove' }
  | { do: 'clear' }
  | { do: 'toast'; text: string }
  | ({ do: 'draft' } & DraftChange)
  | null;

/** The state a click is applied in. */
export interface ClickState extends PickState {
  context: () => PickContext | null;
}

/** What a pick does, by the state: Measure, a sketch plane, the selection, or the command's draft. */
export function onHit(hit: Hit | null, modifier: Modifier, s: ClickState): PickAction {
  if (s.measure) {
    if (!hit) return null;
    const label = hit.kind === 'face' ? `face (${hit.label ?? 'other'})` : hit.kind;
    return { do: 'measure', p: hit.point, label, ...(hit.kind === 'face' && hit.normal ? { normal: hit.normal } : {}) };
  }
  if (s.pickingSketchPlane) {
    if (!hit) return null;
    if (hit.kind === 'plane' && hit.plane) {
      return { do: 'sketch', plane: hit.plane, ...(hit.work ? { onPlane: hit.work } : {}) };
    }
    if (hit.kind === 'face') {
      if (!hit.normal) return { do: 'toast', text: 'Pick a planar face' };
      return {
        do: 'sketch',
        plane: planeFromFace(hit.point, hit.normal),
        attach: { point: hit.point, normal: hit.normal },
      };
    }
    return null;
  }
  if (!s.command) {
    if (!hit) return { do: 'clear' };
    return {
      do: 'select',
      sel: selOf(hit),
      additive: modifier === 'replace' ? false : modifier === 'toggle' || modifier,
    };
  }
  if (!hit) return null;
  const ctx = s.context();
  if (!ctx) return null;
  const rule = ruleOf(s.command.kind, s.command.pick);
  if (!rule) return null;
  const change = RULES[rule](hit, modifier, ctx);
  if (!change) return null;
  // a refused pick leaves the draft as it is and only says why
  if (change.toast != null) return { do: 'toast', text: change.toast };
  return { do: 'draft', ...change };
}

/** The selection entry of a hit. */
export function selOf(hit: Hit): Sel {
  const sel: Sel = { kind: hit.kind as Sel['kind'] };
  if (hit.body != null) sel.body = hit.body;
  if (hit.index != null) sel.index = hit.index;
  if (hit.sketch != null) sel.sketch = hit.sketch;
  sel.point = hit.point;
  if (hit.normal) sel.normal = hit.normal;
  if (hit.plane) sel.plane = hit.plane;
  if (hit.label != null) sel.label = hit.label;
  if (hit.work != null) sel.work = hit.work;
  return sel;
}

/** Toggles an item in a list by the click's modifier: remove drops it, add keeps it, others flip it. */
export function toggleIn<T>(items: readonly T[], item: T, modifier: Modifier, same: (a: T, b: T) => boolean): T[] {
  const at = items.findIndex((x) => same(x, item));
  if (at >= 0) return modifier === 'add' ? [...items] : items.filter((_, i) => i !== at);
  return modifier === 'remove' ? [...items] : [...items, item];
}

// ---------------------------------------------------------------------------------------------------------------

type Rule = (hit: Hit, modifier: Modifier, ctx: PickContext) => DraftChange | null;

const draftOf = <T extends Feature['type']>(ctx: PickContext, _type: T) => ctx.command.draft as FeatureOf<T>;

const sameSketchPoint = (a: { sketch: string; region: number }, b: { sketch: string; region: number }) =>
  a.sketch === b.sketch && a.region === b.region;

const eq = <T>(a: T, b: T) => a === b;

const sameList = (a: readonly unknown[] | undefined, b: readonly unknown[] | undefined) =>
  JSON.stringify(a ?? []) === JSON.stringify(b ?? []);

/** A sketch's line to turn around: marked as axis or construction, else (when allowed) its first line. */
function axisOfSketch(ctx: PickContext, id: string, fallback: boolean): string {
  const sk = ctx.features.find((f) => f.type === 'sketch' && f.id === id) as FeatureOf<'sketch'> | undefined;
  if (fallback) return sketchAxis(sk, (g) => !!(g.axis || g.construction));
  return sk?.geom.find((g) => g.k === 'line' && (g.axis || g.construction))?.id ?? '';
}

/** A sketch curve added to or removed from a path: the same sketch toggles, another starts over. */
function pathWith(path: PathRef, hit: Hit, modifier: Modifier): PathRef | null {
  if (!hit.sketch || !hit.geom) return null;
  if (path.sketch === hit.sketch) {
    return { sketch: path.sketch, geom: toggleIn(path.geom, hit.geom, modifier, eq) };
  }
  return modifier === 'remove' ? null : { sketch: hit.sketch, geom: [hit.geom] };
}

/** The plane a pick gives: the plane itself, or the plane of a planar face through its point. */
export const planeOfHit = (hit: Hit): { plane: PlaneDef; face: boolean } | null => {
  if (hit.kind === 'plane' && hit.plane) return { plane: hit.plane, face: false };
  if (hit.kind === 'face' && hit.normal) return { plane: planeFromFace(hit.point, hit.normal), face: true };
  return null;
};

/** The origin and normal a plane pick gives: the face's point, or the plane's own origin. */
const originNormal = (hit: Hit): { origin: V3; normal: V3 } | null => {
  if (hit.kind === 'plane' && hit.plane) return { origin: hit.plane.origin, normal: normalize(hit.plane.normal) };
  if (hit.kind === 'face' && hit.normal) return { origin: hit.point, normal: normalize(hit.normal) };
  return null;
};

const NOT_A_PLANE = 'Pick a plane or a planar face';

const sameDir = (a: V3, b: V3) => dot(normalize(a), normalize(b)) > 1 - 1e-9;

/** The line lies in the plane of a face (within a hundredth of a millimetre). */
function faceContains(point: V3, normal: V3, line: { origin: V3; dir: V3 }): boolean {
  const n = normalize(normal);
  return Math.abs(dot(normalize(line.dir), n)) < 1e-3 && Math.abs(dot(sub(line.origin, point), n)) < 1e-2;
}

const RULES: Record<PickRule, Rule> = {
  regions: (hit, modifier, ctx) => {
    if (hit.kind !== 'region' || hit.index == null || !hit.sketch) return null;
    const d = ctx.command.draft as Feature & { sketch: string; regions: number[]; axis?: string };
    if (hit.sketch !== d.sketch) {
      if (modifier === 'remove') return null;
      const patch: Record<string, unknown> = { sketch: hit.sketch, regions: [hit.index] };
      if ('axis' in d) patch.axis = axisOfSketch(ctx, hit.sketch, true);
      return { draft: patch as Partial<Feature> };
    }
    const start = ctx.command.start as (Feature & { sketch?: string; regions?: number[] }) | undefined;
    const auto =
      ctx.command.editId == null &&
      modifier !== 'remove' &&
      d.regions.includes(hit.index) &&
      !!start &&
      start.sketch === d.sketch &&
      sameList(start.regions, d.regions);
    // the profile chosen for the user at the start: a click on it says "yes, this one", not "remove it"
    if (auto) return { start: { ...start, regions: [] } as Feature };
    return { draft: { regions: toggleIn(d.regions, hit.index, modifier, eq) } as Partial<Feature> };
  },

  sections: (hit, modifier, ctx) => {
    if (hit.kind !== 'region' || hit.index == null || !hit.sketch) return null;
    const d = draftOf(ctx, 'loft');
    return {
      draft: { sections: toggleIn(d.sections, { sketch: hit.sketch, region: hit.index }, modifier, sameSketchPoint) },
    };
  },

  rails: (hit, modifier, ctx) => {
    if (hit.kind !== 'sketchLine') return null;
    const d = draftOf(ctx, 'smLoft');
    const key = d.rail === 2 ? 'path2' : 'path';
    const path = pathWith(d[key], hit, modifier);
    if (!path) return null;
    const patch: Partial<FeatureOf<'smLoft'>> = { [key]: path };
    // a first rail begun on a new sketch hands the next clicks to the second rail while it is empty
    if (key === 'path' && d.path.sketch !== path.sketch && !d.path2.geom.length) patch.rail = 2;
    return { draft: patch };
  },

  path: (hit, modifier, ctx) => {
    if (hit.kind !== 'sketchLine') return null;
    const d = ctx.command.draft as Feature & { path: PathRef };
    const path = pathWith(d.path, hit, modifier);
    return path ? { draft: { path } as Partial<Feature> } : null;
  },

  path3d: (hit, modifier, ctx) => {
    if (hit.kind !== 'sketch3d') return RULES.path(hit, modifier, ctx);
    const d = ctx.command.draft as Feature & { path: PathRef };
    if (!hit.sketch) return null;
    if (modifier === 'remove') {
      return d.path.sketch === hit.sketch ? { draft: { path: { sketch: '', geom: [] } } as Partial<Feature> } : null;
    }
    return { draft: { path: { sketch: hit.sketch, geom: [] } } as Partial<Feature> };
  },

  curves: (hit, modifier, ctx) => {
    if (hit.kind !== 'sketchLine' || !hit.sketch || !hit.geom) return null;
    const d = ctx.command.draft as Feature & { sketch: string; curves?: string[]; axis?: string };
    if (d.sketch === hit.sketch) {
      return { draft: { curves: toggleIn(d.curves ?? [], hit.geom, modifier, eq), regions: [] } as Partial<Feature> };
    }
    if (modifier === 'remove') return null;
    const patch: Record<string, unknown> = { sketch: hit.sketch, curves: [hit.geom], regions: [] };
    if (d.type === 'revolve') patch.axis = axisOfSketch(ctx, hit.sketch, false);
    return { draft: patch as Partial<Feature> };
  },

  thread: (hit, _m, ctx) => {
    if (hit.kind !== 'face' || hit.body == null || hit.index == null) return null;
    const t = threadFromFace(ctx.bodies, hit.body, hit.index, ctx.unit);
    if (!t) return { toast: 'Pick a cylindrical face (shaft or hole)' };
    return { draft: { body: hit.body, ...t } as Partial<Feature> };
  },

  points3d: (hit, _m, ctx) => ({ draft: { points: [...draftOf(ctx, 'sketch3d').points, hit.point] } }),

  point: (hit) => ({ draft: { point: hit.point } as Partial<Feature> }),

  plane3: (hit, _m, ctx) => {
    const d = draftOf(ctx, 'workPlane');
    const old = d.pts ?? [];
    const pts = old.length >= 3 ? [hit.point] : [...old, hit.point];
    if (pts.length < 3) return { draft: { pts, method: '3points' } as Partial<Feature> };
    const base = planeFrom3(pts);
    if (!base) return { toast: 'The three points are in line - pick a point off that line' };
    return { draft: { pts, method: '3points', base, plane: offsetPlane(base, d.offset) } as Partial<Feature> };
  },

  patternAxis: (hit, _m, ctx) => {
    if (hit.kind === 'face') {
      const face = hit.body != null && hit.index != null ? ctx.bodies[hit.body]?.faces[hit.index] : undefined;
      if (face?.type === 'cylinder')
        return { draft: { origin: face.axisPt, axis: normalize(face.dir) } as Partial<Feature> };
      if (hit.normal) return { draft: { origin: hit.point, axis: normalize(hit.normal) } as Partial<Feature> };
      return { toast: 'Pick a round face, a flat face or an edge' };
    }
    if (hit.kind === 'edge') {
      const poly = hit.body != null && hit.index != null ? ctx.bodies[hit.body]?.edges[hit.index] : undefined;
      if (!poly) return null;
      // a round edge turns the copies around its circle's axis; any other edge along its chord
      const circle = straightLine(poly) ? null : circleOfEdge(poly);
      if (circle) return { draft: { origin: circle.c, axis: circle.n } as Partial<Feature> };
      const n = Math.floor(poly.length / 3);
      const first: V3 = [poly[0], poly[1], poly[2]];
      const chord = sub([poly[3 * n - 3], poly[3 * n - 2], poly[3 * n - 1]], first);
      if (len(chord) < 1e-9) return { toast: 'Pick a round face, a flat face or an edge' };
      return { draft: { origin: first, axis: chord } as Partial<Feature> };
    }
    return null;
  },

  axisRefs: (hit, _m, ctx) => {
    const ref = axisRefOfHit(hit, ctx);
    if (!ref) return { toast: 'Pick a point, straight or round edge, line, plane or round face' };
    const refs: AxisRef[] = draftOf(ctx, 'workAxis').refs ?? [];
    const finished = refs.length >= 2 || (refs.length === 1 && refs[0].kind === 'line');
    const lonePlane = refs.length === 1 && refs[0].kind === 'plane';
    const next = finished || (lonePlane && ref.kind === 'line') ? [ref] : [...refs, ref];
    const axis = axisFromRefs(next);
    if (axis && 'error' in axis) return { toast: axis.error };
    return { draft: { refs: next, ...(axis ? { origin: axis.origin, dir: axis.dir } : {}) } as Partial<Feature> };
  },

  fixedPlane: (hit) => {
    const on = originNormal(hit);
    if (!on) return hit.kind === 'face' ? { toast: NOT_A_PLANE } : null;
    return {
      draft: { fixedOrigin: on.origin, fixedNormal: on.normal, pull: on.normal } as Partial<Feature>,
      pick: 'face',
    };
  },

  sketchAxis: (hit) => {
    if (hit.kind !== 'sketchLine' || !hit.sketch || !hit.geom) return null;
    return { draft: { axis: hit.geom, sketch: hit.sketch } as Partial<Feature>, pick: 'region' };
  },

  edge: (hit, _m, ctx) => (hit.kind === 'edge' ? { draft: { edge: keyedRefOf(hit, ctx) } as Partial<Feature> } : null),

  edges: (hit, modifier, ctx) => {
    if (hit.kind !== 'edge' || hit.index == null) return null;
    const d = ctx.command.draft as Feature & { edges: SubRef[] };
    const mine = (r: SubRef) => r.body === hit.body && nearestEdge(ctx.bodies, r) === hit.index;
    return {
      draft: { edges: toggleIn(d.edges, keyedRefOf(hit, ctx), modifier, (a) => mine(a)) } as Partial<Feature>,
    };
  },

  moveBody: (hit, _m, ctx) => {
    if (hit.kind !== 'face' || hit.body == null) return null;
    if (hit.body === draftOf(ctx, 'moveBody').body) return null;
    return { draft: { body: hit.body, translate: [0, 0, 0] } as Partial<Feature> };
  },

  stitchBodies: (hit, modifier, ctx) => {
    if (hit.kind !== 'face' || hit.body == null) return null;
    if (!ctx.result?.bodies[hit.body]?.surface) return { toast: 'That is a solid - Stitch joins surface bodies' };
    return { draft: { bodies: toggleIn(draftOf(ctx, 'stitch').bodies, hit.body, modifier, eq) } as Partial<Feature> };
  },

  faces: (hit, modifier, ctx) => {
    if (hit.kind !== 'face' || hit.index == null) return null;
    const d = ctx.command.draft as Feature & { faces: SubRef[] };
    const mine = (r: SubRef) => r.body === hit.body && nearestFace(ctx.bodies, r) === hit.index;
    return {
      draft: { faces: toggleIn(d.faces, keyedRefOf(hit, ctx), modifier, (a) => mine(a)) } as Partial<Feature>,
    };
  },

  holeCentre: (hit, _m, ctx) => {
    if (hit.kind !== 'face') return null;
    if (!hit.normal) return { toast: 'Holes need a planar face' };
    const d = draftOf(ctx, 'hole');
    const body = hit.body ?? 0;
    // centres on another body or another face direction would drill a different hole: start over
    const same = body === d.body && sameDir(hit.normal, d.normal);
    const centres = centresWithNames(d, same ? [...d.positions, hit.point] : [hit.point]);
    return { draft: { ...centres, sketch: undefined, body, normal: normalize(hit.normal) } as Partial<Feature> };
  },

  workPlane: (hit, _m, ctx) => {
    const d = draftOf(ctx, 'workPlane');
    const on = planeOfHit(hit);
    if (on) {
      const base = on.plane;
      const baseSrc = on.face ? { el: 'face' as const, body: hit.body ?? 0, p: hit.point, d: base.normal } : undefined;
      if (d.method === 'angle' && d.axis) {
        if (on.face && !faceContains(hit.point, hit.normal!, d.axis)) {
          return { toast: 'That face does not contain the line the plane turns around - pick a face along the line' };
        }
        const plane = anglePlane(base, d.axis, d.angle ?? 45, d.offset);
        return { draft: { base, baseSrc, plane } as Partial<Feature> };
      }
      return { draft: { base, baseSrc, plane: offsetPlane(base, d.offset) } as Partial<Feature> };
    }
    if (hit.kind === 'face') return { toast: NOT_A_PLANE };
    const line = lineOfHit(hit, ctx);
    if (!line) return { toast: 'Pick a straight edge, sketch line, work axis or 3D sketch line' };
    const err = hingeError(d.base, line);
    if (err) return { toast: err };
    const angle = d.angle ?? 45;
    const offset = d.method === 'angle' ? d.offset : 0;
    const follow =
      hit.kind === 'workAxis' && hit.sketch
        ? { axisFrom: hit.sketch, axisSrc: undefined }
        : { axisFrom: undefined, axisSrc: lineSrc(hit, ctx) };
    return {
      draft: {
        method: 'angle',
        axis: line,
        ...follow,
        angle,
        offset,
        pts: undefined,
        plane: anglePlane(d.base, line, angle, offset),
      } as Partial<Feature>,
    };
  },

  mirrorPlane: (hit) => {
    const on = originNormal(hit);
    if (!on) return hit.kind === 'face' ? { toast: NOT_A_PLANE } : null;
    return { draft: { ...on, ...(hit.kind === 'face' ? { body: hit.body ?? 0 } : {}) } as Partial<Feature> };
  },

  splitPlane: (hit) => {
    const on = originNormal(hit);
    if (!on) return hit.kind === 'face' ? { toast: NOT_A_PLANE } : null;
    return { draft: on as Partial<Feature> };
  },
};
