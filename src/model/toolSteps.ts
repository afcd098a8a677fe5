// The input steps of the tool card: what each step of a command asks for, when it is done, and the
// shorthands the kind rows build their steps from.
import type { Feature, LenUnit, PathRef } from './types';

/** What a click in the 3D view picks for the running command. */
export type PickMode =
  | 'none'
  | 'region'
  | 'axis'
  | 'path'
  | 'curves'
  | 'edge'
  | 'face'
  | 'facePoint'
  | 'plane'
  | 'sketchPlane'
  | 'fixedPlane'
  | 'cylinder'
  | 'point3d'
  | 'axisRef'
  | 'edit3d';

/** One line of the tool card. */
export interface ToolStep {
  label: string;
  done?: boolean;
  /** How many are picked. */
  count?: number;
  /** What is counted, in the plural. */
  unit?: string;
  /** The pick mode this step needs. */
  pick?: PickMode;
  optional?: boolean;
  /** Says that a default or an automatic choice is in use. */
  auto?: string;
  /** The tip while this step is active. */
  hint?: string;
  /** The user keeps adding here: the step never hands over to the next by itself. */
  stay?: boolean;
}

/** What a kind's steps read: its draft, the draft as the command started, and the part around it. */
export interface StepContext<T extends Feature = Feature> {
  draft: T;
  start?: Feature;
  editing: boolean;
  features: readonly Feature[];
  unit: LenUnit;
}

/** A kind's card: its input steps and the text that says which values to set (none when absent). */
export interface KindSteps<T extends Feature = Feature> {
  steps: (c: StepContext<T>) => ToolStep[];
  values?: string | ((c: StepContext<T>) => string | null);
}

/** The fine drag step as hints name it. */
export const fineStep = (unit: LenUnit): string => (unit === 'in' ? '0.01 in' : '0.1 mm');

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

/** A field of a feature record by name. */
export const field = (f: Feature | undefined, key: string): unknown =>
  (f as Record<string, unknown> | undefined)?.[key];

/** Plain values compared by content. */
export const sameValue = (a: unknown, b: unknown): boolean => JSON.stringify(a) === JSON.stringify(b);

/** The axis line is still the one found when the command started. */
export const autoAxis = (c: StepContext): boolean =>
  !!c.start && !!field(c.draft, 'axis') && field(c.draft, 'axis') === field(c.start, 'axis');

export const REGION_HINT =
  'Click inside a closed shape  ·  violet = used, grey dashed = not  ·  click again or Ctrl+click removes';
export const EDGE_HINT = 'Click the edges on the part  ·  click again or Ctrl+click removes one';
export const CURVES_HINT =
  'Click sketch lines / arcs / splines (open curves work)  ·  none picked = all curves of that sketch  ·  click again removes';

/** A profile (region) step. */
export function profileStep(c: StepContext, label: string, hint = REGION_HINT): ToolStep {
  const n = list(field(c.draft, 'regions')).length;
  return { label, pick: 'region', done: n > 0, count: n, hint };
}

/** A face step. */
export function faceStep(c: StepContext, label: string, hint: string, optional = false): ToolStep {
  const n = list(field(c.draft, 'faces')).length;
  return { label, pick: 'face', done: n > 0, count: n, hint, ...(optional ? { optional } : {}) };
}

/** An edge step. */
export function edgeStep(c: StepContext, label: string): ToolStep {
  const n = list(field(c.draft, 'edges')).length;
  return { label, pick: 'edge', done: n > 0, count: n, hint: EDGE_HINT };
}

/** A step that a default already answers: done, saying so while those draft keys keep their start values. */
export function defaultedStep(c: StepContext, step: ToolStep, keys: string[], text: string): ToolStep {
  const untouched = !!c.start && keys.every((k) => sameValue(field(c.draft, k), field(c.start, k)));
  return { ...step, done: true, ...(untouched ? { auto: text } : {}) };
}

/**
 * What a pattern or mirror copies: the features ticked in the panel, or, with none ticked (the panel's "Whole
 * body"), the body chosen there, which always names one.
 */
export function featuresStep(c: StepContext): ToolStep {
  const n = list(field(c.draft, 'features')).length;
  if (n === 0) return { label: 'Choose the part in the panel', done: true };
  return { label: 'Features to copy - tick them in the panel', done: true, count: n };
}

/** A curve step of a surface command. */
export function curvesStep(c: StepContext, label: string): ToolStep {
  const n = list(field(c.draft, 'curves')).length;
  return {
    label,
    pick: 'curves',
    done: !!field(c.draft, 'sketch'),
    count: n,
    unit: 'curves',
    ...(n === 0 ? { auto: 'all curves of the sketch' } : {}),
    hint: CURVES_HINT,
  };
}

/** The curves of a path, and whether it is a whole 3D sketch. */
export function pathCount(c: StepContext, path: PathRef | undefined): { n: number; sketch3d: boolean } {
  const sketch3d = !!path?.sketch && c.features.some((f) => f.id === path.sketch && f.type === 'sketch3d');
  return { n: sketch3d && !path!.geom.length ? 1 : (path?.geom.length ?? 0), sketch3d };
}

/** The steps of extrude, revolve and sweep when they make a surface. */
export function surfaceSteps(c: StepContext): ToolStep[] {
  switch (c.draft.type) {
    case 'extrude':
      return [curvesStep(c, 'Click the curves to extrude into a surface')];
    case 'revolve':
      return [
        curvesStep(c, 'Click the curves to turn'),
        {
          label: 'Click the axis line',
          pick: 'axis',
          done: !!c.draft.axis,
          hint: 'Click a sketch line to turn around',
        },
      ];
    case 'sweep': {
      const { n } = pathCount(c, c.draft.path);
      return [
        curvesStep(c, 'Click the profile curves'),
        {
          label: 'Click the path',
          pick: 'path',
          done: n > 0 || !!c.draft.path.sketch,
          count: n,
          unit: 'curves',
          hint: "Click the path's lines / arcs, or a 3D sketch",
        },
      ];
    }
    default:
      return [];
  }
}

/** The values text of a surface command: none for a sweep. */
export function surfaceValues(type: Feature['type']): string | null {
  if (type === 'extrude') return 'Set the distance and direction';
  if (type === 'revolve') return 'Set the angle';
  return null;
}
