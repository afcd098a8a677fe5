// The many-node glTF import benchmark: node bench/meshNodes/run.mjs [nodes ...]
// Writes glTF scenes of 100,000, 300,000 and 2,000,000 nodes (each placing one tetrahedron), serves the program
// with them as the Import Mesh dialog's answers and imports each in headless chromium: how long the import takes,
// the longest stall of the page's thread meanwhile (a 20 ms heartbeat's largest gap; goal <= 500 ms at low load),
// and what the status line says at the end.
/* global window, setInterval, clearInterval, performance */
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { servedBrowser } from '../serve.mjs';
import { gltfOfNodes } from './gltfNodes.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel');
const counts = process.argv.slice(2).map(Number);
if (!counts.length) counts.push(100_000, 300_000, 2_000_000);

const dir = mkdtempSync(join(tmpdir(), 'korvel-nodes-bench-'));
const files = counts.map((n) => {
  const path = join(dir, `nodes-${n}.gltf`);
  const text = gltfOfNodes(n);
  writeFileSync(path, text);
  return { n, path, bytes: text.length };
});
const b = await servedBrowser(
  exe,
  'nodes',
  files.flatMap((f) => ['--dialog-answer', f.path]),
);
try {
  const page = b.page;
  page.on('crash', () => console.log('the page crashed'));
  await page.goto(b.url);
  await page.waitForFunction(() => window.__korvelStore?.getState(), null, { timeout: 120_000 });
  await page.waitForTimeout(3000);
  await page.evaluate(() => window.__korvelStore.getState().setEnv('mesh'));
  await page.waitForTimeout(1000);
  console.log(
    `# node bench/meshNodes/run.mjs ${counts.join(' ')}  (headless chromium, load average ${loadavg()[0].toFixed(1)})`,
  );
  for (const f of files) {
    await page.evaluate(() => {
      window.__korvelStore.getState().clearMessage();
      const beats = [performance.now()];
      window.__beats = beats;
      clearInterval(window.__beat);
      window.__beat = setInterval(() => beats.push(performance.now()), 20);
    });
    const start = await page.evaluate(() => performance.now());
    await page.locator('.ribbon button[data-label="Import Mesh"]').click();
    await page.waitForFunction(
      (name) => {
        const t = window.__korvelStore.getState().message?.text ?? '';
        const done = t.startsWith(`${name}: `) || t.startsWith('Import failed');
        if (done) window.__text = t;
        return done;
      },
      `nodes-${f.n}.gltf`,
      { timeout: 600_000, polling: 100 },
    );
    const end = await page.evaluate(() => performance.now());
    await page.waitForTimeout(1500); // the mesh drawn
    const m = await page.evaluate(
      ([from, to]) => {
        const stall = (until) => {
          let most = 0;
          const beats = window.__beats.filter((t) => t >= from && t <= until);
          for (let i = 1; i < beats.length; i++) most = Math.max(most, beats[i] - beats[i - 1]);
          return Math.max(most, until - (beats[beats.length - 1] ?? from));
        };
        return { ms: to - from, read: stall(to), drawn: stall(performance.now()), text: window.__text ?? '' };
      },
      [start, end],
    );
    console.log(
      `${f.n.toLocaleString('en').padStart(9)} nodes (${(f.bytes / 1e6).toFixed(1)} MB): answered after ${m.ms.toFixed(0)} ms, longest main-thread stall until then ${m.read.toFixed(0)} ms, until drawn ${m.drawn.toFixed(0)} ms; "${m.text}"`,
    );
  }
} finally {
  await b.close();
  rmSync(dir, { recursive: true, force: true });
}
