// The part store: the open part document, its history, the rebuild result, the running command,
// the open sketch, the selection, the environment, the view settings and the options.
import { create } from 'zustand';
import { DEFAULT_SHEET } from '../types';
import { DEFAULT_MATERIAL } from '../materials';
import { documentActions } from './document';
import { commandActions } from './command';
import { sketchActions } from './sketch';
import { DEFAULT_RENDER, loadOptions, loadView, viewActions } from './view';
import type { DocState, StoreState } from './state';

export function initialState(): DocState {
  return {
    docName: 'Part1',
    path: null,
    dirty: false,
    features: [],
    past: [],
    future: [],
    result: null,
    resultDraft: null,
    meshes: [],
    baseMeshes: null,
    rebuilding: false,
    previewing: false,
    mode: 'model',
    pickingSketchPlane: false,
    editSketchId: null,
    sketch: null,
    skPast: [],
    skFuture: [],
    sketchStart: null,
    sketchTool: 'select',
    sketchSel: [],
    dof: 0,
    solveOk: true,
    command: null,
    selection: [],
    message: null,
    showOriginPlanes: false,
    viewRequest: null,
    marker: null,
    env: 'model',
    render: { ...DEFAULT_RENDER },
    appearances: {},
    hiddenBodies: [],
    view: loadView(),
    measure: null,
    sketchPrompt: null,
    navMode: null,
    featureSel: null,
    panel: 'props',
    motion: null,
    rendererInfo: '',
    pendingTool: null,
    analysis: null,
    sectionOffset: 0,
    showFlat: false,
    options: loadOptions(),
    dialog: null,
    sheet: { ...DEFAULT_SHEET },
    units: 'mm',
    material: DEFAULT_MATERIAL,
  };
}

export const useStore = create<StoreState>()((set, get) => ({
  ...initialState(),
  ...documentActions(set, get),
  ...commandActions(set, get),
  ...sketchActions(set, get),
  ...viewActions(set, get),
}));

export type * from './state';
export { newId, nextName } from './ids';
export {
  activeFeatures,
  baseFeatures,
  draftKey,
  effectiveFeatures,
  insertAt,
  missingPick,
  PICK_OF,
  PICK_ON_BASE,
} from './features';
export { defaultDraft } from './drafts';
export { emptySketch, finalizeSketch } from './finalize';
export { KEEP_SEL } from './sketch';
export { followModel, followPicks, relink } from './follow';
export { anglePlane, axisFromRefs, hingeError, offsetPlane, planeFrom3, planeFromFace } from '../planes';
export { normalize } from '../../lib/vec3';
export { BACKGROUNDS, customBackground, DEFAULT_OPTIONS, DEFAULT_SNAP, DEFAULT_VIEW, VISUAL_STYLES } from './view';
