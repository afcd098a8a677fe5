// Opening and saving a part file against the file commands and the stores, given as plain functions,
// so that the order of the steps (everything checked before anything is loaded) is kept in one place.
import type { OpenedFile } from '../environments/registry';
import {
  couldNotOpenText,
  leftOutText,
  partFileText,
  readPartFile,
  type OpenedDocument,
  type OpenedPart,
  type ShareReader,
} from './partFile';
import type { DocumentData } from './types';
import { errorText } from '../lib/errors';

/** The core's file commands. */
export interface FileCommands {
  loadText(path: string): Promise<string>;
  saveText(path: string, text: string): Promise<void>;
  /**
   * Reads and checks a file whole (as `readPartFile` does with the text of `loadText`), telling how much of it
   * has arrived (bytes, and all of them when known): the page's reader does it off its thread.
   */
  readPart?(
    path: string,
    arrived: (bytes: number, total: number | null) => void,
    readers: readonly ShareReader[],
    formats: readonly string[],
  ): Promise<OpenedPart | OpenedDocument>;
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
  /** Hands the environments their keys as they read them (drawing sheets, mesh bodies, …). */
  loadShares(file: OpenedFile): void;
  /** Opens an environment's own document (an assembly); false when it opened nothing (its own toast said why). */
  loadDocumentFile(data: Record<string, unknown>, path: string): boolean;
  toast(text: string, level: 'info' | 'error'): void;
  /** Asks the 3D view to zoom to fit. */
  fit(): void;
  /** Told how much of the file has arrived while it is read. */
  arrived?(bytes: number, total: number | null): void;
}

export const FIT_DELAY_MS = 300;

/** How an open ended: the file loaded, refused with a toast, or dropped because its document went away. */
export type OpenOutcome = 'opened' | 'failed' | 'dropped';

/**
 * Reads and opens one file. Every failure (reading, parsing, the format, the file's shape) shows
 * "Could not open NAME: ..." and loads nothing. What an environment's reader leaves out (mesh bodies that do
 * not decode) is the exception: the part, its drawings and settings open without it and without the file's
 * path, so the damaged file, meshes and all, is never saved over.
 */
export async function openPartFile(
  path: string,
  io: FileCommands,
  to: OpenTargets,
  readers: readonly ShareReader[],
  formats: readonly string[],
): Promise<OpenOutcome> {
  let opened: OpenedPart | OpenedDocument;
  try {
    opened = io.readPart
      ? await io.readPart(path, (bytes, total) => to.arrived?.(bytes, total), readers, formats)
      : readPartFile(await io.loadText(path), path, readers, formats);
  } catch (e) {
    to.toast(couldNotOpenText(path, e), 'error');
    return 'failed';
  }
  if (to.land && !to.land()) return 'dropped';
  if (opened.kind === 'document') return to.loadDocumentFile(opened.data, path) ? 'opened' : 'failed';
  const damaged = opened.leftOut.length > 0;
  to.loadDocument(opened.doc, damaged ? null : path);
  to.loadShares(opened.shares);
  if (damaged) to.toast(leftOutText(path, opened.leftOut), 'error');
  else setTimeout(() => to.fit(), FIT_DELAY_MS);
  return 'opened';
}

/**
 * Writes the part file, the environments' keys with it, through `write` (false: the user kept the file as it was);
 * throws the writer's or the core's error for the caller's toast. `build` makes the text (a large part's off the
 * page's thread); a text it hands out is closed once the write is over.
 */
export async function savePartFile<T>(
  path: string,
  data: DocumentData,
  shares: Readonly<Record<string, unknown>>,
  write: (path: string, text: string | T) => Promise<boolean>,
  build: (data: DocumentData, shares: Readonly<Record<string, unknown>>) => Promise<string | T> | string = partFileText,
  close: (text: string | T) => void = () => {},
): Promise<boolean> {
  const text = await build(data, shares);
  try {
    return await write(path, text);
  } finally {
    close(text);
  }
}

/** What kind of failure a save met, read from the system error's number that the core's texts end with. */
export type SaveFailure = 'permission' | 'missingFolder' | 'diskFull' | 'other';

const FAILURE_OF_ERRNO: Record<number, SaveFailure> = {
  1: 'permission', // EPERM
  13: 'permission', // EACCES
  30: 'permission', // EROFS
  2: 'missingFolder', // ENOENT
  28: 'diskFull', // ENOSPC
  122: 'diskFull', // EDQUOT
};

export function saveFailureKind(msg: string): SaveFailure {
  const m = /\(os error (\d+)\)\s*$/.exec(msg);
  return (m && FAILURE_OF_ERRNO[Number(m[1])]) || 'other';
}

/**
 * The toast of a failed save: a refused write, a missing folder and a full disk each say what to do; any other
 * failure (a folder on the path that is a file or a pipe, …) gives the system's own reason after the path.
 */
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
