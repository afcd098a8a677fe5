// The large-open benchmark: node bench/open/run.mjs [runs] [grid]
// Writes a part file holding one scan mesh of grid × grid vertices (1400: 3.9 million triangles, 94 MB of
// text), serves the program with it as the Open dialog's answer and opens it with Ctrl+O in headless chromium:
// how long until the document is in the store, the longest stall of the page's thread until then (a 20 ms
// heartbeat's largest gap) and until the scan is drawn, and the status line's texts meanwhile. With
// KORVEL_EXE_BEFORE set, runs of that program alternate with this build's.
/* global window, setInterval, performance */
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { servedBrowser } from '../serve.mjs';
import { writeScanPart } from '../scanPart.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const runs = Number(process.argv[2] ?? 3);
const grid = Number(process.argv[3] ?? 1400);
const builds = [
  ...(process.env.KORVEL_EXE_BEFORE ? [['before', process.env.KORVEL_EXE_BEFORE]] : []),
  ['this build', process.env.KORVEL_EXE ?? join(root, 'build/korvel')],
];

async function once(exe, path) {
  const b = await servedBrowser(exe, 'open', ['--dialog-answer', path]);
  try {
    const page = b.page;
    page.on('crash', () => console.log('the page crashed'));
    page.on('console', (m) => m.type() === 'error' && console.log('console:', m.text().slice(0, 300)));
    await page.goto(b.url);
    await page.waitForFunction(() => window.__korvelStore?.getState(), null, { timeout: 120_000 });
    await page.waitForTimeout(3000);
    await page.evaluate(() => {
      const beats = [performance.now()];
      window.__beats = beats;
      setInterval(() => beats.push(performance.now()), 20);
      const texts = (window.__texts = []);
      let last = null;
      window.__korvelStore.subscribe((s) => {
        if (s.path !== null && window.__loadedAt === undefined) window.__loadedAt = performance.now();
        const t = s.message?.text ?? null;
        if (t !== last) texts.push([t, performance.now()]);
        last = t;
      });
    });
    const start = await page.evaluate(() => performance.now());
    await page.keyboard.press('Control+o');
    await page.waitForFunction(() => window.__korvelStore.getState().path !== null, null, {
      timeout: 300_000,
      polling: 100,
    });
    // the document in the store: its path set, by the task that loads it (the page answers only after it)
    const loaded = await page.evaluate(() => window.__loadedAt);
    // the scan drawn: a few frames after the document is in the store
    await page.waitForTimeout(2000);
    return page.evaluate(
      ([from, to]) => {
        const gap = (until) => {
          let most = 0;
          const beats = window.__beats.filter((t) => t >= from && t <= until);
          for (let i = 1; i < beats.length; i++) most = Math.max(most, beats[i] - beats[i - 1]);
          return Math.max(most, (beats[0] ?? until) - from, until - (beats[beats.length - 1] ?? from));
        };
        const texts = window.__texts.filter(
          ([t], i, all) =>
            i === 0 || i === all.length - 1 || !/%|MB/.test(t ?? '') || !/%|MB/.test(all[i + 1][0] ?? ''),
        );
        return {
          loaded: to - from,
          stallToLoaded: gap(to),
          stallToDrawn: gap(performance.now()),
          texts: texts.map(([t, at]) => `${t ?? '(cleared)'} @${Math.round(at - from)}`),
        };
      },
      [start, loaded],
    );
  } finally {
    await b.close();
  }
}

const dir = mkdtempSync(join(tmpdir(), 'korvel-open-bench-'));
try {
  const path = join(dir, 'big.korvel');
  const { bytes, triangles } = writeScanPart(path, grid);
  console.log(`# node bench/open/run.mjs ${runs} ${grid}  (load average ${loadavg()[0].toFixed(1)})`);
  console.log(
    `input: a part file of ${(bytes / 1e6).toFixed(1)} MB, one scan of ${triangles.toLocaleString('en')} triangles`,
  );
  const seen = Object.fromEntries(builds.map(([name]) => [name, []]));
  for (let r = 0; r < runs; r++)
    for (const [name, exe] of builds) {
      const m = await once(exe, path);
      seen[name].push(m);
      console.log(
        `${name.padEnd(11)} run ${r + 1}: in the store after ${m.loaded.toFixed(0)} ms; longest stall until then ${m.stallToLoaded.toFixed(0)} ms, until drawn ${m.stallToDrawn.toFixed(0)} ms; status: ${m.texts.join(' | ') || '(none)'}`,
      );
    }
  const best = (xs, k) => Math.min(...xs.map((x) => x[k]));
  for (const [name] of builds)
    console.log(
      `${name.padEnd(11)} best: in the store ${best(seen[name], 'loaded').toFixed(0)} ms, stall until then ${best(seen[name], 'stallToLoaded').toFixed(0)} ms, until drawn ${best(seen[name], 'stallToDrawn').toFixed(0)} ms`,
    );
} finally {
  rmSync(dir, { recursive: true, force: true });
}
