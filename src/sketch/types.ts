// The editable 2D sketch record and the solved-curve and region records handed to the core.

/** A 2D value in the sketch plane's frame, millimetres. */
export type V2 = [number, number];
/** A 3D value in world coordinates, millimetres. */
export type V3 = [number, number, number];

/** A sketch point; curves meet by sharing a point id. */
export interface SkPoint {
  id: string;
  x: number;
  y: number;
  fixed?: boolean;
}

/** Link of geometry projected from an edge or corner of the part. */
export interface ModelSrc {
  el: 'edge' | 'vertex';
  body: number;
  /** The key of the projected edge's body, by which the kernel finds the body wherever the list put it. */
  bodyKey?: string;
  p: V3;
  d?: V3;
  at?: 'center' | 'mid';
  /** The edge or corner the projection was found on at the last rebuild, which the kernel finds it by after an edit. */
  name?: string;
}

/** Link of geometry projected from a 3D sketch: a segment (on a line) or a point (on a point entity). */
export type Src3 = { sketch: string; seg: number } | { sketch: string; vertex: number };

interface EntityBase {
  id: string;
  construction?: boolean;
}

export interface SkLine extends EntityBase {
  kind: 'line';
  p1: string;
  p2: string;
  centerline?: boolean;
  src3?: Src3;
  srcM?: ModelSrc;
}
export interface SkCircle extends EntityBase {
  kind: 'circle';
  c: string;
  r: number;
  srcM?: ModelSrc;
}
/** Runs counter-clockwise from p1 to p2 about c. */
export interface SkArc extends EntityBase {
  kind: 'arc';
  c: string;
  p1: string;
  p2: string;
  srcM?: ModelSrc;
}
export interface SkPointEntity extends EntityBase {
  kind: 'point';
  p: string;
  center?: boolean;
  src3?: Src3;
  srcM?: ModelSrc;
}
export interface SkEllipse extends EntityBase {
  kind: 'ellipse';
  c: string;
  r1: number;
  r2: number;
  rot: number;
}
export interface SkSpline extends EntityBase {
  kind: 'spline';
  pts: string[];
  tangents?: (V2 | null)[];
}
export interface SkText extends EntityBase {
  kind: 'text';
  p: string;
  text: string;
  size: number;
}

export type SkEntity = SkLine | SkCircle | SkArc | SkPointEntity | SkEllipse | SkSpline | SkText;
export type EntityKind = SkEntity['kind'];

/** The kinds that carry a value and show as dimensions. */
const DIMENSION_KIND_LIST = ['distance', 'hDistance', 'vDistance', 'radius', 'diameter', 'angle'] as const;

export const CONSTRAINT_KINDS = [
  'coincident',
  'horizontal',
  'vertical',
  'parallel',
  'perpendicular',
  'equal',
  'tangent',
  'pointOnLine',
  'pointOnCircle',
  'midpoint',
  'fix',
  ...DIMENSION_KIND_LIST,
  'collinear',
  'concentric',
  'symmetric',
] as const;
export type ConstraintKind = (typeof CONSTRAINT_KINDS)[number];

export const DIMENSION_KINDS: readonly ConstraintKind[] = DIMENSION_KIND_LIST;
export const isDimension = (k: ConstraintKind): boolean => DIMENSION_KINDS.includes(k);

export interface SkConstraint {
  id: string;
  kind: ConstraintKind;
  refs: string[];
  /** mm, or degrees for "angle". */
  value?: number;
  s?: number;
  off?: V2;
  driven?: boolean;
  name?: string;
  expr?: string;
  exprUnit?: 'in';
}

export interface SketchData {
  points: SkPoint[];
  entities: SkEntity[];
  constraints: SkConstraint[];
}

/** One solved curve as the core receives it. */
export interface GeomOut {
  id: string;
  k: EntityKind;
  a?: V2;
  b?: V2;
  c?: V2;
  r?: number;
  r2?: number;
  rot?: number;
  pts?: V2[];
  poles?: V2[];
  construction: boolean;
  center?: boolean;
  axis?: boolean;
  text?: string;
}

/** One boundary segment of a region loop. */
export type SegOut =
  | { k: 'line'; a: V2; b: V2 }
  | { k: 'arc'; a: V2; b: V2; m: V2 }
  | { k: 'circle'; c: V2; r: number }
  | { k: 'ellipse'; c: V2; r: number; r2: number; rot: number }
  | { k: 'spline'; pts: V2[]; poles?: V2[] };

export interface RegionOut {
  /** Outer loop first, then one loop per hole. */
  loops: SegOut[][];
  area: number;
  poly: V2[];
  holes: V2[][];
  island?: boolean;
}

/** Id prefixes of sketch items. */
export const ID_PREFIX = {
  point: 'p',
  line: 'l',
  arc: 'a',
  circle: 'ci',
  ellipse: 'el',
  spline: 'sp',
  text: 'tx',
  pointEntity: 'pt',
  copy: 'e',
  constraint: 'c',
  typedDimension: 'd',
  constraint3d: 'c3',
} as const;

export const ORIGIN_ID = 'o';

/** A new sketch: only the fixed origin. */
export function emptySketch(): SketchData {
  return { points: [{ id: ORIGIN_ID, x: 0, y: 0, fixed: true }], entities: [], constraints: [] };
}
