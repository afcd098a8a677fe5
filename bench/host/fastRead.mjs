// A loopback HTTP reader that is not the bottleneck of what it times: node's own HTTP client hands each
// 64 KiB read to the page as a fresh buffer and parses it, and tops out near 250 MB/s here, far below what
// loopback carries. This one reads straight into one reused 16 MiB buffer and only counts the body.
import { Buffer } from 'node:buffer';
import { connect } from 'node:net';
import { performance } from 'node:perf_hooks';

const scratch = Buffer.alloc(16 << 20, 1); // touched once, so no call pays for its first faults

/**
 * POSTs `body` to `path` at `at` ({host, port}) with `headers`, on a connection of its own; resolves with the
 * status, the body's length, and the times (ms) from the call to the answer's headers, from them to the
 * body's last byte, and in all; with `keep`, also the body itself (`kept`), copied out as it comes. Answers
 * without a Content-Length are refused: their end could not be told.
 */
export function fastPost(at, path, headers, body, keep = false) {
  return new Promise((ok, fail) => {
    const started = performance.now();
    let head = Buffer.alloc(0);
    let status = 0;
    let length = -1;
    let got = 0;
    let headersAt = 0;
    let settled = false;
    let kept = null;
    const finish = (err, value) => {
      if (settled) return;
      settled = true;
      socket.destroy();
      if (err) fail(err);
      else ok(value);
    };
    const onBody = (n, from = scratch.subarray(0, n)) => {
      if (kept && got + n <= length) from.copy(kept, got);
      got += n;
      if (got > length) return finish(new Error(`the answer ran past its length ${length}`));
      if (got === length) {
        const end = performance.now();
        const times = { headers: headersAt - started, body: end - headersAt, whole: end - started };
        finish(null, { status, bytes: got, ...times, ...(kept ? { kept } : {}) });
      }
    };
    const socket = connect({
      host: at.host,
      port: at.port,
      onread: {
        buffer: scratch,
        callback(n, buf) {
          if (length >= 0) return onBody(n);
          head = Buffer.concat([head, buf.subarray(0, n)]);
          const end = head.indexOf('\r\n\r\n');
          if (end < 0) return;
          headersAt = performance.now();
          const lines = head.subarray(0, end).toString('latin1').split('\r\n');
          status = Number(lines[0].split(' ')[1]);
          const field = lines.find((l) => /^content-length:/i.test(l));
          if (!field) return finish(new Error(`status ${status}: an answer without a Content-Length`));
          length = Number(field.slice(field.indexOf(':') + 1).trim());
          const rest = head.subarray(end + 4);
          head = Buffer.alloc(0);
          if (keep) kept = Buffer.allocUnsafe(length);
          if (length === 0) return onBody(0);
          if (rest.length > 0) onBody(rest.length, rest);
        },
      },
    });
    socket.on('connect', () => {
      const lines = [`POST ${path} HTTP/1.1`, `Host: ${at.host}:${at.port}`, 'Connection: close'];
      for (const [k, v] of Object.entries(headers)) lines.push(`${k}: ${v}`);
      lines.push(`Content-Length: ${body.length}`, '', '');
      socket.write(Buffer.concat([Buffer.from(lines.join('\r\n'), 'latin1'), body]));
    });
    socket.on('error', (e) => finish(e));
    socket.on('close', () => finish(new Error(`the connection closed after ${got} of ${length} body bytes`)));
  });
}
