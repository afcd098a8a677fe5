// A part file's text in pieces of a few megabytes, made one after another as a writer takes them: joined, the
// very text of `partFileText`, made without ever holding the whole of it (a scan of millions of triangles).
import { wordsBase64Pieces } from '../lib/base64';
import { isWords, partFileRecord } from './partFile';
import type { DocumentData } from './types';

/** About how many characters a piece holds. */
export const PIECE_CHARS = 4 << 20;

type Words = Float32Array | Uint32Array;

/** A text to stand for each array in the record's JSON, made anew for each record so no string of it holds one. */
function freshMark(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return `\u0000words-${Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('')}-`;
}

function count(text: string, part: string): number {
  let n = 0;
  for (let at = text.indexOf(part); at >= 0; at = text.indexOf(part, at + part.length)) n++;
  return n;
}

/**
 * The record's JSON with each 32-bit array written as a mark and its place in `words`; `quoted` is how a mark
 * begins in the JSON text. A mark found anywhere but where an array stands makes a new one.
 */
function markedJson(record: Record<string, unknown>): { json: string; words: Words[]; quoted: string } {
  for (;;) {
    const mark = freshMark();
    const words: Words[] = [];
    const json = JSON.stringify(record, (_key, value: unknown) =>
      isWords(value) ? `${mark}${words.push(value) - 1}` : value,
    );
    const quoted = JSON.stringify(mark).slice(0, -1);
    if (count(json, quoted) === words.length) return { json, words, quoted };
  }
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

/** Texts gathered into pieces of about `size` characters, never cut between the two halves of a character. */
class Gather {
  private parts: string[] = [];
  private length = 0;

  constructor(private readonly size: number) {}

  *add(text: string): Generator<string> {
    while (text.length > 0) {
      const room = this.size - this.length;
      if (text.length < room) {
        this.parts.push(text);
        this.length += text.length;
        return;
      }
      let cut = room;
      if (cut > 0 && isHighSurrogate(text.charCodeAt(cut - 1))) cut--;
      this.parts.push(text.slice(0, cut));
      text = text.slice(cut);
      yield this.take();
    }
  }

  take(): string {
    const piece = this.parts.join('');
    this.parts = [];
    this.length = 0;
    return piece;
  }

  get empty(): boolean {
    return this.length === 0;
  }
}

/**
 * The part file's text of `data` with the environments' keys `shares`, in pieces of about `size` characters (none
 * empty): each made when it is asked for, so a writer that sends each as it comes never holds the whole text.
 * `encoded` is told the bytes of the arrays done, piece by piece. Throws what `partFileRecord` throws, before the
 * first piece.
 */
export function partFilePieces(
  data: DocumentData,
  shares: Readonly<Record<string, unknown>> = {},
  encoded?: (bytes: number) => void,
  size = PIECE_CHARS,
): Generator<string> {
  const { json, words, quoted } = markedJson(partFileRecord(data, shares));
  return (function* () {
    const out = new Gather(Math.max(2, size));
    let from = 0;
    for (let at = json.indexOf(quoted); at >= 0; at = json.indexOf(quoted, from)) {
      const close = json.indexOf('"', at + quoted.length);
      const index = Number(json.slice(at + quoted.length, close));
      yield* out.add(json.slice(from, at + 1));
      for (const piece of wordsBase64Pieces(words[index], encoded)) yield* out.add(piece);
      from = close;
    }
    yield* out.add(json.slice(from));
    if (!out.empty) yield out.take();
  })();
}
