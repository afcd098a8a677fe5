// How a command travels: its arguments into a request through the host session, in the order the page made the
// calls, and the host's answer back into a value (JSON, or raw bytes as an ArrayBuffer).
import type { Arrived, CallAddress, HostSession } from './hostSession';

export type { Arrived } from './hostSession';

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
    return this.inOrder(command, async () =>
      (await this.session.request(`/ipc/${command}`, args, undefined, arrived)).arrayBuffer(),
    );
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

async function answerOf<T>(res: Response): Promise<T> {
  const type = res.headers.get('Content-Type') ?? '';
  if (type.startsWith('application/octet-stream')) return (await res.arrayBuffer()) as T;
  const text = await res.text();
  return (text ? JSON.parse(text) : null) as T;
}
