// The form cage module: the cage record and everything that reads, makes and edits cages, as pure functions.
export {
  add,
  cloneCage,
  cross,
  dot,
  emptyCage,
  frameOf,
  len,
  merge,
  mul,
  noSel,
  norm,
  placeCage,
  selCount,
  sub,
  toLocal,
  toWorld,
  type Cage,
  type Frame,
  type Selection,
  type V3,
} from './model';
export { PRIM_DEFAULTS, PRIM_MAX_FACES, primitive, type PrimKind, type PrimParams } from './primitives';
export {
  allEdges,
  compact,
  creaseSet,
  edgeMap,
  faceCenter,
  faceNormal,
  isBoundary,
  isClosed,
  selVerts,
  type EdgeMap,
} from './topology';
export { edgeLoop, edgeRing, faceLoop, type EdgeRing } from './walks';
export { ek } from '../acc/key';
export { moveVerts, SYM_MAX_SECTORS, symmetryMap, symSelection, type SymImage, type SymMap } from './symmetry';
export { extrudeEdges, extrudeFaces, type Extruded } from './extrude';
export { insertEdgeLoop, subdivideFaces } from './split';
export { bridge, deleteSel, fillHole, weld } from './mend';
export { flatten, selEdges, setCrease } from './shape';
