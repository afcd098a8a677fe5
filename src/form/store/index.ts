// The form session: its store `useForm` and every operation on it as `formActions`.
import * as edit from './edit';
import * as place from './place';
import * as session from './session';
import { step } from './state';

export { useForm, initialForm, FORM_HISTORY_LIMIT, noSym } from './state';
export type { FormState, FormTool, FaceCorner, Snapshot, SelFilter, FormDisplay, ManipSpace } from './state';
export { currentSym, currentFrame, faceOutline, type DragMark, type Twin } from './edit';
export { toolPlane } from './place';
export { followPart, formFeature } from './session';

export const formActions = {
  start: session.start,
  edit: session.edit,
  finish: session.finish,
  cancel: session.cancel,
  drop: session.drop,

  startPrim: place.startPrim,
  startFace: place.startFace,
  setTool: place.setTool,
  setFaceTool: place.setFaceTool,
  toolCage: place.toolCage,
  okTool: place.okTool,
  cancelTool: place.cancelTool,
  facePoint: place.facePoint,

  select: edit.select,
  clearSel: edit.clearSel,
  selectAll: edit.selectAll,
  setFilter: edit.setFilter,
  setSpace: edit.setSpace,

  moveTo: edit.moveTo,
  beginDrag: edit.beginDrag,
  endDrag: edit.endDrag,
  extrudeForDrag: edit.extrudeForDrag,
  moveRaw: edit.moveRaw,

  deleteSel: edit.deleteSel,
  insertEdge: edit.insertEdge,
  subdivide: edit.subdivide,
  fillHole: edit.fillHole,
  bridge: edit.bridge,
  weld: edit.weld,
  crease: edit.crease,
  flatten: edit.flatten,
  setSym: edit.setSym,
  setDisplay: edit.setDisplay,

  undo: () => step('undo'),
  redo: () => step('redo'),
};

export type FormActions = typeof formActions;
