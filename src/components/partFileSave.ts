// The part file's text for a save. A part whose environments hold large arrays (a scan of millions of
// triangles) is written by a worker: it builds the text, telling how far it has come, and sends the call that
// carries it, so the page goes on drawing and answering meanwhile; the page sends only the arrays across. A
// small part, or a page where no worker can start, has its text built here.
import type { CallAddress, FileText, SentText } from '../kernel/api';
import { partFileText, wordBytes } from '../model/partFile';
import type { DocumentData } from '../model/types';
import { WORDS_AT, type SaveAnswer, type SaveRequest, type WordsShape } from './partFileSaveMessages';
import PartFileSaveWorker from './partFileSave.worker?worker&inline';

/** The size of a part's arrays from which its text is built off the page's thread. */
export const OFF_THREAD_BYTES = 1 << 20;

/** A text a worker built and sends, until `close` ends the worker. */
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

/** A moment for the page to draw and answer between two pieces. */
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

interface SaveWorker {
  /** Sends a request; its answer is the worker's next that is not a piece's progress (null: none will come). */
  ask(m: SaveRequest): Promise<SaveAnswer | null>;
  /** Sends a request that has no answer of its own; false when it could not be sent. */
  post(m: SaveRequest, transfer: Transferable[]): boolean;
  close(): void;
}

/** The worker, each request answered by its next answer that is not a piece's progress. */
function saveWorker(encoded: (bytes: number) => void): SaveWorker | null {
  let worker: Worker;
  try {
    worker = new PartFileSaveWorker();
  } catch {
    return null;
  }
  let waiting: ((a: SaveAnswer | null) => void) | null = null;
  const settle = (a: SaveAnswer | null) => {
    const w = waiting;
    waiting = null;
    w?.(a);
  };
  worker.onmessage = (e: MessageEvent<SaveAnswer>) => {
    if ('encoded' in e.data) encoded(e.data.encoded);
    else settle(e.data);
  };
  // a worker that cannot load or run: no answer
  worker.onerror = () => settle(null);
  worker.onmessageerror = () => settle(null);
  return {
    ask: (m) =>
      new Promise((resolve) => {
        waiting = resolve;
        try {
          worker.postMessage(m);
        } catch {
          settle(null);
        }
      }),
    post: (m, transfer) => {
      try {
        worker.postMessage(m, transfer);
        return true;
      } catch {
        settle(null);
        return false;
      }
    },
    close: () => {
      settle(null);
      worker.terminate();
    },
  };
}

/** The part built by the worker: the keys first, then each array in pieces, a moment apart; its answer. */
async function buildIn(
  worker: SaveWorker,
  data: DocumentData,
  shares: Readonly<Record<string, unknown>>,
): Promise<SaveAnswer | null> {
  const words: Words[] = [];
  const keys = withoutWords(shares, words) as Record<string, unknown>;
  const shapes: WordsShape[] = words.map((w) => ({
    floats: Object.prototype.toString.call(w) === '[object Float32Array]',
    length: w.length,
  }));
  const built = worker.ask({ kind: 'build', data, shares: keys, words: shapes });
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
 * The part file's text for a save of `data` with the environments' keys `shares`: the text itself, or, for a
 * part with large arrays, one a worker built and sends (`close` it when the save is over). `encoded` is told
 * the bytes of the arrays done, of `total`. Throws the text's fault (a number that is not finite).
 */
export async function partTextFor(
  data: DocumentData,
  shares: Readonly<Record<string, unknown>>,
  encoded: (done: number, total: number) => void = () => {},
): Promise<FileText> {
  const total = wordBytes(shares);
  const here = () => partFileText(data, shares);
  if (total < OFF_THREAD_BYTES || typeof Worker === 'undefined') return here();
  let done = 0;
  const worker = saveWorker((bytes) => encoded((done += bytes), total));
  if (!worker) return here();
  const built = await buildIn(worker, data, shares);
  if (!built || !('built' in built)) {
    worker.close();
    if (built && 'error' in built) throw new Error(built.error);
    return here();
  }
  const text: WorkerText = {
    async send(to: CallAddress, args: Record<string, unknown>): Promise<Response> {
      const a = await worker.ask({ kind: 'send', to, args });
      if (a && 'answer' in a) {
        const { status, type, body } = a.answer;
        return new Response(body, { status, headers: { 'Content-Type': type } });
      }
      // as a fetch that reached no host throws
      throw new TypeError(a && 'unreachable' in a ? a.unreachable : 'the part file was not sent');
    },
    async sha256(): Promise<string | null> {
      const a = await worker.ask({ kind: 'sha256' });
      return a && 'sha256' in a ? a.sha256 : null;
    },
    close: () => worker.close(),
  };
  return text;
}

/** Ends the worker of a text a worker sent; nothing for a text built here. */
export function closeText(text: FileText): void {
  if (typeof text !== 'string' && 'close' in text) (text as WorkerText).close();
}
