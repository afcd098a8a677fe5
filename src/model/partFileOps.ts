// Opening and saving a part file against the file commands and the stores, given as plain functions,
// so that the order of the steps (everything checked before anything is loaded) is kept in one place.
import type { MeshEntryLike } from '../mesh/codec';
import { couldNotOpenText, meshesLeftOutText, partFileText, readPartFile } from './partFile';
import type { DocumentData, DrawingSheet, MeshBody } from './types';
import { errorText } from '../lib/errors';

/** The core's file commands. */
export interface FileCommands {
  loadText(path: string): Promise<string>;
  saveText(path: string, text: string): Promise<void>;
}

/** Where an opened file goes. */
export interface OpenTargets {
  /**
   * Called once the file is read and checked, before anything is loaded: readies the document the file
   * goes into (the tab that was prepared for it, whatever tab is active by now). False drops the open.
   */
  land?(): boolean;
  /** A null path leaves the document without one, so that Save asks for a new file. */
  loadDocument(doc: DocumentData, path: string | null): void;
  /** The drawing sheets (first one active), the default projection of new sheets; the drawing history cleared. */
  loadDrawings(sheets: DrawingSheet[], projection: 'first' | 'third'): void;
  /** Replaces the mesh bodies, none selected. */
  loadMeshes(meshes: MeshEntryLike[]): void;
  /** Opens an assembly; false when it opened nothing (its own toast said why). */
  loadAssembly(data: Record<string, unknown>, path: string): boolean;
  toast(text: string, level: 'info' | 'error'): void;
  /** Asks the 3D view to zoom to fit. */
  fit(): void;
}

export const FIT_DELAY_MS = 300;

/** How an open ended: the file loaded, refused with a toast, or dropped because its document went away. */
export type OpenOutcome = 'opened' | 'failed' | 'dropped';

/**
 * Reads and opens one file. Every failure (reading, parsing, the format, the file's shape) shows
 * "Could not open NAME: ..." and loads nothing. Mesh bodies that do not decode are the exception: the part,
 * its drawings and settings open without them and without the file's path, so the damaged file, meshes and
 * all, is never saved over.
 */
export async function openPartFile(path: string, files: FileCommands, to: OpenTargets): Promise<OpenOutcome> {
  let opened: ReturnType<typeof readPartFile>;
  try {
    opened = readPartFile(await files.loadText(path), path);
  } catch (e) {
    to.toast(couldNotOpenText(path, e), 'error');
    return 'failed';
  }
  if (to.land && !to.land()) return 'dropped';
  if (opened.kind === 'assembly') return to.loadAssembly(opened.data, path) ? 'opened' : 'failed';
  const damaged = opened.meshError !== undefined;
  to.loadDocument(opened.doc, damaged ? null : path);
  to.loadDrawings(opened.drawings, opened.projection);
  to.loadMeshes(opened.meshes);
  if (damaged) to.toast(meshesLeftOutText(path, opened.meshError), 'error');
  else setTimeout(() => to.fit(), FIT_DELAY_MS);
  return 'opened';
}

/** Writes the part file; throws the writer's or the core's error for the caller's toast. */
export async function savePartFile(
  path: string,
  data: DocumentData,
  drawings: readonly DrawingSheet[],
  meshes: readonly MeshBody[],
  files: FileCommands,
): Promise<void> {
  await files.saveText(path, partFileText(data, drawings, meshes));
}

/** What kind of failure a save met, read from the system error's number that the core's texts end with. */
export type SaveFailure = 'permission' | 'missingFolder' | 'diskFull' | 'other';

const FAILURE_OF_ERRNO: Record<number, SaveFailure> = {
  1: 'permission', // EPERM
  13: 'permission', // EACCES
  30: 'permission', // EROFS
  2: 'missingFolder', // ENOENT
  20: 'missingFolder', // ENOTDIR
  28: 'diskFull', // ENOSPC
  122: 'diskFull', // EDQUOT
};

export function saveFailureKind(msg: string): SaveFailure {
  const m = /\(os error (\d+)\)\s*$/.exec(msg);
  return (m && FAILURE_OF_ERRNO[Number(m[1])]) || 'other';
}

/** The toast of a failed save: a refused write, a missing folder and a full disk each say what to do. */
export function saveErrorText(e: unknown, path: string): string {
  const msg = errorText(e);
  switch (saveFailureKind(msg)) {
    case 'permission':
      return `Save failed: you may not write to ${path}. Save in a folder of your own, or change the permissions of the file or its folder.`;
    case 'missingFolder':
      return `Save failed: the folder of ${path} does not exist. Choose an existing folder.`;
    case 'diskFull':
      return `Save failed: the disk is full, so ${path} was not written. Free some space or save on another disk.`;
    case 'other':
      return `Save failed: ${msg}`;
  }
}
