// What the assembly's pointer and keys need of the assembly store and of the 3D view, so that both can be
// driven in tests by a plain store and a fake view.
import type { V2, V3 } from '../../model/types';
import type { SnapFrame, SnapPlace } from '../snap';
import type { AsmSel, AsmTool } from '../store/state';
import type { AsmDoc, JointOrigin } from '../types';

export type { AsmSel, AsmTool };

/** The parts of the assembly store the pointer and keys read. */
export interface AsmPointerState {
  doc: AsmDoc | null;
  editing: string | null;
  sel: AsmSel[];
  hover: AsmSel | null;
  tool: AsmTool | null;
}

/** The assembly store's operations the pointer and keys call. */
export interface AsmPointerStore {
  get(): AsmPointerState;
  /** The pointer may act: the assembly's top level is open, outside the render and drawing environments. */
  active(): boolean;
  /** Keys may act (the drawing environment keeps its own Ctrl+Z). */
  keysActive(): boolean;
  setHover(hover: AsmSel | null): void;
  setSel(sel: AsmSel[]): void;
  setLive(doc: AsmDoc): void;
  commitAsm(next: AsmDoc, before?: AsmDoc): void;
  pickJointOrigin(origin: JointOrigin): void;
  pickAsBuiltOcc(occ: string): void;
  okTool(): void;
  cancelTool(): void;
  moveBy(occs: string[], M: number[], live?: boolean): void;
  editInPlace(occ: string): void;
  undoAsm(): void;
  redoAsm(): void;
  deleteSelection(): void;
  startJoint(): void;
  startMove(): void;
  toast(text: string, level?: 'info' | 'error'): void;
}

export type GizmoHandle = 'x' | 'y' | 'z' | 'xy' | 'yz' | 'xz';

/** The 3D view as the assembly's pointer sees it; every position is a pointer event's client position. */
export interface AsmView {
  /** On the view cube, which keeps its own presses. */
  onCube(x: number, y: number): boolean;
  /** The occurrence under the cursor (a face or edge of its composed body) and the world point hit. */
  occAt(x: number, y: number): { occ: string; point: V3 } | null;
  /** The snap place under the cursor: the occurrence, its placement, and the frames its face, edge or corner offers. */
  placeAt(x: number, y: number): SnapPlace | null;
  /** A world point in the view's pixels (the cursor's frame for `cursor`). */
  project(p: V3): V2;
  cursor(x: number, y: number): V2;
  rayPlane(x: number, y: number, origin: V3, normal: V3): V3 | null;
  /** The direction the camera looks. */
  viewDir(): V3;
  handleAt(x: number, y: number): GizmoHandle | null;
  /** Where a drag of a handle from `down` to `cur` takes the point `p0` (`step` a tenth with Shift). */
  handleMove(
    handle: GizmoHandle,
    p0: V3,
    down: { x: number; y: number },
    cur: { x: number; y: number },
    step: number,
  ): V3;
  /** The manipulator's centre, while it is shown. */
  handleCentre(): V3 | null;
  setHotHandle(handle: GizmoHandle | null): void;
  setOrbit(on: boolean): void;
  /** Runs `fn` once at the next display frame. */
  frame(fn: () => void): void;
  redraw(): void;
  now(): number;
}

/** The snap under the cursor while a joint origin is picked. */
export interface HoverSnap {
  /** The frame in world coordinates. */
  world: { o: V3; z: V3; x: V3 };
  origin: JointOrigin;
  label: string;
  dots: V3[];
}

export type { SnapFrame };
