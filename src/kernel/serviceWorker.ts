// A service worker between the page and its address: another program's, which would see every request.

/** Why a page watched by a service worker goes on with no host. */
export const WATCHED_TEXT =
  'A script another program left at this address sees every request of this page, so the page sends none: open the address the program printed in a new tab';

/**
 * True when a service worker stands between the page and its address. The page never registers one, so it is
 * another program's, left by a page it served here while it held the port (a reload once the host stopped): it
 * would read every request, pass and document, and relay a true proof from the host. The page then sends
 * nothing, and has the browser drop the worker, so the printed address opened again reaches the host itself.
 */
export function watchedByWorker(): boolean {
  const workers = typeof navigator === 'undefined' ? undefined : navigator.serviceWorker;
  if (!workers?.controller) return false;
  void workers
    .getRegistrations()
    .then((all) => Promise.all(all.map((r) => r.unregister())))
    .catch(() => undefined);
  return true;
}
