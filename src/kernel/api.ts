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
// - the loopback host (`korvel --serve`) serves it over http://127.A.B.C (an address of each run's own) and
//   prints a URL whose fragment
//   carries that run's ticket (#token=...). The page takes it out of its address and keeps it in memory only,
//   and never sends it: before anything goes to the program at its address, that program proves it holds the
//   key of the address's hosts (./hostProof; the proof hands the key to a holder of the ticket), and the calls
//   then carry the pass of that run of the host. Events arrive
//   on a server-sent-event stream (GET /ipc-events, read with fetch so the pass can travel in a header). Its
//   dialogs are answered by the page itself when no test hook answers them: the host sends a "korvel-dialog"
//   event and this module asks the user for a path in a prompt.
//   Several windows may show the page at once: each makes up an identity of its own when it loads and sends
//   it (X-Korvel-Page) with its calls, its event stream and its answers, so a dialog reaches only the window
//   that asked, and only that window's answer counts.
import { errorText } from '../lib/errors';
import { existsText } from '../lib/paths';
import { askForProof, randomHex, sealedBy, type PageSecret, type ProofFound, type ProvenHost } from './hostProof';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

declare global {
  interface Window {
    __korvelEvent?: (event: string, payload: unknown) => void;
  }
}

const PAGE_HEADER = 'X-Korvel-Page';

/**
 * This window's identity for its host, made up when the page loads: 128 random bits, kept in this page's memory
 * alone (never stored, never in the address), so another window cannot answer this one's questions.
 */
const PAGE_ID = (() => {
  const bytes = new Uint8Array(16);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
})();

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

/**
 * The ticket in the page's address, taken out of it as the page loads: a reload, or the browser's next visit,
 * loads whatever program then listens at the address, and its page would read the ticket there.
 */
function takeToken(): string | null {
  const loc = pageLocation();
  const found = loc ? tokenFromHash(loc.hash) : null;
  if (found && loc && typeof history !== 'undefined') {
    const rest = new URLSearchParams(loc.hash.replace(/^#/, ''));
    rest.delete('token');
    const hash = rest.toString();
    history.replaceState(history.state, '', `${loc.pathname}${loc.search}${hash ? `#${hash}` : ''}`);
  }
  return found;
}

const ticket = takeToken();
/** What the page checks its loopback host with, in memory only; null in the desktop window and a plain browser. */
let secret: PageSecret | null = ticket === null ? null : { ticket };

/** True when the page runs inside the desktop program or the loopback host; false in a plain browser. */
export function hasKernel(): boolean {
  const loc = pageLocation();
  if (!loc) return false;
  return loc.protocol === 'korvel:' || secret !== null;
}

/**
 * True for a page at a loopback host's address that came without the ticket: reloaded (the page takes the ticket
 * out of its address as it loads), or opened from an address without "#token=…". It reaches no program.
 */
export function openedWithoutKey(): boolean {
  const loc = pageLocation();
  return loc?.protocol === 'http:' && LOOPBACK.test(loc.hostname) && secret === null;
}

/** An IPv4 loopback address, such as each run of the loopback host serves its page at. */
const LOOPBACK = /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/;

/** The address the page was loaded from: its host is there for as long as the page lives. */
const loadedFrom = pageLocation()?.href ?? null;

function endpoint(path: string): string {
  const base = loadedFrom ?? pageLocation()?.href;
  return base ? new URL(path, base).toString() : path;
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
  return inOrder(command, async () => bodyBytes(await post(`/ipc/${command}`, args), arrived));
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
  'file_identity',
  'file_entry',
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
/** The loopback host's refusal of a request without its ticket or the pass of this run (a page of an earlier run). */
export const WRONG_TOKEN_TEXT = 'missing or wrong token';

/** A call that could not reach the host at all, or found a program there that is not its host. */
export class HostStopped extends Error {
  constructor(cause: unknown) {
    super(HOST_STOPPED_TEXT, { cause });
    this.name = 'HostStopped';
  }
}

/**
 * How the page reaches its host: "up" while the host at its address has proved itself; "gone" when nothing
 * answers there; "newToken" when a program answers there but cannot prove it holds the page's key (a host
 * started again with a new one, or another program). Told as the page event "korvel-host" whenever it changes.
 * Until a host proves itself the page sends nothing there but the proof's challenge.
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

/** The run of the host that last proved itself, while the page has not lost it since. */
let proven: ProvenHost | null = null;
let proving: Promise<ProvenHost | null> | null = null;

const pagePort = (loc: Location) => loc.port || (loc.protocol === 'https:' ? '443' : '80');

/** Asks the program at the page's address to prove it holds the key `held` stands for; only the challenge goes out. */
function askHost(held: PageSecret): Promise<ProofFound> {
  if (watchedByWorker()) return Promise.resolve('unproven');
  const loc = pageLocation();
  return askForProof(held, loc ? pagePort(loc) : '', (challenge) =>
    fetch(endpoint(`/ipc-proof?challenge=${challenge}`), { cache: 'no-store' }),
  );
}

/** Why a page watched by a service worker goes on with no host. */
export const WATCHED_TEXT =
  'A script another program left at this address sees every request of this page, so the page sends none: open the address the program printed in a new tab';

/**
 * True when a service worker stands between the page and its address. The page never registers one, so it is
 * another program's, left by a page it served here while it held the port (a reload once the host stopped): it
 * would read every request, pass and document, and relay a true proof from the host. The page then sends
 * nothing, and has the browser drop the worker, so the printed address opened again reaches the host itself.
 */
function watchedByWorker(): boolean {
  const workers = typeof navigator === 'undefined' ? undefined : navigator.serviceWorker;
  if (!workers?.controller) return false;
  void workers
    .getRegistrations()
    .then((all) => Promise.all(all.map((r) => r.unregister())))
    .catch(() => undefined);
  return true;
}

/** The proven host, proving it first when the page has none: null when no host proves itself (said by the link). */
function provenHost(): Promise<ProvenHost | null> {
  if (proven) return Promise.resolve(proven);
  if (!proving && secret !== null) {
    const held = secret;
    proving = askHost(held).then((found) => {
      proving = null;
      // a pasted address may have brought another host meanwhile
      if (held !== secret) return proven;
      if (typeof found === 'string') {
        linkIs(found === 'gone' ? 'gone' : 'newToken');
        return null;
      }
      return adopt(found);
    });
  }
  return proving ?? Promise.resolve(null);
}

/** The host that just proved itself is the page's: its key checks the next host at the address too. */
function adopt(found: ProvenHost): ProvenHost {
  proven = found;
  secret = { key: found.key };
  linkIs('up');
  return found;
}

/** True when the page may trust its host now: the desktop window's own, or a loopback host that proved itself. */
export async function hostProven(): Promise<boolean> {
  return secret === null || (await provenHost()) !== null;
}

/** Contact with `host` is lost: whatever answers at the address next proves itself before it gets anything. */
function lost(host: ProvenHost): void {
  if (proven === host) proven = null;
}

/**
 * Whether a request names the user's files: a path among its arguments (the file commands, exports,
 * conversions, a dialog's starting point), an assembly request (its parts' files) or a file dialog's answer.
 */
function namesFiles(path: string, args: unknown): boolean {
  if (path === '/ipc-dialog' || path === '/ipc/assembly_request') return true;
  return typeof args === 'object' && args !== null && 'path' in args;
}

/**
 * `host`, once it proved itself again since the call was made; null, said by the link, when no host at the
 * address does. The page hears that its host stopped only when its event stream ends, and a call made in that
 * moment would reach whoever took the port meanwhile; a call naming the user's files waits for this, which
 * leaves only the moment between the proof and the call.
 */
async function provenAgain(host: ProvenHost): Promise<ProvenHost | null> {
  const found = await askHost({ key: host.key });
  if (typeof found === 'string') {
    lost(host);
    linkIs(found === 'gone' ? 'gone' : 'newToken');
    return null;
  }
  if (found.session === host.session) return host;
  // the next run at the address, with the same key
  return proven === host ? adopt(found) : found;
}

/** Why a pasted address of another origin cannot serve this page, and what the user can do. */
function otherAddressText(loc: Location | null): string {
  if (!loc) return 'This page can only go on with a host at its own address';
  return (
    `That address is not this page's (${loc.origin}): open it in a new tab, after downloading any unsaved ` +
    `document here. This page goes on by itself once the program runs again on port ${loc.port} in this session ` +
    `(korvel --serve --port ${loc.port})`
  );
}

/**
 * Points the page at the host printed at `address` ("http://127.A.B.C:PORT/#token=…"), without reloading it:
 * only a host at the page's own address can serve it, and only one that proves itself to that address's ticket.
 * Each run prints an address of its own, so a later run's address is another origin: the page cannot go there,
 * but it goes on by itself with a later host on its port that serves its address still.
 * Null when the page goes on with it, else why it cannot.
 */
export async function reconnectTo(address: string): Promise<string | null> {
  const loc = pageLocation();
  let url: URL;
  try {
    url = new URL(address.trim());
  } catch {
    return 'That is no address: paste the whole line the program printed, http:// and all';
  }
  const given = tokenFromHash(url.hash);
  if (!given) return 'The address has no #token=…: paste the whole line the program printed';
  if (!loc || url.origin !== loc.origin) return otherAddressText(loc);
  if (watchedByWorker()) return WATCHED_TEXT;
  const found = await askHost({ ticket: given });
  if (found === 'gone') return `Nothing answers at ${loc.origin}: start the program there again`;
  if (found === 'unproven')
    return 'The program at this address did not prove it was started with that address: paste the line it printed';
  adopt(found);
  return null;
}

/** Where a command goes: its address and the headers it carries (the pass and the call's number among them). */
export interface CallAddress {
  url: string;
  headers: Record<string, string>;
}

/** Sends a request to the address given; a fetch's answer, or a fetch's TypeError when it reached no host. */
type Sender = (to: CallAddress) => Promise<Response>;

/**
 * A file's text too large to build on the page's thread: whoever built it (a worker) sends the call that carries
 * it as the `text` argument, beside the other arguments, and hands back the host's answer as a response, its
 * seal with it.
 */
export interface SentText {
  send(to: CallAddress, args: Record<string, unknown>): Promise<Response>;
  /** The SHA-256 of the text's bytes in hex, null where it cannot be made. */
  sha256(): Promise<string | null>;
}

/** A file's text as a save writes it: a text, or one sent by whoever built it. */
export type FileText = string | SentText;

/** The request that carries `args` as its JSON body. */
const sendingJson =
  (args: unknown): Sender =>
  (to) =>
    fetch(to.url, { method: 'POST', headers: to.headers, body: JSON.stringify(args) });

/**
 * Sends a request to the host (a command at /ipc/<command>, or a dialog's answer); its answer when the host
 * accepted it and sealed it, else its refusal thrown. To the loopback host nothing is sent before a host has
 * proved itself at the address. `args` are what the request carries (those that name files among them); `sender`
 * sends it, the JSON of `args` unless another sends it its own way.
 */
async function post(path: string, args: unknown, sender: Sender = sendingJson(args), again = true): Promise<Response> {
  if (secret === null) return postInPlace(path, sender);
  // a host the page had to prove for this call proved itself after the call was made
  const before = proven;
  let host = await provenHost();
  if (host && host === before && namesFiles(path, args)) host = await provenAgain(host);
  if (host && watchedByWorker()) {
    lost(host);
    linkIs('newToken');
    throw new HostStopped(new Error(WATCHED_TEXT));
  }
  if (!host) throw new HostStopped(new Error("no host proved itself at the page's address"));
  const call = randomHex(16);
  let res: Response;
  try {
    res = await sender({
      url: endpoint(path),
      headers: {
        'Content-Type': 'application/json',
        'X-Korvel-Session': host.pass,
        'X-Korvel-Call': call,
        [PAGE_HEADER]: PAGE_ID,
      },
    });
  } catch (e) {
    // a fetch that throws reached no host (refused, reset); it never carries the host's answer
    if (!(e instanceof TypeError)) throw new Error(errorText(e), { cause: e });
    lost(host);
    linkIs('gone');
    throw new HostStopped(e);
  }
  if (res.ok) {
    if (await sealedBy(host, res, call)) return res;
    // whoever answered is not the host that proved itself: its success means nothing
    lost(host);
    linkIs('gone');
    throw new HostStopped(new Error('an answer without the seal of the host'));
  }
  // a failure is believed as a failure, never as success, from whoever it comes
  const text = await res.text();
  if (res.status === 403 && text === WRONG_TOKEN_TEXT) {
    // the host at the address is not the run this pass was made for: the call was refused before it ran, so
    // it goes again once a host proved itself
    lost(host);
    if (again && (await provenHost())) return post(path, args, sender, false);
    throw new HostStopped(new Error(text));
  }
  throw new Error(text);
}

/** A request to the desktop window's own host, in the same process: no address another program could take. */
async function postInPlace(path: string, sender: Sender): Promise<Response> {
  let res: Response;
  try {
    res = await sender({ url: endpoint(path), headers: { 'Content-Type': 'application/json' } });
  } catch (e) {
    throw new Error(errorText(e), { cause: e });
  }
  if (!res.ok) throw new Error(await res.text());
  return res;
}

/** A command whose request another sends (`send`, given `args` but for what it adds), answered and ordered as `invoke`'s. */
function invokeSent<T>(
  command: string,
  args: Record<string, unknown>,
  send: (to: CallAddress, args: Record<string, unknown>) => Promise<Response>,
): Promise<T> {
  return inOrder(command, async () => answerOf<T>(await post(`/ipc/${command}`, args, (to) => send(to, args))));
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
  return answerOf<T>(await post(`/ipc/${command}`, args));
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

/** Opens the loopback host's event stream once a host proved itself, and again whenever it ends. */
function startEventStream(): void {
  if (streaming || secret === null || typeof fetch === 'undefined' || inDesktopWindow()) return;
  streaming = true;
  const run = async () => {
    for (;;) {
      const host = await provenHost();
      // a stream that was open ended: the host went away or restarted, so at once whoever answers now must
      // prove itself; otherwise try again shortly
      if (host && (await readEvents(host))) continue;
      await new Promise((r) => setTimeout(r, 1000));
    }
  };
  void run();
}

/** Reads the proven host's event stream to its end; true when it was open. */
async function readEvents(host: ProvenHost): Promise<boolean> {
  if (watchedByWorker()) {
    lost(host);
    linkIs('newToken');
    return false;
  }
  const call = randomHex(16);
  let res: Response;
  try {
    res = await fetch(endpoint('/ipc-events'), {
      headers: { 'X-Korvel-Session': host.pass, 'X-Korvel-Call': call, [PAGE_HEADER]: PAGE_ID },
      cache: 'no-store',
    });
  } catch {
    lost(host);
    linkIs('gone');
    return false;
  }
  if (!res.ok || !res.body || !(await sealedBy(host, res, call))) {
    lost(host);
    return false;
  }
  try {
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    const parser = new EventStreamParser();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      for (const m of parser.feed(decoder.decode(value, { stream: true }))) deliver(m.event, m.payload);
    }
  } catch {
    // the connection broke
  }
  lost(host);
  return true;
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
  void post('/ipc-dialog', { id: req.id, value }).catch(() => undefined);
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
 * What names one file whatever its path says: "file:DEVICE:INODE" of the file the path leads to (through symlinks,
 * hard links and bind mounts alike), or "name:" and its one absolute name where no file stands yet.
 */
export function fileIdentity(path: string): Promise<string> {
  return invoke<string>('file_identity', { path });
}

/**
 * Which folder entry a write to `path` replaces ("entry:" and the folder's device, inode and the name): one for every
 * path to one place (links followed, a bind mount), another for a hard link, whose other name keeps its version.
 */
export function fileEntry(path: string): Promise<string> {
  return invoke<string>('file_entry', { path });
}

/**
 * The answer of `saveTextChecked`: written, with the new file's stamp; or not, with the stamp of the version found
 * instead (null: none), and how many other names (hard links) the file has when those kept it.
 */
export type CheckedSave =
  { written: true; stamp: string } | { written: false; found: string | null; otherNames?: number };

/** What else a checked save takes. */
export interface SaveChecks {
  /**
   * The SHA-256 (lower-case hex) of the bytes of this document's earlier save whose answer never came: a file
   * holding them is the expected one.
   */
  sentSha256?: string;
  /** The user agreed that the file's other names (hard links) keep the old version. */
  splitLinks?: boolean;
}

/**
 * Writes the text as `saveText` does, but only in place of the version of stamp `expect` (an empty text: no file
 * may stand there; null: whatever stands there). The version replaced is judged after the replacement and put back when it was not the
 * expected one.
 */
export function saveTextChecked(
  path: string,
  text: FileText,
  expect: string | null,
  checks: SaveChecks = {},
): Promise<CheckedSave> {
  const args = { path, expect, sentSha256: checks.sentSha256 ?? null, splitLinks: checks.splitLinks ?? false };
  if (typeof text !== 'string') return invokeSent<CheckedSave>('save_text_checked', args, (to, a) => text.send(to, a));
  return invoke<CheckedSave>('save_text_checked', { ...args, text });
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
  if (secret !== null) {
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
if (typeof window !== 'undefined' && secret !== null) window.__korvelInvoke = invoke;
