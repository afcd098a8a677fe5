// The messages between the page and the part file's writer in its worker.
import type { CallAddress } from '../kernel/api';
import type { DocumentData } from '../model/types';

/** Where a 32-bit array stands in the keys the page sends: its place in the list of arrays that follow. */
export const WORDS_AT = '__korvelWordsAt';

/** A 32-bit array that crosses in pieces: its kind and length. */
export interface WordsShape {
  floats: boolean;
  length: number;
}

export type SaveRequest =
  | { kind: 'build'; data: DocumentData; shares: Record<string, unknown>; words: WordsShape[] }
  | { kind: 'words'; index: number; at: number; values: Float32Array | Uint32Array }
  | { kind: 'send'; to: CallAddress; args: Record<string, unknown> }
  | { kind: 'sha256' };

export type SaveAnswer =
  | { encoded: number }
  | { built: number }
  | { error: string }
  | { answer: { status: number; type: string; body: ArrayBuffer } }
  | { sha256: string | null }
  | { unreachable: string };
