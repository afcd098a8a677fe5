// The part store's state record and action signatures, shared by the slices that build it.
import type { SketchToolId } from '../../sketch/toolIds';
import type { StoreApi } from 'zustand';
import type { Feature, Motion, PlaneDef, SheetStyle, V3, LenUnit, DocumentData, Sel } from '../types';
import type { SketchData } from '../../sketch/types';
import type { BodyMesh } from '../../kernel/meshBlob';
import type { RebuildResult } from '../../kernel/bundle';

import type { CommandKind, PickMode } from '../kinds';

export type { CommandKind, PickMode } from '../kinds';
export type { Sel } from '../types';

export interface Command {
  kind: CommandKind;
  draft: Feature;
  editId?: string;
  pick: PickMode;
  sel?: number;
  start?: Feature;
  past?: Feature[];
  future?: Feature[];
}

export type Env = 'model' | 'render' | 'sheet' | 'drawing' | 'mesh' | 'form';
export type VisualStyle = 'shaded' | 'shadedHidden' | 'shadedEdges' | 'wireframe' | 'wireHidden' | 'wireVisible';

export interface ViewSettings {
  style: VisualStyle;
  perspective: boolean;
  grid: boolean;
  sketches?: boolean;
  workFeatures?: boolean;
  quad?: boolean;
  background?: string;
}

export interface SnapOptions {
  endpoint: boolean;
  mid: boolean;
  int: boolean;
  quad: boolean;
  align: boolean;
  grid: boolean;
  ortho: boolean;
}

export interface ViewColors {
  bgTop?: string;
  bgBottom?: string;
  grid?: string;
  sketch?: string;
}

export interface AppOptions {
  invertZoom: boolean;
  zoomSpeed: number;
  showTriad: boolean;
  orbitButton: 'middleShift' | 'right';
  restoreViewOnExit: boolean;
  snap: SnapOptions;
  showConstraints: boolean;
  theme: 'dark' | 'light' | 'system';
  colors?: ViewColors;
  paperTheme?: 'auto' | 'white' | 'dark' | 'blueprint' | 'vellum' | 'grey';
}

export interface RenderSettings {
  lighting: 'studio' | 'soft' | 'dark' | 'sky';
  ground: boolean;
  raytrace: boolean;
  maxSamples: number;
  scale: number;
}

export interface MeasurePoint {
  p: V3;
  label: string;
  normal?: V3;
}

export type MessageLevel = 'info' | 'error';
export type Analysis = null | 'zebra' | 'draft' | 'curvature' | 'section';

/** The document slice: the open part, its undo history, its rebuild result and the running feature command. */
export interface DocumentState {
  /**
   * A new number whenever another document comes into the store (new, opened, a tab switched to, a part
   * edited in place), so that a rebuild's answer is written only into the document it was made for.
   */
  docSerial: number;
  docName: string;
  path: string | null;
  /**
   * What the file at `path` was when this document last read or wrote it (the core's stamp), so a save can tell
   * that another program changed it meanwhile; null when not known.
   */
  diskStamp: string | null;
  dirty: boolean;
  /**
   * The feature list as last saved (or opened), while nothing else of the document changed since: undo or redo
   * back to it clears the unsaved mark. Null once a change the feature history cannot take back was made.
   */
  savedFeatures: Feature[] | null;
  /** Which save (or open) the saved feature list is from; every one has its own number. */
  savedAt: number;
  /** The undoable shares of the document beside the features (its meshes, …) that are not as last saved. */
  sidesOff: string[];
  features: Feature[];
  past: Feature[][];
  future: Feature[][];
  result: RebuildResult | null;
  /** The draft (as its JSON text) that the shown result was built with; null without a command. */
  resultDraft: string | null;
  meshes: BodyMesh[];
  baseMeshes: BodyMesh[] | null;
  rebuilding: boolean;
  previewing: boolean;
  command: Command | null;
  marker: number | null;
  appearances: Record<string, string>;
  hiddenBodies: number[];
  motion: Motion | null;
  sheet: SheetStyle;
  units: LenUnit;
  material: string;
}

/** The sketch-session slice: the open sketch, its own history and tools, and the pick of a sketch plane. */
export interface SketchSessionState {
  mode: 'model' | 'sketch';
  pickingSketchPlane: boolean;
  editSketchId: string | null;
  sketch: SketchData | null;
  skPast: SketchData[];
  skFuture: SketchData[];
  /** The undo step that opening a new sketch pushed and the redo list it emptied, so that discarding
   * the sketch takes back exactly that step. */
  sketchStart: { step: Feature[]; future: Feature[][]; dirty: boolean } | null;
  sketchTool: SketchToolId;
  sketchSel: string[];
  dof: number;
  solveOk: boolean;
  sketchPrompt: { step: string; tip?: string } | null;
  pendingTool: SketchToolId | null;
}

/** The view slice: what the window shows around the document (selection, environment, panels, messages). */
export interface ViewState {
  selection: Sel[];
  message: { text: string; level: MessageLevel } | null;
  showOriginPlanes: boolean;
  viewRequest: { name: string; n: number } | null;
  env: Env;
  render: RenderSettings;
  measure: { pts: MeasurePoint[] } | null;
  navMode: NavMode | null;
  featureSel: string | null;
  panel: PanelId;
  rendererInfo: string;
  analysis: Analysis;
  sectionOffset: number;
  showFlat: boolean;
  dialog: DialogId | null;
}

/** The options slice: the view settings and the program's options, both kept in local storage. */
export interface OptionsState {
  view: ViewSettings;
  options: AppOptions;
}

export type NavMode = 'pan' | 'zoom' | 'orbit';
export type PanelId = 'props' | 'appearance' | 'drive';
export type DialogId = 'options' | 'docSettings';

export type DocState = DocumentState & SketchSessionState & ViewState & OptionsState;

/** What a rebuild moves along with the bodies: hidden bodies, appearances and followed references. */
export type FollowedPatch = Partial<Pick<DocumentState, 'hiddenBodies' | 'appearances' | 'features'>>;

/** A part as an assembly component carries it, to be edited in place. */
export interface PartInPlace {
  features: Feature[];
  appearances?: Record<string, string>;
  hiddenBodies?: number[];
  marker?: number | null;
  material?: string;
  sheet?: SheetStyle;
}

export interface DocActions {
  commit(features: Feature[]): void;
  /** Inserts a feature at the end-of-part marker (the marker moves past it) as one undo step. */
  insertFeature(feature: Feature): void;
  undo(): void;
  redo(): void;
  setResult(result: RebuildResult | null, preview: boolean, draft?: string | null): void;
  setRebuilding(b: boolean): void;
  /** The meshes a command picks on while it changes the part; null when the shown ones serve. */
  setBaseMeshes(meshes: BodyMesh[] | null): void;
  /** A confirmed draft is what the preview showed: the shown result is now the part itself. */
  acceptPreview(): void;
  /**
   * Stores what followed a rebuild's bodies and references, without an undo step. `edited` marks the part
   * unsaved; what the kernel resolved the picks to (names, new places) is bookkeeping and does not.
   */
  applyFollowed(patch: FollowedPatch, edited: boolean): void;
  setMarker(m: number | null): void;
  deleteFeature(id: string): void;
  toggleSuppress(id: string): void;
  toggleHidden(id: string): void;
  renameFeature(id: string, name: string): void;
  addImport(path: string): void;
  addDerive(path: string): void;
  toggleBody(i: number): void;
  showAllBodies(): void;
  setAppearance(body: number, id: string): void;
  setSheet(patch: Partial<SheetStyle>): void;
  setUnits(u: LenUnit): void;
  setMaterial(m: string): void;
  setMotion(m: Motion | null): void;
  setDirty(dirty: boolean): void;
  /**
   * A step of a share's own undo history (the meshes, …) left it as last saved or not: the unsaved mark is
   * cleared only when the features and every such share are as saved.
   */
  setSideSaved(side: string, atSaved: boolean): void;
  newDocument(): void;
  /** A new part named `name`, with no result of an earlier one on screen. */
  startBlank(name: string): void;
  /** Name and units of a document just made; choosing them is no change to save. */
  initDocument(init: { name?: string; units?: LenUnit }): void;
  /**
   * A parked document's fields back in the store, with nothing selected and nothing running but the command it was
   * parked with (a changed one is parked with its document rather than dropped).
   */
  resumeDocument(parked: Partial<DocState>): void;
  loadDocument(data: DocumentData, path: string | null): void;
  /** Another environment's document is open: its name, path and units, and no part. */
  adoptDocument(doc: { name: string; path: string; units: LenUnit }): void;
  documentData(): DocumentData;
  /** Saved at `path`; the name is the file's, unless one is given. */
  /** `at`: the save number its shares wrote their keys under (see `fileShares`). */
  markSaved(path: string, name?: string, at?: number): void;
  /** The document's file was just read or written, and is now what `stamp` says. */
  noteDiskStamp(stamp: string | null): void;
  /** Another document took over the file: this one keeps its changes, unsaved and without a file. */
  loseFile(): void;
  /** The part empty and saved: no features, history or marker. */
  clearPart(): void;
  /** Opens a component's part in the store, shown with its last result, to edit it in place. */
  openPart(part: PartInPlace, result: RebuildResult | null): void;
  /** Leaves a part edited in place: nothing running and no features. */
  closePart(): void;
  /** Shows bodies composed elsewhere (an assembly's) as the part's result; the appearances when given. */
  showComposed(result: RebuildResult, appearances?: Record<string, string>): void;
}

export interface CommandActions {
  startCommand(kind: CommandKind): void;
  startSurface(kind: 'extrude' | 'revolve' | 'sweep' | 'loft'): void;
  editFeature(id: string): void;
  updateDraft(patch: Partial<Feature>, record?: boolean): void;
  setPick(mode: PickMode): void;
  /** The picked point of a 3D sketch command, or none. */
  setCommandSel(sel: number | undefined): void;
  /** The draft a command's Cancel goes back to. */
  setCommandStart(start: Feature): void;
  /**
   * A preset of the way the command was started (the Hem's fold, the body clicked for Move Body): merged into the
   * draft as where the command starts, so it is no change of the user's.
   */
  presetDraft(patch: Partial<Feature>): void;
  okCommand(): void;
  cancelCommand(): void;
}

export interface SketchActions {
  beginSketchPlanePick(tool?: SketchToolId): void;
  /** Stops picking a sketch plane; the origin planes go too when asked. */
  endPlanePick(hidePlanes?: boolean): void;
  startSketch(plane: PlaneDef, attach?: { point: V3; normal: V3; offset?: number }, onPlane?: string): void;
  editSketch(id: string): void;
  setSketch(sketch: SketchData, lock?: string[], record?: boolean): boolean;
  /** The open sketch's undo and redo lists, as a finished gesture leaves them. */
  setSketchHistory(past: SketchData[], future: SketchData[]): void;
  setSketchTool(tool: SketchToolId): void;
  setSketchSel(ids: string[]): void;
  setSketchPrompt(prompt: SketchSessionState['sketchPrompt']): void;
  finishSketch(): void;
  /**
   * Writes the open sketch into its feature as finishing does, and goes on editing it: its tool, selection and
   * undo history stay, so a save takes the sketch the user sees without ending it.
   */
  putSketchIn(): void;
  cancelSketch(): void;
}

export interface ViewActions {
  select(sel: Sel, additive: boolean | 'add' | 'remove'): void;
  clearSelection(): void;
  setEnv(env: Env): void;
  /** Leaves what the part was doing (sketch, command, selection, measurement, plane pick) and shows `env`. */
  showEnvironment(env: Env): void;
  startMeasure(): void;
  addMeasurePoint(p: V3, label: string, normal?: V3): void;
  endMeasure(): void;
  setRender(patch: Partial<RenderSettings>): void;
  toast(text: string, level?: MessageLevel): void;
  clearMessage(): void;
  requestView(name: string): void;
  selectFeature(id: string | null): void;
  setPanel(panel: PanelId): void;
  /** The properties panel instead of a running command; the measurement ends too when asked. */
  showProperties(endMeasure?: boolean): void;
  setDialog(dialog: DialogId | null): void;
  setAnalysis(analysis: Analysis): void;
  setSectionOffset(offset: number): void;
  setShowFlat(on: boolean): void;
  setOriginPlanes(on: boolean): void;
  setNavMode(mode: NavMode | null): void;
  setRendererInfo(info: string): void;
}

export interface OptionsActions {
  setView(patch: Partial<ViewSettings>): void;
  setOptions(patch: Partial<AppOptions>): void;
}

export type DocumentSlice = DocumentState & DocActions & CommandActions;
export type SketchSlice = SketchSessionState & SketchActions;
export type ViewSlice = ViewState & ViewActions;
export type OptionsSlice = OptionsState & OptionsActions;

export type StoreState = DocumentSlice & SketchSlice & ViewSlice & OptionsSlice;

export type SetState = StoreApi<StoreState>['setState'];
export type GetState = StoreApi<StoreState>['getState'];

/** A slice of the part store: its state and actions, made with the store's own set and get. */
export type Slice<T> = (set: SetState, get: GetState) => T;
