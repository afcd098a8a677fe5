// What each tool does and how to use it: the tool-tip texts, also the header of a command's panel.

export interface ToolInfo {
  what: string;
  how?: string;
}

export const TOOL_INFO: Readonly<Record<string, ToolInfo>> = {
  extrude: {
    what: 'Pushes a closed sketch profile straight out into a solid - or cuts it into one.',
    how: 'Click the profile area(s) to extrude · set the distance or drag the arrow · choose Join / Cut / Intersect.',
  },
  revolve: {
    what: 'Spins a closed sketch profile around an axis into a solid of revolution.',
    how: 'Click the profile area(s) · pick the axis (a sketch line, work axis or model edge) · set the angle.',
  },
  loft: {
    what: 'Blends a smooth solid through two or more profiles on different planes.',
    how: 'Click the profiles in order, one per sketch · reorder them in the list if needed.',
  },
  pipe: {
    what: 'Runs a round tube of a given diameter along a path.',
    how: 'Click the path curves · set the outer diameter and, for a hollow pipe, the wall.',
  },
  sweep: {
    what: 'Moves a profile along a path to make a solid that follows the path.',
    how: 'Click the profile area · then click the path curves in another sketch.',
  },
  coil: {
    what: 'Winds a profile around an axis into a spring or helix.',
    how: 'Click the profile area · pick the axis · set the pitch and the number of turns.',
  },
  rib: {
    what: 'Adds a thin web of material from an open sketch line to the part.',
    how: 'Click the open sketch curve · set the thickness · flip the direction towards the part.',
  },
  emboss: {
    what: 'Raises or engraves a sketch profile or text on a face.',
    how: 'Click the profile or text area · set the depth · choose Emboss or Engrave.',
  },
  derive: { what: 'Brings the bodies of another part file or a STEP file into this part.' },
  hole: {
    what: 'Drilled, counterbored, countersunk or threaded holes at sketch points.',
    how: 'Click a face or sketch points for the hole centres · pick the type and size.',
  },
  fillet: {
    what: 'Rounds the picked edges with a given radius.',
    how: 'Click the edges to round · set the radius or drag the arrow.',
  },
  chamfer: {
    what: 'Bevels the picked edges with a flat cut.',
    how: 'Click the edges to bevel · set the distance.',
  },
  shell: {
    what: 'Hollows a solid out into walls of even thickness, leaving the picked faces open.',
    how: 'Click the faces to remove · set the wall thickness.',
  },
  draft: {
    what: 'Tilts faces by an angle so the part can leave a mould.',
    how: 'Click the faces to tilt · pick the fixed plane that sets the pull direction · set the angle.',
  },
  thread: {
    what: 'Puts a modelled or cosmetic thread on a cylindrical face.',
    how: 'Click a cylindrical face · choose the thread size · set the length or use the full length.',
  },
  split: {
    what: '3D: cuts a body or faces in two with a plane. In a sketch: splits a curve where it crosses another.',
    how: 'Click the splitting plane, then the body.',
  },
  combine: {
    what: 'Joins, cuts or intersects one body with others.',
    how: 'Click the base body · then the tool bodies · choose Join / Cut / Intersect.',
  },
  moveBody: { what: 'Moves or rotates whole bodies without changing their shape.' },
  thicken: {
    what: 'Gives faces or a surface a thickness, or offsets them into a new surface.',
    how: 'Click the faces · set the distance · choose Thicken or Offset.',
  },
  form: {
    what: 'Models smooth freeform shapes by pulling a control cage.',
    how: 'Pick a primitive to start from · drag faces, edges and points of the cage · Finish Form.',
  },
  deleteFace: {
    what: 'Removes faces from a body and heals the gap, or leaves it open.',
    how: 'Click the faces to remove · choose whether to heal.',
  },
  mirror: {
    what: 'Copies features or bodies to the other side of a plane.',
    how: 'Pick what to mirror · then click the mirror plane.',
  },
  patternRect: {
    what: 'Repeats features or bodies in rows and columns.',
    how: 'Pick what to repeat · pick the directions · set the counts and spacings.',
  },
  patternCirc: {
    what: 'Repeats features or bodies around an axis.',
    how: 'Pick what to repeat · pick the axis · set the count and angle.',
  },
  patternSketch: {
    what: 'Repeats features or bodies at the points of a sketch.',
    how: 'Pick what to repeat · then the sketch whose points place the copies.',
  },
  workPlane: {
    what: 'Adds a construction plane: offset, at an angle, through points or tangent to a face.',
    how: 'Click a plane or face, then set the offset or angle · or pick three points.',
  },
  workAxis: { what: 'Adds a construction axis through an edge, a cylinder or two points.' },
  workPoint: { what: 'Adds a construction point at a vertex, an intersection or typed coordinates.' },
  ucs: { what: 'Adds a user coordinate system with its own origin and axes.' },
  sketch3d: {
    what: 'Draws lines through points in space, for paths of sweeps and pipes.',
    how: 'Click points in the view or type their coordinates · Enter to finish.',
  },
  smFace: {
    what: 'Makes a flat sheet-metal face from a closed sketch profile.',
    how: 'Click the profile area · set the thickness in the sheet-metal defaults.',
  },
  smFlange: {
    what: 'Bends a flange up from an edge of the sheet.',
    how: 'Click an edge of the sheet · set the length and angle · flip the side if needed.',
  },
  smContour: {
    what: 'Bends the sheet along an open sketch line, with bends at its corners.',
    how: 'Click the open sketch curve · set the width and the side.',
  },
  smLoft: {
    what: 'Forms a sheet-metal transition between two profiles.',
    how: 'Click the two profile sketches · choose bent or formed.',
  },
  smCut: {
    what: 'Cuts a sketch profile through the sheet, also across bends.',
    how: 'Click the profile area to cut · choose whether it follows the bends.',
  },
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

/** The info of a tool-tip key: a command kind, or "sk-" followed by a sketch tool. */
export function toolInfoOf(key: string | undefined): ToolInfo | undefined {
  if (!key) return undefined;
  return TOOL_INFO[key] ?? TOOL_INFO[key.replace(/^sk-/, '')];
}
