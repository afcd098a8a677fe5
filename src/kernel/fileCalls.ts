// The host's file commands: texts and bytes read and written, a file's stamp and identity, the checked save.
import type { CallAddress } from './hostSession';
import { invoke, invokeBytes, invokeSent } from './pageHost';
import type { Arrived } from './transport';

export function saveText(path: string, text: string): Promise<void> {
  return invoke<void>('save_text', { path, text });
}
export function loadText(path: string): Promise<string> {
  return invoke<string>('load_text', { path });
}
/** `load_text`'s answer undecoded: the file's text as a JSON string, in UTF-8 bytes. */
export function loadTextBytes(path: string, arrived: Arrived): Promise<ArrayBuffer> {
  return invokeBytes('load_text', { path }, arrived);
}
export function saveBase64(path: string, data: string): Promise<void> {
  return invoke<void>('save_base64', { path, data });
}
export function loadBytes(path: string): Promise<ArrayBuffer> {
  return invoke<ArrayBuffer>('load_bytes', { path });
}

/**
 * What the file at `path` is (its size, time and identity, as one text to compare whole), or null when no file
 * stands there.
 */
export function fileStamp(path: string): Promise<string | null> {
  return invoke<string | null>('file_stamp', { path });
}

/**
 * What names one file whatever its path says: "file:DEVICE:INODE" of the file the path leads to (through symlinks,
 * hard links and bind mounts alike), or "name:" and its one absolute name where no file stands yet.
 */
export function fileIdentity(path: string): Promise<string> {
  return invoke<string>('file_identity', { path });
}

/**
 * Which folder entry a write to `path` replaces ("entry:" and the folder's device, inode and the name): one for every
 * path to one place (links followed, a bind mount), another for a hard link, whose other name keeps its version.
 */
export function fileEntry(path: string): Promise<string> {
  return invoke<string>('file_entry', { path });
}

/**
 * A file's text too large to build on the page's thread: whoever built it (a worker) sent it to the host ahead
 * in pieces (`uploadPiece`) and sends the call that names them, beside the other arguments, handing back the
 * host's answer as a response, its seal with it.
 */
export interface SentText {
  send(to: CallAddress, args: Record<string, unknown>): Promise<Response>;
  /** The SHA-256 of the text's bytes in hex, null where it cannot be made. */
  sha256(): Promise<string | null>;
}

/** A file's text as a save writes it: a text, or one sent by whoever built it. */
export type FileText = string | SentText;

/** A new upload's name: where the pieces of a large file's text go ahead of its save. */
export function beginUpload(): Promise<string> {
  return invoke<string>('save_upload_begin', {});
}

/**
 * The piece numbered `index` (from 0) of the upload's text, its call sent by whoever holds the piece (`send`, given
 * the address and the arguments but the text); the host refuses one out of order.
 */
export function uploadPiece(
  upload: string,
  index: number,
  send: (to: CallAddress, args: Record<string, unknown>) => Promise<Response>,
): Promise<void> {
  return invokeSent<void>('save_upload_piece', { upload, index }, send);
}

/** Lets go of an upload (nothing when the host already did, as after a save that wrote it). */
export function endUpload(upload: string): Promise<void> {
  return invoke<void>('save_upload_end', { upload });
}

/**
 * The answer of `saveTextChecked`: written, with the new file's stamp; or not, with the stamp of the version found
 * instead (null: none), and how many other names (hard links) the file has when those kept it.
 */
export type CheckedSave =
  { written: true; stamp: string } | { written: false; found: string | null; otherNames?: number };

/** What else a checked save takes. */
export interface SaveChecks {
  /**
   * The SHA-256 (lower-case hex) of the bytes of this document's earlier save whose answer never came: a file
   * holding them is the expected one.
   */
  sentSha256?: string;
  /** The user agreed that the file's other names (hard links) keep the old version. */
  splitLinks?: boolean;
}

/**
 * Writes the text as `saveText` does, but only in place of the version of stamp `expect` (an empty text: no file
 * may stand there; null: whatever stands there). The version replaced is judged after the replacement and put back when it was not the
 * expected one.
 */
export function saveTextChecked(
  path: string,
  text: FileText,
  expect: string | null,
  checks: SaveChecks = {},
): Promise<CheckedSave> {
  const args = { path, expect, sentSha256: checks.sentSha256 ?? null, splitLinks: checks.splitLinks ?? false };
  if (typeof text !== 'string') return invokeSent<CheckedSave>('save_text_checked', args, (to, a) => text.send(to, a));
  return invoke<CheckedSave>('save_text_checked', { ...args, text });
}

/** Converts an Inventor part or assembly to STEP; the STEP file's path. */
export function convertInventor(path: string): Promise<string> {
  return invoke<string>('convert_inventor', { path });
}
