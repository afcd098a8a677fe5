// What each tool does and how to use it: the tool-tip texts, also the header of a command's panel.

import { FEATURE_KINDS } from '../model/kinds';
import type { ToolInfo } from '../model/kinds';

export type { ToolInfo } from '../model/kinds';

/** The sketch tools' tips; a feature kind's tip is in its row. */
const SKETCH_TOOL_INFO: Readonly<Record<string, ToolInfo>> = {
  line: { what: 'Draws straight lines point to point; chains until you stop.' },
  rect: { what: 'Draws a rectangle from two opposite corners.' },
  rect3: { what: 'Draws a rectangle at any angle from three corners.' },
  rectCenter: { what: 'Draws a rectangle from its centre and one corner.' },
  circle: { what: 'Draws a circle from its centre and a point on it.' },
  circleTangent: { what: 'Draws a circle touching three lines.' },
  ellipse: { what: 'Draws an ellipse from its centre and two axis points.' },
  arc: { what: 'Draws an arc through its start, end and a point between.' },
  arcCenter: { what: 'Draws an arc from its centre, start and end.' },
  arcTangent: { what: 'Draws an arc that continues smoothly from the end of a curve.' },
  slot: { what: 'Draws a slot: two parallel lines with rounded ends.' },
  spline: { what: 'Draws a smooth curve through the points you click.' },
  point: { what: 'Places a sketch point, for hole centres and construction.' },
  sketchFillet: { what: 'Rounds the corner between two sketch curves with an arc.' },
  sketchChamfer: { what: 'Cuts the corner between two sketch lines with a straight line.' },
  text: { what: 'Writes text whose outlines can be extruded or embossed.' },
  project: { what: 'Copies model edges or other sketches into this sketch, linked to them.' },
  move: { what: 'Moves the selected sketch geometry by two points.' },
  copy: { what: 'Copies the selected sketch geometry by two points.' },
  rotate: { what: 'Turns the selected sketch geometry about a centre point.' },
  trim: { what: 'Removes the piece of a curve between its nearest crossings.' },
  extend: { what: 'Lengthens a curve to the next curve it meets.' },
  scale: { what: 'Enlarges or shrinks the selected sketch geometry about a base point.' },
  stretch: { what: 'Moves the selected points and stretches the curves attached to them.' },
  offset: { what: 'Draws a copy of a chain of curves at an even distance.' },
  skPatternRect: { what: 'Repeats the selected sketch geometry in rows and columns.' },
  skPatternCirc: { what: 'Repeats the selected sketch geometry around a centre.' },
  skMirror: { what: 'Mirrors the selected sketch geometry across a line.' },
  dimension: { what: 'Fixes a length, distance, radius or angle with a value you type.' },
  driven: { what: 'Shows a measured value that follows the sketch without constraining it.' },
  measure: { what: 'Measures distances and angles between two picked points or curves.' },
  coincident: { what: 'Puts a point on another point or on a curve.' },
  collinear: { what: 'Puts two lines on one straight line.' },
  concentric: { what: 'Gives circles and arcs the same centre.' },
  fix: { what: 'Locks a point or curve where it is.' },
  parallel: { what: 'Makes two lines parallel.' },
  perpendicular: { what: 'Makes two lines meet at a right angle.' },
  horizontal: { what: 'Makes a line, or two points, level with the sketch x axis.' },
  vertical: { what: 'Makes a line, or two points, upright along the sketch y axis.' },
  tangent: { what: 'Makes a curve touch another without crossing it.' },
  smooth: { what: 'Curvature-continuous (G2) join between a spline and another curve.' },
  symmetric: { what: 'Mirrors two points or curves about a line.' },
  equal: { what: 'Gives two lines the same length or two circles the same radius.' },
  midpoint: { what: 'Puts a point at the middle of a line.' },
};

/** Every tool tip: the feature kinds' own, then the sketch tools'. */
export const TOOL_INFO: Readonly<Record<string, ToolInfo>> = {
  ...Object.fromEntries(Object.entries(FEATURE_KINDS).flatMap(([kind, row]) => (row.tip ? [[kind, row.tip]] : []))),
  ...SKETCH_TOOL_INFO,
};

/** The info of a tool-tip key: a command kind, or "sk-" followed by a sketch tool. */
export function toolInfoOf(key: string | undefined): ToolInfo | undefined {
  if (!key) return undefined;
  if (TOOL_INFO[key]) return TOOL_INFO[key];
  const name = key.replace(/^sk-/, '');
  const info = TOOL_INFO[name];
  if (!info || name === key) return info;
  // a sketch tool named like a 3D command (Split) shows only what the command's text says of sketches
  const inSketch = /In a sketch: (.+)$/.exec(info.what)?.[1];
  return inSketch ? { what: inSketch[0].toUpperCase() + inSketch.slice(1) } : info;
}
