// The assembly operations the ribbon, browser, panels and menus run; the environment binds them to the store.
import type { AsmSel } from '../store/state';
import type { Joint, JointType } from '../types';

export interface AsmActions {
  newComponent(): void;
  insertPart(): void;
  /** Reloads the given linked components from their files, else every one that changed on disk. */
  updateLinked(comps?: string[]): void;
  copyOccurrence(occ: string): void;
  deleteSelection(): void;
  renameOcc(occ: string, name: string): void;
  renameJoint(joint: string, name: string): void;
  setGrounded(occ: string, on: boolean): void;
  toggleHidden(occ: string): void;
  toggleSuppressJoint(joint: string): void;
  setComponentMaterial(comp: string, material: string): void;
  setComponentAppearance(comp: string, appearance: string): void;
  editInPlace(occ: string): void;
  exitEdit(): void;
  /** Opens a linked component's part file in its own tab. */
  openPart(occ: string): void;
  breakLink(occ: string): void;
  startJoint(type?: JointType, asBuilt?: boolean): void;
  editJoint(joint: string): void;
  startMove(occs?: string[]): void;
  startDrive(joint?: string): void;
  animateJoint(joint?: string | null, seconds?: number): void;
  stopAnimation(): void;
  /** Opens or closes the bill of materials. */
  toggleBom(): void;
  checkInterference(): void;
  openDrawing(): void;
  exportStep(): void;
  openRender(): void;
  fitAll(): void;
  select(sel: AsmSel[]): void;
  updateJointDraft(patch: Partial<Joint>): void;
  /** Back to picking component 1's origin of a new joint. */
  jointStepBack(): void;
  okTool(): void;
  cancelTool(): void;
  /** Moves the occurrences' groups by a transform, live inside the move command. */
  moveBy(occs: string[], M: number[]): void;
  /** Sets a joint's values live inside the drive command. */
  setJointValues(joint: string, values: number[]): void;
  /** Sets a joint's values outside a command, as an undo step. */
  driveJoint(joint: string, values: number[]): void;
  /** Chooses the joint the drive command drives. */
  setDriveJoint(joint: string): void;
}

/** The seconds the ribbon's and the panels' Animate buttons run. */
export const ANIMATE_SECONDS = 4;
