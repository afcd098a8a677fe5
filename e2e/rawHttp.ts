// Raw bytes to the loopback host, for the browser tests of its HTTP handling.
import { request } from 'node:http';
import { connect } from 'node:net';

/** Where a host listens: the loopback address it printed, and its port. */
export interface Where {
  host: string;
  port: number;
}

// Sends raw bytes; resolves with what came back and whether the server closed within `waitMs`, or as soon as
// what came back is `enough`, with the connection still open.
export function raw(
  at: Where,
  bytes: string,
  waitMs = 4000,
  enough?: (reply: string) => boolean,
): Promise<{ reply: string; closedByServer: boolean }> {
  return new Promise((ok, fail) => {
    const s = connect(at.port, at.host, () => s.write(bytes));
    let reply = '';
    const timer = setTimeout(() => {
      s.destroy();
      ok({ reply, closedByServer: false });
    }, waitMs);
    s.on('data', (d: Buffer) => {
      reply += d.toString('latin1');
      if (enough?.(reply)) {
        clearTimeout(timer);
        s.destroy();
        ok({ reply, closedByServer: false });
      }
    });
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

/** Whether `reply` holds a whole answer: its head, and as many body bytes as its Content-Length gives. The host
 * may send the head and the body in separate packets, so a reader stopping at the head can miss the body. */
export function isWholeAnswer(reply: string): boolean {
  const end = reply.indexOf('\r\n\r\n');
  if (end < 0) return false;
  const length = /\r\ncontent-length:\s*(\d+)/i.exec(reply.slice(0, end + 2));
  return reply.length - (end + 4) >= (length ? Number(length[1]) : 0);
}

/** A POST of a JSON body to the host at `at` with these headers; its status and body. */
export function postJson(
  at: Where,
  path: string,
  headers: Record<string, string>,
  body: string,
): Promise<{ status: number; body: string }> {
  return new Promise((done, fail) => {
    const req = request(
      {
        host: at.host,
        port: at.port,
        path,
        method: 'POST',
        headers: { 'Content-Type': 'application/json', ...headers },
        // A connection of its own: a kept-alive one may be closed by the host just as a call starts on it.
        agent: false,
      },
      (r) => {
        let data = '';
        r.on('data', (c: Buffer) => (data += c.toString('utf8')));
        r.on('end', () => done({ status: r.statusCode ?? 0, body: data }));
      },
    );
    req.on('error', fail);
    req.end(body);
  });
}
