// The scene benchmark: node bench/scene/run.mjs [frames]
// Bundles page.ts, serves it, and in one headless chromium run measures side by side: frame time while
// orbiting a 1,000,000-triangle part in the Korvel scene and in a bare three.js page, the time of a face
// pick, and from a rebuild bundle's arrival to the first frame that shows it (the 200-hole plate, rebuilt
// by build/korvel --serve).
/* global fetch, Buffer, document, window */
import { build } from 'rolldown';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const frames = Number(process.argv[2] ?? 60);
const dir = mkdtempSync(join(tmpdir(), 'scene-bench-'));
await build({
  input: join(here, 'page.ts'),
  output: { file: join(dir, 'page.js'), format: 'esm' },
  logLevel: 'silent',
});
writeFileSync(
  join(dir, 'index.html'),
  '<!doctype html><html><body style="margin:0;background:#1b1b20"><div id="host" style="width:1280px;height:800px"></div><script type="module" src="page.js"></script></body></html>',
);

/** The 200-hole plate (200 × 100 × 10 mm, 20 × 10 holes of 4 mm) as a kernel document. */
function plateDocument() {
  const plane = (o, x, n) => ({ origin: o, xDir: x, normal: n });
  const loop = (pts) => pts.map((a, i) => ({ k: 'line', a, b: pts[(i + 1) % pts.length] }));
  const holes = [];
  for (let i = 0; i < 20; i++)
    for (let j = 0; j < 10; j++) holes.push({ loops: [[{ k: 'circle', c: [5 + 10 * i, -(5 + 10 * j)], r: 2 }]] });
  return {
    features: [
      {
        id: 's1',
        type: 'sketch',
        plane: plane([0, 0, 0], [1, 0, 0], [0, 0, 1]),
        geom: [],
        regions: [
          {
            loops: [
              loop([
                [0, 0],
                [200, 0],
                [200, 100],
                [0, 100],
              ]),
            ],
          },
        ],
      },
      { id: 'e1', type: 'extrude', sketch: 's1', regions: [0], distance: 10 },
      { id: 's2', type: 'sketch', plane: plane([0, 0, 10], [1, 0, 0], [0, 0, -1]), geom: [], regions: holes },
      { id: 'h1', type: 'extrude', sketch: 's2', regions: holes.map((_, i) => i), distance: 10, operation: 'cut' },
    ],
  };
}

async function plateBundle() {
  const exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel');
  const proc = spawn(exe, ['--serve', '--port', '0']);
  const url = await new Promise((ok, fail) => {
    let out = '';
    proc.stdout.on('data', (c) => {
      out += c;
      const m = /Korvel at (http:\/\/127\.0\.0\.1:\d+)\/#token=([0-9a-f]+)/.exec(out);
      if (m) ok(m);
    });
    proc.on('exit', (code) => fail(new Error(`korvel ended with ${code}`)));
  });
  try {
    const res = await fetch(`${url[1]}/ipc/rebuild`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Korvel-Token': url[2], Origin: url[1] },
      body: JSON.stringify({ doc: JSON.stringify(plateDocument()) }),
    });
    if (!res.ok) throw new Error(await res.text());
    return Buffer.from(await res.arrayBuffer());
  } finally {
    proc.kill();
  }
}

const plate = await plateBundle();
writeFileSync(join(dir, 'plate.krb'), plate);
const types = { '.html': 'text/html', '.js': 'text/javascript', '.krb': 'application/octet-stream' };
const server = createServer((req, res) => {
  const name = req.url === '/' ? 'index.html' : req.url.slice(1).split('?')[0];
  try {
    const body = readFileSync(join(dir, name));
    res.writeHead(200, { 'Content-Type': types[name.slice(name.lastIndexOf('.'))] ?? 'application/octet-stream' });
    res.end(body);
  } catch {
    res.writeHead(404);
    res.end();
  }
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist'],
});
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
page.on('console', (m) => m.type() === 'error' && console.error(m.text()));
await page.goto(base);
await page.waitForFunction(() => document.title === 'ready');
const info = await page.evaluate(() => {
  const gl = document.createElement('canvas').getContext('webgl2');
  const ext = gl?.getExtension('WEBGL_debug_renderer_info');
  return ext ? gl.getParameter(ext.UNMASKED_RENDERER_WEBGL) : 'no WebGL 2';
});
const fmt = (n) => n.toFixed(2).padStart(9);
console.log(
  `# node bench/scene/run.mjs ${frames}  (${info}; load average ${(await import('node:os')).loadavg()[0].toFixed(1)})`,
);
// interleave the two pages so that the machine's load falls on both alike
const rounds = [];
for (let k = 0; k < 2; k++) {
  const bare = await page.evaluate((f) => window.bench.bare(f), frames);
  const shaded = await page.evaluate((f) => window.bench.orbit(f, 'shaded'), frames);
  const edges = await page.evaluate((f) => window.bench.orbit(f, 'shadedEdges'), frames);
  rounds.push({ bare, shaded, edges });
  console.log(
    `round ${k + 1}: orbit frame (mean / median ms)  bare three.js ${fmt(bare.meanMs)} /${fmt(bare.medianMs)}   scene shaded ${fmt(shaded.meanMs)} /${fmt(shaded.medianMs)}  (× ${(shaded.meanMs / bare.meanMs).toFixed(2)})   scene shaded with edges ${fmt(edges.meanMs)} /${fmt(edges.medianMs)}  (× ${(edges.meanMs / bare.meanMs).toFixed(2)})`,
  );
}
const p = await page.evaluate(() => window.bench.picks(200));
console.log(
  `face pick on 1,000,000 triangles: first ${fmt(p.firstMs)} ms (tree built in idle time before it), mean ${fmt(p.meanMs)} ms, max ${fmt(p.maxMs)} ms, ${p.hits}/200 hits`,
);
const a = await page.evaluate(() => window.bench.arrival('plate.krb', 7));
const sorted = [...a.ms].sort((x, y) => x - y);
console.log(
  `200-hole plate (${a.triangles} triangles, ${plate.length} bytes): bundle arrival to first frame, median ${fmt(sorted[3])} ms, best ${fmt(sorted[0])} ms, worst ${fmt(sorted[6])} ms`,
);
await page.screenshot({ path: join(dir, 'plate.png') });
console.log(`# pictures in ${dir}`);
await browser.close();
server.close();
