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

export interface DocState {
  docName: string;
  path: string | null;
  dirty: boolean;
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
  command: Command | null;
  selection: Sel[];
  message: { text: string; level: MessageLevel } | null;
  showOriginPlanes: boolean;
  viewRequest: { name: string; n: number } | null;
  marker: number | null;
  env: Env;
  render: RenderSettings;
  appearances: Record<string, string>;
  hiddenBodies: number[];
  view: ViewSettings;
  measure: { pts: MeasurePoint[] } | null;
  sketchPrompt: { step: string; tip?: string } | null;
  navMode: 'pan' | 'zoom' | 'orbit' | null;
  featureSel: string | null;
  panel: 'props' | 'appearance' | 'drive';
  motion: Motion | null;
  rendererInfo: string;
  pendingTool: SketchToolId | null;
  analysis: Analysis;
  sectionOffset: number;
  showFlat: boolean;
  options: AppOptions;
  dialog: null | 'options' | 'docSettings';
  sheet: SheetStyle;
  units: LenUnit;
  material: string;
}

export interface DocActions {
  commit(features: Feature[]): void;
  undo(): void;
  redo(): void;
  setResult(result: RebuildResult | null, preview: boolean, draft?: string | null): void;
  setRebuilding(b: boolean): void;
  toast(text: string, level?: MessageLevel): void;
  requestView(name: string): void;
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
  selectFeature(id: string | null): void;
  newDocument(): void;
  loadDocument(data: DocumentData, path: string | null): void;
  documentData(): DocumentData;
  markSaved(path: string): void;
}

export interface CommandActions {
  startCommand(kind: CommandKind): void;
  startSurface(kind: 'extrude' | 'revolve' | 'sweep' | 'loft'): void;
  editFeature(id: string): void;
  updateDraft(patch: Partial<Feature>, record?: boolean): void;
  setPick(mode: PickMode): void;
  okCommand(): void;
  cancelCommand(): void;
}

export interface SketchActions {
  beginSketchPlanePick(tool?: SketchToolId): void;
  startSketch(plane: PlaneDef, attach?: { point: V3; normal: V3; offset?: number }, onPlane?: string): void;
  editSketch(id: string): void;
  setSketch(sketch: SketchData, lock?: string[], record?: boolean): boolean;
  setSketchTool(tool: SketchToolId): void;
  setSketchSel(ids: string[]): void;
  finishSketch(): void;
  cancelSketch(): void;
}

export interface ViewActions {
  select(sel: Sel, additive: boolean | 'add' | 'remove'): void;
  clearSelection(): void;
  setEnv(env: Env): void;
  startMeasure(): void;
  addMeasurePoint(p: V3, label: string, normal?: V3): void;
  setView(patch: Partial<ViewSettings>): void;
  setOptions(patch: Partial<AppOptions>): void;
  setRender(patch: Partial<RenderSettings>): void;
}

export type StoreState = DocState & DocActions & CommandActions & SketchActions & ViewActions;

export type SetState = StoreApi<StoreState>['setState'];
export type GetState = StoreApi<StoreState>['getState'];
