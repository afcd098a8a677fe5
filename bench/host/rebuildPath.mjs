// Whole rebuilds through the loopback host, as the page waits for them: a fresh host and document each call
// (cache off), the 200-hole plate's rebuild taken as T in the same run, then the 20,000-triangle form sheet and
// the 78,960-triangle Mesh to Solid sphere. For each: the time to the answer's headers, the time for its body
// after them, the whole call, and the ratio to T; the body rate over all calls, and for the sheet beside a bare
// server's rate for the same bytes, read by the same reader (bench/host/fastRead.mjs). Each call goes over the
// page's own channel (sealed, and the answer opened, in node's WebCrypto, counted in the whole call); the same
// document is also sent with the plain ticket header on the same host (sealed, plain, plain, sealed), and the line
// `sealed` gives the whole call over the channel against the plain one: the fastest of each, their medians, and
// the median of the rounds' own ratios (each round's two sealed calls against its two plain ones).
//   node bench/host/rebuildPath.mjs [rounds=3]   against KORVEL_EXE (default build/korvel)
//   node bench/host/rebuildPath.mjs docs DIR     writes the three documents into DIR, for profiling by hand
/* global fetch, Response */
import { Buffer } from 'node:buffer';
import { writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';
import { startServe } from '../serve.mjs';
import { fastPost } from './fastRead.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? resolve(root, 'build/korvel');
const rounds = Number(process.argv[2] ?? 3);
const docsDir = process.argv[2] === 'docs' ? process.argv[3] : undefined;

const num = (x) => (Number.isInteger(x) ? String(x) : x.toPrecision(17).replace(/\.?0+$/, ''));

// The core benchmark's plate: 400 x 200 x 10 with 200 through holes of radius 3, 20 mm apart.
function plateDocument() {
  const plane = (o, x, n) => ({ origin: o, xDir: x, normal: n });
  const rect = [
    [0, 0],
    [400, 0],
    [400, 200],
    [0, 200],
  ];
  const outline = rect.map((a, i) => ({ k: 'line', a, b: rect[(i + 1) % 4] }));
  const holes = [];
  for (let i = 0; i < 20; i++)
    for (let j = 0; j < 10; j++) holes.push({ loops: [[{ k: 'circle', c: [10 + 20 * i, -(10 + 20 * j)], r: 3 }]] });
  return JSON.stringify({
    features: [
      {
        id: 's1',
        type: 'sketch',
        plane: plane([0, 0, 0], [1, 0, 0], [0, 0, 1]),
        geom: [],
        regions: [{ loops: [outline] }],
      },
      { id: 'e1', type: 'extrude', sketch: 's1', distance: 10 },
      { id: 's2', type: 'sketch', plane: plane([0, 0, 10], [1, 0, 0], [0, 0, -1]), geom: [], regions: holes },
      { id: 'h1', type: 'extrude', sketch: 's2', distance: 10, operation: 'cut' },
    ],
  });
}

// The form benchmark's open sheet of n x n squares, each two triangles, gently waved: 2n^2 triangles.
function sheetDocument(n) {
  const verts = [];
  for (let i = 0; i <= n; i++)
    for (let j = 0; j <= n; j++)
      verts.push(`[${num(2 * i)},${num(2 * j)},${num(Math.sin(0.3 * i) + Math.cos(0.2 * j))}]`);
  const at = (i, j) => i * (n + 1) + j;
  const faces = [];
  for (let i = 0; i < n; i++)
    for (let j = 0; j < n; j++) {
      faces.push(`[${at(i, j)},${at(i + 1, j)},${at(i + 1, j + 1)}]`);
      faces.push(`[${at(i, j)},${at(i + 1, j + 1)},${at(i, j + 1)}]`);
    }
  return `{"features":[{"id":"f1","type":"form","verts":[${verts.join(',')}],"faces":[${faces.join(',')}]}]}`;
}

// The closed latitude-longitude sphere of radius 10 with n rings and 2n segments: 4n(n - 1) triangles.
function sphereDocument(n) {
  const segs = 2 * n;
  const p = [0, 0, 10];
  for (let r = 1; r < n; r++) {
    const phi = (Math.PI * r) / n;
    for (let j = 0; j < segs; j++) {
      const th = (2 * Math.PI * j) / segs;
      p.push(10 * Math.sin(phi) * Math.cos(th), 10 * Math.sin(phi) * Math.sin(th), 10 * Math.cos(phi));
    }
  }
  p.push(0, 0, -10);
  const south = p.length / 3 - 1;
  const ring = (r, j) => 1 + (r - 1) * segs + (j % segs);
  const idx = [];
  for (let j = 0; j < segs; j++) idx.push(0, ring(1, j), ring(1, j + 1));
  for (let r = 1; r < n - 1; r++)
    for (let j = 0; j < segs; j++)
      idx.push(ring(r, j), ring(r + 1, j), ring(r + 1, j + 1), ring(r, j), ring(r + 1, j + 1), ring(r, j + 1));
  for (let j = 0; j < segs; j++) idx.push(south, ring(n - 1, j + 1), ring(n - 1, j));
  const positions = p.map((x) =>
    Math.fround(x)
      .toPrecision(9)
      .replace(/\.?0+$/, '')
      .replace(/\.?0+e/, 'e'),
  );
  return (
    `{"features":[{"id":"ms","type":"meshSolid","mesh":"m1"}],` +
    `"meshes":[{"id":"m1","positions":[${positions.join(',')}],"indices":[${idx.join(',')}]}]}`
  );
}

// The page's half of the channel, the module itself.
const { module: channel } = await runnerImport(resolve(root, 'src/kernel/channel.ts'));

/** The channel a page at `at` makes with the ticket it was opened with. */
async function channelAt(at, token) {
  const found = await channel.exchange(
    async (key, tag) => {
      const r = await fetch(
        `http://${at.host}:${at.port}/ipc-hello?key=${key}&tag=${tag}&page=${channel.randomHex(16)}`,
      );
      return new Response(await r.arrayBuffer(), { status: r.status });
    },
    token,
    `${at.host}:${at.port}`,
  );
  if (typeof found === 'string') throw new Error(`the exchange with ${at.host}:${at.port} found ${found}`);
  return found;
}

// One rebuild call with the plain ticket header, read by a reader that keeps up with loopback.
function rebuild(at, token, doc) {
  const body = Buffer.from(JSON.stringify({ doc }));
  return fastPost(at, '/ipc/rebuild', { 'X-Korvel-Token': token, 'Content-Type': 'application/json' }, body);
}

// One rebuild call as the page makes it: sealed on its channel, the answer read whole and opened.
async function sealedRebuild(at, c, doc) {
  const started = performance.now();
  const call = await channel.sealCall(c, '/ipc/rebuild', JSON.stringify({ doc }));
  const r = await fastPost(at, '/ipc-call', call.headers, Buffer.from(call.body), true);
  const opened = r.status === 200 ? await channel.openAnswer(c, call.number, new Uint8Array(r.kept)) : null;
  const whole = performance.now() - started;
  if (!opened || opened.status !== 200) throw new Error(`a sealed rebuild answered ${r.status}`);
  return { status: opened.status, bytes: r.bytes, headers: r.headers, body: r.body, whole };
}

// The same number of bytes from the bare server, after the same idle wait, read the same way.
function bareCall(port, bytes, waitMs) {
  const headers = { 'X-Bytes': String(bytes), 'X-Wait-Ms': String(Math.round(waitMs)) };
  return fastPost({ host: '127.0.0.1', port }, '/', headers, Buffer.from('{}'));
}

const rows = [
  ['plate_200_holes', plateDocument()],
  ['form_sheet_20000', sheetDocument(100)],
  ['sphere_78960', sphereDocument(141)],
];

if (docsDir) {
  for (const [name, doc] of rows) writeFileSync(resolve(docsDir, `${name}.json`), doc);
  process.exit(0);
}

// The sheet's body rate is held against the bare server's for the same bytes after the same idle wait.
const rated = 'form_sheet_20000';
const bare = spawn(process.execPath, [resolve(root, 'bench/host/bareAnswer.mjs')], {
  stdio: ['ignore', 'pipe', 'inherit'],
});
const barePort = await new Promise((ok) => bare.stdout.once('data', (d) => ok(Number(String(d).trim()))));
// the reader's first calls are slower (the process warming up); none of them is timed
for (let i = 0; i < 5; i++) await bareCall(barePort, 24 << 20, 0);

const calls = Object.fromEntries(rows.map(([name]) => [name, []]));
const plainCalls = Object.fromEntries(rows.map(([name]) => [name, []]));
const sealedCalls = Object.fromEntries(rows.map(([name]) => [name, []]));
const roundRatios = Object.fromEntries(rows.map(([name]) => [name, []]));
const bareCalls = [];
try {
  for (let round = 0; round < rounds; round++) {
    for (const [name, doc] of rows) {
      // a fresh host each call: its worker has no cache of the document and starts from a trimmed heap
      const { proc, host, port, token } = await startServe(exe, { KORVEL_REBUILD_CACHE_MB: '0' });
      let r;
      try {
        // the worker starts with the window: the page's first rebuild finds it ready
        const c = await channelAt({ host, port }, token);
        await sealedRebuild({ host, port }, c, '{"features":[]}');
        // the same document also with the plain header, the worker's cache off, so it is rebuilt alike: sealed,
        // plain, plain, sealed, so each kind meets the worker as warm as the other and the round's ratio is their
        // sums' on the same host under the same load
        const plainCall = async () => {
          const plain = await rebuild({ host, port }, token, doc);
          if (plain.status !== 200) throw new Error(`${name}: status ${plain.status}`);
          plainCalls[name].push(plain);
          return plain.whole;
        };
        r = await sealedRebuild({ host, port }, c, doc);
        calls[name].push(r);
        const plainWhole = (await plainCall()) + (await plainCall());
        const last = await sealedRebuild({ host, port }, c, doc);
        sealedCalls[name].push(r, last);
        roundRatios[name].push((r.whole + last.whole) / plainWhole);
      } finally {
        proc.kill();
      }
      if (name === rated) bareCalls.push(await bareCall(barePort, r.bytes, r.headers));
    }
  }
} finally {
  bare.kill();
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
const rateOf = (r) => r.bytes / (r.body / 1000);
const rateText = (bytesPerS) =>
  bytesPerS >= 1e9 ? `${(bytesPerS / 1e9).toFixed(2)} GB/s` : `${(bytesPerS / 1e6).toFixed(0)} MB/s`;
const rates = (rs) => `best ${rateText(Math.max(...rs.map(rateOf)))}, median ${rateText(median(rs.map(rateOf)))}`;
const fastest = (rs) => rs.reduce((a, b) => (b.whole < a.whole ? b : a));
const t = fastest(calls.plate_200_holes).whole;
for (const [name] of rows) {
  const r = fastest(calls[name]);
  console.log(
    `${name.padEnd(18)} whole ${(r.whole / 1000).toFixed(2)} s = ${(r.whole / t).toFixed(2)} T; headers after ` +
      `${(r.headers / 1000).toFixed(2)} s; body ${(r.bytes / 1e6).toFixed(1)} MB in ${(r.body / 1000).toFixed(3)} s; ` +
      `body rate over ${calls[name].length} calls ${rates(calls[name])}`,
  );
}
for (const [name] of rows) {
  const sealed = fastest(sealedCalls[name]).whole;
  const plain = fastest(plainCalls[name]).whole;
  const paired = roundRatios[name];
  const medianSealed = median(sealedCalls[name].map((r) => r.whole));
  const medianPlain = median(plainCalls[name].map((r) => r.whole));
  console.log(
    `${'sealed'.padEnd(18)} ${name}: whole ${(sealed / 1000).toFixed(2)} s over the channel, ` +
      `${(plain / 1000).toFixed(2)} s with the plain header, ${(sealed / plain).toFixed(2)} of it (fastest); ` +
      `medians over ${paired.length} rounds ${(medianSealed / 1000).toFixed(2)} s and ${(medianPlain / 1000).toFixed(2)} s, ` +
      `${(medianSealed / medianPlain).toFixed(2)} of it; median of the rounds' ratios ${median(paired).toFixed(2)}`,
  );
}
const ratio = median(calls[rated].map(rateOf)) / median(bareCalls.map(rateOf));
console.log(
  `${'bare server'.padEnd(18)} the sheet's ${(bareCalls[0].bytes / 1e6).toFixed(1)} MB from memory after the same wait, ` +
    `same reader: ${rates(bareCalls)}; the host's median is ${ratio.toFixed(2)} of the bare median`,
);
