// The assembly store: the open assembly, its history, solving, composing, component rebuilds, edit in
// place, the document's file and the commands that change it.
export * from './state';
export { asmTop, bodyMap, HISTORY_KEEP, isAsm, lastSolved, lockJoint, useAsm } from './core';
export { commitAsm, setLive, undoAsm, redoAsm, cancelTool, toggleBom } from './history';
export { refresh, ensureResults, fingerprint, cutFeatures, followJoints, placedDraft } from './refresh';
export { compose, bakeBody, composedKey } from './compose';
export { editInPlace, exitEdit, writtenBack } from './edit';
export { shortWay, walkPlan, solveAssembly } from './solving';
export {
  componentName,
  copyOccurrence,
  deleteSelection,
  newComponent,
  renameJoint,
  renameOcc,
  selectAsm,
  setComponentAppearance,
  setComponentMaterial,
  setGrounded,
  setHover,
  toggleHidden,
  toggleSuppressJoint,
  withoutItems,
} from './components';
export {
  editJoint,
  jointName,
  jointStepBack,
  okTool,
  pickAsBuiltOcc,
  pickJointOrigin,
  startJoint,
  updateJointDraft,
} from './joints';
export {
  animateJoint,
  animationPlan,
  animationValue,
  driveJoint,
  moveBy,
  movableJoints,
  setDriveJoint,
  setJointValues,
  startDrive,
  startMove,
  stopAnimation,
} from './motion';
export {
  assemblyFile,
  breakLink,
  checkSources,
  initAssembly,
  insertPart,
  loadAssembly,
  restoreAsm,
  saveAssembly,
  snapAsm,
} from './lifecycle';
