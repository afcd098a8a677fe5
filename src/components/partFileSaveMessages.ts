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

/** The host's answer to a call the worker sent, as it came (sealed, from the loopback host): the page opens it. */
export interface SentAnswer {
  status: number;
  type: string;
  body: ArrayBuffer;
}

/** What the page asks; each asking (all but the arrays' pieces) carries a number its answer comes back with. */
export type SaveRequest =
  | {
      kind: 'build';
      id: number;
      data: DocumentData;
      shares: Record<string, unknown>;
      words: WordsShape[];
      pieceChars: number;
    }
  | { kind: 'words'; index: number; at: number; values: Float32Array | Uint32Array }
  | { kind: 'next'; id: number; piece: number }
  | { kind: 'send'; id: number; piece: number; to: CallAddress; args: Record<string, unknown> }
  | { kind: 'sha256'; id: number };

export type SaveAnswer =
  | { encoded: number }
  | { id: number; built: true }
  | { id: number; error: string }
  | { id: number; piece: number; chars: number }
  | { id: number; end: true }
  | { id: number; answer: SentAnswer }
  | { id: number; unreachable: string }
  | { id: number; sha256: string | null };
