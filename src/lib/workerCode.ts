// A worker whose code is fetched on first use, not with the page's main script: the code still travels inside a
// script the build pinned (never from a worker's own address), and a page that cannot get it reads on its thread.
/** A worker's constructor, as a `?worker&inline` module gives it. */
type WorkerModule = { default: new () => Worker };

/**
 * A starter of workers whose code `load` brings: each call a new worker, or null where none can start (no
 * workers, the code could not be fetched, the worker would not start). A failed fetch is asked again next time.
 */
export function workerStarter(load: () => Promise<WorkerModule>): () => Promise<Worker | null> {
  let code: Promise<WorkerModule> | null = null;
  return async () => {
    if (typeof Worker === 'undefined') return null;
    try {
      code ??= load();
      const { default: Started } = await code;
      return new Started();
    } catch {
      code = null;
      return null;
    }
  };
}
