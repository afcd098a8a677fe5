// The sketch tools' table: one row per tool, read by the ribbon's Sketch tab, the keys, the tool tips and
// their pictures, the banner and tool card, the marking menu and the editor's typed values.
import type { ToolInfo } from '../../model/kinds';
import { constraintPrompt } from '../../sketch/constrain';
import { SKETCH_TOOL_IDS, type SketchToolId } from '../../sketch/toolIds';

export type { SketchToolId } from '../../sketch/toolIds';

/** The split buttons of the Sketch tab. */
export type SplitGroup = 'rect' | 'arc' | 'circle' | 'fillet';

export interface SketchToolRow {
  id: SketchToolId;
  /** The ribbon button's label. */
  label: string;
  /** The name the view's banner shows while the tool is active. */
  name: string;
  /** The name on the tool card and in the marking menu's "Repeat …", when not its label. */
  card?: string;
  icon: string;
  /** What the prompt line asks for in the tool's first step; none for the select tool, which shows no prompt. */
  prompt?: string;
  /** The single key that chooses the tool in an open sketch (its button shows it). */
  key?: string;
  /** The tool-tip text; a tool without one shows what the 3D command of its name says of sketches. */
  tip?: ToolInfo;
  /** Tool-tip pictures: before and after, the result alone, or none for a tool without a button. */
  picture: 'ab' | 'b' | null;
  /** The tool-tip key when it is not "sk-" and the id (a tool whose pictures are the 3D command's). */
  tipKey?: string;
  /** Takes a point typed as X and Y. */
  precise?: boolean;
  /** Its first point may be measured from the last shape (tracking). */
  tracked?: boolean;
  /** Draws a chain whose last point the next shape is measured from. */
  chains?: boolean;
  /** One of the drawing tools (the creation family). */
  creation?: boolean;
  /** The split button the tool is a variant of; the first variant in table order is the default. */
  group?: SplitGroup;
}

const what = (text: string): ToolInfo => ({ what: text });
const draws = { precise: true, tracked: true, creation: true } as const;
/** The first step of a tool that works on a selection, with nothing selected yet. */
const selectFirst = (verb: string, note = '') => `Step 1: select what to ${verb}  ·  click it${note}, or drag a box`;

const ROWS: readonly SketchToolRow[] = [
  { id: 'select', label: 'Select', name: 'Select', icon: 'select', picture: null },
  {
    id: 'line',
    label: 'Line',
    name: 'Line',
    icon: 'line',
    key: 'L',
    tip: what('Draws straight lines point to point; chains until you stop.'),
    prompt: 'Click the start point',
    picture: 'b',
    ...draws,
    chains: true,
  },
  {
    id: 'centerline',
    label: 'Centerline',
    name: 'Centerline',
    icon: 'centerline',
    prompt: 'Click the start point',
    picture: 'b',
    ...draws,
    chains: true,
  },
  {
    id: 'circle',
    label: 'Center Point Circle',
    name: 'Circle',
    icon: 'circle',
    key: 'C',
    tip: what('Draws a circle from its centre and a point on it.'),
    prompt: 'Click the centre (or press and drag)',
    picture: 'b',
    ...draws,
    group: 'circle',
  },
  {
    id: 'circleTangent',
    label: 'Tangent Circle',
    name: 'Tangent Circle',
    icon: 'circleTangent',
    tip: what('Draws a circle touching three lines.'),
    prompt: 'Click line 1 of 3',
    picture: 'ab',
    creation: true,
    group: 'circle',
  },
  {
    id: 'ellipse',
    label: 'Ellipse',
    name: 'Ellipse',
    icon: 'ellipse',
    tip: what('Draws an ellipse from its centre and two axis points.'),
    prompt: 'Click the centre',
    picture: 'b',
    ...draws,
    group: 'circle',
  },
  {
    id: 'arc',
    label: 'Three Point Arc',
    name: '3-Point Arc',
    icon: 'arc',
    key: 'A',
    tip: what('Draws an arc through its start, end and a point between.'),
    prompt: 'Click the start point',
    picture: 'b',
    precise: true,
    creation: true,
    group: 'arc',
  },
  {
    id: 'arcTangent',
    label: 'Tangent Arc',
    name: 'Tangent Arc',
    icon: 'arcTangent',
    tip: what('Draws an arc that continues smoothly from the end of a curve.'),
    prompt: 'Click the end of a line or arc to continue from',
    picture: 'ab',
    creation: true,
    group: 'arc',
  },
  {
    id: 'arcCenter',
    label: 'Center Point Arc',
    name: 'Center Arc',
    icon: 'arcCenter',
    tip: what('Draws an arc from its centre, start and end.'),
    prompt: 'Click the centre',
    picture: 'b',
    ...draws,
    group: 'arc',
  },
  {
    id: 'rect',
    label: 'Two Point Rectangle',
    name: 'Rectangle',
    icon: 'rect',
    key: 'R',
    tip: what('Draws a rectangle from two opposite corners.'),
    prompt: 'Click the first corner (or press and drag)',
    picture: 'b',
    ...draws,
    group: 'rect',
  },
  {
    id: 'rect3',
    label: 'Three Point Rectangle',
    name: '3-Point Rectangle',
    icon: 'rect3',
    tip: what('Draws a rectangle at any angle from three corners.'),
    prompt: 'Click the first corner',
    picture: 'b',
    ...draws,
    group: 'rect',
  },
  {
    id: 'rectCenter',
    label: 'Two Point Center Rectangle',
    name: 'Center Rectangle',
    card: 'Center Rectangle',
    icon: 'rectCenter',
    tip: what('Draws a rectangle from its centre and one corner.'),
    prompt: 'Click the centre',
    picture: 'b',
    ...draws,
    group: 'rect',
  },
  {
    id: 'slot',
    label: 'Slot',
    name: 'Slot',
    icon: 'slot',
    tip: what('Draws a slot: two parallel lines with rounded ends.'),
    prompt: 'Click the first centre',
    picture: 'b',
    ...draws,
  },
  {
    id: 'spline',
    label: 'Spline',
    name: 'Spline',
    icon: 'spline',
    tip: what('Draws a smooth curve through the points you click.'),
    prompt: 'Click the first point',
    picture: 'b',
    precise: true,
    creation: true,
  },
  {
    id: 'point',
    label: 'Point',
    name: 'Point',
    icon: 'point',
    key: 'P',
    tip: what(
      'Places a sketch point, for hole centres and construction. Typed X and Y place it exactly, without dimensions.',
    ),
    prompt: 'Click to place a point',
    picture: 'b',
    ...draws,
  },
  {
    id: 'centerPoint',
    label: 'Center Point',
    name: 'Center Point',
    icon: 'centerPoint',
    prompt: 'Click to place a centre point',
    picture: 'b',
    ...draws,
  },
  {
    id: 'sketchFillet',
    label: 'Fillet',
    name: 'Fillet',
    icon: 'sketchFillet',
    tip: what('Rounds the corner between two sketch curves with an arc.'),
    prompt: 'Click the corner where two lines meet',
    picture: 'ab',
    group: 'fillet',
  },
  {
    id: 'sketchChamfer',
    label: 'Chamfer',
    name: 'Chamfer',
    icon: 'chamfer',
    tip: what('Cuts the corner between two sketch lines with a straight line.'),
    prompt: 'Click the corner where two lines meet',
    picture: 'ab',
    group: 'fillet',
  },
  {
    id: 'text',
    label: 'Text',
    name: 'Text',
    icon: 'text',
    key: 'T',
    tip: what('Writes text whose outlines can be extruded or embossed.'),
    prompt: 'Click where the text starts',
    picture: 'b',
    precise: true,
    creation: true,
  },
  {
    id: 'project',
    label: 'Project Geometry',
    name: 'Project Geometry',
    icon: 'project',
    tip: what('Copies model edges or other sketches into this sketch, linked to them.'),
    prompt: 'Click a model edge or face, or a 3D sketch point / line, to project it into the sketch',
    picture: 'ab',
    // its pictures are listed under the tool's own name
    tipKey: 'project',
  },
  {
    id: 'move',
    label: 'Move',
    name: 'Move',
    icon: 'move',
    key: 'M',
    tip: what('Moves the selected sketch geometry by two points.'),
    prompt: selectFirst('move'),
    picture: 'ab',
  },
  {
    id: 'copy',
    label: 'Copy',
    name: 'Copy',
    icon: 'copy',
    tip: what('Copies the selected sketch geometry by two points.'),
    prompt: selectFirst('copy'),
    picture: 'ab',
  },
  {
    id: 'rotate',
    label: 'Rotate',
    name: 'Rotate',
    icon: 'rotate',
    tip: what('Turns the selected sketch geometry about a centre point.'),
    prompt: selectFirst('rotate'),
    picture: 'ab',
  },
  {
    id: 'trim',
    label: 'Trim',
    name: 'Trim',
    icon: 'trim',
    key: 'X',
    tip: what('Removes the piece of a curve between its nearest crossings.'),
    prompt: 'Click the piece of a line to remove',
    picture: 'ab',
  },
  {
    id: 'extend',
    label: 'Extend',
    name: 'Extend',
    icon: 'extend',
    tip: what('Lengthens a curve to the next curve it meets.'),
    prompt: 'Click near the end of a line to extend it',
    picture: 'ab',
  },
  {
    id: 'split',
    label: 'Split',
    name: 'Split',
    icon: 'split',
    prompt: 'Click a line where it should be split',
    picture: 'ab',
  },
  {
    id: 'scale',
    label: 'Scale',
    name: 'Scale',
    icon: 'scale',
    tip: what('Enlarges or shrinks the selected sketch geometry about a base point.'),
    prompt: selectFirst('scale'),
    picture: 'ab',
  },
  {
    id: 'stretch',
    label: 'Stretch',
    name: 'Stretch',
    icon: 'stretch',
    tip: what('Moves the selected points and stretches the curves attached to them.'),
    prompt: selectFirst('stretch'),
    picture: 'ab',
  },
  {
    id: 'offset',
    label: 'Offset',
    name: 'Offset',
    icon: 'offset',
    key: 'O',
    tip: what('Draws a copy of a chain of curves at an even distance.'),
    prompt: selectFirst('offset', ' (a whole loop is taken)'),
    picture: 'ab',
  },
  {
    id: 'skPatternRect',
    label: 'Rectangular',
    name: 'Rectangular Pattern',
    icon: 'skPatternRect',
    tip: what('Repeats the selected sketch geometry in rows and columns.'),
    prompt: selectFirst('pattern'),
    picture: 'ab',
  },
  {
    id: 'skPatternCirc',
    label: 'Circular',
    name: 'Circular Pattern',
    icon: 'skPatternCirc',
    tip: what('Repeats the selected sketch geometry around a centre.'),
    prompt: selectFirst('pattern'),
    picture: 'ab',
  },
  {
    id: 'skMirror',
    label: 'Mirror',
    name: 'Mirror',
    icon: 'skMirror',
    tip: what('Mirrors the selected sketch geometry across a line.'),
    prompt: selectFirst('mirror'),
    picture: 'ab',
  },
  {
    id: 'dimension',
    label: 'Dimension',
    name: 'Dimension',
    icon: 'dimension',
    key: 'D',
    tip: what('Fixes a length, distance, radius or angle with a value you type.'),
    prompt: 'Click a line, circle or arc  ·  or two points / lines',
    picture: 'ab',
  },
  {
    id: 'driven',
    label: 'Driven Dim.',
    name: 'Driven Dimension',
    icon: 'driven',
    tip: what('Shows a measured value that follows the sketch without constraining it.'),
    prompt: 'Click a dimension to switch it between driving and driven (reference)',
    picture: 'ab',
  },
  ...(
    [
      ['coincident', 'Coincident', 'Puts a point on another point or on a curve.'],
      ['collinear', 'Collinear', 'Puts two lines on one straight line.'],
      ['concentric', 'Concentric', 'Gives circles and arcs the same centre.'],
      ['fix', 'Fix', 'Locks a point or curve where it is.'],
      ['parallel', 'Parallel', 'Makes two lines parallel.'],
      ['perpendicular', 'Perpendicular', 'Makes two lines meet at a right angle.'],
      ['horizontal', 'Horizontal', 'Makes a line, or two points, level with the sketch x axis.'],
      ['vertical', 'Vertical', 'Makes a line, or two points, upright along the sketch y axis.'],
      ['tangent', 'Tangent', 'Makes a curve touch another without crossing it.'],
      ['smooth', 'Smooth (G2)', 'Curvature-continuous (G2) join between a spline and another curve.'],
      ['symmetric', 'Symmetric', 'Mirrors two points or curves about a line.'],
      ['equal', 'Equal', 'Gives two lines the same length or two circles the same radius.'],
      ['midpoint', 'Midpoint', 'Puts a point at the middle of a line.'],
    ] as const
  ).map(([id, label, text]): SketchToolRow => ({
    id,
    label,
    name: label,
    icon: id,
    prompt: constraintPrompt(id, 0).step,
    tip: what(text),
    picture: 'ab',
  })),
  {
    id: 'measure',
    label: 'Measure',
    name: 'Measure',
    icon: 'measure',
    tip: what('Measures distances and angles between two picked points or curves.'),
    prompt: 'Click a line, circle, arc or point',
    picture: 'ab',
  },
];

/** Every sketch tool's row by id. */
export const SKETCH_TOOLS: Readonly<Record<SketchToolId, SketchToolRow>> = Object.fromEntries(
  ROWS.map((r) => [r.id, r]),
) as Record<SketchToolId, SketchToolRow>;

/** The rows in table order. */
export const sketchToolRows = (): readonly SketchToolRow[] => SKETCH_TOOL_IDS.map((id) => SKETCH_TOOLS[id]);

/** The row of a tool id, or undefined for a text that names no sketch tool. */
export const sketchToolRow = (id: string): SketchToolRow | undefined =>
  Object.hasOwn(SKETCH_TOOLS, id) ? SKETCH_TOOLS[id as SketchToolId] : undefined;

const ids = (keep: (r: SketchToolRow) => boolean | undefined): ReadonlySet<SketchToolId> =>
  new Set(ROWS.filter(keep).map((r) => r.id));

/** Tools that take a point typed as X and Y. */
export const PRECISE = ids((r) => r.precise);
/** Tools whose first point may be measured from the last shape. */
export const TRACKED = ids((r) => r.tracked);
/** Tools drawing a chain, measured on from its last point. */
export const CHAIN_TOOLS = ids((r) => r.chains);
/** The drawing tools. */
export const CREATION_TOOLS = ids((r) => r.creation);

/** Split-button groups; the first variant of each is the default. */
export const SPLIT_GROUPS: Readonly<Record<SplitGroup, readonly SketchToolId[]>> = {
  rect: ROWS.filter((r) => r.group === 'rect').map((r) => r.id),
  arc: ROWS.filter((r) => r.group === 'arc').map((r) => r.id),
  circle: ROWS.filter((r) => r.group === 'circle').map((r) => r.id),
  fillet: ROWS.filter((r) => r.group === 'fillet').map((r) => r.id),
};

/** Single keys that choose a sketch tool while a sketch is open. */
export const SKETCH_KEYS: Readonly<Record<string, SketchToolId>> = Object.fromEntries(
  ROWS.flatMap((r) => (r.key ? [[r.key.toLowerCase(), r.id]] : [])),
);

/** A tool's tool-tip key: "sk-" and its id, or its own. */
export const tipKeyOf = (r: SketchToolRow): string => r.tipKey ?? `sk-${r.id}`;

/** The tool-tip texts by tool id. */
export const SKETCH_TOOL_INFO: Readonly<Record<string, ToolInfo>> = Object.fromEntries(
  ROWS.flatMap((r) => (r.tip ? [[r.id, r.tip]] : [])),
);

/** The tool-tip picture entries by tool-tip key. */
export const SKETCH_TIP_IMAGES: Readonly<Record<string, 'ab' | 'b'>> = Object.fromEntries(
  ROWS.flatMap((r) => (r.picture ? [[tipKeyOf(r), r.picture]] : [])),
);

const capital = (s: string) => (s ? s[0].toUpperCase() + s.slice(1) : '');

/** A sketch tool's label on the tool card and in the marking menu; any other text with a capital. */
export function toolLabel(tool: string): string {
  const row = sketchToolRow(tool);
  return row ? (row.card ?? row.label) : capital(tool);
}

/** The prompt line's text for a tool's first step. */
export const firstStep = (id: SketchToolId): string => SKETCH_TOOLS[id].prompt ?? '';

/** The name the banner shows for a tool. */
export function toolName(tool: string): string {
  return sketchToolRow(tool)?.name ?? capital(tool);
}

// Remembered for the whole program run, across sketches and documents.
const splitChoice: Partial<Record<SplitGroup, SketchToolId>> = {};

/** The variant a split button runs: the one chosen last, else its first. */
export function splitVariant(group: SplitGroup): SketchToolId {
  return splitChoice[group] ?? SPLIT_GROUPS[group][0];
}

export function chooseSplitVariant(group: SplitGroup, variant: string): void {
  const v = SPLIT_GROUPS[group].find((x) => x === variant);
  if (v) splitChoice[group] = v;
}
