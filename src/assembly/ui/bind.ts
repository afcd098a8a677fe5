// The assembly operations bound to the assembly store and the program around it.
import { commandOf } from '../../environments/registry';
import { useStore } from '../../model/store';
import { checkInterference, exportAssemblyStep } from '../kernel/bridge';
import { assemblyHost } from '../store/host';
import {
  animateJoint,
  breakLink,
  cancelTool,
  copyOccurrence,
  deleteSelection,
  driveJoint,
  editInPlace,
  editJoint,
  exitEdit,
  insertPart,
  jointStepBack,
  moveBy,
  newComponent,
  okTool,
  renameJoint,
  renameOcc,
  selectAsm,
  setComponentAppearance,
  setComponentMaterial,
  setDriveJoint,
  setGrounded,
  setJointValues,
  startDrive,
  startJoint,
  startMove,
  stopAnimation,
  toggleBom,
  toggleHidden,
  toggleSuppressJoint,
  updateJointDraft,
  useAsm,
} from '../store';
import { updateFromFile } from '../store/lifecycle';
import type { AsmActions } from './actions';
import { errorText } from '../../lib/errors';

const report = (run: () => Promise<unknown>) => {
  void run().catch((e: unknown) => useStore.getState().toast(errorText(e), 'error'));
};

const compOf = (occ: string) => {
  const doc = useAsm.getState().doc;
  const o = doc?.occurrences.find((x) => x.id === occ);
  return o ? doc?.components.find((c) => c.id === o.comp) : undefined;
};

export const asmActions: AsmActions = {
  newComponent,
  insertPart: () => report(() => insertPart()),
  updateLinked: (comps) => report(() => updateFromFile(comps)),
  copyOccurrence,
  deleteSelection,
  renameOcc,
  renameJoint,
  setGrounded,
  toggleHidden,
  toggleSuppressJoint,
  setComponentMaterial,
  setComponentAppearance,
  editInPlace,
  exitEdit,
  openPart: (occ) => {
    const path = compOf(occ)?.source?.path;
    if (path) commandOf('file.openPath')?.(path);
  },
  breakLink: (occ) => {
    const comp = compOf(occ);
    if (comp) breakLink(comp.id);
  },
  startJoint: (type, asBuilt) => startJoint(type, asBuilt),
  editJoint,
  startMove: (occs) => startMove(occs),
  startDrive: (joint) => startDrive(joint),
  animateJoint: (joint, seconds) => animateJoint(joint ?? null, seconds),
  stopAnimation,
  toggleBom,
  checkInterference: () => {
    cancelTool();
    report(() => checkInterference(assemblyHost));
  },
  openDrawing: () => {
    cancelTool();
    useStore.getState().setEnv('drawing');
  },
  exportStep: () => report(() => exportAssemblyStep(assemblyHost)),
  openRender: () => {
    cancelTool();
    useStore.getState().setEnv('render');
  },
  fitAll: () => useStore.getState().requestView('fit'),
  select: selectAsm,
  updateJointDraft,
  jointStepBack,
  okTool,
  cancelTool,
  moveBy: (occs, M) => moveBy(occs, M, true),
  setJointValues,
  driveJoint,
  setDriveJoint,
};
