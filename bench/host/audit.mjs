// The loopback host against the audit's loads, on its loopback address only:
//   node bench/host/audit.mjs answers [MB…] load_text of 1, 10, 40, 100 MB with and without compression accepted
//   node bench/host/audit.mjs connections  the slowest of 3 valid calls beside idle, slow-loris and never-reading crowds
//   node bench/host/audit.mjs memory [n]   host and worker resident size after 100, 1,000 and n (6,000) varied rebuilds
//   node bench/host/audit.mjs calls [n]    n (200) small calls one after another on one kept-alive connection
//   node bench/host/audit.mjs hostile      the page's calls beside hostile local clients, a chunked body past the
//                                          size limit and the token or headers bent
// against KORVEL_EXE (default build/korvel).
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { clearInterval, clearTimeout, setInterval, setTimeout } from 'node:timers';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';
import { chunkedSave } from '../chunkedSave.mjs';
import { startServe } from '../serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? resolve(root, 'build/korvel');
const what = process.argv[2] ?? 'answers';

/** The loopback address the host of the audit running now printed (each run has one of its own). */
let loopback = '';
/** Starts the host and notes its address for the helpers below. */
async function startHost(env = {}) {
  const served = await startServe(exe, env);
  loopback = served.host;
  return served;
}

function call(port, token, command, args, headers = {}, timeoutMs = 600_000) {
  return new Promise((ok) => {
    const started = performance.now();
    const req = request(
      {
        host: loopback,
        port,
        path: `/ipc/${command}`,
        method: 'POST',
        headers: { 'X-Korvel-Token': token, 'Content-Type': 'application/json', ...headers },
        agent: false,
      },
      (r) => {
        let bytes = 0;
        r.on('data', (c) => (bytes += c.length));
        r.on('end', () =>
          ok({ status: r.statusCode, bytes, ms: performance.now() - started, coding: r.headers['content-encoding'] }),
        );
      },
    );
    req.setTimeout(timeoutMs, () => {
      req.destroy();
      ok({ status: 0, bytes: 0, ms: performance.now() - started });
    });
    req.on('error', () => ok({ status: -1, bytes: 0, ms: performance.now() - started }));
    req.end(JSON.stringify(args));
  });
}

const residentMb = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
function workerPid(parent) {
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === parent) return Number(d);
    } catch {
      /* gone */
    }
  }
  return 0;
}

// A part file's kind of text: coordinates with many digits, compressible as a real one is.
function partLike(bytes) {
  const next = rng(bytes);
  const parts = [];
  let size = 0;
  while (size < bytes) {
    const p = `[${(next() * 200).toFixed(6)},${(next() * 100).toFixed(6)},${(next() * 10).toFixed(6)}],`;
    parts.push(p);
    size += p.length;
  }
  return `{"format":"korvel","points":[${parts.join('').slice(0, -1)}]}`;
}

async function answers() {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-audit-'));
  const { proc, port, token } = await startHost();
  try {
    console.log('size    plain (s)   gzip, deflate, br (s)   coding');
    const sizes = process.argv.slice(3).map(Number);
    for (const mb of sizes.length ? sizes : [1, 10, 40, 100]) {
      const file = join(dir, `p${mb}.korvel`);
      writeFileSync(file, partLike(mb << 20));
      const plain = await call(port, token, 'load_text', { path: file });
      const packed = await call(port, token, 'load_text', { path: file }, { 'Accept-Encoding': 'gzip, deflate, br' });
      if (plain.status !== 200 || packed.status !== 200)
        throw new Error(`load_text: ${plain.status}, ${packed.status}`);
      console.log(
        `${String(mb).padStart(3)} MB  ${(plain.ms / 1000).toFixed(2).padStart(9)}   ${(packed.ms / 1000).toFixed(2).padStart(21)}   ${packed.coding ?? 'none'}`,
      );
    }
  } finally {
    proc.kill();
    rmSync(dir, { recursive: true, force: true });
  }
}

// Opens n connections to the host from 127.0.0.1; `behave` gets each socket once connected.
async function crowd(port, n, behave) {
  const sockets = [];
  for (let i = 0; i < n; ++i) {
    sockets.push(
      await new Promise((ok) => {
        const s = connect(port, loopback, () => ok(s));
        s.on('error', () => ok(s));
      }),
    );
  }
  const timers = sockets.map((s) => behave(s));
  return () => {
    for (const t of timers) if (t) clearInterval(t);
    for (const s of sockets) s.destroy();
  };
}

async function connections() {
  const { proc, port, token } = await startHost();
  const head = `GET / HTTP/1.1\r\nHost: ${loopback}:${port}\r\nX-Slow: ${'s'.repeat(60)}\r\n\r\n`;
  const cases = [
    ['100 idle', 100, () => null],
    ['300 idle', 300, () => null],
    ...[200, 500].map((n) => [
      `${n} slow-loris`,
      n,
      (s) => {
        let i = 0;
        return setInterval(() => !s.destroyed && i < head.length && s.write(head[i++]), 1000);
      },
    ]),
    ...[50, 100].map((n) => [
      `${n} never-reading`,
      n,
      (s) => {
        // Asks for the whole page script again and again and never reads an answer.
        s.write(`GET /index.html HTTP/1.1\r\nHost: ${loopback}:${port}\r\n\r\n`.repeat(200));
        return null;
      },
    ]),
  ];
  try {
    for (const [name, n, behave] of cases) {
      const stop = await crowd(port, n, behave);
      await sleep(2000);
      let slowest = 0;
      let answered = 0;
      for (let i = 0; i < 3; ++i) {
        const r = await call(port, token, 'load_text', { path: '/no/such/file' }, {}, 10_000);
        if (r.status === 500) answered++;
        slowest = Math.max(slowest, r.ms);
      }
      stop();
      console.log(`${name.padEnd(18)} ${answered}/3 answered, slowest ${(slowest / 1000).toFixed(3)} s`);
      await sleep(1000);
    }
  } finally {
    proc.kill();
  }
}

function rng(seed) {
  let s = seed >>> 0;
  return () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
}
const line = (a, b) => ({ k: 'line', a, b });
// A plate with a seeded number of holes: answers from a few kilobytes to a few megabytes.
function plate(seed) {
  const next = rng(seed);
  const n = 1 + Math.floor(next() * 120);
  const outer = [
    line([0, 0], [400, 0]),
    line([400, 0], [400, 200]),
    line([400, 200], [0, 200]),
    line([0, 200], [0, 0]),
  ];
  const cols = Math.ceil(Math.sqrt(n * 2)),
    rows = Math.ceil(n / cols);
  const circles = [];
  for (let i = 0; i < n; ++i)
    circles.push({
      k: 'circle',
      c: [((i % cols) + 0.5) * (400 / cols), (Math.floor(i / cols) + 0.5) * (200 / rows)],
      r: 1 + next() * 3,
    });
  const plane = (z) => ({ origin: [0, 0, z], xDir: [1, 0, 0], normal: [0, 0, 1] });
  return JSON.stringify({
    features: [
      { id: 's1', type: 'sketch', plane: plane(0), geom: [], regions: [{ loops: [outer] }] },
      { id: 'e1', type: 'extrude', sketch: 's1', distance: 5 + (seed % 11) },
      { id: 's2', type: 'sketch', plane: plane(5), geom: [], regions: circles.map((c) => ({ loops: [[c]] })) },
      { id: 'h1', type: 'extrude', sketch: 's2', distance: 1, through: true, operation: 'cut' },
    ],
  });
}

async function memory() {
  const total = Number(process.argv[3] ?? 6000);
  const { proc, port, token } = await startHost({ KORVEL_REBUILD_CACHE_MB: '0' });
  const marks = new Set([100, 1000, total]);
  try {
    let done = 0;
    const started = performance.now();
    const next = async () => {
      while (done < total) {
        const i = ++done;
        const r = await call(port, token, 'rebuild', { doc: plate(i) });
        if (r.status !== 200) throw new Error(`rebuild ${i}: status ${r.status}`);
        if (marks.has(i)) {
          await sleep(1500);
          console.log(
            `${String(i).padStart(5)} rebuilds: host ${residentMb(proc.pid).toFixed(1)} MB, worker ${residentMb(workerPid(proc.pid)).toFixed(1)} MB (${((performance.now() - started) / 1000).toFixed(0)} s)`,
          );
        }
      }
    };
    await Promise.all([next(), next(), next(), next()]);
  } finally {
    proc.kill();
  }
}

// Page calls, one after another for up to `seconds`, at most `n`: how many were answered, and the slowest.
async function pageCalls(port, token, n, seconds) {
  const until = performance.now() + seconds * 1000;
  let answered = 0;
  let slowest = 0;
  for (let i = 0; i < n && performance.now() < until; ++i) {
    const left = Math.max(1, until - performance.now());
    const r = await call(port, token, 'load_text', { path: '/no/such/file' }, {}, left);
    if (r.status === 500) answered++;
    slowest = Math.max(slowest, r.ms);
  }
  return `${answered}/${n} answered in ${seconds} s, slowest ${(slowest / 1000).toFixed(3)} s`;
}

// Raw bytes on a fresh connection: the first answer line, or what happened.
function rawFirstLine(port, bytes, waitMs = 5000) {
  return new Promise((ok) => {
    const s = connect(port, loopback, () => s.write(bytes));
    let got = '';
    const done = (why) => {
      s.destroy();
      ok(got ? got.split('\r\n')[0] : why);
    };
    const timer = setTimeout(() => done('no answer'), waitMs);
    s.on('data', (d) => {
      got += d.toString('latin1');
      if (got.includes('\r\n')) {
        clearTimeout(timer);
        done('');
      }
    });
    s.on('error', () => done('connection error'));
    s.on('close', () => done('closed without an answer'));
  });
}

// One small call after another on one connection, as the page makes them on a kept-alive one.
async function calls() {
  const n = Number(process.argv[3] ?? 200);
  const { proc, port, token } = await startHost();
  const body = JSON.stringify({ path: '/no/such/file' });
  const request =
    `POST /ipc/load_text HTTP/1.1\r\nHost: ${loopback}:${port}\r\nX-Korvel-Token: ${token}\r\n` +
    `Content-Length: ${body.length}\r\n\r\n${body}`;
  try {
    const perCall = await new Promise((ok, fail) => {
      const s = connect(port, loopback);
      s.setNoDelay(true);
      let got = '';
      let answered = 0;
      let started = 0;
      s.on('data', (d) => {
        got += d.toString('latin1');
        for (;;) {
          const end = got.indexOf('\r\n\r\n');
          if (end < 0) return;
          const whole = end + 4 + Number(/Content-Length: (\d+)/i.exec(got.slice(0, end))[1]);
          if (got.length < whole) return;
          got = got.slice(whole);
          if (++answered === 20) started = performance.now();
          if (answered === 20 + n) {
            s.destroy();
            return ok((performance.now() - started) / n);
          }
          s.write(request);
        }
      });
      s.on('error', fail);
      s.on('close', () => fail(new Error(`closed after ${answered} answers`)));
      s.on('connect', () => s.write(request));
    });
    console.log(`${n} calls in turn on one connection: ${perCall.toFixed(2)} ms a call`);
  } finally {
    proc.kill();
  }
}

async function hostile() {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-hostile-'));
  const rows = [];
  const fresh = async (name, body) => {
    const served = await startHost();
    try {
      rows.push(`${name.padEnd(44)} ${await body(served)}`);
    } finally {
      served.proc.kill('SIGKILL');
    }
  };
  try {
    await fresh('600 idle connections, reopened', async ({ port, token }) => {
      let reopening = true;
      const sockets = new Set();
      const open = () =>
        new Promise((ok) => {
          const s = connect(port, loopback, () => ok());
          sockets.add(s);
          s.on('error', () => ok());
          s.on('close', () => {
            sockets.delete(s);
            if (reopening) setTimeout(open, 10);
          });
        });
      for (let i = 0; i < 600; ++i) await open();
      await sleep(1000);
      const out = await pageCalls(port, token, 40, 20);
      reopening = false;
      for (const s of sockets) s.destroy();
      return out;
    });
    for (const [name, withToken] of [
      ['100 bodies trickling outside /ipc', false],
      ['100 bodies trickling to /ipc with the token', true],
    ]) {
      await fresh(name, async ({ port, token }) => {
        const head = withToken
          ? `POST /ipc/load_text HTTP/1.1\r\nHost: ${loopback}:${port}\r\nX-Korvel-Token: ${token}\r\nContent-Length: 100000\r\n\r\n`
          : `POST /index.html HTTP/1.1\r\nHost: ${loopback}:${port}\r\nContent-Length: 100000\r\n\r\n`;
        const stop = await crowd(port, 100, (s) => {
          s.write(head);
          return setInterval(() => !s.destroyed && s.write('x'), 2000);
        });
        await sleep(1000);
        const out = await pageCalls(port, token, 40, 20);
        stop();
        return out;
      });
    }
    await fresh('chunked save_text of 300 MB', async ({ proc, port, token }) => {
      const hwm = () => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${proc.pid}/status`, 'utf8'))[1]) / 1024;
      const before = hwm();
      const target = join(dir, 'huge.korvel');
      const line = (await chunkedSave(port, token, target, 300)).split('\r\n')[0] || 'no answer';
      await sleep(500);
      return `${line}; written: ${existsSync(target) ? 'yes' : 'no'}; host peak ${before.toFixed(0)} -> ${hwm().toFixed(0)} MB`;
    });
    await fresh('token + NUL + junk, two Origin, two Host', async ({ port, token }) => {
      const host = `Host: ${loopback}:${port}\r\n`;
      const body = JSON.stringify({ path: '/no/such/file' });
      const post = (lines) =>
        `POST /ipc/load_text HTTP/1.1\r\n${lines}Content-Length: ${body.length}\r\nConnection: close\r\n\r\n${body}`;
      const answers = [
        await rawFirstLine(port, post(`${host}X-Korvel-Token: ${token}\0junk\r\n`)),
        await rawFirstLine(
          port,
          post(
            `${host}X-Korvel-Token: ${token}\r\nOrigin: http://${loopback}:${port}\r\nOrigin: http://evil.example\r\n`,
          ),
        ),
        await rawFirstLine(port, post(`${host}X-Korvel-Token: ${token}\r\nHost: evil.example\r\n`)),
      ];
      return answers.join(' | ');
    });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  for (const r of rows) console.log(r);
}

await { answers, calls, connections, memory, hostile }[what]();
process.exit(0);
