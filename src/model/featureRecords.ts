// The part's feature records, one for each kind, and what their fields are made of: planes, picked edges and
// faces, sketch paths, work-feature references, 3D sketch constraints, a tapped hole's thread.
import type { GeomOut, RegionOut, SketchData, V3 } from '../sketch/types';

/** A feature's boolean operation. */
export type Op = 'new' | 'join' | 'cut' | 'intersect';

export interface PlaneDef {
  origin: V3;
  xDir: V3;
  normal: V3;
}

/** One selected thing in the 3D view. */
export interface Sel {
  kind: 'face' | 'edge' | 'plane' | 'region';
  body?: number;
  index?: number;
  sketch?: string;
  point?: V3;
  normal?: V3;
  plane?: PlaneDef;
  label?: string;
  work?: string;
}

// ---------------------------------------------------------------- references

/** A picked edge or face of a body. */
export interface SubRef {
  /** The body's place in the body list when the pick was last found (what the view highlights it on). */
  body: number;
  /**
   * The body's key (what made it): the kernel finds the body by it, wherever an earlier body added, suppressed
   * or removed put it in the list. Picks in files written before it go by `body` alone until a rebuild names it.
   */
  bodyKey?: string;
  p: V3;
  d?: V3;
  /**
   * The name of the element the pick resolved to at the last rebuild that found it by name; the kernel
   * finds the pick by it when an earlier change moved the element away from `p`.
   */
  name?: string;
}

/** Curves of a sketch (empty `geom` = the whole sketch) or a 3D sketch. */
export interface PathRef {
  sketch: string;
  geom: string[];
}

/** Where a work-feature reference was picked; only the model form is followed by the core. */
export type GeoSrc =
  /**
   * `name`: the edge or face the pick resolved to at the last rebuild, which the kernel finds it by after an edit;
   * `bodyKey`: the key of its body, by which the kernel finds the body (as a SubRef's).
   */
  | { el: 'edge' | 'face' | 'vertex'; body: number; bodyKey?: string; p: V3; d?: V3; name?: string }
  | { el: 'sk3'; sketch: string; vertex?: number; seg?: number }
  | { el: 'sketchLine'; sketch: string; geom: string }
  | { el: 'workAxis' | 'workPoint'; id: string };

/** One thing a work axis is made from. */
export type AxisRef =
  | { kind: 'point'; p: V3; src?: GeoSrc }
  | { kind: 'line'; origin: V3; dir: V3; what?: string; src?: GeoSrc }
  | { kind: 'plane'; plane: PlaneDef; at: V3; src?: GeoSrc };

/** One constraint of a 3D sketch; `a` and `b` are segment indices except for "fix" (a point index). */
export interface C3 {
  id: string;
  kind: 'fix' | 'axisX' | 'axisY' | 'axisZ' | 'length' | 'parallel' | 'perpendicular' | 'equal';
  a: number;
  b?: number;
  value?: number;
}

export interface FormSymmetry {
  mirror: [boolean, boolean, boolean];
  circular?: number;
}

/** The thread kept on a tapped hole. */
export interface TapData {
  standard: 'iso' | 'ansi';
  size: string;
  series: string;
  cls: string;
  designation: string;
  pitch: number;
  major: number;
  length?: number;
  modeled?: boolean;
}

// ---------------------------------------------------------------- features

interface Base {
  id: string;
  name: string;
  suppressed?: boolean;
}

interface TargetBody {
  body?: number;
}

export interface SketchFeature extends Base {
  type: 'sketch';
  plane: PlaneDef;
  attach?: { point: V3; normal: V3; offset?: number };
  onPlane?: string;
  sketch: SketchData;
  geom: GeomOut[];
  regions: RegionOut[];
  hidden?: boolean;
}

export interface Sketch3dFeature extends Base {
  type: 'sketch3d';
  points: V3[];
  constraints?: C3[];
  hidden?: boolean;
}

export interface ExtrudeFeature extends Base {
  type: 'extrude';
  sketch: string;
  regions: number[];
  distance: number;
  distance2: number;
  direction: 'one' | 'symmetric' | 'two';
  through: boolean;
  reverse: boolean;
  operation: Op;
  taper?: number;
  surface?: boolean;
  curves?: string[];
}

export interface RevolveFeature extends Base {
  type: 'revolve';
  sketch: string;
  regions: number[];
  axis: string;
  angle: number;
  reverse: boolean;
  operation: Op;
  surface?: boolean;
  curves?: string[];
}

export interface LoftFeature extends Base {
  type: 'loft';
  sections: { sketch: string; region: number }[];
  ruled: boolean;
  operation: Op;
  surface?: boolean;
}

export interface SweepFeature extends Base, TargetBody {
  type: 'sweep';
  sketch: string;
  regions: number[];
  path: PathRef;
  operation: Op;
  surface?: boolean;
  curves?: string[];
}

export interface PatchFeature extends Base {
  type: 'patch';
  sketch: string;
  regions: number[];
}

export interface StitchFeature extends Base {
  type: 'stitch';
  bodies: number[];
  tolerance?: number;
}

export interface PipeFeature extends Base, TargetBody {
  type: 'pipe';
  path: PathRef;
  diameter: number;
  /** 0 = a solid rod. */
  thickness: number;
  operation: Op;
}

export interface CoilFeature extends Base, TargetBody {
  type: 'coil';
  sketch: string;
  regions: number[];
  axis: string;
  pitch: number;
  turns: number;
  clockwise: boolean;
  reverse: boolean;
  operation: Op;
}

export interface RibFeature extends Base {
  type: 'rib';
  body: number;
  path: PathRef;
  thickness: number;
}

export interface EmbossFeature extends Base, TargetBody {
  type: 'emboss';
  sketch: string;
  regions: number[];
  depth: number;
  engrave: boolean;
  reverse: boolean;
}

export interface DeriveFeature extends Base {
  type: 'derive';
  path: string;
}

export interface FilletFeature extends Base {
  type: 'fillet';
  edges: SubRef[];
  radius: number;
}

export interface ChamferFeature extends Base {
  type: 'chamfer';
  edges: SubRef[];
  distance: number;
}

export interface ShellFeature extends Base {
  type: 'shell';
  faces: SubRef[];
  thickness: number;
}

export interface DraftFeature extends Base {
  type: 'draft';
  faces: SubRef[];
  pull: V3;
  angle: number;
  fixedOrigin: V3;
  fixedNormal: V3;
}

export interface ThreadFeature extends Base {
  type: 'thread';
  body: number;
  origin: V3;
  axis: V3;
  radius: number;
  pitch: number;
  length: number;
  external: boolean;
  modeled: boolean;
  designation: string;
  standard?: 'iso' | 'ansi';
  size?: string;
  series?: string;
  cls?: string;
}

export interface SplitFeature extends Base {
  type: 'split';
  body: number;
  origin: V3;
  normal: V3;
  keep: 'both' | 'positive' | 'negative';
}

export interface CombineFeature extends Base {
  type: 'combine';
  base: number;
  tools: number[];
  operation: Op;
  keepTools: boolean;
}

export interface MoveBodyFeature extends Base {
  type: 'moveBody';
  body: number;
  translate: V3;
  rotateAxis: V3;
  rotateOrigin: V3;
  angle: number;
  copy: boolean;
}

export interface ThickenFeature extends Base {
  type: 'thicken';
  faces: SubRef[];
  body: number;
  distance: number;
  mode: 'face' | 'body';
}

export interface DeleteFaceFeature extends Base {
  type: 'deleteFace';
  faces: SubRef[];
}

export interface HoleFeature extends Base {
  type: 'hole';
  body: number;
  positions: V3[];
  /** The names the centres resolved to, parallel to `positions` ("" = none); absent = none at all. */
  positionNames?: string[];
  /**
   * An id per centre, parallel to `positions`, given when the centre is placed and kept while it moves or other
   * centres come and go: the hole's faces at a centre are named by it. Absent in files that predate it.
   */
  positionIds?: string[];
  normal: V3;
  diameter: number;
  depth: number;
  through: boolean;
  holeType: 'simple' | 'counterbore' | 'countersink';
  sketch?: string;
  cbDiameter: number;
  cbDepth: number;
  csDiameter: number;
  csAngle: number;
  drillPoint: boolean;
  tap?: TapData;
}

export interface MirrorFeature extends Base {
  type: 'mirror';
  /** Empty = the whole body. */
  features: string[];
  body: number;
  origin: V3;
  normal: V3;
  merge: boolean;
}

export interface PatternRectFeature extends Base {
  type: 'patternRect';
  features: string[];
  body: number;
  dir1: V3;
  count1: number;
  spacing1: number;
  dir2: V3;
  count2: number;
  spacing2: number;
}

export interface PatternCircFeature extends Base {
  type: 'patternCirc';
  features: string[];
  body: number;
  origin: V3;
  axis: V3;
  count: number;
  angle: number;
}

export interface PatternSketchFeature extends Base {
  type: 'patternSketch';
  body: number;
  features: string[];
  sketch: string;
}

export interface ImportFeature extends Base {
  type: 'import';
  path: string;
}

export interface MeshSolidFeature extends Base {
  type: 'meshSolid';
  /** Id of a mesh body in the document's `meshes`. */
  mesh: string;
}

export interface FormFeature extends Base {
  type: 'form';
  verts: V3[];
  faces: number[][];
  creases?: [number, number][];
  frame?: PlaneDef;
  symmetry?: FormSymmetry;
}

export interface SmFaceFeature extends Base {
  type: 'smFace';
  sketch: string;
  regions: number[];
  thickness: number;
  bendRadius: number;
  kFactor: number;
  reverse: boolean;
}

export interface SmFlangeFeature extends Base {
  type: 'smFlange';
  /** Null while a new flange waits for its edge; such a flange never reaches the core. */
  edge: SubRef | null;
  angle: number;
  length: number;
  bendRadius?: number;
  hem?: boolean;
}

export interface SmContourFeature extends Base {
  type: 'smContour';
  path: PathRef;
  width: number;
  thickness: number;
  bendRadius: number;
  kFactor: number;
  flip: boolean;
}

export interface SmLoftFeature extends Base {
  type: 'smLoft';
  path: PathRef;
  path2: PathRef;
  mids?: PathRef[];
  thickness: number;
  flip: boolean;
  rail?: 1 | 2;
}

export interface SmCutFeature extends Base {
  type: 'smCut';
  sketch: string;
  regions: number[];
}

export interface WorkPlaneFeature extends Base {
  type: 'workPlane';
  base: PlaneDef;
  offset: number;
  plane: PlaneDef;
  hidden?: boolean;
  method?: 'offset' | '3points' | 'angle';
  pts?: V3[];
  axis?: { origin: V3; dir: V3 };
  axisFrom?: string;
  baseSrc?: GeoSrc;
  axisSrc?: GeoSrc;
  angle?: number;
}

export interface WorkAxisFeature extends Base {
  type: 'workAxis';
  origin: V3;
  dir: V3;
  hidden?: boolean;
  refs?: AxisRef[];
}

export interface WorkPointFeature extends Base {
  type: 'workPoint';
  point: V3;
  hidden?: boolean;
}

export interface UcsFeature extends Base {
  type: 'ucs';
  origin: V3;
  xDir: V3;
  yDir: V3;
  hidden?: boolean;
}

export type Feature =
  | SketchFeature
  | Sketch3dFeature
  | ExtrudeFeature
  | RevolveFeature
  | LoftFeature
  | SweepFeature
  | PatchFeature
  | StitchFeature
  | PipeFeature
  | CoilFeature
  | RibFeature
  | EmbossFeature
  | DeriveFeature
  | FilletFeature
  | ChamferFeature
  | ShellFeature
  | DraftFeature
  | ThreadFeature
  | SplitFeature
  | CombineFeature
  | MoveBodyFeature
  | ThickenFeature
  | DeleteFaceFeature
  | HoleFeature
  | MirrorFeature
  | PatternRectFeature
  | PatternCircFeature
  | PatternSketchFeature
  | ImportFeature
  | MeshSolidFeature
  | FormFeature
  | SmFaceFeature
  | SmFlangeFeature
  | SmContourFeature
  | SmLoftFeature
  | SmCutFeature
  | WorkPlaneFeature
  | WorkAxisFeature
  | WorkPointFeature
  | UcsFeature;

export type FeatureType = Feature['type'];

/** The feature record of one type. */
export type FeatureOf<T extends FeatureType> = Extract<Feature, { type: T }>;
