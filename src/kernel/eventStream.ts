// The loopback host's event stream as it comes over the wire: server-sent events, each a JSON message.

/** Splits a server-sent-event stream into the JSON messages of its "data:" lines. */
export class EventStreamParser {
  private rest = '';

  feed(chunk: string): { event: string; payload: unknown }[] {
    this.rest += chunk.replace(/\r\n/g, '\n');
    const out: { event: string; payload: unknown }[] = [];
    let end: number;
    while ((end = this.rest.indexOf('\n\n')) >= 0) {
      const block = this.rest.slice(0, end);
      this.rest = this.rest.slice(end + 2);
      const data = block
        .split('\n')
        .filter((l) => l.startsWith('data:'))
        .map((l) => l.slice(5).replace(/^ /, ''))
        .join('\n');
      if (!data) continue;
      try {
        const msg = JSON.parse(data) as { event?: unknown; payload?: unknown };
        if (typeof msg.event === 'string') out.push({ event: msg.event, payload: msg.payload ?? null });
      } catch {
        // a broken message is dropped; the stream goes on
      }
    }
    return out;
  }
}
