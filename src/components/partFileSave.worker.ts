// The part file's writer off the page's thread: a large part's text built here (its mesh arrays' Base64 text
// most of it) and sent to the host from here, so the page goes on drawing and answering while it is saved.
// Messages in: "build" with the document and the environments' keys, each 32-bit array in them replaced by its
// place; "words", the arrays in pieces, each of which the page copies in a moment of its own, so that copying
// them never holds the page (once all have come the text is built, told back piece by piece as the arrays are
// encoded, then built or the fault's text); "send" with the call's address and other arguments, as often as the
// save needs (a second time after the user agreed to replace a changed file), each sealed for the page's channel
// with its host where the address says so and answered with the host's response as it came (sealed too), or the
// words of a call that reached no host.
import { partFileText } from '../model/partFile';
import type { DocumentData } from '../model/types';
import { errorText } from '../lib/errors';
import { requestBody } from '../kernel/channel';
import { WORDS_AT, type SaveAnswer, type SaveRequest } from './partFileSaveMessages';

const utf8 = new TextEncoder();
/** The text as a JSON string, in UTF-8: the `text` argument of every call that sends it. */
let literal: Uint8Array | null = null;
/** The SHA-256 of the text's own bytes (as the file holds them), in hex; null where it cannot be made. */
let digest: Promise<string | null> = Promise.resolve(null);

async function sha256Of(bytes: Uint8Array<ArrayBuffer>): Promise<string | null> {
  try {
    const d = await crypto.subtle.digest('SHA-256', bytes);
    return Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('');
  } catch {
    return null;
  }
}

const answer = (a: SaveAnswer) => self.postMessage(a);

/** The call's body: its other arguments, then the text. */
function body(args: Record<string, unknown>, text: Uint8Array): Uint8Array<ArrayBuffer> {
  const head = Object.entries(args).map(([k, v]) => `${JSON.stringify(k)}:${JSON.stringify(v)},`);
  const before = utf8.encode(`{${head.join('')}"text":`);
  const out = new Uint8Array(before.length + text.length + 1);
  out.set(before);
  out.set(text, before.length);
  out[out.length - 1] = 0x7d; // }
  return out;
}

/** The part being put together: its keys with the arrays' places, the arrays, and the words still to come. */
let pending: {
  data: DocumentData;
  shares: Record<string, unknown>;
  words: (Float32Array | Uint32Array)[];
  left: number;
} | null = null;

/** The keys with each array put in its place. */
function withWords(value: unknown, words: (Float32Array | Uint32Array)[]): unknown {
  if (Array.isArray(value)) return value.map((v) => withWords(v, words));
  if (typeof value !== 'object' || value === null) return value;
  const at = (value as Record<string, unknown>)[WORDS_AT];
  if (typeof at === 'number') return words[at];
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, withWords(v, words)]));
}

function build(): void {
  if (!pending || pending.left > 0) return;
  const { data, shares, words } = pending;
  pending = null;
  try {
    const text = partFileText(data, withWords(shares, words) as Record<string, unknown>, (bytes) =>
      answer({ encoded: bytes }),
    );
    literal = utf8.encode(JSON.stringify(text));
    // kept for a save whose answer never comes: the next save tells the host the file may hold these bytes
    digest = sha256Of(utf8.encode(text));
    answer({ built: literal.length });
  } catch (err) {
    answer({ error: errorText(err) });
  }
}

self.onmessage = async (e: MessageEvent<SaveRequest>) => {
  const m = e.data;
  if (m.kind === 'build') {
    const words = m.words.map((w) => (w.floats ? new Float32Array(w.length) : new Uint32Array(w.length)));
    pending = { data: m.data, shares: m.shares, words, left: m.words.reduce((n, w) => n + w.length, 0) };
    build();
    return;
  }
  if (m.kind === 'words') {
    if (!pending) return;
    pending.words[m.index].set(m.values, m.at);
    pending.left -= m.values.length;
    build();
    return;
  }
  if (m.kind === 'sha256') {
    answer({ sha256: await digest });
    return;
  }
  if (!literal) {
    answer({ error: 'the part file was not built' });
    return;
  }
  let res: Response;
  let bytes: ArrayBuffer;
  try {
    const sent = await requestBody(m.to.seal, body(m.args, literal));
    res = await fetch(m.to.url, { method: 'POST', headers: m.to.headers, body: sent });
    bytes = await res.arrayBuffer();
  } catch (err) {
    answer({ unreachable: errorText(err) });
    return;
  }
  // the host's answer goes back as it came, sealed: the page believes none that does not open under its channel
  const type = res.headers.get('Content-Type') ?? '';
  self.postMessage({ answer: { status: res.status, type, body: bytes } } satisfies SaveAnswer, { transfer: [bytes] });
};
