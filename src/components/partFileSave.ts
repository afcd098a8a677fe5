// The part file's text for a save. A part whose environments hold large arrays (a scan of millions of
// triangles) is written by a worker, piece by piece as the page asks for the next, telling how far it has come;
// each piece goes to the host from the worker as it is made, ahead of the save, and the save then names the pieces
// sent in place of the text. Neither the page nor the worker holds the whole text, the page's thread carries none
// of it and goes on drawing and answering, and the making of the next piece overlaps the sending of the last. The
// page sends only the arrays across. A small part, or a page where no worker can start, has its text built here.
import {
  beginUpload,
  endUpload,
  sendingJson,
  uploadPiece,
  type CallAddress,
  type FileText,
  type SentText,
} from '../kernel/api';
import { partFileText, wordBytes } from '../model/partFile';
import { PIECE_CHARS } from '../model/partFileStream';
import type { DocumentData } from '../model/types';
import { WORDS_AT, type SaveAnswer, type SaveRequest, type SentAnswer, type WordsShape } from './partFileSaveMessages';
import { workerStarter } from '../lib/workerCode';
import { nextTask } from '../lib/idle';

const startSaveWorker = workerStarter(() => import('./partFileSave.worker?worker&inline'));

/** The size of a part's arrays from which its text is built off the page's thread. */
export const OFF_THREAD_BYTES = 1 << 20;

/** A text a worker made and the page sent ahead, until `close` ends the worker and lets go of what was sent. */
export interface WorkerText extends SentText {
  close(): void;
}

/** How many values of an array cross to the worker at a time: a megabyte, copied in a moment. */
const WORDS_PIECE = 1 << 18;

type Words = Float32Array | Uint32Array;
const isWords = (v: unknown): v is Words =>
  ArrayBuffer.isView(v) && /^\[object (Float32|Uint32)Array\]$/.test(Object.prototype.toString.call(v));

/** The keys with each 32-bit array replaced by its place in `words`, where it is put. */
function withoutWords(value: unknown, words: Words[]): unknown {
  if (isWords(value)) {
    words.push(value);
    return { [WORDS_AT]: words.length - 1 };
  }
  if (Array.isArray(value)) return value.map((v) => withoutWords(v, words));
  if (typeof value !== 'object' || value === null) return value;
  return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, withoutWords(v, words)]));
}

/** A request of the worker, but for the number its answer comes back with. */
type Asking = SaveRequest extends infer R ? (R extends { id: number } ? Omit<R, 'id'> : never) : never;
type Answered = Exclude<SaveAnswer, { encoded: number }>;

interface SaveWorker {
  /** Sends a request; its answer (null: none will come, the worker stopped). */
  ask(m: Asking): Promise<Answered | null>;
  /** Sends a request that has no answer of its own; false when it could not be sent. */
  post(m: SaveRequest, transfer: Transferable[]): boolean;
  close(): void;
}

/** The worker, each request answered by the answer that carries its number. */
async function saveWorker(encoded: (bytes: number) => void): Promise<SaveWorker | null> {
  const worker = await startSaveWorker();
  if (!worker) return null;
  const waiting = new Map<number, (a: Answered | null) => void>();
  let asked = 0;
  const stopped = () => {
    const all = [...waiting.values()];
    waiting.clear();
    for (const w of all) w(null);
  };
  worker.onmessage = (e: MessageEvent<SaveAnswer>) => {
    const a = e.data;
    if ('encoded' in a) return encoded(a.encoded);
    const w = waiting.get(a.id);
    waiting.delete(a.id);
    w?.(a);
  };
  // a worker that cannot load or run: no answer
  worker.onerror = stopped;
  worker.onmessageerror = stopped;
  return {
    ask: (m) =>
      new Promise((resolve) => {
        const id = ++asked;
        waiting.set(id, resolve);
        try {
          worker.postMessage({ ...m, id });
        } catch {
          waiting.delete(id);
          resolve(null);
        }
      }),
    post: (m, transfer) => {
      try {
        worker.postMessage(m, transfer);
        return true;
      } catch {
        stopped();
        return false;
      }
    },
    close: () => {
      stopped();
      worker.terminate();
    },
  };
}

/** The part handed to the worker: the keys first, then each array in pieces, a moment apart; its answer. */
async function buildIn(
  worker: SaveWorker,
  data: DocumentData,
  shares: Readonly<Record<string, unknown>>,
  pieceChars: number,
): Promise<Answered | null> {
  const words: Words[] = [];
  const keys = withoutWords(shares, words) as Record<string, unknown>;
  const shapes: WordsShape[] = words.map((w) => ({
    floats: Object.prototype.toString.call(w) === '[object Float32Array]',
    length: w.length,
  }));
  const built = worker.ask({ kind: 'build', data, shares: keys, words: shapes, pieceChars });
  for (let index = 0; index < words.length; index++) {
    for (let at = 0; at < words[index].length; at += WORDS_PIECE) {
      await nextTask();
      const values = words[index].slice(at, at + WORDS_PIECE);
      if (!worker.post({ kind: 'words', index, at, values }, [values.buffer])) return built;
    }
  }
  return built;
}

/**
 * The host's answer to a call the worker sent, as a fetch of the page's own gives it; thrown as a fetch that
 * reached no host throws.
 */
function responseOf(a: Answered | null): Response {
  if (a && 'answer' in a) {
    const { status, type, body }: SentAnswer = a.answer;
    return new Response(body, { status, headers: { 'Content-Type': type } });
  }
  throw new TypeError(a && 'unreachable' in a ? a.unreachable : 'the part file was not sent');
}

/** Why a text could not be sent in pieces: the writer stopped. */
class NotSent extends Error {}

/**
 * The worker's pieces of the text sent from the worker to a new upload, each as it is made, the next made while
 * the last goes; the upload's name once all are in. Null when the worker stopped answering (nothing of the upload
 * is kept).
 */
async function sendPieces(worker: SaveWorker): Promise<string | null> {
  const upload = await beginUpload();
  try {
    let next = worker.ask({ kind: 'next', piece: 0 });
    for (let index = 0; ; index++) {
      const a = await next;
      if (!a) throw new NotSent('the part file’s writer stopped');
      if ('error' in a) throw new Error(a.error);
      if (!('piece' in a)) return upload;
      let following: Promise<Answered | null> | null = null;
      await uploadPiece(upload, index, async (to: CallAddress, args: Record<string, unknown>) => {
        const sent = worker.ask({ kind: 'send', piece: index, to, args });
        // asked after the piece's call, so the worker makes the next piece while this one travels
        following ??= worker.ask({ kind: 'next', piece: index + 1 });
        return responseOf(await sent);
      });
      next = following ?? worker.ask({ kind: 'next', piece: index + 1 });
    }
  } catch (e) {
    void endUpload(upload).catch(() => undefined);
    if (e instanceof NotSent) return null;
    throw e;
  }
}

/**
 * The part file's text for a save of `data` with the environments' keys `shares`: the text itself, or, for a
 * part with large arrays, one already sent to the host in pieces that the save names (`close` it when the save
 * is over). `encoded` is told the bytes of the arrays done, of `total`; a piece holds about `pieceChars`
 * characters. Throws the text's fault (a number that is not finite) or the host's refusal of a piece.
 */
export async function partTextFor(
  data: DocumentData,
  shares: Readonly<Record<string, unknown>>,
  encoded: (done: number, total: number) => void = () => {},
  pieceChars = PIECE_CHARS,
): Promise<FileText> {
  const total = wordBytes(shares);
  const here = () => partFileText(data, shares);
  if (total < OFF_THREAD_BYTES || typeof Worker === 'undefined') return here();
  let done = 0;
  const worker = await saveWorker((bytes) => encoded((done += bytes), total));
  if (!worker) return here();
  const built = await buildIn(worker, data, shares, pieceChars);
  if (!built || !('built' in built)) {
    worker.close();
    if (built && 'error' in built) throw new Error(built.error);
    return here();
  }
  let upload: string | null;
  try {
    upload = await sendPieces(worker);
  } catch (e) {
    worker.close();
    throw e;
  }
  if (upload === null) {
    worker.close();
    return here();
  }
  const sent = upload;
  const text: WorkerText = {
    send: (to: CallAddress, args: Record<string, unknown>) => sendingJson({ ...args, upload: sent })(to),
    async sha256(): Promise<string | null> {
      const a = await worker.ask({ kind: 'sha256' });
      return a && 'sha256' in a ? a.sha256 : null;
    },
    close: () => {
      worker.close();
      void endUpload(sent).catch(() => undefined);
    },
  };
  return text;
}

/** Ends the worker of a text a worker made, and lets go of its pieces; nothing for a text built here. */
export function closeText(text: FileText): void {
  if (typeof text !== 'string' && 'close' in text) (text as WorkerText).close();
}
