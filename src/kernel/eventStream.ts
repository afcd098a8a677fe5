// The loopback host's event stream as it comes over the wire: server-sent events, each a message {event, payload}.

/** Splits a server-sent-event stream into the texts of its "data:" lines, a text a block; comments carry none. */
export class EventStreamParser {
  private rest = '';

  /** The data of each block `chunk` completes, in order. */
  data(chunk: string): string[] {
    this.rest += chunk.replace(/\r\n/g, '\n');
    const out: string[] = [];
    let end: number;
    while ((end = this.rest.indexOf('\n\n')) >= 0) {
      const block = this.rest.slice(0, end);
      this.rest = this.rest.slice(end + 2);
      const data = block
        .split('\n')
        .filter((l) => l.startsWith('data:'))
        .map((l) => l.slice(5).replace(/^ /, ''))
        .join('\n');
      if (data) out.push(data);
    }
    return out;
  }
}

/** One message of the stream, {event, payload}; null for a text that is none (a broken message is dropped). */
export function eventMessage(text: string): { event: string; payload: unknown } | null {
  try {
    const msg = JSON.parse(text) as { event?: unknown; payload?: unknown };
    return typeof msg.event === 'string' ? { event: msg.event, payload: msg.payload ?? null } : null;
  } catch {
    return null;
  }
}
