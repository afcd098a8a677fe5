// Whether a file chosen for Import STEP is a STEP file at all, told before anything is added to the part.
import { loadBytes } from '../kernel/api';
import { lastPathComponent } from '../model/store/document';

const STEP_START = 'ISO-10303-21;';

/** Whether the bytes begin as a STEP file (ISO 10303-21) does, after an optional byte-order mark and white space. */
export function isStepFile(bytes: Uint8Array): boolean {
  let at = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  while (at < bytes.length && (bytes[at] === 0x20 || (bytes[at] >= 0x09 && bytes[at] <= 0x0d))) at++;
  return String.fromCharCode(...bytes.subarray(at, at + STEP_START.length)).toUpperCase() === STEP_START;
}

/**
 * Null when the file at `path` is a STEP file, else the text to show: "NAME is not a STEP file" (an IGES
 * or STL file, say), or the reason the file could not be read.
 */
export async function stepFileProblem(path: string): Promise<string | null> {
  let bytes: Uint8Array;
  try {
    bytes = new Uint8Array(await loadBytes(path));
  } catch (e) {
    return e instanceof Error ? e.message : String(e);
  }
  return isStepFile(bytes) ? null : `${lastPathComponent(path)} is not a STEP file`;
}
