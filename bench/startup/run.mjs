// The start-up benchmark: node bench/startup/run.mjs [runs]
// Serves build/korvel --serve and opens its main page in headless chromium (the browser tests' arguments, a
// fresh profile each run): the time from navigation to the ribbon's first painted frame, to app_ready, and
// the order of the splash's start-up lines; the longest main-thread task after the ribbon painted, up to the
// moment the 3D view has prepared what it does ahead of use (goal: none over 200 ms); with the size of the
// main script the page loads first.
/* global window, document, performance, requestAnimationFrame, MutationObserver, PerformanceObserver, setTimeout */
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { servedBrowser } from '../serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel');
const runs = Number(process.argv[2] ?? 5);
const STEPS = ['Interface loaded', 'Starting the OpenCASCADE kernel…', 'Preparing the viewport…', 'Ready', 'app ready'];

/** The entry script index.html names and the sizes of every script in dist/assets, in kB. */
function scripts() {
  const dist = process.env.KORVEL_DIST ?? join(root, 'dist');
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  const entry = /src="\.\/assets\/([^"]+\.js)"/.exec(html)?.[1];
  const all = readdirSync(join(dist, 'assets')).filter((f) => f.endsWith('.js'));
  const kb = (f) => statSync(join(dist, 'assets', f)).size / 1024;
  return { entry, entryKb: kb(entry), allKb: all.reduce((s, f) => s + kb(f), 0), count: all.length };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function once() {
  const b = await servedBrowser(exe, 'startup');
  try {
    const page = b.page;
    // the first frame painted with a ribbon button in it, measured from the navigation's start
    await page.addInitScript(() => {
      window.__longTasks = [];
      new PerformanceObserver((l) => {
        for (const e of l.getEntries()) window.__longTasks.push([Math.round(e.startTime), Math.round(e.duration)]);
      }).observe({ type: 'longtask', buffered: true });
      const seen = () => {
        if (window.__ribbonAt !== undefined || !document.querySelector('.ribbon button')) return;
        window.__ribbonAt = null;
        requestAnimationFrame(() => (window.__ribbonAt = performance.now()));
      };
      new MutationObserver(seen).observe(document, { childList: true, subtree: true });
    });
    await page.goto(b.url);
    await page.waitForFunction(() => typeof window.__ribbonAt === 'number', null, { timeout: 120_000, polling: 20 });
    const ribbon = await page.evaluate(() => window.__ribbonAt);
    // where the time before the ribbon went: the scripts' arrival, the parsed page, the long tasks before it
    const where = await page.evaluate((at) => {
      const nav = performance.getEntriesByType('navigation')[0];
      const js = performance
        .getEntriesByType('resource')
        .filter((r) => r.name.endsWith('.js'))
        .map((r) => r.responseEnd);
      const tasks = window.__longTasks.filter(([t]) => t < at);
      return {
        scripts: Math.round(Math.max(0, ...js)),
        loaded: Math.round(nav.domContentLoadedEventEnd),
        tasks: tasks.map(([t, d]) => `${t}+${d}`).join(' '),
      };
    }, ribbon);
    const t0 = Date.now();
    while (!b.output().includes('] app ready\n') && Date.now() - t0 < 120_000)
      await new Promise((r) => setTimeout(r, 20));
    const ready = await page.evaluate(() => performance.now());
    // the view's reflections and the studio's programs are prepared after the first frame, while idle
    // (a build without that signal gets 8 s after app_ready instead)
    // (the page's own sign of the end of start-up first: the studio's pieces are queued on it)
    await page.evaluate(() =>
      window.__korvelViewWarmed
        ? new Promise((ok) => {
            const wait = () => (document.documentElement.dataset.appReady !== undefined ? ok() : setTimeout(wait, 10));
            wait();
          }).then(() => window.__korvelViewWarmed())
        : new Promise((ok) => setTimeout(ok, 8000)),
    );
    const after = await page.evaluate(
      ([at]) => ({ warmed: performance.now(), tasks: window.__longTasks.filter(([t]) => t >= at) }),
      [ribbon],
    );
    const lines = [...b.output().matchAll(/^\[startup [\d.]+s\] (.*)$/gm)]
      .map((m) => m[1])
      .filter((l) => STEPS.includes(l));
    const longest = Math.max(0, ...after.tasks.map(([, d]) => d));
    return {
      ribbon,
      ready,
      where,
      warmed: after.warmed,
      longest,
      over200: after.tasks.filter(([, d]) => d > 200).map(([t, d]) => `${t}+${d}`),
      inOrder: JSON.stringify(lines) === JSON.stringify(STEPS),
    };
  } finally {
    await b.close();
  }
}

const s = scripts();
console.log(
  `# node bench/startup/run.mjs ${runs}  (headless chromium, loopback host; load average ${loadavg()[0].toFixed(1)})`,
);
console.log(
  `entry script ${s.entry}: ${(s.entryKb / 1024).toFixed(2)} MB; ${s.count} scripts in all, ${(s.allKb / 1024).toFixed(2)} MB`,
);
const got = [];
for (let i = 0; i < runs; i++) {
  const r = await once();
  got.push(r);
  console.log(
    `run ${i + 1}: ribbon painted ${(r.ribbon / 1000).toFixed(2)} s   app_ready seen by ${(r.ready / 1000).toFixed(2)} s   start-up lines in order ${r.inOrder}`,
  );
  console.log(
    `  scripts arrived by ${r.where.scripts} ms, page loaded ${r.where.loaded} ms; long tasks before the ribbon (start+ms): ${r.where.tasks}`,
  );
  console.log(
    `  after the ribbon, up to the view's warm-up done at ${(r.warmed / 1000).toFixed(2)} s: longest main-thread task ${r.longest} ms; over 200 ms (start+ms): ${r.over200.join(' ') || 'none'}`,
  );
}
console.log(
  `median: ribbon painted ${(median(got.map((r) => r.ribbon)) / 1000).toFixed(2)} s   app_ready ${(median(got.map((r) => r.ready)) / 1000).toFixed(2)} s (goal 2.5 s)   longest task after the ribbon ${median(got.map((r) => r.longest))} ms (goal 200 ms)`,
);
process.exit(0);
