// The page's listeners to events from its host, by event name, and their delivery.

type Handler = (payload: unknown) => void;

/** Who listens to which event; one per page, for its life. */
export class HostEvents {
  private readonly handlers = new Map<string, Set<Handler>>();

  /** Hands `payload` to every listener of `event`; a failing listener stops none of the others. */
  deliver(event: string, payload: unknown): void {
    for (const h of this.handlers.get(event) ?? []) {
      try {
        h(payload);
      } catch (e) {
        console.error(`handler of ${event} failed`, e);
      }
    }
  }

  /** Adds a listener of `event`; returns the function that removes it. */
  listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    const h = handler as Handler;
    set.add(h);
    return () => {
      set.delete(h);
    };
  }
}
