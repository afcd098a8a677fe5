// The part file's writer off the page's thread: a large part's text (its mesh arrays' Base64 text most of it)
// made here piece by piece, each piece when the page asks for the next, so the page sends each on to the host as
// it comes and neither side ever holds the whole text while the page goes on drawing and answering.
// Messages in: "build" with the document and the environments' keys, each 32-bit array in them replaced by its
// place; "words", the arrays in pieces, each of which the page copies in a moment of its own, so that copying
// them never holds the page (once all have come, the answer is built or the fault's text); "next", answered with
// the next piece of the text (the arrays' bytes encoded for it told before it) or its end; "sha256", the digest
// of the whole text, made again for a save whose answer never came.
import { partFileText } from '../model/partFile';
import { partFilePieces } from '../model/partFileStream';
import type { DocumentData } from '../model/types';
import { errorText } from '../lib/errors';
import { WORDS_AT, type SaveAnswer, type SaveRequest } from './partFileSaveMessages';

type Words = Float32Array | Uint32Array;

const answer = (a: SaveAnswer) => self.postMessage(a);

/** The part being put together: its keys with the arrays' places, the arrays, and the words still to come. */
let pending: {
  data: DocumentData;
  shares: Record<string, unknown>;
  words: Words[];
  left: number;
  pieceChars: number;
} | null = null;
/** The part once whole, and the pieces of its text still to make. */
let part: { data: DocumentData; shares: Record<string, unknown> } | null = null;
let pieces: Generator<string> | null = null;

/** The keys with each array put in its place. */
function withWords(value: unknown, words: Words[]): unknown {
  if (Array.isArray(value)) return value.map((v) => withWords(v, words));
  if (typeof value !== 'object' || value === null) return value;
  const at = (value as Record<string, unknown>)[WORDS_AT];
  if (typeof at === 'number') return words[at];
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, withWords(v, words)]));
}

function build(): void {
  if (!pending || pending.left > 0) return;
  const { data, shares, words, pieceChars } = pending;
  pending = null;
  part = { data, shares: withWords(shares, words) as Record<string, unknown> };
  try {
    pieces = partFilePieces(part.data, part.shares, (bytes) => answer({ encoded: bytes }), pieceChars);
    answer({ built: true });
  } catch (err) {
    answer({ error: errorText(err) });
  }
}

async function sha256(): Promise<string | null> {
  if (!part) return null;
  try {
    const d = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(partFileText(part.data, part.shares)));
    return Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('');
  } catch {
    return null;
  }
}

self.onmessage = async (e: MessageEvent<SaveRequest>) => {
  const m = e.data;
  switch (m.kind) {
    case 'build': {
      const words = m.words.map((w) => (w.floats ? new Float32Array(w.length) : new Uint32Array(w.length)));
      pending = {
        data: m.data,
        shares: m.shares,
        words,
        left: m.words.reduce((n, w) => n + w.length, 0),
        pieceChars: m.pieceChars,
      };
      build();
      return;
    }
    case 'words':
      if (!pending) return;
      pending.words[m.index].set(m.values, m.at);
      pending.left -= m.values.length;
      build();
      return;
    case 'next': {
      if (!pieces) {
        answer({ error: 'the part file was not built' });
        return;
      }
      try {
        const next = pieces.next();
        answer(next.done ? { end: true } : { piece: next.value });
      } catch (err) {
        answer({ error: errorText(err) });
      }
      return;
    }
    case 'sha256':
      answer({ sha256: await sha256() });
      return;
  }
};
