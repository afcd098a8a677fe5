// The loopback host over plain HTTP, without a browser: the embedded files, each compressed once at build
// time and served as stored (decompressing to the very bytes of the file, with its MIME type and
// security policy), and the status of a rejected command, the same as the desktop host's.
import { createHmac, randomBytes } from 'node:crypto';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { request } from 'node:http';
import { connect, createServer, type ListenOptions, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { raw, type Where } from './rawHttp';
import { freePort, serve, type Served } from './shellHarness';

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

// The host shows its page that it holds its key without either sending it, and hands the key only to a holder of
// the ticket its address carries; what the page then sends is the pass of this run, worth nothing to the next
// run even when it keeps the key. The texts are worked out here by node's crypto on their own, as the page's
// WebCrypto does.
describe('the loopback host proving itself to its page', () => {
  const mac = (key: string, text: string) => createHmac('sha256', key).update(text).digest('hex');
  /** The key taken out of a proof's wrap with `ticket`, as the page does. */
  const unwrap = (wrapped: string, ticket: string, text: string) => {
    const pad = createHmac('sha512', ticket).update(text).digest();
    return Buffer.from(Buffer.from(wrapped, 'hex').map((b, i) => b ^ pad[i])).toString('latin1');
  };
  const dir = mkdtempSync(join(tmpdir(), 'korvel-proof-'));
  const hosts: Served[] = [];
  const start = async (extra: string[] = [], env: NodeJS.ProcessEnv = {}) => {
    const s = await serve(extra, env);
    hosts.push(s);
    return s;
  };
  /**
   * The proof of the host for a fresh challenge, to a page holding the ticket `ticket` (the host's own unless
   * given): its session, the key taken out, whether the proof checks out under it, and the pass it makes.
   */
  const prove = async (host: Served, ticket = host.token) => {
    const challenge = randomBytes(32).toString('hex');
    const got = await get(host, `/ipc-proof?challenge=${challenge}`);
    const answer = JSON.parse(got.body.toString('utf8')) as { session: string; proof: string; key: string };
    const { session, proof } = answer;
    const key = unwrap(answer.key, ticket, `korvel key ${host.port} ${session} ${challenge}`);
    return {
      got,
      session,
      key,
      holds: proof === mac(key, `korvel proof ${host.port} ${session} ${challenge}`),
      pass: mac(key, `korvel session ${host.port} ${session}`),
    };
  };
  const call = (host: Served, headers: Record<string, string>) =>
    send(host, 'POST', '/ipc/file_identity', { 'Content-Type': 'application/json', ...headers }, '{"path":"/"}');

  afterAll(() => {
    hosts.forEach((h) => h.proc.kill());
    rmSync(dir, { recursive: true, force: true });
  });

  it('proves it holds its key to a holder of its ticket, takes the pass of this run and seals each answer', async () => {
    const host = await start();
    const { got, session, key, holds, pass } = await prove(host);
    expect([got.status, got.headers['cache-control'], holds]).toEqual([200, 'no-store', true]);
    expect(key).toMatch(/^[0-9a-f]{64}$/);
    expect(key).not.toBe(host.token);
    for (const secret of [host.token, key]) expect(got.body.toString('utf8')).not.toContain(secret);
    expect(session).toMatch(/^[0-9a-f]{64}$/);
    const number = randomBytes(16).toString('hex');
    const answered = await call(host, { 'X-Korvel-Session': pass, 'X-Korvel-Call': number });
    expect([answered.status, answered.body.toString('utf8')]).toEqual([
      200,
      JSON.stringify(`file:${statSync('/').dev}:${statSync('/').ino}`),
    ]);
    expect(answered.headers['x-korvel-answer']).toBe(mac(key, `korvel answer ${host.port} ${session} ${number}`));
    // the key is no token: only the ticket of the address, as tools send it, is
    expect((await call(host, { 'X-Korvel-Token': key })).status).toBe(403);
    expect((await call(host, { 'X-Korvel-Token': host.token })).status).toBe(200);
  });

  it.each([
    ['no challenge', ''],
    ['a short one', `?challenge=${'a'.repeat(63)}`],
    ['one in capitals', `?challenge=${'A'.repeat(64)}`],
  ])('refuses to prove anything for %s', async (_n, query) => {
    const host = hosts[0] ?? (await start());
    const got = await get(host, `/ipc-proof${query}`);
    expect([got.status, got.body.toString('utf8')]).toEqual([400, 'expected a challenge of 64 hex digits']);
  });

  // Before, a token heard once was good with every later host on the port that kept it, and the address the
  // host printed carried it: opened again from a browser's history while another program held the port, it
  // gave that program the token the next host would take.
  it('takes nothing of an earlier run on its port, its address or its pass, though it keeps the key', async () => {
    const runtime = join(dir, 'runtime');
    mkdirSync(runtime);
    chmodSync(runtime, 0o700);
    const port = String(await freePort());
    const env = { XDG_RUNTIME_DIR: runtime };
    const earlier = await start(['--port', port], env);
    const old = await prove(earlier);
    expect((await call(earlier, { 'X-Korvel-Session': old.pass })).status).toBe(200);
    earlier.proc.kill('SIGKILL');
    await new Promise((done) => earlier.proc.once('exit', done));
    const later = await start(['--port', port], env);
    expect(later.token).not.toBe(earlier.token);
    const heard: Record<string, string>[] = [{ 'X-Korvel-Session': old.pass }, { 'X-Korvel-Token': earlier.token }];
    for (const headers of heard) {
      const refused = await call(later, headers);
      expect([refused.status, refused.body.toString('utf8')]).toEqual([403, 'missing or wrong token']);
    }
    // the earlier address's ticket takes no key out of the later host's proof
    expect((await prove(later, earlier.token)).holds).toBe(false);
    // a page that holds the key (left open since the earlier run) checks the later host's proof with it
    const now = await prove(later);
    expect([now.holds, now.key === old.key, now.session === old.session]).toEqual([true, true, false]);
    expect((await call(later, { 'X-Korvel-Session': now.pass })).status).toBe(200);
    // each run prints an address of its own, never the one every program knows, and serves the earlier run's
    // again for the page left open there, which proves it there as before
    expect([later.host === earlier.host, later.host === '127.0.0.1']).toEqual([false, false]);
    const atEarlier = { ...later, host: earlier.host };
    const there = await prove(atEarlier);
    expect([there.holds, there.key === old.key]).toEqual([true, true]);
    expect((await call(atEarlier, { 'X-Korvel-Session': there.pass })).status).toBe(200);
    await expect(send({ host: '127.0.0.1', port: later.port }, 'GET', '/', {})).rejects.toThrow('ECONNREFUSED');
  });

  // "localhost" leads the browser to ::1 first, where another program could listen on the host's port while it
  // lives and read the address the user typed, ticket and all.
  it('serves nothing under the name localhost, and leaves nobody its port on ::1', async () => {
    const host = hosts[0] ?? (await start());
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
