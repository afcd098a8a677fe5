// The kernel worker's resident memory over a long session of varied rebuilds, read from /proc after
// each rebuild: `node bench/memory/run.mjs [rebuilds=300] [cacheMB...]` against build/korvel --serve.
// Prints one row per cache setting: resident MB after the warm-up (10 rebuilds) and at marks after it.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { post, startServe } from '../serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? resolve(root, 'build/korvel');
const count = Number(process.argv[2] ?? 300);
const caches = process.argv.slice(3).length ? process.argv.slice(3) : ['0', '64', 'default'];
const everyKind = readFileSync(resolve(root, 'fixtures/documents/every-kind.json'), 'utf8');

// A seeded generator, so every run sends the same documents.
function rng(seed) {
  let s = seed >>> 0;
  return () => (s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32;
}

const line = (a, b) => ({ k: 'line', a, b });
// A w x h plate of thickness t with n holes of radius r at seeded places, cut by one through extrusion.
function plate(n, seed) {
  const next = rng(seed);
  const w = 400,
    h = 200,
    t = 10;
  const outer = [line([0, 0], [w, 0]), line([w, 0], [w, h]), line([w, h], [0, h]), line([0, h], [0, 0])];
  const circles = [];
  const cols = Math.ceil(Math.sqrt(n * 2)),
    rows = Math.ceil(n / cols);
  for (let i = 0; i < n; ++i) {
    const cx = ((i % cols) + 0.5) * (w / cols) + (next() - 0.5) * 2;
    const cy = (Math.floor(i / cols) + 0.5) * (h / rows) + (next() - 0.5) * 2;
    circles.push({ k: 'circle', c: [cx, cy], r: 2 + next() });
  }
  const plane = (z) => ({ origin: [0, 0, z], xDir: [1, 0, 0], normal: [0, 0, 1] });
  return JSON.stringify({
    features: [
      { id: 's1', type: 'sketch', plane: plane(0), geom: [], regions: [{ loops: [outer] }] },
      { id: 'e1', type: 'extrude', sketch: 's1', distance: t + (seed % 7) },
      { id: 's2', type: 'sketch', plane: plane(t), geom: [], regions: circles.map((c) => ({ loops: [[c]] })) },
      { id: 'h1', type: 'extrude', sketch: 's2', distance: 1, through: true, operation: 'cut' },
    ],
  });
}

function workerPid(parent) {
  for (const d of readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = readFileSync(`/proc/${d}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === parent && readFileSync(`/proc/${d}/cmdline`, 'utf8').includes('--kernel-worker')) return Number(d);
    } catch {
      /* gone meanwhile */
    }
  }
  return 0;
}

const residentMB = (pid) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

async function session(cache) {
  const { proc, host, port, token } = await startServe(
    exe,
    cache === 'default' ? {} : { KORVEL_REBUILD_CACHE_MB: cache },
  );
  const marks = new Map();
  let pid = 0;
  let failed = 0;
  for (let i = 1; i <= count; ++i) {
    // Plates of 20 to 200 holes, and every eighth rebuild the part with every feature kind.
    const doc = i % 8 === 0 ? everyKind : plate(20 + ((i * 37) % 181), i);
    const r = await post({ host, port }, token, '/ipc/rebuild', JSON.stringify({ doc }));
    if (r.status !== 200) failed++;
    pid ||= workerPid(proc.pid);
    if (i === 10 || i === 50 || i % 150 === 0 || i === count) marks.set(i, residentMB(pid));
  }
  proc.kill();
  const warm = marks.get(10);
  const cells = [...marks].map(([i, mb]) => `${i}: ${mb.toFixed(0)}`).join(', ');
  console.log(
    `cache ${cache.padEnd(7)} | resident MB after ${cells} | growth after warm-up ${(marks.get(count) - warm).toFixed(0)} MB | ${failed} failed`,
  );
}

for (const cache of caches) await session(cache);
