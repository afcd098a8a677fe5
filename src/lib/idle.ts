// Work that can wait for a quiet moment of the page, and long work that lets the page draw and answer between pieces.

/**
 * Calls fn once the page is idle, or after `timeout` ms at the latest; where idle callbacks are missing,
 * after `fallback` ms.
 */
export function whenIdle(fn: () => void, timeout = 2000, fallback = 200): void {
  const w = globalThis as { requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => number };
  if (w.requestIdleCallback) w.requestIdleCallback(fn, { timeout });
  else setTimeout(fn, fallback);
}

/** A moment for the page to draw and answer between two pieces of long work. */
export const nextTask = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));
