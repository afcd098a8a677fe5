// The page's own sign that start-up is over: set once the boot has asked for app_ready (at once outside the
// desktop shell), on the document itself, so work that waits for it needs no module state and a script
// (a test, a benchmark) can read it.

const EVENT = 'korvel:app-ready';

/** Marks start-up as over and tells those waiting for it. */
export function markAppReady(doc: Document = document): void {
  if (doc.documentElement.dataset.appReady !== undefined) return;
  doc.documentElement.dataset.appReady = '';
  doc.dispatchEvent(new Event(EVENT));
}

/** Runs fn once start-up is over: now when it already is. */
export function whenAppReady(fn: () => void, doc: Document = document): void {
  if (doc.documentElement.dataset.appReady !== undefined) fn();
  else doc.addEventListener(EVENT, () => fn(), { once: true });
}
