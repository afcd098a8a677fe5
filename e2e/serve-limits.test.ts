// The loopback host against clients that hold connections, trickle their heads, bend HTTP or die in the
// middle of a save: the page's calls go on being answered, malformed requests are refused and closed,
// and nothing is left behind. All traffic goes to 127.0.0.x and every loop is bounded.
import { execFileSync } from 'node:child_process';
import {
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  truncateSync,
  utimesSync,
  writeFileSync,
} from 'node:fs';
import { request } from 'node:http';
import { connect, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { chunkedSave } from '../bench/chunkedSave.mjs';
import { isWholeAnswer, raw } from './rawHttp';
import { serve, type Served } from './shellHarness';

interface Got {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: Buffer;
}

function call(served: Served, command: string, args: unknown, headers: Record<string, string> = {}): Promise<Got> {
  return new Promise((ok, fail) => {
    const req = request(
      {
        host: served.host,
        port: served.port,
        path: `/ipc/${command}`,
        method: 'POST',
        headers: { 'X-Korvel-Token': served.token, 'Content-Type': 'application/json', ...headers },
        // A connection of its own: a kept-alive one may be closed by the host just as a call starts on it.
        agent: false,
      },
      (r) => {
        const chunks: Buffer[] = [];
        r.on('data', (c: Buffer) => chunks.push(c));
        r.on('end', () => ok({ status: r.statusCode ?? 0, headers: r.headers, body: Buffer.concat(chunks) }));
      },
    );
    req.on('error', fail);
    req.end(typeof args === 'string' ? args : JSON.stringify(args));
  });
}

// A connection from `from` (an address of the loopback range) that writes `head` one byte every `everyMs`.
interface Trickler {
  socket: Socket;
  closedByServer: Promise<boolean>;
  stop: () => void;
}
function trickle(at: Served, head: string, everyMs: number, from = '127.0.0.1'): Promise<Trickler> {
  return new Promise((ok, fail) => {
    const socket = connect({ port: at.port, host: at.host, localAddress: from });
    let timer: NodeJS.Timeout | undefined;
    let sent = 0;
    const closedByServer = new Promise<boolean>((done) => {
      socket.on('end', () => done(true));
      socket.on('close', () => done(true));
      socket.on('error', () => done(true));
    });
    socket.on('connect', () => {
      timer = setInterval(() => {
        if (sent < head.length && !socket.destroyed) socket.write(head[sent++]);
      }, everyMs);
      ok({
        socket,
        closedByServer,
        stop: () => {
          clearInterval(timer);
          socket.destroy();
        },
      });
    });
    socket.once('error', fail);
  });
}

const missing = { path: '/no/such/file.korvel' };

// The promise's value, or null when it takes longer than `ms`: a bound that only a hang passes.
function within<T>(promise: Promise<T>, ms: number): Promise<T | null> {
  return Promise.race([promise, new Promise<null>((ok) => setTimeout(() => ok(null), ms))]);
}

describe('the loopback host under slow and crowding clients', () => {
  let served: Served;
  beforeAll(async () => {
    served = await serve();
  });
  afterAll(() => served?.proc.kill());

  // Before, each trickling connection held one of 192 threads for good (the read timeout counted per
  // read), and with 200 of them no call was answered within 10 s.
  it('answers a call while 500 clients trickle their heads, and cuts a head that is not done in time', async () => {
    const head = `GET / HTTP/1.1\r\nHost: ${served.host}:${served.port}\r\nX-Slow: ${'s'.repeat(40)}\r\n\r\n`;
    const crowd: Trickler[] = [];
    try {
      for (let i = 0; i < 500; ++i) crowd.push(await trickle(served, head, 1000));
      await new Promise((ok) => setTimeout(ok, 1500));
      let crowdEnded = 0;
      for (const t of crowd) void t.closedByServer.then(() => ++crowdEnded);
      const got = await call(served, 'load_text', missing);
      expect(got.status).toBe(500);
      expect(got.body.toString()).toContain('No such file or directory');
      expect(crowdEnded).toBe(0);
      // A head of some 70 bytes at one byte a second would take over a minute: the deadline ends it.
      const ended = await Promise.race([
        crowd[0].closedByServer,
        new Promise<boolean>((ok) => setTimeout(() => ok(false), 20_000)),
      ]);
      expect(ended).toBe(true);
    } finally {
      for (const t of crowd) t.stop();
    }
  }, 40_000);

  // Before, the limit counted connections per client address, and every local client (the page too)
  // comes from 127.0.0.1: beside 520 to 600 idle connections no call of the page was answered at all.
  it('answers the page while another process keeps 600 idle connections open, reopening those closed', async () => {
    const idle = new Set<Socket>();
    let reopening = true;
    const open = (): Promise<void> =>
      new Promise((ok) => {
        const s = connect({ port: served.port, host: served.host }, () => ok());
        idle.add(s);
        s.on('error', () => ok());
        s.on('close', () => {
          idle.delete(s);
          if (reopening) void open();
        });
      });
    try {
      for (let i = 0; i < 600; ++i) await open();
      const times: number[] = [];
      for (let i = 0; i < 10; ++i) {
        const started = performance.now();
        const got = await within(call(served, 'load_text', missing), 15_000);
        expect(got?.status, `call ${i}`).toBe(500);
        times.push(performance.now() - started);
        if (i === 4) await new Promise((ok) => setTimeout(ok, 5000)); // past the host's idle wait: reopened
      }
      console.log(`beside 600 idle connections: slowest of 10 calls ${(Math.max(...times) / 1000).toFixed(3)} s`);
    } finally {
      reopening = false;
      for (const s of idle) s.destroy();
    }
  }, 120_000);

  // Before, a body was read on a pool thread with a wait per read and no deadline, and the token was
  // checked only after it: 64 clients trickling bodies to any path held every thread.
  it('answers the page beside 100 trickling bodies: those to its files refused at once, those with the token read without a thread', async () => {
    const host = `Host: ${served.host}:${served.port}\r\n`;
    const toFiles = `POST /index.html HTTP/1.1\r\n${host}Content-Length: 100000\r\n\r\n`;
    const toBridge =
      `POST /ipc/load_text HTTP/1.1\r\n${host}X-Korvel-Token: ${served.token}\r\n` + `Content-Length: 100000\r\n\r\n`;
    const crowd: Socket[] = [];
    const refused: Promise<string>[] = [];
    try {
      for (let i = 0; i < 100; ++i) {
        const toPage = i % 2 === 0;
        const s = await new Promise<Socket>((ok, fail) => {
          const c = connect(served.port, served.host, () => ok(c));
          c.on('error', fail);
        });
        s.on('error', () => undefined);
        let reply = '';
        s.on('data', (d: Buffer) => (reply += d.toString('latin1')));
        if (toPage) refused.push(new Promise((ok) => s.on('close', () => ok(reply))));
        // The head, then a byte of the body every 2 s.
        s.write(toPage ? toFiles : toBridge);
        const timer = setInterval(() => !s.destroyed && s.write('x'), 2000);
        s.on('close', () => clearInterval(timer));
        crowd.push(s);
      }
      const answered = await within(call(served, 'load_text', missing), 15_000);
      expect(answered?.status).toBe(500);
      const refusals = await within(Promise.all(refused), 15_000);
      expect(refusals?.every((r) => r.startsWith('HTTP/1.1 405 '))).toBe(true);
    } finally {
      for (const s of crowd) s.destroy();
    }
  }, 60_000);

  it('listens with a backlog of at least 128', () => {
    const line = execFileSync('ss', ['-ltnH', `sport = :${served.port}`], { encoding: 'utf8' }).trim();
    // LISTEN Recv-Q Send-Q ...: for a listening socket Send-Q is its backlog.
    const backlog = Number(line.split(/\s+/)[2]);
    expect(backlog).toBeGreaterThanOrEqual(128);
  });

  it('keeps a connection alive across calls', async () => {
    const host = `${served.host}:${served.port}`;
    const body = JSON.stringify(missing);
    const one =
      `POST /ipc/load_text HTTP/1.1\r\nHost: ${host}\r\nX-Korvel-Token: ${served.token}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${body.length}\r\n\r\n${body}`;
    // Two calls on one connection, the second sent before the first is answered: both are answered on it, and
    // it stays open. Waits for both answers, not for a fixed time: a busy machine answers late.
    const answers = (r: string) => r.match(/HTTP\/1\.1 500 /g)?.length ?? 0;
    const { reply, closedByServer } = await raw(
      served,
      one + one,
      30_000,
      (r) => answers(r) === 2 && r.split('\r\n\r\n').length > 2,
    );
    expect([answers(reply), closedByServer], reply).toEqual([2, false]);
    expect(reply).not.toMatch(/^Connection: close/im);
  });
});

// Before, the file commands ran on the host's main thread one at a time: File › Open of a named pipe held every
// other call of the page until some process wrote to the pipe, and /dev/zero or a file of a gigabyte was read
// for tens of seconds before a raw "std::bad_alloc".
describe('file reads of things that are not documents', () => {
  let served: Served;
  const dir = mkdtempSync(join(tmpdir(), 'korvel-reads-'));
  const pipe = join(dir, 'pipe.korvel');
  const huge = join(dir, 'huge.korvel');
  const hugeMesh = join(dir, 'huge.stl');
  beforeAll(async () => {
    execFileSync('mkfifo', [pipe]);
    // sparse: as large as they say, without the disk space
    writeFileSync(huge, '');
    truncateSync(huge, 512 * 1024 * 1024 + 1);
    writeFileSync(hugeMesh, '');
    truncateSync(hugeMesh, 1024 * 1024 * 1024 + 1);
    served = await serve();
  });
  afterAll(() => {
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  it("answers the page's other calls while an Open of a named pipe is in flight, and refuses the pipe", async () => {
    const opening = within(call(served, 'load_text', { path: pipe }), 15_000);
    const [other, saved] = await Promise.all([
      within(call(served, 'load_text', missing), 15_000),
      within(call(served, 'save_text', { path: join(dir, 'saved.korvel'), text: 'x' }), 15_000),
    ]);
    expect(other?.status).toBe(500);
    expect(saved?.status).toBe(200);
    const refused = await opening;
    expect(refused?.status).toBe(500);
    expect(refused?.body.toString()).toBe(`${pipe} is not a regular file`);
  });

  it.each([
    ['load_text', '/dev/zero', '/dev/zero is not a regular file'],
    ['load_bytes', '/dev/urandom', '/dev/urandom is not a regular file'],
    ['load_text', huge, `${huge} is larger than the 512 MB a document can be`],
    ['load_bytes', hugeMesh, `${hugeMesh} is larger than the 1 GB a file read whole can be`],
  ])('refuses %s of %s at once with a plain text', async (command, path, text) => {
    const got = await within(call(served, command, { path }), 15_000);
    expect(got?.status).toBe(500);
    expect(got?.body.toString()).toBe(text);
  });
});

describe('strict HTTP on the loopback host', () => {
  let served: Served;
  beforeAll(async () => {
    served = await serve();
  });
  afterAll(() => served?.proc.kill());

  const head = (lines: string[], body = '') => {
    const host = `Host: ${served.host}:${served.port}`;
    return `POST /ipc/load_text HTTP/1.1\r\n${[host, `X-Korvel-Token: ${served.token}`, ...lines].join('\r\n')}\r\n\r\n${body}`;
  };
  const body = JSON.stringify(missing);

  it.each([
    ['two different Content-Length headers', () => head([`Content-Length: ${body.length}`, 'Content-Length: 3'], body)],
    ['a Transfer-Encoding other than chunked', () => head(['Transfer-Encoding: xchunked'], `${body}`)],
    [
      'a header line without a colon',
      () => head(['X-Fine: yes', 'no colon here', `Content-Length: ${body.length}`], body),
    ],
    [
      'more than 100 header lines',
      () => head([...Array.from({ length: 101 }, (_, i) => `X-H${i}: ${i}`), `Content-Length: ${body.length}`], body),
    ],
  ])('refuses %s with 400 and closes the connection', async (_, make) => {
    const { reply, closedByServer } = await raw(served, make());
    expect(reply).toMatch(/^HTTP\/1\.1 400 /);
    expect(reply).not.toContain('No such file');
    expect(closedByServer).toBe(true);
  });

  const unsigned = (lines: string[], body = '') =>
    `POST /ipc/load_text HTTP/1.1\r\n${[`Host: ${served.host}:${served.port}`, ...lines].join('\r\n')}\r\n\r\n${body}`;

  // Before, the token ended at a NUL for the reader that checked it, and of two Origin or Host headers the
  // first decided.
  it.each([
    ['the token followed by a NUL and junk', () => unsigned([`X-Korvel-Token: ${served.token}\0junk`]), 400],
    ['the token followed by junk', () => unsigned([`X-Korvel-Token: ${served.token}junk`]), 403],
    [
      'two Origin headers, ours first',
      () => head([`Origin: http://${served.host}:${served.port}`, 'Origin: http://evil.example']),
      400,
    ],
    ['two Host headers, ours first', () => head([`Host: evil.example:${served.port}`]), 400],
  ])('refuses %s', async (_, make, status) => {
    const { reply, closedByServer } = await raw(served, make());
    expect(reply).toMatch(new RegExp(`^HTTP/1\\.1 ${status} `));
    expect(reply).not.toContain('No such file');
    expect(closedByServer).toBe(true);
  });

  // Before, a 413 answer said "Connection: close" twice (the handler's and the library's).
  it.each([
    ['a body over the size limit', () => head(['Content-Length: 268435457'])],
    [
      'a missing file of the page',
      () => `GET /nothing HTTP/1.1\r\nHost: ${served.host}:${served.port}\r\nConnection: close\r\n\r\n`,
    ],
    ['a rejected command', () => head(['Connection: close', `Content-Length: ${body.length}`], body)],
    ['an answered command', () => head([`Content-Length: ${body.length}`], body)],
  ])('answers %s with each header once', async (_, make) => {
    // The whole head, however long a busy machine takes to send it.
    const { reply } = await raw(served, make(), 30_000, (r) => r.includes('\r\n\r\n'));
    const names = reply
      .slice(reply.indexOf('\r\n') + 2, reply.indexOf('\r\n\r\n'))
      .split('\r\n')
      .map((l) => l.slice(0, l.indexOf(':')).toLowerCase());
    expect(names.length).toBeGreaterThan(1);
    expect(names.filter((n, i) => names.indexOf(n) !== i)).toEqual([]);
  });

  it.each([
    [
      'the same Content-Length twice',
      () => head([`Content-Length: ${body.length}`, `Content-Length: ${body.length}`], body),
    ],
    [
      'a chunked body',
      () => head(['Transfer-Encoding: chunked'], `${body.length.toString(16)}\r\n${body}\r\n0\r\n\r\n`),
    ],
    [
      '100 header lines',
      () => head([...Array.from({ length: 97 }, (_, i) => `X-H${i}: ${i}`), `Content-Length: ${body.length}`], body),
    ],
  ])('runs the command for %s', async (_, make) => {
    // The whole answer, head and body, however long a busy machine takes to send it.
    const { reply } = await raw(served, make(), 30_000, isWholeAnswer);
    expect(reply).toMatch(/^HTTP\/1\.1 500 /);
    expect(reply).toContain('No such file or directory');
  });

  it.each([
    ['a foreign Referer', 'http://evil.example/page', 403],
    ['a Referer on another port', 'http://127.0.0.1:1/', 403],
    ['the page itself as Referer', 'OWN', 500],
  ])('judges a request without Origin by its Referer: %s', async (_, referer, status) => {
    const value = referer === 'OWN' ? `http://${served.host}:${served.port}/index.html` : referer;
    const got = await call(served, 'load_text', missing, { Referer: value });
    expect(got.status).toBe(status);
  });
});

describe('command answers of the loopback host', () => {
  let served: Served;
  let dir: string;
  beforeAll(async () => {
    served = await serve();
    dir = mkdtempSync(join(tmpdir(), 'korvel-answers-'));
  });
  afterAll(() => {
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  // Compressing a large answer on the fly took a browser's File > Open of a 40 MB part from under a
  // second to about a minute; on the loopback it saves nothing worth that.
  it('sends a large answer uncompressed whatever the client accepts', async () => {
    const file = join(dir, 'big.korvel');
    const text = `{"format":"korvel","pad":"${'ab'.repeat(4 << 20)}"}`;
    writeFileSync(file, text);
    const got = await call(served, 'load_text', { path: file }, { 'Accept-Encoding': 'gzip, deflate, br' });
    expect(got.status).toBe(200);
    expect(got.headers['content-encoding']).toBeUndefined();
    expect(JSON.parse(got.body.toString('utf8'))).toBe(text);
  });
});

describe('a chunked body beyond the size limit', () => {
  let served: Served;
  let dir: string;
  beforeAll(async () => {
    // On a busy machine 256 MiB can take longer to send than a body is given, and the host then rightly
    // answers 408 before the body reaches the limit this is about.
    served = await serve([], { KORVEL_TEST_BODY_SECONDS: '600' });
    dir = mkdtempSync(join(tmpdir(), 'korvel-chunked-'));
  });
  afterAll(() => {
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  const peakMb = () =>
    Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${served.proc.pid}/status`, 'utf8'))![1]) / 1024;

  // Before, the 256 MiB limit was checked only on Content-Length: a chunked save of 300 MB was taken and
  // written, and one of 1 GB took the host to 3.2 GB.
  it('is refused with 413 as it passes 256 MiB, with nothing written and the host memory bounded by the limit', async () => {
    const before = peakMb();
    const target = join(dir, 'huge.korvel');
    const reply = await chunkedSave(served, served.token, target, 300);
    expect(reply).toMatch(/^HTTP\/1\.1 413 /);
    expect(reply).toContain('the request is larger than 256 MiB');
    expect(readdirSync(dir)).toEqual([]);
    const grown = peakMb() - before;
    console.log(`host peak resident grew by ${grown.toFixed(0)} MB for a 300 MB chunked body`);
    expect(grown).toBeLessThan(400);
    // And the host goes on.
    expect((await call(served, 'load_text', missing)).status).toBe(500);
  }, 900_000);
});

describe('a save into a folder when the host was killed in the middle of one', () => {
  let dir: string;
  beforeAll(() => {
    dir = mkdtempSync(join(tmpdir(), 'korvel-killed-save-'));
  });
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  const temporaries = () => readdirSync(dir).filter((n) => n.startsWith('.'));

  // Starts a host that holds its saves once their bytes are in their temporary file, has it save 1 MB to `name`,
  // and kills it there; answers that file's name.
  async function killMidSave(name: string): Promise<string> {
    const first = await serve([], { KORVEL_TEST_HOLD_SAVES: '1' });
    let held: string | undefined;
    let answered: unknown = null;
    let temps: string[] | undefined;
    try {
      const holding = new Promise<string>((ok) => {
        let err = '';
        first.proc.stderr!.setEncoding('utf8');
        first.proc.stderr!.on('data', (chunk: string) => {
          err += chunk;
          const m = /^korvel: save held at (.*)$/m.exec(err);
          if (m) ok(m[1]);
        });
        first.proc.on('exit', () => ok(''));
      });
      const saving = call(first, 'save_text', { path: join(dir, name), text: 'x'.repeat(1 << 20) })
        .then((r) => (answered = `${r.status} ${r.body.toString()}`))
        .catch((e: Error) => (answered = e.message));
      // a save that answers has not held, and then nothing will be said
      held = await Promise.race([holding, saving.then(() => '')]);
      temps = temporaries();
      first.proc.kill('SIGKILL');
      await saving;
    } finally {
      first.proc.kill('SIGKILL');
    }
    expect(held, `the save answered ${String(answered)} without holding`).toBeTruthy();
    const temp = basename(held!);
    expect(dirname(held!)).toBe(dir);
    expect(temps).toEqual([temp]);
    const stem = name.replace(/\.korvel$/, '').replace(/\./g, '\\.');
    expect(temp).toMatch(new RegExp(`^\\.${stem}\\.korvel-tmp-[A-Za-z0-9]{6}\\.korvel$`));
    expect(existsSync(join(dir, temp))).toBe(true);
    return temp;
  }

  it('leaves one temporary file of the program own pattern, which a save of another file removes once stale', async () => {
    const temp = await killMidSave('big.korvel');
    const second = await serve();
    try {
      // Younger than ten minutes: a save of another process may still be writing it.
      expect((await call(second, 'save_text', { path: join(dir, 'a.korvel'), text: '{}' })).status).toBe(200);
      expect(temporaries()).toEqual([temp]);
      const old = new Date(Date.now() - 11 * 60 * 1000);
      utimesSync(join(dir, temp), old, old);
      expect((await call(second, 'save_text', { path: join(dir, 'b.korvel'), text: '{}' })).status).toBe(200);
      expect(temporaries()).toEqual([]);
    } finally {
      second.proc.kill();
    }
  }, 180_000);

  // Nobody holds a killed save's temporary file any more: the next save of the same file knows it for a
  // leftover at once, whatever its age.
  it('the next save of the same file removes its killed save partial temporary at once', async () => {
    const temp = await killMidSave('same.korvel');
    const second = await serve();
    try {
      expect((await call(second, 'save_text', { path: join(dir, 'same.korvel'), text: '{}' })).status).toBe(200);
      expect(temporaries()).toEqual([]);
      expect(readFileSync(join(dir, 'same.korvel'), 'utf8')).toBe('{}');
      expect(existsSync(join(dir, temp))).toBe(false);
    } finally {
      second.proc.kill();
    }
  }, 180_000);
});

describe('the loopback host memory over many varied answers', () => {
  let served: Served;
  let dir: string;
  beforeAll(async () => {
    served = await serve();
    dir = mkdtempSync(join(tmpdir(), 'korvel-varied-'));
  });
  afterAll(() => {
    served?.proc.kill();
    rmSync(dir, { recursive: true, force: true });
  });

  const residentMb = () =>
    Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${served.proc.pid}/status`, 'utf8'))![1]) / 1024;

  // The host gives freed memory back from a thread of its own once it has been idle a moment, and on a busy
  // machine that thread may run seconds late: one sample taken soon after the last answer can catch the
  // memory not yet given back. The idle resident size is the least one seen, read until it has not fallen
  // for ten seconds, or at once when it is already below `enough`.
  const idleResidentMb = async (enough = 0) => {
    let least = residentMb();
    let fellAt = Date.now();
    for (const start = Date.now(); Date.now() - start < 60_000 && Date.now() - fellAt < 10_000;) {
      if (least < enough) break;
      await new Promise((ok) => setTimeout(ok, 250));
      const now = residentMb();
      if (now < least - 0.05) fellAt = Date.now();
      least = Math.min(least, now);
    }
    return least;
  };

  // Before, each of the host's many threads kept what its largest answers had needed, and the host grew
  // from 87 to 167 MB over 6,000 varied rebuilds while identical calls stayed flat.
  it('gives freed memory back: resident size after many varied answers stays near its size after a hundred', async () => {
    let seed = 7;
    const next = () => (seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32;
    const files = Array.from({ length: 24 }, (_, i) => {
      const file = join(dir, `f${i}.bin`);
      writeFileSync(file, Buffer.alloc(Math.floor(64 * 1024 + next() * 3 * 1024 * 1024), i));
      return file;
    });
    let sent = 0;
    const failed: string[] = [];
    // A call gets a minute, however long all of them take on a busy machine: a host that stops answering
    // fails here, and one that answers slowly is no fault of its memory.
    const answered = async (path: string) => {
      let timer: NodeJS.Timeout | undefined;
      const late = new Promise<never>((_, fail) => {
        timer = setTimeout(() => fail(new Error(`no answer in 60 s to load_bytes of ${path}`)), 60_000);
      });
      try {
        return await Promise.race([call(served, 'load_bytes', { path }), late]);
      } finally {
        clearTimeout(timer);
      }
    };
    const run = async (upTo: number) => {
      const lane = async () => {
        while (sent < upTo && failed.length === 0) {
          sent++;
          const got = await answered(files[Math.floor(next() * files.length)]).catch((e: Error) => ({
            status: e.message,
          }));
          if (got.status !== 200) failed.push(String(got.status));
        }
      };
      await Promise.all(Array.from({ length: 8 }, lane));
    };
    await run(100);
    const warm = await idleResidentMb();
    await run(1500);
    expect(failed).toEqual([]);
    const after = await idleResidentMb(warm + 30);
    console.log(`host resident: ${warm.toFixed(1)} MB after 100 answers, ${after.toFixed(1)} MB after 1,500`);
    expect(after - warm).toBeLessThan(30);
  }, 1_200_000);
});
