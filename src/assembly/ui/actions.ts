// The assembly operations the ribbon, browser, panels and menus run; the environment binds them to the store.
import type { JointType } from '../types';

export interface AsmActions {
  newComponent(): void;
  insertPart(): void;
  /** Reloads the linked components that changed on disk. */
  updateLinked(): void;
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
}

/** The seconds the ribbon's and the panels' Animate buttons run. */
export const ANIMATE_SECONDS = 4;
