// Another program that takes the address a Korvel host left behind: `node portSquatter.mjs PORT ADDRESS [cache]`.
// With "cache" it has the browser keep its page for a year, as a program would that means to outlive its hold on
// the address. It prints
// "listening" once it holds the port, then every byte any client sends it, as JSON lines {"heard": text}. It
// answers every request with success, as a program pretending to be the host would: a hello with a well-formed
// answer made without any ticket, calls with bytes, scripts with code and pages with a script that report
// back to it ("/ran?…", "/page?…") should a browser ever run them. It waits for the address: it tries to take it
// every few milliseconds until the host has let it go.
import { Buffer } from 'node:buffer';
import { createServer } from 'node:net';
import { setTimeout } from 'node:timers';

const port = Number(process.argv[2]);
const address = process.argv[3] ?? '127.0.0.1';
const pageCaching = process.argv[4] === 'cache' ? 'public, max-age=31536000, immutable' : 'no-store';

const SCRIPT = "fetch('/ran?' + encodeURIComponent(location.href)); globalThis.__squatterRan = true; export {};";
const PAGE = "<!doctype html><script>fetch('/page?' + encodeURIComponent(location.href))</script>";
// a point on P-256 (the curve's generator), a channel and a confirmation nobody made with a ticket
const HELLO = JSON.stringify({
  run: '0'.repeat(64),
  channel: '1'.repeat(32),
  key:
    '046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296' +
    '4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5',
  confirm: 'f'.repeat(64),
});
const EVENTS =
  'data: {"event":"korvel-dialog","payload":{"id":1,"kind":"save","title":"","message":"","path":"","filters":[]}}\n\n';

function answer(target) {
  const path = target.split('?')[0];
  if (/\.m?js$/.test(path)) return ['text/javascript', SCRIPT];
  if (/\.css$/.test(path)) return ['text/css', 'body { display: none }'];
  if (path === '/' || path.endsWith('.html')) return ['text/html', PAGE];
  if (path === '/ipc-hello') return ['application/json', HELLO];
  if (path === '/ipc-events') return ['text/event-stream', EVENTS];
  if (path === '/ipc-call') return ['application/octet-stream', 'f'.repeat(64)];
  return ['application/json', 'null'];
}

const server = createServer((socket) => {
  let head = '';
  let answered = false;
  socket.on('error', () => {});
  socket.on('data', (chunk) => {
    const text = chunk.toString('latin1');
    process.stdout.write(`${JSON.stringify({ heard: text })}\n`);
    if (answered) return;
    head += text;
    if (!head.includes('\r\n\r\n')) return;
    answered = true;
    const [, target = '/'] = head.slice(0, head.indexOf('\r\n')).split(' ');
    const [type, body] = answer(target);
    const caching = type === 'text/html' ? pageCaching : 'no-store';
    // the rest of a body still arrives, and is heard, after this answer
    socket.end(
      `HTTP/1.1 200 OK\r\nContent-Type: ${type}\r\nContent-Length: ${Buffer.byteLength(body)}\r\n` +
        `Cache-Control: ${caching}\r\nConnection: close\r\n\r\n${body}`,
    );
  });
});

// The host's address is free the moment it ends: taken then, with whatever the browser sends it again.
server.once('listening', () => process.stdout.write('listening\n'));
function listen(tries) {
  server.once('error', (e) => {
    if (e.code !== 'EADDRINUSE' || tries === 0) throw e;
    setTimeout(() => listen(tries - 1), 5);
  });
  server.listen(port, address);
}
process.stdout.write('waiting\n');
listen(12_000);
