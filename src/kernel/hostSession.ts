// The page's session with its host: which host the page trusts, how each request reaches it and how its answer
// is believed, and the host's event stream. Every call and every event of the page goes through here.
//
// The desktop window's host runs in the same process and needs no proof. To the loopback host the page sends
// nothing before the program at its address proved it holds the page's key (./hostProof); requests then carry
// the pass of that run, each answer must carry that run's seal, and the link ("up", "gone", "newToken") says
// where the page stands.
import { errorText } from '../lib/errors';
import { HostStopped, HOST_LINK_EVENT, WRONG_TOKEN_TEXT, type HostLink } from './hostLink';
import { askForProof, randomHex, sealedBy, type PageSecret, type ProofFound, type ProvenHost } from './hostProof';
import { EventStreamParser } from './eventStream';
import {
  atLoopbackAddress,
  inDesktopWindow,
  pageLocation,
  pagePort,
  tokenFromHash,
  type PageAddress,
} from './pageAddress';
import { WATCHED_TEXT, watchedByWorker } from './serviceWorker';

const PAGE_HEADER = 'X-Korvel-Page';

/** Where a command goes: its address and the headers it carries (the pass and the call's number among them). */
export interface CallAddress {
  url: string;
  headers: Record<string, string>;
}

/** Sends a request to the address given; a fetch's answer, or a fetch's TypeError when it reached no host. */
export type Sender = (to: CallAddress) => Promise<Response>;

/** The request that carries `args` as its JSON body. */
export const sendingJson =
  (args: unknown): Sender =>
  (to) =>
    fetch(to.url, { method: 'POST', headers: to.headers, body: JSON.stringify(args) });

/**
 * This window's identity for its host, made up when the page loads: 128 random bits, kept in this page's memory
 * alone (never stored, never in the address), so another window cannot answer this one's questions.
 */
function newPageId(): string {
  const bytes = new Uint8Array(16);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * Whether a request names the user's files: a path among its arguments (the file commands, exports,
 * conversions, a dialog's starting point), an assembly request (its parts' files) or a file dialog's answer.
 */
function namesFiles(path: string, args: unknown): boolean {
  if (path === '/ipc-dialog' || path === '/ipc/assembly_request') return true;
  return typeof args === 'object' && args !== null && 'path' in args;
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

/** The page's session with its host; one per page, made as it loads, for its life. */
export class HostSession {
  private readonly pageId = newPageId();
  /** What the page checks its loopback host with, in memory only; null in the desktop window and a plain browser. */
  private secret: PageSecret | null;
  /** The run of the host that last proved itself, while the page has not lost it since. */
  private proven: ProvenHost | null = null;
  /** The proof asked for and not yet answered. */
  private proving: Promise<ProvenHost | null> | null = null;
  private state: HostLink = 'up';
  /** The event stream is read (and opened again whenever it ends). */
  private streaming = false;

  /**
   * `ticket`: the one the page's address brought (null: none); `tell` delivers a page event (the link's changes,
   * the event stream's messages).
   */
  constructor(
    ticket: string | null,
    private readonly address: PageAddress,
    private readonly tell: (event: string, payload: unknown) => void,
  ) {
    this.secret = ticket === null ? null : { ticket };
  }

  /** True when the page runs inside the desktop program or the loopback host; false in a plain browser. */
  hasKernel(): boolean {
    const loc = pageLocation();
    if (!loc) return false;
    return loc.protocol === 'korvel:' || this.secret !== null;
  }

  /**
   * True for a page at a loopback host's address that came without the ticket: reloaded (the page takes the
   * ticket out of its address as it loads), or opened from an address without "#token=…". It reaches no program.
   */
  openedWithoutKey(): boolean {
    return atLoopbackAddress(pageLocation()) && this.secret === null;
  }

  link(): HostLink {
    return this.state;
  }

  private changeLink(now: HostLink): void {
    if (now === this.state) return;
    this.state = now;
    this.tell(HOST_LINK_EVENT, now);
  }

  /** Asks the program at the page's address to prove it holds the key `held` stands for; only the challenge goes out. */
  private askHost(held: PageSecret): Promise<ProofFound> {
    if (watchedByWorker()) return Promise.resolve('unproven');
    return askForProof(held, pagePort(), (challenge) =>
      fetch(this.address.endpoint(`/ipc-proof?challenge=${challenge}`), { cache: 'no-store' }),
    );
  }

  /** The proven host, proving it first when the page has none: null when no host proves itself (said by the link). */
  private provenHost(): Promise<ProvenHost | null> {
    if (this.proven) return Promise.resolve(this.proven);
    if (!this.proving && this.secret !== null) {
      const held = this.secret;
      this.proving = this.askHost(held).then((found) => {
        this.proving = null;
        // a pasted address may have brought another host meanwhile
        if (held !== this.secret) return this.proven;
        if (typeof found === 'string') {
          this.changeLink(found === 'gone' ? 'gone' : 'newToken');
          return null;
        }
        return this.adopt(found);
      });
    }
    return this.proving ?? Promise.resolve(null);
  }

  /** The host that just proved itself is the page's: its key checks the next host at the address too. */
  private adopt(found: ProvenHost): ProvenHost {
    this.proven = found;
    this.secret = { key: found.key };
    this.changeLink('up');
    return found;
  }

  /** True when the page may trust its host now: the desktop window's own, or a loopback host that proved itself. */
  async hostProven(): Promise<boolean> {
    return this.secret === null || (await this.provenHost()) !== null;
  }

  /** Contact with `host` is lost: whatever answers at the address next proves itself before it gets anything. */
  private forget(host: ProvenHost): void {
    if (this.proven === host) this.proven = null;
  }

  /**
   * `host`, once it proved itself again since the call was made; null, said by the link, when no host at the
   * address does. The page hears that its host stopped only when its event stream ends, and a call made in that
   * moment would reach whoever took the port meanwhile; a call naming the user's files waits for this, which
   * leaves only the moment between the proof and the call.
   */
  private async provenAgain(host: ProvenHost): Promise<ProvenHost | null> {
    const found = await this.askHost({ key: host.key });
    if (typeof found === 'string') {
      this.forget(host);
      this.changeLink(found === 'gone' ? 'gone' : 'newToken');
      return null;
    }
    if (found.session === host.session) return host;
    // the next run at the address, with the same key
    return this.proven === host ? this.adopt(found) : found;
  }

  /**
   * Points the page at the host printed at `address` ("http://127.A.B.C:PORT/#token=…"), without reloading it:
   * only a host at the page's own address can serve it, and only one that proves itself to that address's ticket.
   * Each run prints an address of its own, so a later run's address is another origin: the page cannot go there,
   * but it goes on by itself with a later host on its port that serves its address still.
   * Null when the page goes on with it, else why it cannot.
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
    if (!given) return 'The address has no #token=…: paste the whole line the program printed';
    if (!loc || url.origin !== loc.origin) return otherAddressText(loc);
    if (watchedByWorker()) return WATCHED_TEXT;
    const found = await this.askHost({ ticket: given });
    if (found === 'gone') return `Nothing answers at ${loc.origin}: start the program there again`;
    if (found === 'unproven')
      return 'The program at this address did not prove it was started with that address: paste the line it printed';
    this.adopt(found);
    return null;
  }

  /**
   * Sends a request to the host (a command at /ipc/<command>, or a dialog's answer); its answer when the host
   * accepted it and sealed it, else its refusal thrown. To the loopback host nothing is sent before a host has
   * proved itself at the address. `args` are what the request carries (those that name files among them); `sender`
   * sends it, the JSON of `args` unless another sends it its own way.
   */
  async request(path: string, args: unknown, sender: Sender = sendingJson(args), again = true): Promise<Response> {
    if (this.secret === null) return this.requestInPlace(path, sender);
    // a host the page had to prove for this call proved itself after the call was made
    const before = this.proven;
    let host = await this.provenHost();
    if (host && host === before && namesFiles(path, args)) host = await this.provenAgain(host);
    if (host && watchedByWorker()) {
      this.forget(host);
      this.changeLink('newToken');
      throw new HostStopped(new Error(WATCHED_TEXT));
    }
    if (!host) throw new HostStopped(new Error("no host proved itself at the page's address"));
    const call = randomHex(16);
    let res: Response;
    try {
      res = await sender({
        url: this.address.endpoint(path),
        headers: {
          'Content-Type': 'application/json',
          'X-Korvel-Session': host.pass,
          'X-Korvel-Call': call,
          [PAGE_HEADER]: this.pageId,
        },
      });
    } catch (e) {
      // a fetch that throws reached no host (refused, reset); it never carries the host's answer
      if (!(e instanceof TypeError)) throw new Error(errorText(e), { cause: e });
      this.forget(host);
      this.changeLink('gone');
      throw new HostStopped(e);
    }
    if (res.ok) {
      if (await sealedBy(host, res, call)) return res;
      // whoever answered is not the host that proved itself: its success means nothing
      this.forget(host);
      this.changeLink('gone');
      throw new HostStopped(new Error('an answer without the seal of the host'));
    }
    // a failure is believed as a failure, never as success, from whoever it comes
    const text = await res.text();
    if (res.status === 403 && text === WRONG_TOKEN_TEXT) {
      // the host at the address is not the run this pass was made for: the call was refused before it ran, so
      // it goes again once a host proved itself
      this.forget(host);
      if (again && (await this.provenHost())) return this.request(path, args, sender, false);
      throw new HostStopped(new Error(text));
    }
    throw new Error(text);
  }

  /** A request to the desktop window's own host, in the same process: no address another program could take. */
  private async requestInPlace(path: string, sender: Sender): Promise<Response> {
    let res: Response;
    try {
      res = await sender({ url: this.address.endpoint(path), headers: { 'Content-Type': 'application/json' } });
    } catch (e) {
      throw new Error(errorText(e), { cause: e });
    }
    if (!res.ok) throw new Error(await res.text());
    return res;
  }

  /** Opens the loopback host's event stream once a host proved itself, and again whenever it ends. */
  streamEvents(): void {
    if (this.streaming || this.secret === null || typeof fetch === 'undefined' || inDesktopWindow()) return;
    this.streaming = true;
    const run = async () => {
      for (;;) {
        const host = await this.provenHost();
        // a stream that was open ended: the host went away or restarted, so at once whoever answers now must
        // prove itself; otherwise try again shortly
        if (host && (await this.readEvents(host))) continue;
        await new Promise((r) => setTimeout(r, 1000));
      }
    };
    void run();
  }

  /** Reads the proven host's event stream to its end; true when it was open. */
  private async readEvents(host: ProvenHost): Promise<boolean> {
    if (watchedByWorker()) {
      this.forget(host);
      this.changeLink('newToken');
      return false;
    }
    const call = randomHex(16);
    let res: Response;
    try {
      res = await fetch(this.address.endpoint('/ipc-events'), {
        headers: { 'X-Korvel-Session': host.pass, 'X-Korvel-Call': call, [PAGE_HEADER]: this.pageId },
        cache: 'no-store',
      });
    } catch {
      this.forget(host);
      this.changeLink('gone');
      return false;
    }
    if (!res.ok || !res.body || !(await sealedBy(host, res, call))) {
      this.forget(host);
      return false;
    }
    try {
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      const parser = new EventStreamParser();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        for (const m of parser.feed(decoder.decode(value, { stream: true }))) this.tell(m.event, m.payload);
      }
    } catch {
      // the connection broke
    }
    this.forget(host);
    return true;
  }
}
