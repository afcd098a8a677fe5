// The page's own address: which host served the page, the ticket its address brought, and where its requests go.

/** The token in a URL fragment such as "#token=abc" or "#a=1&token=abc"; null when there is none. */
export function tokenFromHash(hash: string): string | null {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const token = params.get('token');
  return token ? token : null;
}

export function pageLocation(): Location | null {
  return typeof location === 'undefined' ? null : location;
}

/** True inside the desktop program's own window (not a browser page of the loopback host). */
export function inDesktopWindow(): boolean {
  return pageLocation()?.protocol === 'korvel:';
}

/** True at an IPv4 loopback address over plain HTTP, such as each run of the loopback host serves its page at. */
export function atLoopbackAddress(loc: Location | null): boolean {
  return loc?.protocol === 'http:' && /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(loc.hostname);
}

/** The port of the page's address as the host names it in its proofs; empty without a page. */
export function pagePort(): string {
  const loc = pageLocation();
  if (!loc) return '';
  return loc.port || (loc.protocol === 'https:' ? '443' : '80');
}

/**
 * The ticket in the page's address, taken out of it as the page loads: a reload, or the browser's next visit,
 * loads whatever program then listens at the address, and its page would read the ticket there.
 */
export function takeTicket(): string | null {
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

/** Where the page's requests go: the address it was loaded from (its ticket taken out), its host's for its life. */
export class PageAddress {
  private readonly loadedFrom = pageLocation()?.href ?? null;

  /** The full address of `path` at the page's host. */
  endpoint(path: string): string {
    const base = this.loadedFrom ?? pageLocation()?.href;
    return base ? new URL(path, base).toString() : path;
  }
}
