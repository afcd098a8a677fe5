// The sketch editor's tool framework: the plain events that drive a tool, what a tool sees of the editor
// (the host), and the registries by id through which tools, overlays, commit steps and editor actions
// plug in. Nothing here touches WebGL or the DOM, so a test drives a tool with sketch coordinates alone.
//
// A tool is a small state machine: idle → first click → following clicks (→ typed value) → finish, or
// cancel. The editor turns pointer events into `ToolPoint`s (sketch coordinates, the snap result, the
// modifier keys) and calls the tool's handlers; the tool builds its change on a `Draft` and commits it
// through the host, which solves it and keeps the undo history (a rejected change leaves the sketch
// as it was).
import type {
  EntityKind,
  SketchData,
  SkEntity,
  ConstraintKind,
  SkConstraint,
  V2,
  ModelSrc,
  V3,
} from '../../sketch/types';
import type { BodyMesh } from '../../kernel/meshBlob';
import type { Feature, LenUnit, SketchFeature } from '../../model/types';
import type { StoreApi } from 'zustand';
import type { SnapOptions, MessageLevel, StoreState } from '../../model/store/state';
import type { Hit, PickFlags } from '../geom/pickRules';
import type { SketchToolId } from '../../sketch/toolIds';

// ---- snaps -----------------------------------------------------------------------------------

export type SnapKind = 'point' | 'mid' | 'int' | 'quad' | 'on' | 'tan' | 'center' | 'align' | 'grid' | 'ortho';

/** Where the cursor snapped: the position, the existing point it landed on, the curves it lies on. */
export interface SnapRes {
  p: V2;
  /** An existing sketch point. */
  id?: string;
  kind: SnapKind;
  /** The sketch curves the point lies on (midpoint: the line; intersection: both curves). */
  ents?: string[];
  /** Alignment guides, each from a sketch point to the snapped position. */
  guides?: [V2, V2][];
  /** Index of the part edge (in `ToolHost.modelEdges()`) the snap lies on. */
  model?: number;
}

/** An edge of the part lying in the sketch plane, in sketch coordinates. */
export interface MEdge {
  pts: V2[];
  closed: boolean;
  straight: boolean;
  centre?: V2;
  r?: number;
  src: ModelSrc;
  /** The edge's first and last 3D points. */
  ends3: [V3, V3];
}

// ---- events ------------------------------------------------------------------------------------

/** One pointer position handed to a tool. */
export interface ToolPoint {
  /** The position the tool takes: snapped, or held to typed values. */
  p: V2;
  /** The cursor itself in sketch coordinates. */
  raw: V2;
  /** The snap at this position; null when the cursor was not snapped. */
  snap: SnapRes | null;
  shift?: boolean;
  ctrl?: boolean;
  alt?: boolean;
  /** Client pixels, for picks in the 3D view (absent in tests). */
  client?: { x: number; y: number };
}

/** An item under the cursor. */
export interface SketchHit {
  type: 'point' | 'entity';
  id: string;
}

/** What the prompt line shows for the tool's current step. */
export interface Prompt {
  step: string;
  tip?: string;
}

// ---- value boxes -------------------------------------------------------------------------------

export interface AskField {
  /** Shown before the input; unlabelled fields read as "value" in the prompt. */
  label?: string;
  value: string;
  /** The unit text after the input ("mm", "°", "×" …). */
  unit?: string;
  /** A text field (no number). */
  text?: boolean;
  placeholder?: string;
  /** The caret after the value instead of the value selected (a first typed character kept). */
  caretAtEnd?: boolean;
}

export type AskMode = 'aligned' | 'h' | 'v';

/**
 * Answers a value box's Enter: true closes the box, false keeps it open (the submit shows its own
 * error toast), a text keeps it open and shows that text in the box.
 */
export type AskSubmit = (values: string[], mode?: AskMode) => boolean | string;

export interface AskModes {
  current: AskMode;
  /** A mode button was pressed. */
  choose(mode: AskMode): void;
}

// ---- drawing -----------------------------------------------------------------------------------

/** A polyline in sketch coordinates; colours are 0xRRGGBB, widths pixels. */
export interface OverlayLine {
  pts: V2[];
  color?: number;
  width?: number;
  dashed?: boolean;
}

/** A label on the overlay above the view, placed at a sketch position. */
export interface OverlayLabel {
  /** Unique among the labels (a constraint id, "__place", "__measure"). */
  key: string;
  p: V2;
  /** Plain text, or for a glyph the name of its icon (see `html`). */
  text: string;
  /** Class names, such as "sk-label dim" or "sk-label glyph sel". */
  cls: string;
  title?: string;
  /** Inner HTML in place of the text (a glyph's SVG). */
  html?: string;
  /** Pixel offset of the label's corner from the position's screen point (default: centred on it). */
  corner?: { x: number; y: number };
  /** A left, middle or right press on the label; return true when it was taken. */
  onPress?(e: { button: number; shiftKey: boolean }): boolean;
}

export interface Preview {
  lines?: OverlayLine[];
  glyphs?: { kind: SnapKind; p: V2 }[];
  labels?: OverlayLabel[];
}

// ---- the working copy being built --------------------------------------------------------------

/** A copy of the working sketch that a tool changes and then commits. */
export interface Draft {
  readonly sk: SketchData;
  /** A new id of this prefix (see the sketch's id prefixes). */
  id(prefix: string): string;
  /**
   * The point of a click: the existing point it snapped onto, a point of the part it snapped onto
   * (fixed and linked), or a new point carrying the snap's constraints (on curve, midpoint …).
   */
  point(at: ToolPoint): string;
  /** A plain new point. */
  addPoint(p: V2, fixed?: boolean): string;
  /** A new entity (its id made from the prefix); returns the id. */
  add(e: DistributiveOmit<SkEntity, 'id'>, prefix: string): string;
  /** A new constraint; returns its id. */
  con(
    kind: ConstraintKind,
    refs: string[],
    extra?: Partial<Omit<SkConstraint, 'id' | 'kind' | 'refs'>>,
    prefix?: string,
  ): string;
  /** The position of a point of the draft. */
  P(id: string): V2;
  /** The ids of the entities added to this draft, in order. */
  readonly created: string[];
}

export type DistributiveOmit<T, K extends PropertyKey> = T extends unknown ? Omit<T, K> : never;

// ---- the 3D view -------------------------------------------------------------------------------

/** An item lit in the 3D view for what a tool would take: a body's face or edge, a 3D sketch's segment or point. */
export type ToolLit =
  | { kind: 'face' | 'edge'; body: number; index: number }
  | { kind: 'segment'; a: V3; b: V3 }
  | { kind: 'vertex'; p: V3 };

/** What tools see of the 3D view: picks at client pixels and the item lit for the active tool. */
export interface ToolView {
  pick(x: number, y: number, flags: PickFlags): Hit | null;
  pickSketch3d(x: number, y: number): { sketch: string; seg: number; vertex: number | null; point: V3 } | null;
  setToolHover(item: ToolLit | null): void;
}

/** The part store as the editor reads and changes it: the open sketch, its selection, tool and prompt. */
export type EditorStore = Pick<StoreApi<StoreState>, 'getState' | 'setState' | 'subscribe'>;

// ---- the host ----------------------------------------------------------------------------------

/** What a tool sees of the editor. */
export interface ToolHost {
  /** The working sketch (as solved). */
  sketch(): SketchData;
  /** A fresh copy of the working sketch to build on. */
  draft(): Draft;
  /**
   * Names the dimensions, evaluates their expressions and hands the sketch to the part store, which
   * solves it; false when the change was rejected (the sketch stays as it was).
   */
  commit(next: SketchData, lock?: readonly string[]): boolean;
  /** The hit tolerance: 8 pixels in sketch units. */
  tol(): number;
  /** Sketch units per pixel. */
  wpp(): number;
  /** The last cursor position in sketch coordinates. */
  cursor(): V2;
  /** The item under a position (a point wins over a curve unless the curve is clearly nearer). */
  hit(p: V2): SketchHit | null;
  /** The nearest sketch point within the tolerance. */
  nearestPoint(p: V2): string | null;
  /** The nearest non-point entity within 1.3 × the tolerance, optionally of the given kinds. */
  nearestEntity(p: V2, kinds?: readonly EntityKind[]): string | null;
  /** The snap at a position (none for a cursor that snaps to nothing). */
  snapAt(p: V2, anchor?: V2 | null): SnapRes | null;
  /** The sketch selection: point, entity and constraint ids. */
  selection(): string[];
  select(ids: string[]): void;
  toast(text: string, level?: MessageLevel): void;
  /** Opens the value box (one at a time) at a sketch position. */
  ask(at: V2, fields: AskField[], submit: AskSubmit, modes?: AskModes): void;
  closeAsk(): void;
  asking(): boolean;
  /** The document's length unit. */
  unit(): LenUnit;
  /** The sketch's dimension parameters by lower-case name, lengths in the document unit (for expressions). */
  params(): Record<string, number>;
  /** Switches the editor to another tool. */
  setTool(id: SketchToolId): void;
  /** The active tool. */
  activeTool(): SketchToolId;
  /** The features of the part, for what a tool takes from the model. */
  features(): readonly Feature[];
  /** The sketch feature being edited; null when none is. */
  editedSketch(): SketchFeature | null;
  /** The part's display meshes, for edges picked in the 3D view. */
  meshes(): readonly BodyMesh[];
  snapOptions(): SnapOptions;
  /** The part's edges lying in the sketch plane. */
  modelEdges(): MEdge[];
  /** The 3D view, for picks of model edges and faces; null without one (tests). */
  scene(): ToolView | null;
  /** Asks for the sketch and the previews to be drawn again. */
  redraw(): void;
}

// ---- tools -------------------------------------------------------------------------------------

/** A typed-value field of a drawing stage (see the tool's `fields`). */
export interface DynField {
  key: string;
  kind: 'len' | 'ang';
  /** The live value of the cursor position (mm, or degrees). */
  value: number;
  /** Where the box sits, in sketch coordinates. */
  at: V2;
  /** Pixel offset of the box from its anchor. */
  dx?: number;
  dy?: number;
  /** Unit text in place of the document unit ("Ø", "R", "°"). */
  unit?: string;
}

/** Typed values locked by key: lengths in mm, angles in degrees. */
export type Locks = Readonly<Record<string, number>>;

export interface SketchTool {
  readonly id: SketchToolId;
  /** The cursor is snapped for this tool (default true; off for Select and Dimension). */
  readonly snaps?: boolean;
  /** The prompt of the current step; null for none. */
  prompt(): Prompt | null;
  /** Holds state the user would lose with Escape (a chain, pending clicks, picks …). */
  busy(): boolean;
  /** Back to the first step. */
  reset(): void;
  /** A left click (a press and release within the click distance). */
  click?(at: ToolPoint): void;
  /** A left press; true when the tool armed something (a drag from geometry). */
  press?(at: ToolPoint): boolean;
  /** The pointer moved (buttons held or not). */
  move?(at: ToolPoint): void;
  /** The pointer left the view: drop what is shown of the item under it. */
  leave?(): void;
  /** The left button's release; `click` tells whether it was a click. True when the tool took it. */
  release?(at: ToolPoint, click: boolean): boolean;
  double?(at: ToolPoint): boolean;
  /** Enter or OK; true when taken. */
  enter?(): boolean;
  /** One step of Escape; true when taken. */
  escape?(): boolean;
  /** The preview at the cursor (null before the pointer was seen). */
  preview?(at: ToolPoint | null): Preview;
  /** The point the cursor is measured from (ortho, alignment and typed values). */
  anchor?(): V2 | null;
  /** The typed-value fields of the current stage at the cursor. */
  fields?(cursor: V2): DynField[];
  /** The cursor held to the locked typed values. */
  constrain?(cursor: V2, locks: Locks): V2;
  /** A text that changes whenever the stage of drawing changes (typed values apply to one stage). */
  stage?(): string;
  /** The tool's last click created these entities: turn the typed values into dimensions. */
  typed?(locks: Locks, created: string[]): void;
  /**
   * A press on empty space starts a selection box (Select, and a selection tool before its selection is
   * confirmed); the box's result replaces or (Shift) extends the sketch selection.
   */
  boxSelect?(): boolean;
  /** The editor closes. */
  dispose?(): void;
}

export type ToolFactory = (host: ToolHost) => SketchTool;

const tools = new Map<SketchToolId, ToolFactory>();

/** Registers a tool under its store key (`sketchTool`); returns the unregister function. */
export function registerSketchTool(id: SketchToolId, make: ToolFactory): () => void {
  tools.set(id, make);
  return () => {
    if (tools.get(id) === make) tools.delete(id);
  };
}

/** The factory of a tool key, or undefined. */
export function sketchToolFactory(id: SketchToolId): ToolFactory | undefined {
  return tools.get(id);
}

export function sketchToolIds(): SketchToolId[] {
  return [...tools.keys()];
}

// ---- editor extensions ---------------------------------------------------------------------------

/** Runs on every commit before the sketch reaches the store (dimension names and expressions). */
export type CommitStep = (next: SketchData, host: ToolHost) => SketchData;
const commitSteps = new Map<string, CommitStep>();
export function registerCommitStep(id: string, step: CommitStep): () => void {
  commitSteps.set(id, step);
  return () => {
    if (commitSteps.get(id) === step) commitSteps.delete(id);
  };
}
export function runCommitSteps(next: SketchData, host: ToolHost): SketchData {
  let sk = next;
  for (const step of commitSteps.values()) sk = step(sk, host);
  return sk;
}

/** What the editor draws over the sketch on every redraw (constraint glyphs, dimensions). */
export type SketchOverlay = (
  sketch: SketchData,
  host: ToolHost,
  state: { sel: readonly string[]; dof: number; ok: boolean; showConstraints: boolean },
) => Preview;
const overlays = new Map<string, SketchOverlay>();
export function registerSketchOverlay(id: string, draw: SketchOverlay): () => void {
  overlays.set(id, draw);
  return () => {
    if (overlays.get(id) === draw) overlays.delete(id);
  };
}
export function sketchOverlays(): SketchOverlay[] {
  return [...overlays.values()];
}

/** The editor's actions that the ribbon, the marking menu and the keys call by name. */
export interface SketchActionArgs {
  autoConstrain: void;
  /** Drives the given dimension, else the selected one. */
  drive: string | undefined;
  editDimension: string;
  /** Returns through its toast; the count is not needed by callers. */
  deleteConstraints: void;
  /** The editor closes (stop a running drive without restoring). */
  close: void;
}
export type SketchActionId = keyof SketchActionArgs;
/** An action runs on the editor's tools' host and, for what outlives a tool (a drive's undo step), its store. */
export type SketchAction<K extends SketchActionId> = (
  host: ToolHost,
  arg: SketchActionArgs[K],
  store: EditorStore,
) => void;

const actions = new Map<SketchActionId, SketchAction<SketchActionId>>();
export function registerSketchAction<K extends SketchActionId>(id: K, run: SketchAction<K>): () => void {
  const f = run as SketchAction<SketchActionId>;
  actions.set(id, f);
  return () => {
    if (actions.get(id) === f) actions.delete(id);
  };
}
export function sketchAction<K extends SketchActionId>(id: K): SketchAction<K> | undefined {
  return actions.get(id) as SketchAction<K> | undefined;
}
