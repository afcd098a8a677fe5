// Opening and saving a part file against the file commands and the stores, given as plain functions,
// so that the order of the steps (everything checked before anything is loaded) is kept in one place.
import type { MeshEntryLike } from '../mesh/codec';
import { openFailedText, partFileText, readFailedText, readPartFile } from './partFile';
import type { DocumentData, DrawingSheet, MeshBody } from './types';

/** The core's file commands. */
export interface FileCommands {
  loadText(path: string): Promise<string>;
  saveText(path: string, text: string): Promise<void>;
}

/** Where an opened file goes. */
export interface OpenTargets {
  loadDocument(doc: DocumentData, path: string): void;
  /** The drawing sheets (first one active), the default projection of new sheets; the drawing history cleared. */
  loadDrawings(sheets: DrawingSheet[], projection: 'first' | 'third'): void;
  /** Replaces the mesh bodies, none selected. */
  loadMeshes(meshes: MeshEntryLike[]): void;
  loadAssembly(data: Record<string, unknown>, path: string): void;
  toast(text: string, level: 'info' | 'error'): void;
  /** Asks the 3D view to zoom to fit. */
  fit(): void;
}

export const FIT_DELAY_MS = 300;

/**
 * Reads and opens one file. Every failure (reading, parsing, the format, the file's shape, a mesh that
 * does not decode) shows "Open failed: ..." and loads nothing. Resolves whether the file was opened.
 */
export async function openPartFile(path: string, files: FileCommands, to: OpenTargets): Promise<boolean> {
  let text: string;
  try {
    text = await files.loadText(path);
  } catch (e) {
    to.toast(readFailedText(e), 'error');
    return false;
  }
  let opened: ReturnType<typeof readPartFile>;
  try {
    opened = readPartFile(text, path);
  } catch (e) {
    to.toast(openFailedText(e), 'error');
    return false;
  }
  if (opened.kind === 'assembly') {
    to.loadAssembly(opened.data, path);
    return true;
  }
  to.loadDocument(opened.doc, path);
  to.loadDrawings(opened.drawings, opened.projection);
  to.loadMeshes(opened.meshes);
  setTimeout(() => to.fit(), FIT_DELAY_MS);
  return true;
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

const BLOCKING_FOLDER = /[\\/](documents|desktop|pictures)[\\/]/i;

/** The toast of a failed save; a save that the system's controlled folder access blocked says so. */
export function saveErrorText(e: unknown, path: string): string {
  const msg = e instanceof Error ? e.message : String(e);
  const lower = msg.toLowerCase();
  if (
    lower.includes('os error 5') ||
    lower.includes('denied') ||
    (BLOCKING_FOLDER.test(path) && lower.includes('not found'))
  ) {
    return `Windows blocked saving to ${path}. Allow Korvel in Windows Security > Ransomware protection > Controlled folder access, or save on another drive.`;
  }
  return `Save failed: ${msg}`;
}
