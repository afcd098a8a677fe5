// How a command travels: its arguments into a request through the host session, in the order the page made the
// calls, and the host's answer back into a value (JSON, or raw bytes as an ArrayBuffer).
import { nextTask } from '../lib/idle';
import type { CallAddress, HostSession } from './hostSession';

/** How much of an answer has arrived: bytes so far, and all of them when the host says (null otherwise). */
export type Arrived = (bytes: number, total: number | null) => void;

// Commands the host answers at once, in place. A webview's message channel delivers calls in the order they
// were made; separate HTTP requests may overtake each other on the host's threads (a splash step after the
// next one, a rebuild before the step that announced it). So every call waits until the in-place calls made
// before it were answered; a long rebuild never holds up the calls after it.
const IN_PLACE = new Set([
  'save_text',
  'save_text_checked',
  'file_stamp',
  'file_identity',
  'file_entry',
  'load_text',
  'save_base64',
  'load_bytes',
  'splash_status',
  'app_ready',
  'update_restart',
]);

/** The page's calls to its host's commands, through its session; one per page, for its life. */
export class Transport {
  /** Settles once every in-place call made so far was answered. */
  private inPlaceCalls: Promise<unknown> = Promise.resolve();

  constructor(private readonly session: HostSession) {}

  /** Calls a core command with its named arguments (optional ones sent as null, never left out). */
  invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.inOrder(command, async () => answerOf<T>(await this.session.request(`/ipc/${command}`, args)));
  }

  /**
   * Calls a core command and answers its body as bytes, undecoded, told as it arrives: for an answer large
   * enough that decoding it belongs off the page's thread (a large part file's text).
   */
  invokeBytes(command: string, args: Record<string, unknown>, arrived: Arrived): Promise<ArrayBuffer> {
    return this.inOrder(command, async () => bodyBytes(await this.session.request(`/ipc/${command}`, args), arrived));
  }

  /** A command whose request another sends (`send`, given `args` but for what it adds), answered and ordered as `invoke`'s. */
  invokeSent<T>(
    command: string,
    args: Record<string, unknown>,
    send: (to: CallAddress, args: Record<string, unknown>) => Promise<Response>,
  ): Promise<T> {
    return this.inOrder(command, async () =>
      answerOf<T>(await this.session.request(`/ipc/${command}`, args, (to) => send(to, args))),
    );
  }

  private inOrder<T>(command: string, call: () => Promise<T>): Promise<T> {
    const done = this.inPlaceCalls.then(call);
    if (IN_PLACE.has(command)) this.inPlaceCalls = done.catch(() => undefined);
    return done;
  }
}

/** How long an answer's reading holds the page's thread at most before the page may draw and answer, ms. */
export const READ_SLICE_MS = 30;

/**
 * An answer's body read chunk by chunk into one buffer, each chunk told. With its length known the buffer is made
 * first and each chunk goes into it as it comes: joining the chunks at the end held the page for most of a second
 * on a large file.
 */
async function bodyBytes(res: Response, arrived: Arrived): Promise<ArrayBuffer> {
  const length = Number(res.headers.get('Content-Length'));
  const total = Number.isSafeInteger(length) && length > 0 ? length : null;
  if (!res.body) {
    const whole = await res.arrayBuffer();
    arrived(whole.byteLength, total);
    return whole;
  }
  let out: Uint8Array<ArrayBuffer> | null = total === null ? null : new Uint8Array(total);
  const chunks: Uint8Array[] = [];
  let got = 0;
  const reader = res.body.getReader();
  let since = performance.now();
  for (;;) {
    // chunks that are all there already are read one after another in one task: on a loaded machine a large
    // file's held the page for most of a second
    if (performance.now() - since > READ_SLICE_MS) {
      await nextTask();
      since = performance.now();
    }
    const { done, value } = await reader.read();
    if (done) break;
    if (out && got + value.length <= out.length) out.set(value, got);
    else {
      // more than the length said: the chunks are joined at the end after all
      if (out) chunks.push(out.subarray(0, got));
      out = null;
      chunks.push(value);
    }
    got += value.length;
    arrived(got, total);
  }
  if (out) return got === out.length ? out.buffer : out.slice(0, got).buffer;
  const joined = new Uint8Array(got);
  let at = 0;
  for (const c of chunks) {
    joined.set(c, at);
    at += c.length;
  }
  return joined.buffer;
}

async function answerOf<T>(res: Response): Promise<T> {
  const type = res.headers.get('Content-Type') ?? '';
  if (type.startsWith('application/octet-stream')) return (await res.arrayBuffer()) as T;
  const text = await res.text();
  return (text ? JSON.parse(text) : null) as T;
}
