// The front end's document schema: the part document as saved and the fixed tables, with the feature records
// (./featureRecords), the drawing records (./drawingRecords) and the solved sketch output gathered here.
import type { DrawingSheet } from './drawingRecords';
import type { Feature, FeatureType, PlaneDef } from './featureRecords';

export type {
  AxisRef,
  C3,
  ChamferFeature,
  CoilFeature,
  CombineFeature,
  DeleteFaceFeature,
  DeriveFeature,
  DraftFeature,
  EmbossFeature,
  ExtrudeFeature,
  Feature,
  FeatureOf,
  FeatureType,
  FilletFeature,
  FormFeature,
  FormSymmetry,
  GeoSrc,
  HoleFeature,
  ImportFeature,
  LoftFeature,
  MeshSolidFeature,
  MirrorFeature,
  MoveBodyFeature,
  Op,
  PatchFeature,
  PathRef,
  PatternCircFeature,
  PatternRectFeature,
  PatternSketchFeature,
  PipeFeature,
  PlaneDef,
  RevolveFeature,
  RibFeature,
  Sel,
  ShellFeature,
  Sketch3dFeature,
  SketchFeature,
  SmContourFeature,
  SmCutFeature,
  SmFaceFeature,
  SmFlangeFeature,
  SmLoftFeature,
  SplitFeature,
  StitchFeature,
  SubRef,
  SweepFeature,
  TapData,
  ThickenFeature,
  ThreadFeature,
  UcsFeature,
  WorkAxisFeature,
  WorkPlaneFeature,
  WorkPointFeature,
} from './featureRecords';
export type {
  Balloon,
  DimRef,
  DrawingDim,
  DrawingNote,
  DrawingSheet,
  DrawingView,
  PaperSize,
  TitleBlock,
} from './drawingRecords';

export type {
  ConstraintKind,
  GeomOut,
  ModelSrc,
  RegionOut,
  SegOut,
  SkConstraint,
  SkEntity,
  SketchData,
  SkPoint,
  V2,
  V3,
} from '../sketch/types';

// ---------------------------------------------------------------- document

export type LenUnit = 'mm' | 'in';

export interface SheetStyle {
  thickness: number;
  bendRadius: number;
  kFactor: number;
}

export interface MotionLink {
  /** The body's position in the rebuild when the link was made; read only for links without a key. */
  body: number;
  /** The body's stable key: the link follows it when bodies before it come or go. */
  key?: string;
  ref: string;
  kind: 'line' | 'point';
}

export interface Motion {
  /** Id of the mechanism sketch. */
  sketch: string;
  links: MotionLink[];
}

/** Whether a record read from a file holds a motion's sketch and links. */
export function isMotion(v: unknown): v is Motion {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return false;
  const m = v as Partial<Motion>;
  return typeof m.sketch === 'string' && Array.isArray(m.links);
}

/** A mesh (scan) body as saved: each array is the Base64 text of its little-endian bytes. */
export interface MeshBody {
  id: string;
  name: string;
  visible: boolean;
  positions: string;
  indices: string;
  colors?: string;
}

/** The part document as saved. */
export interface DocumentData {
  format: 'korvel';
  version: 1;
  name: string;
  units: LenUnit;
  material?: string;
  features: Feature[];
  appearances?: Record<string, string>;
  hiddenBodies?: number[];
  sheet?: SheetStyle;
  motion?: Motion;
  drawings?: DrawingSheet[];
  meshes?: MeshBody[];
}

// ---------------------------------------------------------------- fixed tables

/** The 40 feature types in the core's kind order. */
export const FEATURE_TYPES = [
  'sketch',
  'sketch3d',
  'extrude',
  'revolve',
  'loft',
  'sweep',
  'patch',
  'stitch',
  'pipe',
  'coil',
  'rib',
  'emboss',
  'derive',
  'fillet',
  'chamfer',
  'shell',
  'draft',
  'thread',
  'split',
  'combine',
  'moveBody',
  'thicken',
  'deleteFace',
  'hole',
  'mirror',
  'patternRect',
  'patternCirc',
  'patternSketch',
  'import',
  'meshSolid',
  'form',
  'smFace',
  'smFlange',
  'smContour',
  'smLoft',
  'smCut',
  'workPlane',
  'workAxis',
  'workPoint',
  'ucs',
] as const satisfies readonly FeatureType[];

export type OriginPlaneName = 'XY' | 'XZ' | 'YZ';

export const ORIGIN_PLANES: Readonly<Record<OriginPlaneName, PlaneDef>> = {
  XY: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
  XZ: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
  YZ: { origin: [0, 0, 0], xDir: [0, 0, -1], normal: [1, 0, 0] },
};

/** Sheet-metal defaults of a document that does not say otherwise. */
export const DEFAULT_SHEET: Readonly<SheetStyle> = { thickness: 2, bendRadius: 2, kFactor: 0.44 };
