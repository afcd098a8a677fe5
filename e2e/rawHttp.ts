// Raw bytes to the loopback host, for the browser tests of its HTTP handling.
import { connect } from 'node:net';

// Sends raw bytes; resolves with what came back and whether the server closed within `waitMs`.
export function raw(port: number, bytes: string, waitMs = 4000): Promise<{ reply: string; closedByServer: boolean }> {
  return new Promise((ok, fail) => {
    const s = connect(port, '127.0.0.1', () => s.write(bytes));
    let reply = '';
    const timer = setTimeout(() => {
      s.destroy();
      ok({ reply, closedByServer: false });
    }, waitMs);
    s.on('data', (d: Buffer) => (reply += d.toString('latin1')));
    s.on('end', () => {
      clearTimeout(timer);
      s.destroy();
      ok({ reply, closedByServer: true });
    });
    s.on('error', (e) => {
      clearTimeout(timer);
      if (reply) ok({ reply, closedByServer: true });
      else fail(e);
    });
  });
}
