// The command bridge to the core: every call from the page to the desktop program goes through here.
//
// Commands: `invoke(command, args)` POSTs the JSON arguments to /ipc/<command> on the page's own origin.
// The answer is JSON (null, a list, a record, a string for text results), or raw bytes
// (application/octet-stream, resolved as an ArrayBuffer); any other status rejects with an Error whose
// message is the core's rejection text.
//
// Two hosts serve the page:
// - the desktop program (GTK + WebKitGTK) serves it under the korvel: scheme; it delivers events by
//   calling `window.__korvelEvent(name, payload)` in every page;
// - the loopback host (`korvel --serve`) serves it over http://127.0.0.1 and prints a URL whose fragment
//   carries a per-run token (#token=...). Every /ipc/ request then sends it in the header X-Korvel-Token,
//   and events arrive on a server-sent-event stream (GET /ipc-events, read with fetch so the token can
//   travel in the header). Its dialogs are answered by the page itself when no test hook answers them:
//   the host sends a "korvel-dialog" event and this module asks the user for a path in a prompt.
import { errorText } from '../lib/errors';
import { existsText } from '../lib/paths';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

declare global {
  interface Window {
    __korvelEvent?: (event: string, payload: unknown) => void;
  }
}

const TOKEN_HEADER = 'X-Korvel-Token';

/** The token in a URL fragment such as "#token=abc" or "#a=1&token=abc"; null when there is none. */
export function tokenFromHash(hash: string): string | null {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const token = params.get('token');
  return token ? token : null;
}

function pageLocation(): Location | null {
  return typeof location === 'undefined' ? null : location;
}

/** True inside the desktop program's own window (not a browser page of the loopback host). */
export function inDesktopWindow(): boolean {
  return pageLocation()?.protocol === 'korvel:';
}

function currentToken(): string | null {
  const loc = pageLocation();
  return loc ? tokenFromHash(loc.hash) : null;
}

/** True when the page runs inside the desktop program or the loopback host; false in a plain browser. */
export function hasKernel(): boolean {
  const loc = pageLocation();
  if (!loc) return false;
  return loc.protocol === 'korvel:' || currentToken() !== null;
}

function endpoint(path: string): string {
  const loc = pageLocation();
  return loc ? new URL(path, loc.href).toString() : path;
}

function headers(json: boolean): Record<string, string> {
  const h: Record<string, string> = {};
  if (json) h['Content-Type'] = 'application/json';
  const token = currentToken();
  if (token) h[TOKEN_HEADER] = token;
  return h;
}

/** Calls a core command with its named arguments (optional ones sent as null, never left out). */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return inOrder(command, () => send<T>(command, args));
}

/** How much of an answer has arrived: bytes so far, and all of them when the host says (null otherwise). */
export type Arrived = (bytes: number, total: number | null) => void;

/**
 * Calls a core command and answers its body as bytes, undecoded, told as it arrives: for an answer large
 * enough that decoding it belongs off the page's thread (a large part file's text).
 */
export function invokeBytes(command: string, args: Record<string, unknown>, arrived: Arrived): Promise<ArrayBuffer> {
  return inOrder(command, async () => bodyBytes(await post(command, args), arrived));
}

function inOrder<T>(command: string, call: () => Promise<T>): Promise<T> {
  const done = inPlaceCalls.then(call);
  if (IN_PLACE.has(command)) inPlaceCalls = done.catch(() => undefined);
  return done;
}

// Commands the host answers at once, in place. A webview's message channel delivers calls in the order they
// were made; separate HTTP requests may overtake each other on the host's threads (a splash step after the
// next one, a rebuild before the step that announced it). So every call waits until the in-place calls made
// before it were answered; a long rebuild never holds up the calls after it.
const IN_PLACE = new Set([
  'save_text',
  'save_text_checked',
  'file_stamp',
  'canonical_path',
  'load_text',
  'save_base64',
  'load_bytes',
  'splash_status',
  'app_ready',
  'update_restart',
]);
let inPlaceCalls: Promise<unknown> = Promise.resolve();

// ---- the host's link -------------------------------------------------------------------------

/** The words of a call that found no host: every failed command's toast carries them. */
export const HOST_STOPPED_TEXT = "the program's host stopped; your open documents are kept in this page";
/** The loopback host's refusal of a page whose token it does not know (a host started again with a new one). */
export const WRONG_TOKEN_TEXT = 'missing or wrong token';

/** A call that could not reach the host at all. */
export class HostStopped extends Error {
  constructor(cause: unknown) {
    super(HOST_STOPPED_TEXT, { cause });
    this.name = 'HostStopped';
  }
}

/**
 * How the page reaches its host: "up"; "gone" when a call found nobody at the address; "newToken" when a host
 * answers there but refuses the page's token. Told as the page event "korvel-host" whenever it changes.
 */
export type HostLink = 'up' | 'gone' | 'newToken';
export const HOST_LINK_EVENT = 'korvel-host';
let link: HostLink = 'up';

export function hostLink(): HostLink {
  return link;
}

function linkIs(now: HostLink): void {
  if (now === link) return;
  link = now;
  deliver(HOST_LINK_EVENT, now);
}

/**
 * Points the page at the host printed at `address` ("http://127.0.0.1:PORT/#token=…"), without reloading it:
 * only a host at the page's own address can serve it, so another address answers why it cannot.
 */
export function reconnectTo(address: string): string | null {
  const loc = pageLocation();
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return 'That is no address: paste the whole line the program printed, http:// and all';
  }
  const token = tokenFromHash(url.hash);
  if (!token) return 'The address has no #token=…: paste the whole line the program printed';
  if (!loc || url.origin !== loc.origin)
    return `This page can only go on with a host at ${loc?.origin ?? 'its own address'}: start the program there (korvel --serve --port ${loc?.port ?? ''})`;
  loc.hash = `token=${token}`;
  linkIs('up');
  return null;
}

/** Sends a command; its answer when the core accepted it, else its rejection text thrown. */
function post(command: string, args: Record<string, unknown>): Promise<Response> {
  return answered(() =>
    fetch(endpoint(`/ipc/${command}`), {
      method: 'POST',
      headers: headers(true),
      body: JSON.stringify(args),
    }),
  );
}

/** Where a command goes: its address and the headers it carries (the token among them). */
export interface CallAddress {
  url: string;
  headers: Record<string, string>;
}

/**
 * A file's text too large to build on the page's thread: whoever built it (a worker) sends the call that carries
 * it as the `text` argument, beside the other arguments, and hands back the host's answer as a response.
 */
export interface SentText {
  send(to: CallAddress, args: Record<string, unknown>): Promise<Response>;
}

/** A file's text as a save writes it: a text, or one sent by whoever built it. */
export type FileText = string | SentText;

/** A command whose request another sends (`send`), answered and ordered as `invoke`'s. */
function invokeSent<T>(command: string, send: (to: CallAddress) => Promise<Response>): Promise<T> {
  return inOrder(command, async () =>
    answerOf<T>(await answered(() => send({ url: endpoint(`/ipc/${command}`), headers: headers(true) }))),
  );
}

/** The host's response to a call, or its rejection text thrown; a call that reached no host says so. */
async function answered(call: () => Promise<Response>): Promise<Response> {
  let res: Response;
  try {
    res = await call();
  } catch (e) {
    // a fetch that throws reached no host (refused, reset); it never carries the host's answer
    if (e instanceof TypeError && currentToken() !== null) {
      linkIs('gone');
      throw new HostStopped(e);
    }
    throw new Error(errorText(e), { cause: e });
  }
  if (!res.ok) {
    const text = await res.text();
    if (res.status === 403 && text === WRONG_TOKEN_TEXT) linkIs('newToken');
    throw new Error(text);
  }
  linkIs('up');
  return res;
}

/** An answer's body read chunk by chunk into one buffer, each chunk told. */
async function bodyBytes(res: Response, arrived: Arrived): Promise<ArrayBuffer> {
  const length = Number(res.headers.get('Content-Length'));
  const total = Number.isSafeInteger(length) && length > 0 ? length : null;
  if (!res.body) {
    const whole = await res.arrayBuffer();
    arrived(whole.byteLength, total);
    return whole;
  }
  const chunks: Uint8Array[] = [];
  let got = 0;
  const reader = res.body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    got += value.length;
    arrived(got, total);
  }
  const out = new Uint8Array(got);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out.buffer;
}

async function send<T>(command: string, args: Record<string, unknown>): Promise<T> {
  return answerOf<T>(await post(command, args));
}

async function answerOf<T>(res: Response): Promise<T> {
  const type = res.headers.get('Content-Type') ?? '';
  if (type.startsWith('application/octet-stream')) return (await res.arrayBuffer()) as T;
  const text = await res.text();
  return (text ? JSON.parse(text) : null) as T;
}

// ---- events ----------------------------------------------------------------------------------

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();

function deliver(event: string, payload: unknown): void {
  for (const h of handlers.get(event) ?? []) {
    try {
      h(payload);
    } catch (e) {
      console.error(`handler of ${event} failed`, e);
    }
  }
}

/** Subscribes to an event from the core (e.g. "update-progress"); returns the unsubscribe function. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  const h = handler as Handler;
  set.add(h);
  startEventStream();
  return () => {
    set.delete(h);
  };
}

/** Splits a server-sent-event stream into the JSON messages of its "data:" lines. */
export class EventStreamParser {
  private rest = '';

  feed(chunk: string): { event: string; payload: unknown }[] {
    this.rest += chunk.replace(/\r\n/g, '\n');
    const out: { event: string; payload: unknown }[] = [];
    let end: number;
    while ((end = this.rest.indexOf('\n\n')) >= 0) {
      const block = this.rest.slice(0, end);
      this.rest = this.rest.slice(end + 2);
      const data = block
        .split('\n')
        .filter((l) => l.startsWith('data:'))
        .map((l) => l.slice(5).replace(/^ /, ''))
        .join('\n');
      if (!data) continue;
      try {
        const msg = JSON.parse(data) as { event?: unknown; payload?: unknown };
        if (typeof msg.event === 'string') out.push({ event: msg.event, payload: msg.payload ?? null });
      } catch {
        // a broken message is dropped; the stream goes on
      }
    }
    return out;
  }
}

let streaming = false;

/** Opens the loopback host's event stream once, and reopens it after a failure. */
function startEventStream(): void {
  if (streaming || currentToken() === null || typeof fetch === 'undefined' || pageLocation()?.protocol === 'korvel:')
    return;
  streaming = true;
  const run = async () => {
    for (;;) {
      try {
        let res: Response;
        try {
          res = await fetch(endpoint('/ipc-events'), { headers: headers(false), cache: 'no-store' });
        } catch (e) {
          linkIs('gone');
          throw e;
        }
        if (res.status === 403) linkIs('newToken');
        if (!res.ok || !res.body) throw new Error(`event stream: ${res.status}`);
        // the stream is the page's first to know that a host is back at its address
        linkIs('up');
        const reader = res.body.getReader();
        const decoder = new TextDecoder();
        const parser = new EventStreamParser();
        for (;;) {
          const { done, value } = await reader.read();
          if (done) break;
          for (const m of parser.feed(decoder.decode(value, { stream: true }))) deliver(m.event, m.payload);
        }
      } catch {
        // the host went away or restarted: try again shortly
      }
      await new Promise((r) => setTimeout(r, 1000));
    }
  };
  void run();
}

// ---- dialogs ---------------------------------------------------------------------------------

/** The native Open dialog; the chosen path, or null when cancelled. */
export function openDialog(opts: { title?: string; filters?: DialogFilter[] } = {}): Promise<string | null> {
  return invoke<string | null>('dialog_open', { title: opts.title ?? null, filters: opts.filters ?? null });
}

/**
 * The native Save dialog alone, starting at `defaultPath`; the chosen path, or null when cancelled. Its caller
 * asks before an existing file is replaced where the dialog does not (`saveDialog` does).
 */
export function bareSaveDialog(
  opts: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {},
): Promise<string | null> {
  return invoke<string | null>('dialog_save', {
    title: opts.title ?? null,
    path: opts.defaultPath ?? null,
    filters: opts.filters ?? null,
  });
}

/**
 * The Save dialog, starting at `defaultPath`; the chosen path, or null when cancelled. The desktop window's dialog
 * asks itself before an existing file is chosen; in a browser, whose host's dialog does not, the page asks, and
 * No chooses nothing.
 */
export async function saveDialog(
  opts: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {},
): Promise<string | null> {
  const answer = await bareSaveDialog(opts);
  const path = typeof answer === 'string' && answer ? answer : null;
  if (!path || inDesktopWindow() || (await fileStamp(path)) === null) return path;
  return (await ask(existsText(path), { title: 'Korvel', kind: 'warning' })) ? path : null;
}

/**
 * A yes/no question; true when the user confirms. `okLabel` and `cancelLabel` name the two buttons. With the
 * host gone the page asks it itself, as the loopback host would have had it asked.
 */
export async function ask(
  message: string,
  opts: { title?: string; kind?: 'info' | 'warning' | 'error'; okLabel?: string; cancelLabel?: string } = {},
): Promise<boolean> {
  try {
    return await invoke<boolean>('dialog_ask', {
      title: opts.title ?? null,
      message,
      kind: opts.kind ?? null,
      okLabel: opts.okLabel ?? null,
      cancelLabel: opts.cancelLabel ?? null,
    });
  } catch (e) {
    if (!(e instanceof HostStopped)) throw e;
    return askInPage({ title: opts.title ?? 'Korvel', message, level: opts.kind, ...labels(opts) });
  }
}

const labels = (o: { okLabel?: string; cancelLabel?: string }) => ({
  okLabel: o.okLabel ?? '',
  cancelLabel: o.cancelLabel ?? '',
});

export interface DialogRequest {
  id: number;
  kind: 'open' | 'save' | 'ask';
  title: string;
  message: string;
  path: string;
  filters: DialogFilter[];
  /** A question's kind ("info", "warning", "error" or empty). */
  level?: string;
  /** A question's button labels; empty when the question names none. */
  okLabel?: string;
  cancelLabel?: string;
}

/** One button of a question drawn in the page, and the answer it gives. */
export interface Choice<T> {
  label: string;
  answer: T;
  primary?: boolean;
}

/**
 * A question with named buttons, drawn in the page. Resolves the chosen button's answer; Escape gives the
 * first button's, which also has the focus, so a stray Enter never throws work away.
 */
export function chooseInPage<T>(
  req: Pick<DialogRequest, 'title' | 'message' | 'level'>,
  choices: readonly Choice<T>[],
  className = '',
): Promise<T> {
  return new Promise<T>((resolve) => {
    const backdrop = document.createElement('div');
    backdrop.className = `backdrop host-ask ${className}`.trim();
    const box = document.createElement('div');
    box.className = 'dialog';
    box.setAttribute('role', 'alertdialog');
    box.setAttribute('aria-modal', 'true');
    if (req.level) box.dataset.level = req.level;
    const head = document.createElement('h2');
    head.textContent = req.title || 'Question';
    box.setAttribute('aria-label', head.textContent);
    const text = document.createElement('p');
    text.className = 'ask-message';
    text.textContent = req.message;
    const buttons = document.createElement('div');
    buttons.className = 'buttons';
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      close(choices[0].answer);
    };
    const close = (answer: T) => {
      window.removeEventListener('keydown', onKey, true);
      backdrop.remove();
      resolve(answer);
    };
    const made = choices.map((c) => {
      const b = document.createElement('button');
      b.type = 'button';
      b.className = c.primary ? 'btn primary' : 'btn';
      b.textContent = c.label;
      b.addEventListener('click', () => close(c.answer));
      buttons.append(b);
      return b;
    });
    box.append(head, text, buttons);
    backdrop.append(box);
    document.body.append(backdrop);
    window.addEventListener('keydown', onKey, true);
    made[0].focus();
  });
}

/**
 * A yes/no question with named buttons, drawn in the page: the browser's own confirm box cannot name its
 * buttons. Resolves true for the confirming button; Escape and the cancelling button give false.
 */
export function askInPage(req: Pick<DialogRequest, 'title' | 'message' | 'level' | 'okLabel' | 'cancelLabel'>) {
  return chooseInPage(req, [
    { label: req.cancelLabel || 'No', answer: false },
    { label: req.okLabel || 'Yes', answer: true, primary: true },
  ]);
}

/** The loopback host's stand-in for native dialogs: a path typed into a prompt of the page, a question asked. */
async function answerDialog(req: DialogRequest): Promise<void> {
  let value: string | null;
  if (req.kind === 'ask') {
    const labelled = !!(req.okLabel || req.cancelLabel);
    const yes = labelled ? await askInPage(req) : window.confirm(req.message);
    value = yes ? 'yes' : 'no';
  } else {
    const kinds = req.filters.map((f) => `${f.name} (${f.extensions.map((e) => '.' + e).join(' ')})`).join(', ');
    const what = req.kind === 'open' ? 'Path of the file to open' : 'Path to save to';
    value = window.prompt(`${req.title ? req.title + ': ' : ''}${what}${kinds ? ' — ' + kinds : ''}`, req.path);
    if (value !== null && value.trim() === '') value = null;
  }
  void fetch(endpoint('/ipc-dialog'), {
    method: 'POST',
    headers: headers(true),
    body: JSON.stringify({ id: req.id, value }),
  });
}

// ---- start-up ---------------------------------------------------------------------------------

/** One progress step in the splash window's status line. */
export function splashStatus(text: string, pct: number): Promise<void> {
  return invoke<void>('splash_status', { text, pct });
}

/** Shows and focuses the main window and closes the splash. */
export function appReady(): Promise<void> {
  return invoke<void>('app_ready', {});
}

/** Tells the desktop window whether closing it must ask first: the page holds unsaved documents. */
export function closeGuard(unsaved: boolean): Promise<void> {
  return invoke<void>('close_guard', { unsaved });
}

/** Ends the program, as closing its window does. */
export function appQuit(): Promise<void> {
  return invoke<void>('app_quit', {});
}

// ---- file commands ---------------------------------------------------------------------------

export function saveText(path: string, text: string): Promise<void> {
  return invoke<void>('save_text', { path, text });
}
export function loadText(path: string): Promise<string> {
  return invoke<string>('load_text', { path });
}
/** `load_text`'s answer undecoded: the file's text as a JSON string, in UTF-8 bytes. */
export function loadTextBytes(path: string, arrived: Arrived): Promise<ArrayBuffer> {
  return invokeBytes('load_text', { path }, arrived);
}
export function saveBase64(path: string, data: string): Promise<void> {
  return invoke<void>('save_base64', { path, data });
}
export function loadBytes(path: string): Promise<ArrayBuffer> {
  return invoke<ArrayBuffer>('load_bytes', { path });
}

/**
 * What the file at `path` is (its size, time and identity, as one text to compare whole), or null when no file
 * stands there.
 */
export function fileStamp(path: string): Promise<string | null> {
  return invoke<string | null>('file_stamp', { path });
}

/**
 * The file's one absolute name, symlinks and ".." resolved (as far as the path exists), so that two names of one
 * file compare equal.
 */
export function canonicalPath(path: string): Promise<string> {
  return invoke<string>('canonical_path', { path });
}

/** The answer of `saveTextChecked`: written, with the new file's stamp, or not, as the file was not `expect`. */
export type CheckedSave = { written: true; stamp: string } | { written: false };

/**
 * Writes the text as `saveText` does, but only while the file at `path` is still the one of stamp `expect` (or
 * gone); null replaces whatever is there.
 */
export function saveTextChecked(path: string, text: FileText, expect: string | null): Promise<CheckedSave> {
  if (typeof text !== 'string')
    return invokeSent<CheckedSave>('save_text_checked', (to) => text.send(to, { path, expect }));
  return invoke<CheckedSave>('save_text_checked', { path, text, expect });
}

/** Converts an Inventor part or assembly to STEP; the STEP file's path. */
export function convertInventor(path: string): Promise<string> {
  return invoke<string>('convert_inventor', { path });
}

// ---- updates ---------------------------------------------------------------------------------

/** The core's answer to an update check: the running version and the newer release it found, if any. */
export interface UpdateStatus {
  current: string;
  available: { version: string; notes?: string | null; date?: string | null } | null;
  /** Install at once, without asking (set through the environment for unattended updates). */
  auto: boolean;
}

/** Asks the release server for a newer release; the core keeps what it found for `updateInstall`. */
export function updateCheck(): Promise<UpdateStatus | null> {
  return invoke<UpdateStatus | null>('update_check', {});
}

/** Downloads, verifies and installs the release the last check found; "update-progress" events follow it. */
export function updateInstall(): Promise<void> {
  return invoke<void>('update_install', {});
}

/** Starts the program again (after an install, the new version); it does not come back. */
export function updateRestart(): Promise<void> {
  return invoke<void>('update_restart', {});
}

// The desktop host calls this in every page to deliver an event.
if (typeof window !== 'undefined') {
  window.__korvelEvent = deliver;
  if (hasKernel() && currentToken() !== null) {
    handlers.set('korvel-dialog', new Set([(p) => void answerDialog(p as DialogRequest)]));
    startEventStream();
  }
}

// In the loopback host the page can be driven from the browser's tools (and the browser tests) through this.
declare global {
  interface Window {
    __korvelInvoke?: typeof invoke;
  }
}
if (typeof window !== 'undefined' && currentToken() !== null) window.__korvelInvoke = invoke;
