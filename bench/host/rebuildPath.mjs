// Whole rebuilds through the loopback host, as the page waits for them: a fresh host and document each call
// (cache off), the 200-hole plate's rebuild taken as T in the same run, then the 20,000-triangle form sheet and
// the 78,960-triangle Mesh to Solid sphere. For each: the time to the answer's headers, the time for its body
// after them (and the rate), the whole call, and the ratio to T.
//   node bench/host/rebuildPath.mjs [rounds=3]   against KORVEL_EXE (default build/korvel)
//   node bench/host/rebuildPath.mjs docs DIR     writes the three documents into DIR, for profiling by hand
import { Buffer } from 'node:buffer';
import { writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { dirname, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { startServe } from '../serve.mjs';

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

// One rebuild call as the page makes it; times the headers and the body apart.
function rebuild(port, token, doc) {
  const body = Buffer.from(JSON.stringify({ doc }));
  return new Promise((ok, fail) => {
    const started = performance.now();
    const req = request(
      {
        host: '127.0.0.1',
        port,
        path: '/ipc/rebuild',
        method: 'POST',
        agent: false,
        headers: { 'X-Korvel-Token': token, 'Content-Type': 'application/json', 'Content-Length': body.length },
      },
      (r) => {
        const headers = performance.now();
        let bytes = 0;
        r.on('data', (c) => (bytes += c.length));
        r.on('end', () => {
          const end = performance.now();
          ok({ status: r.statusCode, bytes, headers: headers - started, body: end - headers, whole: end - started });
        });
      },
    );
    req.on('error', fail);
    req.end(body);
  });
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

const best = {};
for (let round = 0; round < rounds; round++) {
  for (const [name, doc] of rows) {
    // a fresh host each call: its worker has no cache of the document and starts from a trimmed heap
    const { proc, port, token } = await startServe(exe, { KORVEL_REBUILD_CACHE_MB: '0' });
    try {
      // the worker starts with the window: the page's first rebuild finds it ready
      await rebuild(port, token, '{"features":[]}');
      const r = await rebuild(port, token, doc);
      if (r.status !== 200) throw new Error(`${name}: status ${r.status}`);
      if (!best[name] || r.whole < best[name].whole) best[name] = r;
    } finally {
      proc.kill();
    }
  }
}
const t = best.plate_200_holes.whole;
for (const [name] of rows) {
  const r = best[name];
  const rate = r.bytes / 1e6 / (r.body / 1000);
  console.log(
    `${name.padEnd(18)} whole ${(r.whole / 1000).toFixed(2)} s = ${(r.whole / t).toFixed(2)} T; headers after ` +
      `${(r.headers / 1000).toFixed(2)} s; body ${(r.bytes / 1e6).toFixed(1)} MB in ${(r.body / 1000).toFixed(3)} s ` +
      `(${rate >= 1000 ? (rate / 1000).toFixed(2) + ' GB/s' : rate.toFixed(0) + ' MB/s'})`,
  );
}
