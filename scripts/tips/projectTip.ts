// The tool-tip part of Project Geometry: a plate with a hole, and a sketch open on a work plane above it.
// The picture page runs the tool itself in a live sketch editor: a click on the plate's top face brings its
// boundary into the sketch as linked reference geometry, drawn as the editor draws it.
import type { PlaneDef, V3 } from '../../src/model/types';
import { GROUND, at, both, circle, largest, rect, sketch, type TipTool } from './tools';
import type { SketchToolId } from '../../src/sketch/toolIds';

export interface ProjectTip extends TipTool {
  /** The sketch tool the picture runs. */
  tool: SketchToolId;
  /** The plane the sketch is open on. */
  plane: PlaneDef;
  /** A point on the face the tool is clicked on. */
  click: V3;
}

/** How far above the plate's top the sketch's work plane lies. */
const RISE = 16;
/** The plate's thickness. */
const THICK = 12;
/** Where the plate lies: far enough from the origin that the open sketch's axes stay out of the picture. */
const AWAY = 60;

export function projectTip(): ProjectTip {
  const plate = sketch('s1', GROUND, both(rect(AWAY, -AWAY - 30, 40, 30), circle(AWAY + 20, -AWAY - 15, 7)));
  const plane: PlaneDef = at(GROUND, THICK + RISE);
  // on the top face, between its corner and the hole
  const corner: V3 = [AWAY + 7, THICK, AWAY + 7];
  return {
    key: 'project',
    tool: 'project',
    before: [
      plate as unknown as TipTool['before'][number],
      { id: 'e1', type: 'extrude', sketch: 's1', regions: [largest(plate)], distance: THICK },
      {
        id: 'w1',
        type: 'workPlane',
        base: at(GROUND, THICK),
        offset: RISE,
        plane,
      },
    ],
    // the tool changes only the sketch, which the page makes in its live editor
    added: [],
    plane,
    click: corner,
    picks: [corner],
  };
}
