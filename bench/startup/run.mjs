// The start-up benchmark: node bench/startup/run.mjs [rounds]
// The program's app-ready (the ribbon, the model browser and an empty view drawn, the window asked to show) beside a
// bare three.js page's first drawn frame (bare.html: an empty view filling the window), in headless chromium with
// software GL and the browser tests' arguments. Each round starts a cold browser (a fresh profile) for each: its first
// page, then (that one closed once it has done what it does after start-up) a later page of the same host in the
// same browser, the program's files then in the browser's cache.
// Times from the navigation's start; medians of the rounds, and their ratios (goals: first page 1.5, later pages
// 1.2). Also told: the splash's start-up lines in order, that the later page warmed no kernel and downloaded
// nothing of the program again, and the longest main-thread task of the program's first page once the ribbon is
// drawn (goal: none over 200 ms).
/* global window, document, performance, requestAnimationFrame, MutationObserver, PerformanceObserver */
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { servedBrowser } from '../serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel');
const rounds = Number(process.argv[2] ?? 3);
const STEPS = ['Interface loaded', 'Preparing the viewport…', 'Ready', 'app ready'];
const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'];

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * Serves bare.html and three.js from 127.0.0.1 as a careful site would: three's files kept for good, the page
 * revalidated by its entity tag.
 */
async function bareSite() {
  const files = {
    '/': [join(root, 'bench/startup/bare.html'), 'text/html; charset=utf-8', 'no-cache'],
    '/three/build/three.module.js': [join(root, 'node_modules/three/build/three.module.js'), 'text/javascript'],
    '/three/build/three.core.js': [join(root, 'node_modules/three/build/three.core.js'), 'text/javascript'],
  };
  const server = createServer((req, res) => {
    const found = files[new URL(req.url, 'http://x').pathname];
    if (!found) return res.writeHead(404).end();
    const [file, type, cache = 'public, max-age=31536000, immutable'] = found;
    const bytes = readFileSync(file);
    const etag = `"${createHash('sha256').update(bytes).digest('hex').slice(0, 32)}"`;
    const head = { 'Content-Type': type, 'Cache-Control': cache, ETag: etag };
    if (req.headers['if-none-match'] === etag) return res.writeHead(304, head).end();
    res.writeHead(200, head).end(bytes);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

/** The bare page's first drawn frame, ms from its navigation's start. */
async function bareFrame(page, url) {
  await page.goto(url);
  return page
    .waitForFunction(() => window.__firstFrameAt, null, { timeout: 120_000, polling: 10 })
    .then((h) => h.jsonValue());
}

/**
 * The program's page at `url`: when it was ready, ms from its navigation's start; the longest main-thread task
 * once its ribbon was drawn, up to ready; how it warmed the kernel; and the bytes of the program's own files it
 * fetched over the wire (a file revalidated counts its 304's head only).
 */
async function appReady(page, url) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Network.enable');
  let downloaded = 0;
  const files = new Set();
  cdp.on('Network.responseReceived', (e) => {
    if (!new URL(e.response.url).pathname.startsWith('/ipc')) files.add(e.requestId);
  });
  cdp.on('Network.loadingFinished', (e) => {
    if (files.has(e.requestId)) downloaded += e.encodedDataLength;
  });
  await page.addInitScript(() => {
    window.__longTasks = [];
    new PerformanceObserver((l) => {
      for (const e of l.getEntries()) window.__longTasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask', buffered: true });
    new MutationObserver(() => {
      if (window.__ribbonAt === undefined && document.querySelector('.ribbon button'))
        requestAnimationFrame(() => (window.__ribbonAt ??= performance.now()));
      if (window.__readyAt === undefined && document.documentElement.dataset.appReady !== undefined)
        window.__readyAt = performance.now();
    }).observe(document, { childList: true, subtree: true, attributes: true });
  });
  await page.goto(url);
  await page.waitForFunction(() => window.__readyAt !== undefined, null, { timeout: 300_000, polling: 10 });
  const got = await page.evaluate(() => ({
    ready: window.__readyAt,
    ribbon: window.__ribbonAt,
    loaded: performance.getEntriesByType('navigation')[0]?.domContentLoadedEventEnd ?? 0,
    longest: Math.max(0, ...window.__longTasks.filter(([t]) => t >= window.__ribbonAt).map(([, d]) => d)),
  }));
  await page.waitForFunction(() => document.documentElement.dataset.kernelWarmUp !== undefined, null, {
    timeout: 300_000,
  });
  const warm = await page.evaluate(() => document.documentElement.dataset.kernelWarmUp);
  await cdp.detach();
  return { ...got, warm, downloaded };
}

async function bareRound(site) {
  const dir = mkdtempSync(join(tmpdir(), 'korvel-bare-startup-'));
  const context = await chromium.launchPersistentContext(join(dir, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ARGS,
    viewport: { width: 1500, height: 940 },
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    const first = await bareFrame(page, site.url);
    await page.close();
    const later = await bareFrame(await context.newPage(), site.url);
    return { first, later };
  } finally {
    await context.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

async function appRound() {
  const b = await servedBrowser(exe, 'startup');
  try {
    const first = await appReady(b.page, b.url);
    const lines = [...b.output().matchAll(/^\[startup [\d.]+s\] (.*)$/gm)].map((m) => m[1]);
    // a later page as a user opens one, the first having done what it does after start-up and closed
    await b.page.evaluate(() => window.__korvelViewWarmed?.());
    const context = b.page.context();
    await b.page.close();
    const later = await appReady(await context.newPage(), b.url);
    return { first, later, inOrder: JSON.stringify(lines.filter((l) => STEPS.includes(l))) === JSON.stringify(STEPS) };
  } finally {
    await b.close();
  }
}

const site = await bareSite();
console.log(
  `# node bench/startup/run.mjs ${rounds}  (headless chromium, software GL, loopback host; load average ${loadavg()[0].toFixed(1)})`,
);
const bare = [];
const app = [];
for (let r = 0; r < rounds; r++) {
  // alternating which starts the round, so neither always meets the machine the other left
  const [b, a] = r % 2 ? [await bareRound(site), await appRound()] : [null, await appRound()];
  bare.push(b ?? (await bareRound(site)));
  app.push(a);
  const x = app[r];
  const y = bare[r];
  console.log(
    `round ${r + 1}: first page: app-ready ${(x.first.ready / 1000).toFixed(2)} s, bare first frame ${(y.first / 1000).toFixed(2)} s; ` +
      `later page: app-ready ${(x.later.ready / 1000).toFixed(2)} s, bare ${(y.later / 1000).toFixed(2)} s`,
  );
  console.log(
    `  start-up lines in order ${x.inOrder}; kernel warm-up: first page ${x.first.warm}, later page ${x.later.warm}; ` +
      `the program's files over the wire: first page ${(x.first.downloaded / 1e6).toFixed(2)} MB, later page ${(x.later.downloaded / 1e3).toFixed(1)} kB; ` +
      `longest task after the ribbon: first page ${Math.round(x.first.longest)} ms, later page ${Math.round(x.later.longest)} ms; ` +
      `page loaded / ribbon drawn: first ${Math.round(x.first.loaded)} / ${Math.round(x.first.ribbon)} ms, later ${Math.round(x.later.loaded)} / ${Math.round(x.later.ribbon)} ms`,
  );
}
site.close();
const m = (xs, pick) => median(xs.map(pick));
const [af, bf, al, bl] = [
  m(app, (x) => x.first.ready),
  m(bare, (x) => x.first),
  m(app, (x) => x.later.ready),
  m(bare, (x) => x.later),
];
console.log(
  `median: first page ${(af / 1000).toFixed(2)} s against ${(bf / 1000).toFixed(2)} s (×${(af / bf).toFixed(2)}, goal 1.5); ` +
    `later pages ${(al / 1000).toFixed(2)} s against ${(bl / 1000).toFixed(2)} s (×${(al / bl).toFixed(2)}, goal 1.2)`,
);
process.exit(0);
