// The ids of the sketch editor's tools: what the part store keeps as the active tool. The editor's row of
// each tool (label, icon, key, tip, groups) is in src/viewport/sketch/tools.ts.

/** The geometric constraint tools, in the order of their ribbon buttons. */
export const CONSTRAINT_TOOL_IDS = [
  'coincident',
  'collinear',
  'concentric',
  'fix',
  'parallel',
  'perpendicular',
  'horizontal',
  'vertical',
  'tangent',
  'smooth',
  'symmetric',
  'equal',
  'midpoint',
] as const;

/** The tools that work on the sketch selection (and keep it when chosen). */
export const SELECTION_TOOL_IDS = [
  'move',
  'copy',
  'rotate',
  'scale',
  'stretch',
  'offset',
  'skPatternRect',
  'skPatternCirc',
  'skMirror',
] as const;

export const SKETCH_TOOL_IDS = [
  'select',
  'line',
  'centerline',
  'circle',
  'circleTangent',
  'ellipse',
  'arc',
  'arcTangent',
  'arcCenter',
  'rect',
  'rect3',
  'rectCenter',
  'slot',
  'spline',
  'point',
  'centerPoint',
  'sketchFillet',
  'sketchChamfer',
  'text',
  'project',
  'move',
  'copy',
  'rotate',
  'trim',
  'extend',
  'split',
  ...SELECTION_TOOL_IDS.slice(3),
  'dimension',
  'driven',
  ...CONSTRAINT_TOOL_IDS,
  'measure',
] as const;

export type SketchToolId = (typeof SKETCH_TOOL_IDS)[number];

export const isSketchToolId = (id: string): id is SketchToolId => (SKETCH_TOOL_IDS as readonly string[]).includes(id);
