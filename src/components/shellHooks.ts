// Entry points that later environments (sketch editor, drawings, assemblies, mesh, file operations)
// register into the shell, so the shell's keys and buttons reach them without importing them.
import type { ReactNode } from 'react';
import type { Tab } from './ribbonTabs';
import type { Panel } from './ribbonPanels';

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
}

export interface DrawingHooks {
  undo(): void;
  redo(): void;
  canUndo(): boolean;
  canRedo(): boolean;
  /** Returns a running drawing tool to select; false when none runs. */
  endTool(): boolean;
  deleteSelected(): void;
}

export interface FileHooks {
  newDocument(): void;
  open(): void;
  save(): void;
  saveAs(): void;
  importStep?: () => void;
  saveImage?: () => void;
  exportModel?: (format: 'step' | 'iges' | 'stl') => void;
}

/** The open sketch editor's actions that the ribbon and the marking menu call. */
export interface SketchEditorHooks {
  ok(): void;
  cancel(): void;
  /** True while the editor holds no tool state. */
  idle(): boolean;
  autoConstrain(): void;
  driveDimension(id?: string): void;
  editDimension(id: string): void;
  deleteConstraintsOfSelection(): void;
  deleteSelection(): void;
}

export interface ShellHooks {
  /** The sketch editor's key handler: true when it took the key. */
  sketchKey?: (e: KeyLike) => boolean;
  /** Deletes the sketch selection. */
  sketchDelete?: () => void;
  /** The assembly environment's key handler: true when it took the key. */
  assemblyKey?: (e: KeyLike) => boolean;
  /** Ends a running primitive fit of the mesh environment: true when one ran. */
  meshFitEscape?: () => boolean;
  drawing?: DrawingHooks;
  files?: FileHooks;
  sketchEditor?: SketchEditorHooks;
  /** Toggles construction, centerline or center point on the sketch selection. */
  sketchFormat?: (what: 'construction' | 'centerline' | 'centerPoint') => void;
  /** Opens the form environment. */
  startForm?: () => void;
  /** Writes the flat pattern as DXF. */
  flatDxf?: () => void;
  /** Runs a Place Views button by its label. */
  drawingButton?: (label: string) => void;
  /** The mesh environment's buttons, by label. */
  mesh?: { run(label: string): void; hasSelection(): boolean };
  /** Tabs whose panels another environment draws (Assemble, Component, Form). */
  ribbonTabs?: Partial<Record<Tab, () => Panel[]>>;
  /** The browser's "Mesh Bodies" folder, drawn by the mesh environment. */
  meshBodies?: () => ReactNode;
  /** Undo and redo of the form environment's own history. */
  form?: { undo(): void; redo(): void; canUndo(): boolean; canRedo(): boolean };
  /** Document tabs: creating a new document of a kind in a tab of its own. */
  docs?: {
    tabs(): { id: string; name: string; dirty: boolean; active: boolean }[];
    switchTo(id: string): void;
    close(id: string): void;
    /** An empty name takes the suggested name of the kind. */
    newTab(kind: string, name: string, units: 'mm' | 'in'): void;
    /** The name a new document of the kind would get. */
    suggestName?: (kind: string) => string;
  };
  /** The assembly's own undo history at its top level. */
  assemblyHistory?: { undo(): void; redo(): void; canUndo(): boolean; canRedo(): boolean };
  /** A manual update check. */
  checkUpdates?: () => void;
  /** The assembly's own browser and side panel, shown at its top level. */
  assemblyBrowser?: () => ReactNode;
  assemblyPanel?: () => ReactNode;
  /** The assembly's state as far as the shell's layout and tabs need it. */
  assembly?: () => { top: boolean; inPlace: boolean; name?: string };
}

export const shellHooks: ShellHooks = {};
