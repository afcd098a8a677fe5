// The part store, made of four slices: the document (the part, its history, the rebuild result, the running
// command), the sketch session, the view (selection, environment, panels) and the options. Code outside
// the store writes it only through the slices' actions.
import { create } from 'zustand';
import { documentActions, initialDocument, keepingSavedFeatures } from './document';
import { commandActions } from './command';
import { initialSketch, sketchActions } from './sketch';
import { initialView, viewActions } from './view';
import { initialOptions, optionsActions } from './options';
import type { DocState, DocumentSlice, OptionsSlice, Slice, SketchSlice, StoreState, ViewSlice } from './state';

/** The document: the part, its history, its rebuild result and the running feature command. */
const documentSlice: Slice<DocumentSlice> = (set, get) => ({
  ...initialDocument(),
  ...documentActions(set, get),
  ...commandActions(set, get),
});

/** The sketch session: the open sketch, its own undo history, its tool and the pick of a sketch plane. */
const sketchSlice: Slice<SketchSlice> = (set, get) => ({ ...initialSketch(), ...sketchActions(set, get) });

/** The view: selection, environment, Measure, panels, dialogs and messages. */
const viewSlice: Slice<ViewSlice> = (set, get) => ({ ...initialView(), ...viewActions(set, get) });

/** The options: view settings and program options kept across sessions. */
const optionsSlice: Slice<OptionsSlice> = (set, get) => ({ ...initialOptions(), ...optionsActions(set, get) });

export function initialState(): DocState {
  return { ...initialDocument(), ...initialSketch(), ...initialView(), ...initialOptions() };
}

/** One store of four slices, so every subscriber and selector reads one state. */
export const useStore = create<StoreState>()((plainSet, get) => {
  const set = keepingSavedFeatures(plainSet, get);
  return {
    ...documentSlice(set, get),
    ...sketchSlice(set, get),
    ...viewSlice(set, get),
    ...optionsSlice(set, get),
  };
});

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
