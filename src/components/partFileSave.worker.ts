// The part file's writer off the page's thread: a large part's text (its mesh arrays' Base64 text most of it)
// made here piece by piece, each piece when the page asks for the next and sent to the host from here when the
// page hands over the call that carries it, so neither side ever holds the whole text and the page goes on drawing
// and answering while the part is saved.
// Messages in: "build" with the document and the environments' keys, each 32-bit array in them replaced by its
// place; "words", the arrays in pieces, each of which the page copies in a moment of its own, so that copying
// them never holds the page (once all have come, the answer is built or the fault's text); "next", answered with
// the size of the next piece, made and kept here (the arrays' bytes encoded for it told before it), or the text's
// end; "send" with a kept piece's number, the call's address and its other arguments, answered with the host's
// response as it came (sealed) or the words of a call that reached no host; "sha256", the digest of the whole text, made again for a
// save whose answer never came.
import { partFileText } from '../model/partFile';
import { partFilePieces } from '../model/partFileStream';
import type { DocumentData } from '../model/types';
import { errorText } from '../lib/errors';
import { requestBody } from '../kernel/channel';
import { WORDS_AT, type SaveAnswer, type SaveRequest } from './partFileSaveMessages';

type Words = Float32Array | Uint32Array;

const answer = (a: SaveAnswer) => self.postMessage(a);
const utf8 = new TextEncoder();

/** The part being put together: its keys with the arrays' places, the arrays, and the words still to come. */
let pending: {
  id: number;
  data: DocumentData;
  shares: Record<string, unknown>;
  words: Words[];
  left: number;
  pieceChars: number;
} | null = null;
/** The part once whole, the pieces of its text still to make, and those made and not yet sent, by number. */
let part: { data: DocumentData; shares: Record<string, unknown> } | null = null;
let pieces: Generator<string> | null = null;
const made = new Map<number, string>();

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
  const { id, data, shares, words, pieceChars } = pending;
  pending = null;
  part = { data, shares: withWords(shares, words) as Record<string, unknown> };
  try {
    pieces = partFilePieces(part.data, part.shares, (bytes) => answer({ encoded: bytes }), pieceChars);
    answer({ id, built: true });
  } catch (err) {
    answer({ id, error: errorText(err) });
  }
}

/** The call's body: its other arguments, then the piece as its text. */
function body(args: Record<string, unknown>, piece: string): Uint8Array<ArrayBuffer> {
  const head = Object.entries(args).map(([k, v]) => `${JSON.stringify(k)}:${JSON.stringify(v)},`);
  return utf8.encode(`{${head.join('')}"text":${JSON.stringify(piece)}}`);
}

async function send(m: Extract<SaveRequest, { kind: 'send' }>): Promise<SaveAnswer> {
  const piece = made.get(m.piece);
  if (piece === undefined) return { id: m.id, error: `piece ${m.piece} of the part file was not made` };
  // kept until a later piece goes: a call the host refused before it ran is sent again
  for (const n of made.keys()) if (n < m.piece) made.delete(n);
  let res: Response;
  let bytes: ArrayBuffer;
  try {
    // sealed for the page's channel with its host where the address says so, as the page's own calls are
    const sealed = await requestBody(m.to.seal, body(m.args, piece));
    res = await fetch(m.to.url, { method: 'POST', headers: m.to.headers, body: sealed });
    bytes = await res.arrayBuffer();
  } catch (err) {
    return { id: m.id, unreachable: errorText(err) };
  }
  // the host's answer goes back as it came, sealed: the page believes none that does not open under its channel
  return { id: m.id, answer: { status: res.status, type: res.headers.get('Content-Type') ?? '', body: bytes } };
}

async function sha256(): Promise<string | null> {
  if (!part) return null;
  try {
    const d = await crypto.subtle.digest('SHA-256', utf8.encode(partFileText(part.data, part.shares)));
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
      const left = m.words.reduce((n, w) => n + w.length, 0);
      pending = { id: m.id, data: m.data, shares: m.shares, words, left, pieceChars: m.pieceChars };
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
        answer({ id: m.id, error: 'the part file was not built' });
        return;
      }
      try {
        const next = pieces.next();
        if (next.done) answer({ id: m.id, end: true });
        else {
          made.set(m.piece, next.value);
          answer({ id: m.id, piece: m.piece, chars: next.value.length });
        }
      } catch (err) {
        answer({ id: m.id, error: errorText(err) });
      }
      return;
    }
    case 'send': {
      const sent = await send(m);
      self.postMessage(sent, 'answer' in sent ? { transfer: [sent.answer.body] } : {});
      return;
    }
    case 'sha256':
      answer({ id: m.id, sha256: await sha256() });
      return;
  }
};
