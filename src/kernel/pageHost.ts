// The page's one connection to its host, made as the page loads and kept for its life: the ticket taken out of
// its address, the session with the host, the listeners of its events and the calls of its commands.
import { HostEvents } from './hostEvents';
import type { HostLink } from './hostLink';
import { HostSession, type CallAddress } from './hostSession';
import { PageAddress, takeTicket } from './pageAddress';
import { answerDialog, type DialogRequest } from './pageDialogs';
import { Transport, type Arrived } from './transport';

declare global {
  interface Window {
    __korvelEvent?: (event: string, payload: unknown) => void;
    // In the loopback host the page can be driven from the browser's tools (and the browser tests) through this.
    __korvelInvoke?: typeof invoke;
  }
}

const ticket = takeTicket();
const events = new HostEvents();
const session = new HostSession(ticket, new PageAddress(), (event, payload) => events.deliver(event, payload));
const transport = new Transport(session);

/** Calls a core command with its named arguments (optional ones sent as null, never left out). */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport.invoke<T>(command, args);
}

/**
 * Calls a core command and answers its body as bytes, undecoded, told as it arrives: for an answer large
 * enough that decoding it belongs off the page's thread (a large part file's text).
 */
export function invokeBytes(command: string, args: Record<string, unknown>, arrived: Arrived): Promise<ArrayBuffer> {
  return transport.invokeBytes(command, args, arrived);
}

/** A command whose request another sends (`send`, given `args` but for what it adds), answered and ordered as `invoke`'s. */
export function invokeSent<T>(
  command: string,
  args: Record<string, unknown>,
  send: (to: CallAddress, args: Record<string, unknown>) => Promise<Response>,
): Promise<T> {
  return transport.invokeSent<T>(command, args, send);
}

/** Subscribes to an event from the core (e.g. "update-progress"); returns the unsubscribe function. */
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  const stop = events.listen(event, handler);
  session.streamEvents();
  return stop;
}

/** True when the page runs inside the desktop program or the loopback host; false in a plain browser. */
export function hasKernel(): boolean {
  return session.hasKernel();
}

/**
 * True for a page at a loopback host's address that came without the ticket: reloaded (the page takes the ticket
 * out of its address as it loads), or opened from an address without "#token=…". It reaches no program.
 */
export function openedWithoutKey(): boolean {
  return session.openedWithoutKey();
}

export function hostLink(): HostLink {
  return session.link();
}

/** True when the page may trust its host now: the desktop window's own, or a loopback host that proved itself. */
export function hostProven(): Promise<boolean> {
  return session.hostProven();
}

/**
 * Points the page at the host printed at `address` ("http://127.A.B.C:PORT/#token=…"), without reloading it.
 * Null when the page goes on with it, else why it cannot.
 */
export function reconnectTo(address: string): Promise<string | null> {
  return session.reconnectTo(address);
}

if (typeof window !== 'undefined') {
  // the desktop host calls this in every page to deliver an event
  window.__korvelEvent = (event, payload) => events.deliver(event, payload);
  if (ticket !== null) {
    // The host tells a question still waiting to each stream the page opens, so one whose stream broke before the
    // page read it is heard on the next: each question is shown once, until its answer has gone.
    const showing = new Set<number>();
    events.listen('korvel-dialog', (p) => {
      const req = p as DialogRequest;
      if (showing.has(req.id)) return;
      showing.add(req.id);
      void answerDialog(req, (a) => session.request('/ipc-dialog', a).finally(() => showing.delete(req.id)));
    });
    session.streamEvents();
    window.__korvelInvoke = invoke;
  }
}
