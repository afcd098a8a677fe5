// How the page reaches its host, as the rest of the page hears it: the link's states and the failure of a call
// that found no host.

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
