// Whether a file chosen for Import STEP is a STEP file at all, told before anything is added to the part.
import { loadBytes } from '../kernel/api';
import { errorText } from '../lib/errors';
import { lastPathComponent } from '../lib/paths';

const STEP_START = 'ISO-10303-21;';

const isSpace = (b: number) => b === 0x20 || (b >= 0x09 && b <= 0x0d);

/**
 * Whether the bytes begin as a STEP file (ISO 10303-21) does, after an optional byte-order mark, white space
 * and comments ("/* ... *\/"), which the format allows wherever white space may stand and STEP readers skip.
 */
export function isStepFile(bytes: Uint8Array): boolean {
  let at = bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
  for (;;) {
    while (at < bytes.length && isSpace(bytes[at])) at++;
    if (bytes[at] !== 0x2f || bytes[at + 1] !== 0x2a) break;
    const end = indexOfCommentEnd(bytes, at + 2);
    if (end < 0) return false;
    at = end + 2;
  }
  return String.fromCharCode(...bytes.subarray(at, at + STEP_START.length)).toUpperCase() === STEP_START;
}

/** Where the "*\/" closing a comment begins, from `from` on; -1 when the comment never closes. */
function indexOfCommentEnd(bytes: Uint8Array, from: number): number {
  for (let i = from; i + 1 < bytes.length; i++) if (bytes[i] === 0x2a && bytes[i + 1] === 0x2f) return i;
  return -1;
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
    return errorText(e);
  }
  return isStepFile(bytes) ? null : `${lastPathComponent(path)} is not a STEP file`;
}
