// The loopback host under load: C clients send N rebuilds in all while I idle connections stay open,
// `node bench/host/run.mjs [clients=16] [rebuilds=500] [idle=100]` against build/korvel --serve.
// Prints the errors, the latency percentiles and whether every bundle equals the one a lone call got.
import { performance } from 'node:perf_hooks';
import { readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { post, startServe } from '../serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? resolve(root, 'build/korvel');
const [clients, total, idleCount] = [16, 500, 100].map((d, i) => Number(process.argv[2 + i] ?? d));
const docs = ['box.json', 'holes.json', 'fillet_and_chamfer.json', 'revolve_profile.json', 'shell.json']
  .map((f) => resolve(root, 'fixtures/rebuild', f))
  .flatMap((p) => {
    try {
      return [readFileSync(p, 'utf8')];
    } catch {
      return [];
    }
  });

const { proc, host, port, token } = await startServe(exe);
try {
  const bodies = docs.map((doc) => JSON.stringify({ doc }));
  const expected = [];
  for (const b of bodies) expected.push((await post({ host, port }, token, '/ipc/rebuild', b)).body);
  const idle = await Promise.all(
    Array.from(
      { length: idleCount },
      () =>
        new Promise((ok) => {
          const s = connect(port, host, () => ok(s));
          s.on('error', () => ok(s));
        }),
    ),
  );
  // Idle connections come back as the host closes them, so the crowd stays the same size throughout.
  const keepIdle = (s) =>
    s.on('close', () => {
      if (!stop) keepIdle(connect(port, host).on('error', () => undefined));
    });
  let stop = false;
  idle.forEach(keepIdle);
  let next = 0;
  let errors = 0;
  let differing = 0;
  const times = [];
  const started = performance.now();
  await Promise.all(
    Array.from({ length: clients }, async () => {
      while (next < total) {
        const i = next++ % bodies.length;
        const t = performance.now();
        try {
          const r = await post({ host, port }, token, '/ipc/rebuild', bodies[i]);
          if (r.status !== 200) errors++;
          else if (!r.body.equals(expected[i])) differing++;
        } catch {
          errors++;
        }
        times.push(performance.now() - t);
      }
    }),
  );
  stop = true;
  const wall = (performance.now() - started) / 1000;
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(0);
  console.log(
    `${clients} clients, ${total} rebuilds of ${bodies.length} documents, ${idleCount} idle connections: ` +
      `${errors} errors, ${differing} bundles differing from a lone call's, ${wall.toFixed(1)} s; ` +
      `latency ms p50 ${at(0.5)}, p90 ${at(0.9)}, p99 ${at(0.99)}, max ${at(1)}`,
  );
} finally {
  proc.kill();
  process.exit(0);
}
