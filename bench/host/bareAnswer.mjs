// The least a program can do to answer over loopback, to hold the host's body rate against: a bare server
// that reads a POST and, after "X-Wait-Ms" milliseconds (the connection lies idle as while the host
// rebuilds), answers "X-Bytes" bytes from memory in one write. Prints its port, then serves until killed.
//   node bench/host/bareAnswer.mjs
import { Buffer } from 'node:buffer';
import { createServer } from 'node:net';
import { setTimeout } from 'node:timers';

let held = Buffer.alloc(0);
const bytesOf = (n) => {
  // the same memory each call, as the host's mapped answer is
  if (held.length !== n) held = Buffer.alloc(n, 0x5a);
  return held;
};

const server = createServer({ noDelay: true }, (socket) => {
  let seen = Buffer.alloc(0);
  socket.on('data', (c) => {
    seen = Buffer.concat([seen, c]);
    const end = seen.indexOf('\r\n\r\n');
    if (end < 0) return;
    const fields = Object.fromEntries(
      seen
        .subarray(0, end)
        .toString('latin1')
        .split('\r\n')
        .slice(1)
        .map((l) => [l.slice(0, l.indexOf(':')).toLowerCase(), l.slice(l.indexOf(':') + 1).trim()]),
    );
    if (seen.length - end - 4 < Number(fields['content-length'] ?? 0)) return;
    seen = Buffer.alloc(0);
    const body = bytesOf(Number(fields['x-bytes'] ?? 0));
    setTimeout(
      () => {
        socket.write(
          `HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: ${body.length}\r\n` +
            'Connection: close\r\n\r\n',
        );
        socket.end(body);
      },
      Number(fields['x-wait-ms'] ?? 0),
    );
  });
  socket.on('error', () => {});
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
