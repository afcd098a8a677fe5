// The crash-report benchmark: node bench/crash/run.mjs [crashes]
// Serves the program with its test hooks and sends rebuilds whose worker crashes (a fault raised inside a
// kernel operation, alternately a segmentation fault and an abort), each followed by an ordinary rebuild: how
// long until the crash is answered (the page hears of it), and until the next worker has rebuilt the part.
/* global performance */
import { loadavg } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { post, startServe } from '../serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel');
const crashes = Number(process.argv[2] ?? 20);
const { proc, host, port, token } = await startServe(exe, { KORVEL_TEST_HOOKS: '1' });
const doc = JSON.stringify({ features: [] });
const rebuild = (fault) =>
  post({ host, port }, token, '/ipc/rebuild', JSON.stringify(fault ? { doc, __fault: fault } : { doc }));
try {
  await rebuild(); // the first worker started and warm
  const answered = [];
  const rebuilt = [];
  for (let i = 0; i < crashes; i++) {
    const start = performance.now();
    const r = await rebuild(i % 2 ? 'abort' : 'segv');
    answered.push(performance.now() - start);
    if (r.status !== 500) console.log(`crash ${i}: answered ${r.status} ${r.body.toString().slice(0, 80)}`);
    const next = performance.now();
    await rebuild();
    rebuilt.push(performance.now() - next);
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const total = answered.reduce((s, v) => s + v, 0);
  console.log(`# node bench/crash/run.mjs ${crashes}  (load average ${loadavg()[0].toFixed(1)})`);
  console.log(
    `crash answered: median ${median(answered).toFixed(0)} ms, longest ${Math.max(...answered).toFixed(0)} ms, ${crashes} crashes ${(total / 1000).toFixed(1)} s in all`,
  );
  console.log(
    `next rebuild (by the new worker): median ${median(rebuilt).toFixed(0)} ms, longest ${Math.max(...rebuilt).toFixed(0)} ms`,
  );
} finally {
  proc.kill();
}
