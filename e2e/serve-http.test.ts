// The loopback host over plain HTTP, without a browser: the embedded files, each compressed once at build
// time and served as stored (decompressing to the very bytes of the file, with its MIME type and
// security policy), and the status of a rejected command, the same as the desktop host's.
import { request } from 'node:http';
import { connect, createServer, type ListenOptions, type Socket } from 'node:net';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { raw, type Where } from './rawHttp';
import { serve, type Served } from './shellHarness';

interface Got {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
  firstByteMs: number;
}

function send(at: Where, method: string, path: string, headers: Record<string, string>, body = ''): Promise<Got> {
  return new Promise((ok, fail) => {
    const started = performance.now();
    // A connection of its own: a kept-alive one may be closed by the host just as a request starts on it.
    const req = request({ host: at.host, port: at.port, path, method, headers, agent: false }, (r) => {
      const chunks: Buffer[] = [];
      let firstByteMs = -1;
      r.on('data', (c: Buffer) => {
        if (firstByteMs < 0) firstByteMs = performance.now() - started;
        chunks.push(c);
      });
      r.on('end', () =>
        ok({
          status: r.statusCode ?? 0,
          headers: r.headers,
          body: Buffer.concat(chunks),
          firstByteMs,
        }),
      );
    });
    req.on('error', fail);
    req.end(body);
  });
}

function get(at: Where, path: string, acceptEncoding?: string): Promise<Got> {
  return send(at, 'GET', path, acceptEncoding === undefined ? {} : { 'Accept-Encoding': acceptEncoding });
}

describe('embedded files over the loopback host', () => {
  let served: Served;
  let paths: string[] = [];

  beforeAll(async () => {
    served = await serve();
    const index = (await get(served, '/')).body.toString('utf8');
    // The page's own script and style beside the two pages: the files a first load waits for.
    const linked = [...index.matchAll(/(?:src|href)="\.?(\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
    paths = ['/', '/splash.html', ...linked];
  });

  afterAll(() => served?.proc.kill());

  const decoders: [string, (b: Buffer) => Buffer][] = [
    ['br', brotliDecompressSync],
    ['gzip', gunzipSync],
  ];

  it.each(decoders)(
    'serves %s bytes that decompress to the file, with the same type and policy',
    async (name, decode) => {
      expect(paths.length).toBeGreaterThan(2);
      for (const path of paths) {
        const plain = await get(served, path);
        const packed = await get(served, path, `${name}, identity;q=0.5`);
        expect([path, plain.status, packed.status]).toEqual([path, 200, 200]);
        expect(plain.headers['content-encoding'], path).toBeUndefined();
        expect(packed.headers['content-encoding'], path).toBe(name);
        expect(packed.headers['vary'], path).toBe('Accept-Encoding');
        expect(packed.headers['content-type'], path).toBe(plain.headers['content-type']);
        expect(packed.headers['content-security-policy'], path).toBe(plain.headers['content-security-policy']);
        expect(Number(packed.headers['content-length']), path).toBe(packed.body.length);
        expect(packed.body.length, path).toBeLessThan(plain.body.length);
        expect(decode(packed.body).equals(plain.body), path).toBe(true);
      }
    },
  );

  it.each([
    ['no Accept-Encoding', undefined],
    ['identity only', 'identity'],
    ['refused by q=0', 'br;q=0, gzip;q=0'],
    ['an unknown coding', 'zstd'],
  ])('sends the file as it is for %s', async (_, accept) => {
    const plain = await get(served, '/');
    const got = await get(served, '/', accept);
    expect(got.headers['content-encoding']).toBeUndefined();
    expect(got.body.equals(plain.body)).toBe(true);
  });

  it('sends a picture as it is, compression would not make it smaller', async () => {
    const plain = await get(served, '/favicon.png');
    const got = await get(served, '/favicon.png', 'gzip, deflate, br');
    expect([got.status, got.headers['content-encoding'], got.headers['content-type']]).toEqual([
      200,
      undefined,
      'image/png',
    ]);
    expect(got.body.equals(plain.body)).toBe(true);
  });

  it('prefers brotli when both are accepted', async () => {
    expect((await get(served, '/', 'gzip, deflate, br')).headers['content-encoding']).toBe('br');
    expect((await get(served, '/', 'gzip, br;q=0')).headers['content-encoding']).toBe('gzip');
  });

  it('answers a rejected command with status 500 and its text', async () => {
    const got = await send(
      served,
      'POST',
      '/ipc/load_text',
      { 'X-Korvel-Token': served.token, 'Content-Type': 'application/json' },
      JSON.stringify({ path: '/no/such/file.korvel' }),
    );
    expect([got.status, got.headers['content-type'], got.body.toString('utf8')]).toEqual([
      500,
      'text/plain; charset=utf-8',
      '/no/such/file.korvel: No such file or directory (os error 2)',
    ]);
  });

  it('reports the time to the first byte of the largest script (printed, not asserted)', async () => {
    const script = paths.find((p) => p.endsWith('.js'));
    expect(script).toBeDefined();
    const times: number[] = [];
    for (let i = 0; i < 5; ++i) times.push((await get(served, script!, 'gzip, deflate, br')).firstByteMs);
    console.log(`time to first byte of ${script}: ${times.map((t) => t.toFixed(1)).join(', ')} ms`);
  });
});

// A crowd of connections that send nothing, or a refused request, must not hold the host: the page's
// calls go on being answered, and a refused connection is closed at once.
describe('the loopback host under idle and oversized connections', () => {
  let served: Served;
  beforeAll(async () => {
    served = await serve();
  });
  afterAll(() => served?.proc.kill());

  const openIdle = (at: Where) =>
    new Promise<Socket>((ok, fail) => {
      const s = connect(at.port, at.host, () => ok(s));
      s.on('error', fail);
    });

  it('answers a call while a hundred idle connections are open', async () => {
    const idle = await Promise.all(Array.from({ length: 100 }, () => openIdle(served)));
    try {
      const call = send(
        served,
        'POST',
        '/ipc/load_text',
        { 'X-Korvel-Token': served.token, 'Content-Type': 'application/json' },
        JSON.stringify({ path: '/no/such/file.korvel' }),
      );
      // Before, every handler thread waited on an idle connection and the call waited ~27 s.
      const got = await Promise.race([call, new Promise<null>((ok) => setTimeout(() => ok(null), 8000))]);
      expect(got?.status).toBe(500);
    } finally {
      for (const s of idle) s.destroy();
    }
  });

  it.each([
    ['a 64 KB header', `GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: ${'a'.repeat(64 * 1024)}\r\n\r\n`],
    ['a 64 KB address', `GET /${'a'.repeat(64 * 1024)} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`],
  ])('closes the connection soon after refusing %s', async (_, request) => {
    const { reply, closedByServer } = await raw(served, request, 4000);
    expect(reply).toMatch(/^HTTP\/1\.1 4\d\d /);
    expect(closedByServer).toBe(true);
  });
});

// The host's own name: only the address it printed (and those of earlier runs it serves again), never "localhost".
describe('the loopback host’s address', () => {
  let host: Served;
  beforeAll(async () => {
    host = await serve();
  });
  afterAll(() => host?.proc.kill());

  // "localhost" leads the browser to ::1 first, where another program could listen on the host's port while it
  // lives and read the address the user typed, ticket and all.
  it('serves nothing under the name localhost, and leaves nobody its port on ::1', async () => {
    const got = await send(host, 'GET', '/', { Host: `localhost:${host.port}` });
    expect([got.status, got.body.toString('utf8')]).toEqual([403, 'foreign host']);
    const listening = (options: ListenOptions) =>
      new Promise<string>((done) => {
        const other = createServer();
        other.once('error', (e: NodeJS.ErrnoException) => done(e.code ?? 'error'));
        other.listen(options, () => other.close(() => done('listening')));
      });
    expect(await listening({ port: host.port, host: '::1' })).toBe('EADDRINUSE');
    expect(await listening({ port: host.port, host: '::', ipv6Only: true })).toBe('EADDRINUSE');
  });
});
