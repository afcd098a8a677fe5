// The drawing records a part document keeps: sheets, their views, dimensions, notes, balloons and title block.
import type { V2, V3 } from '../sketch/types';

export type PaperSize = 'A4' | 'A3' | 'A2' | 'A1' | 'A0';

export interface DrawingView {
  id: string;
  name: string;
  kind: 'base' | 'projected' | 'section' | 'flat';
  dir: V3;
  xdir: V3;
  x: number;
  y: number;
  scale: number;
  hidden: boolean;
  parent?: string;
  section?: { origin: V3; label: string; vertical: boolean; at: number };
}

/**
 * What a dimension's point was placed on in its view, by the model element's name: a corner, a point on an edge,
 * a circle's centre, or (the second point of a radius or diameter) the circle itself. `body` is the key of the
 * body that holds it.
 */
export interface DimRef {
  body: string;
  name: string;
  on: 'vertex' | 'edge' | 'centre' | 'circle';
}

export interface DrawingDim {
  id: string;
  view: string;
  a: V2;
  b: V2;
  kind: 'aligned' | 'horizontal' | 'vertical' | 'radius' | 'diameter';
  offset: number;
  text?: string;
  /** What `a` was placed on; absent for a point on empty paper, and in files older than these fields. */
  aRef?: DimRef;
  /** What `b` was placed on. */
  bRef?: DimRef;
}

export interface DrawingNote {
  id: string;
  x: number;
  y: number;
  text: string;
  size: number;
}

export interface TitleBlock {
  title: string;
  drawnBy: string;
  material: string;
  partNo: string;
  scale: string;
  date: string;
  company: string;
}

export interface Balloon {
  id: string;
  view: string;
  occ: string;
  p: V3;
  off: V2;
}

export interface DrawingSheet {
  id: string;
  name: string;
  paper: PaperSize;
  landscape: boolean;
  views: DrawingView[];
  dims: DrawingDim[];
  notes: DrawingNote[];
  title: TitleBlock;
  projection?: 'first' | 'third';
  partsList?: { x: number; y: number };
  balloons?: Balloon[];
}
