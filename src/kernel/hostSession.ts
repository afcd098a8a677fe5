// The page's session with its host: the channel it makes with its loopback host, how each request goes sealed and
// how its answer is believed, and the host's event stream. Every call and every event of the page goes through here.
//
// The desktop window's host runs in the same process, at no address another program could take: its requests go as
// they are. To the loopback host the page sends nothing but a hello (a fresh public key and its ticket's tag) before
// the program at its address confirmed a channel with the page's ticket for the page's own address (./channel);
// every call, dialog answer and event stream then goes sealed on that channel, and only an answer that opens under
// it is believed, failure or success. A ticket is good for one run of the host: once that run is gone, a later run
// at the address confirms nothing with it, and the page goes on only with the ticket of the address the user pastes
// (`reconnectTo`). The link ("up", "gone", "newToken") says where the page stands.
import { errorText } from '../lib/errors';
import { nextTask } from '../lib/idle';
import {
  SealedEvents,
  callHeaders,
  exchange,
  isTicket,
  nextCall,
  openAnswer,
  randomHex,
  requestBody,
  type CallSeal,
  type Channel,
  type Exchanged,
} from './channel';
import { eventMessage } from './eventStream';
import { HostStopped, HOST_LINK_EVENT, type HostLink } from './hostLink';
import {
  atLoopbackAddress,
  inDesktopWindow,
  pageLocation,
  pagePort,
  tokenFromHash,
  type PageAddress,
} from './pageAddress';
import { WATCHED_TEXT, watchedByWorker } from './serviceWorker';

/**
 * Where a request goes: its address and the headers it carries, and, to the loopback host, how its body is sealed
 * (the channel's call key, the call's number and the path it asks for).
 */
export interface CallAddress {
  url: string;
  headers: Record<string, string>;
  seal?: CallSeal;
}

/** Sends a request to the address given; a fetch's answer, or a fetch's TypeError when it reached no host. */
export type Sender = (to: CallAddress) => Promise<Response>;

/** How much of an answer has arrived: bytes so far, and all of them when the host says (null otherwise). */
export type Arrived = (bytes: number, total: number | null) => void;

/** The request that carries `args` as its JSON body, sealed where the address says so. */
export const sendingJson =
  (args: unknown): Sender =>
  async (to) =>
    fetch(to.url, { method: 'POST', headers: to.headers, body: await requestBody(to.seal, JSON.stringify(args)) });

/** How long an answer's reading holds the page's thread at most before the page may draw and answer, ms. */
export const READ_SLICE_MS = 30;

/**
 * An answer's body read chunk by chunk into one buffer, each chunk told. With its length known the buffer is made
 * first and each chunk goes into it as it comes: joining the chunks at the end held the page for most of a second
 * on a large file.
 */
export async function bodyBytes(res: Response, arrived: Arrived = () => {}): Promise<ArrayBuffer> {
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

/** Why a pasted address of another port cannot serve this page, and what the user can do. */
function otherAddressText(loc: Location | null): string {
  if (!loc) return 'This page can only go on with a host at its own address';
  return (
    `That address is on another port than this page's (${loc.origin}): open it in a new tab, after downloading any ` +
    `unsaved document here. This page goes on with the program started again on port ${loc.port} ` +
    `(korvel --serve --port ${loc.port}) once the address it prints is pasted here`
  );
}

/** A test's watcher of the page's calls, which the browser tests install in the page before it loads. */
type CallWatch = (call: { channel: string; number: number; path: string; args: unknown }) => unknown;

/** Tells the tests' watcher of a call, where there is one: the calls travel sealed, so they hear it from the page. */
function tellWatcher(channel: Channel, number: number, path: string, args: unknown): void {
  const watch = (globalThis as { __korvelCallWatch?: CallWatch }).__korvelCallWatch;
  if (typeof watch !== 'function') return;
  try {
    void Promise.resolve(watch({ channel: channel.id, number, path, args })).catch(() => undefined);
  } catch {
    // a watcher's fault is none of the call's
  }
}

/** The page's session with its host; one per page, made as it loads, for its life. */
export class HostSession {
  /** The ticket of the host run the page goes with, in memory only; null in the desktop window and a plain browser. */
  private ticket: string | null;
  /** The channel the page's host run confirmed, while the page has not lost it since. */
  private channel: Channel | null = null;
  /** The exchange asked for and not yet answered. */
  private opening: Promise<Channel | null> | null = null;
  private state: HostLink = 'up';
  /** The event stream is read (and opened again whenever it ends). */
  private streaming = false;
  /**
   * The page's identity, which each hello names: every channel the page makes with a run is this page's, so a
   * question asked on one channel is answered on the next and reaches the page's stream whichever channel it is on.
   * It is no key: the ticket alone makes a channel.
   */
  private readonly identity = randomHex(16);

  /**
   * `ticket`: the one the page's address brought (null: none); `tell` delivers a page event (the link's changes,
   * the event stream's messages).
   */
  constructor(
    ticket: string | null,
    private readonly address: PageAddress,
    private readonly tell: (event: string, payload: unknown) => void,
  ) {
    this.ticket = ticket;
  }

  /** True when the page runs inside the desktop program or the loopback host; false in a plain browser. */
  hasKernel(): boolean {
    const loc = pageLocation();
    if (!loc) return false;
    return loc.protocol === 'korvel:' || this.ticket !== null;
  }

  /**
   * True for a page at a loopback host's address that came without the ticket: reloaded (the page takes the
   * ticket out of its address as it loads), or opened from an address without "#token=…". It reaches no program.
   */
  openedWithoutKey(): boolean {
    return atLoopbackAddress(pageLocation()) && this.ticket === null;
  }

  link(): HostLink {
    return this.state;
  }

  private changeLink(now: HostLink): void {
    if (now === this.state) return;
    this.state = now;
    this.tell(HOST_LINK_EVENT, now);
  }

  /** The page's own address as the host's socket is reached at: "127.A.B.C:PORT". */
  private ownAddress(): string {
    return `${pageLocation()?.hostname ?? ''}:${pagePort()}`;
  }

  /** The exchange with the program at the page's address, holding `ticket`; only a hello goes out. */
  private hello(ticket: string): Promise<Exchanged> {
    if (watchedByWorker()) return Promise.resolve('unproven');
    return exchange(
      (key, tag) =>
        fetch(this.address.endpoint(`/ipc-hello?key=${key}&tag=${tag}&page=${this.identity}`), { cache: 'no-store' }),
      ticket,
      this.ownAddress(),
    );
  }

  /** The page's channel, made first when it has none: null when no host confirms one (said by the link). */
  private channelNow(): Promise<Channel | null> {
    if (this.channel) return Promise.resolve(this.channel);
    if (!this.opening && this.ticket !== null) {
      const held = this.ticket;
      this.opening = this.hello(held).then((found) => {
        this.opening = null;
        // a pasted address may have brought another host meanwhile
        if (held !== this.ticket) return this.channel;
        if (typeof found === 'string') {
          this.changeLink(found === 'gone' ? 'gone' : 'newToken');
          return null;
        }
        return this.adopt(found);
      });
    }
    return this.opening ?? Promise.resolve(null);
  }

  private adopt(found: Channel): Channel {
    this.channel = found;
    this.changeLink('up');
    return found;
  }

  /** True when the page may trust its host now: the desktop window's own, or a loopback host that confirmed a channel. */
  async hostProven(): Promise<boolean> {
    return this.ticket === null || (await this.channelNow()) !== null;
  }

  /** The channel is lost: the next request makes the exchange again, and a host must confirm it before it gets anything. */
  private forget(channel: Channel): void {
    if (this.channel === channel) this.channel = null;
  }

  /**
   * Points the page at the host run printed at `address` ("http://127.A.B.C:PORT/#token=…"), without reloading it:
   * the run serves the page's own address again where it can, and the page makes its exchange there with the
   * ticket the pasted address carries. Each run prints an address of its own, so the pasted one is another origin,
   * whose ticket alone the page takes. Null when the page goes on with it, else why it cannot.
   */
  async reconnectTo(address: string): Promise<string | null> {
    const loc = pageLocation();
    let url: URL;
    try {
      url = new URL(address.trim());
    } catch {
      return 'That is no address: paste the whole line the program printed, http:// and all';
    }
    const given = tokenFromHash(url.hash);
    if (!given || !isTicket(given)) return 'The address has no #token=…: paste the whole line the program printed';
    if (!loc || url.protocol !== loc.protocol || (url.port || '80') !== pagePort()) return otherAddressText(loc);
    if (watchedByWorker()) return WATCHED_TEXT;
    const found = await this.hello(given);
    if (found === 'gone')
      return (
        `Nothing answers at ${loc.origin}: the program could not serve this page's address again. Download the ` +
        `unsaved documents here and open the address it printed in a new tab`
      );
    if (found === 'unproven')
      return 'The program at this address did not show the key of that line: paste the line it printed when it started';
    this.ticket = given;
    this.adopt(found);
    return null;
  }

  /**
   * Sends a request to the host (a command at /ipc/<command>, or a dialog's answer); its answer when the host
   * accepted it, else its refusal thrown. To the loopback host it goes sealed on the page's channel, and only an
   * answer that opens under it is believed. `args` are what the request carries; `sender` sends it, the JSON of
   * `args` unless another sends it its own way; `arrived` hears how much of the answer has come.
   */
  async request(
    path: string,
    args: unknown,
    sender: Sender = sendingJson(args),
    arrived?: Arrived,
    again = true,
  ): Promise<Response> {
    if (this.ticket === null) return this.requestInPlace(path, sender, arrived);
    const channel = await this.channelNow();
    if (channel && watchedByWorker()) {
      this.forget(channel);
      this.changeLink('newToken');
      throw new HostStopped(new Error(WATCHED_TEXT));
    }
    if (!channel) throw new HostStopped(new Error("no host confirmed a channel at the page's address"));
    const number = nextCall(channel);
    tellWatcher(channel, number, path, args);
    let res: Response;
    let sealed: ArrayBuffer;
    try {
      const headers = await callHeaders(channel, number);
      res = await sender({
        url: this.address.endpoint('/ipc-call'),
        headers,
        seal: { key: channel.keys.call, number, path },
      });
      sealed = res.status === 200 ? await bodyBytes(res, arrived) : new ArrayBuffer(0);
    } catch (e) {
      // a fetch that throws reached no host (refused, reset); it never carries the host's answer
      if (!(e instanceof TypeError)) throw new Error(errorText(e), { cause: e });
      this.forget(channel);
      this.changeLink('gone');
      throw new HostStopped(e);
    }
    const opened = res.status === 200 ? await openAnswer(channel, number, new Uint8Array(sealed)) : null;
    if (opened) {
      if (opened.status === 200)
        return new Response(opened.body, { status: 200, headers: { 'Content-Type': opened.type } });
      // a failure is believed once it opened, as the host's own
      throw new Error(new TextDecoder().decode(opened.body));
    }
    // Whoever answered is not the host of the page's channel, or the host knows the channel no longer: nothing of
    // the answer is believed, failure or success. Only a host that confirms a new channel gets the call again: the
    // host refuses a call before it runs it, and a program that is not the host confirms nothing.
    this.forget(channel);
    if (again && (await this.channelNow())) return this.request(path, args, sender, arrived, false);
    if (this.state === 'up') this.changeLink('newToken');
    throw new HostStopped(new Error('an answer that does not open under the page’s channel'));
  }

  /** A request to the desktop window's own host, in the same process: no address another program could take. */
  private async requestInPlace(path: string, sender: Sender, arrived?: Arrived): Promise<Response> {
    let res: Response;
    try {
      res = await sender({ url: this.address.endpoint(path), headers: { 'Content-Type': 'application/json' } });
    } catch (e) {
      throw new Error(errorText(e), { cause: e });
    }
    if (!res.ok) throw new Error(await res.text());
    if (!arrived) return res;
    // read here as the loopback host's answers are, so the caller hears how much has come either way
    const body = await bodyBytes(res, arrived);
    return new Response(body, { status: res.status, headers: res.headers });
  }

  /** Opens the loopback host's event stream once a host confirmed a channel, and again whenever it ends. */
  streamEvents(): void {
    if (this.streaming || this.ticket === null || typeof fetch === 'undefined' || inDesktopWindow()) return;
    this.streaming = true;
    const run = async () => {
      for (;;) {
        const channel = await this.channelNow();
        // a stream that was open ended: the host went away or restarted, so at once whoever answers now must
        // confirm a channel; otherwise try again shortly
        if (channel && (await this.readEvents(channel))) continue;
        await new Promise((r) => setTimeout(r, 1000));
      }
    };
    void run();
  }

  /** Reads the channel's event stream to its end; true when it was open. */
  private async readEvents(channel: Channel): Promise<boolean> {
    if (watchedByWorker()) {
      this.forget(channel);
      this.changeLink('newToken');
      return false;
    }
    const number = nextCall(channel);
    const path = '/ipc-events';
    tellWatcher(channel, number, path, null);
    let res: Response;
    try {
      res = await fetch(this.address.endpoint('/ipc-call'), {
        method: 'POST',
        headers: await callHeaders(channel, number),
        body: await requestBody({ key: channel.keys.call, number, path }, ''),
        cache: 'no-store',
      });
    } catch {
      this.forget(channel);
      this.changeLink('gone');
      return false;
    }
    if (res.status !== 200 || !res.body) {
      this.forget(channel);
      return false;
    }
    const records = new SealedEvents(channel, number);
    try {
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        const texts = await records.feed(decoder.decode(value, { stream: true }));
        if (texts === null) {
          // a record that does not open: nothing more of this stream is believed, nor its sender
          this.changeLink('newToken');
          break;
        }
        for (const text of texts) {
          const m = eventMessage(text);
          if (m) this.tell(m.event, m.payload);
        }
      }
      await reader.cancel().catch(() => undefined);
    } catch {
      // the connection broke
    }
    this.forget(channel);
    return records.opened;
  }
}
