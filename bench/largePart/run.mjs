// The large part benchmark: node bench/largePart/run.mjs [rounds] [grid]
// A part file holding one scan of grid × grid vertices (1155: 2.7 million triangles, 64 MB of text), opened and
// saved through the program in headless chromium against `korvel --serve`, each beside the best the same page can
// do by itself with the same bytes through the same host:
// - open: File › Open (Ctrl+O) until the first frame that draws the scan is on the screen (also told: when that
//   frame was asked of the graphics, which in software GL take long over it), against the page's own fetch of the
//   file (`load_text`), its parse and the decoding of the scan's arrays;
// - save: File › Save (Ctrl+S) until "Saved", against the page encoding the same part file's text itself and
//   posting it whole (`save_text`) to a file beside it;
// and in each the longest main-thread task (Long Tasks API; goal: none over 200 ms). Medians of the rounds, each
// round a fresh program and browser; the scan the program saves must be the scan it read, byte for byte.
/* global window, document, performance, PerformanceObserver, atob, setTimeout, requestAnimationFrame */
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { servedBrowser } from '../serve.mjs';
import { writeScanPart } from '../scanPart.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const rounds = Number(process.argv[2] ?? 3);
const grid = Number(process.argv[3] ?? 1155);
const exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel');

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * With KORVEL_PROFILE set, a sampling profile of the page from `start` to `stop()`: prints the functions that
 * took the most of the page's thread in tasks over 100 ms, by their own time.
 */
async function profiled(page, what) {
  if (!process.env.KORVEL_PROFILE) return async () => {};
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 1000 });
  await cdp.send('Profiler.start');
  return async () => {
    const { profile } = await cdp.send('Profiler.stop');
    const byId = new Map(profile.nodes.map((n) => [n.id, n]));
    const self = new Map();
    profile.samples.forEach((id, i) => {
      const f = byId.get(id).callFrame;
      const k = `${f.functionName || '(anon)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
      self.set(k, (self.get(k) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
    });
    console.log(`  ${what}: the page's thread by function (own time)`);
    for (const [k, ms] of [...self].sort((x, y) => y[1] - x[1]).slice(0, 14))
      console.log(`    ${ms.toFixed(0)} ms  ${k}`);
  };
}

/** Keeps the page's long tasks from now on; `longest(from, to)` is the longest that ran between the two. */
async function watchTasks(page) {
  await page.evaluate(() => {
    window.__tasks = [];
    new PerformanceObserver((l) => {
      for (const e of l.getEntries()) window.__tasks.push([e.startTime, e.duration]);
    }).observe({ type: 'longtask' });
  });
}
const longest = (page, from, to) =>
  page.evaluate(
    ([a, b]) => Math.max(0, ...window.__tasks.filter(([t, d]) => t + d >= a && t <= b).map(([, d]) => d)),
    [from, to],
  );

/** Waits until the page ran no task over 50 ms for two seconds (the view's warm-up pieces over). */
async function quiet(page) {
  await page.evaluate(
    () =>
      new Promise((ok) => {
        const last = () => Math.max(0, ...window.__tasks.map(([t, d]) => t + d));
        const look = () => (performance.now() - last() > 2000 ? ok() : setTimeout(look, 200));
        look();
      }),
  );
}

/** A page of the served program, booted and quiet, its long tasks watched; the same host's second page too. */
async function bootedPage(page, url) {
  page.on('crash', () => console.log('the page crashed'));
  // the update check asks a closed port on purpose: its failure is no fault of the run
  page.on(
    'console',
    (m) => m.type() === 'error' && !/status of 500/.test(m.text()) && console.log('console:', m.text().slice(0, 300)),
  );
  page.on(
    'response',
    (r) => r.status() >= 400 && !r.url().includes('update_check') && console.log('answer', r.status(), r.url()),
  );
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.kernelWarmUp !== undefined, null, {
    timeout: 300_000,
    polling: 100,
  });
  await watchTasks(page);
  await page.evaluate(() => window.__korvelViewWarmed?.());
  await quiet(page);
  return page;
}

/**
 * The best the page can do by itself with the same bytes through the same host, in a page of its own (closed
 * after, so its memory weighs on nothing the program does): the file fetched (`load_text`), parsed and its scan
 * decoded; then the same part file's text encoded from those arrays and posted whole (`save_text`).
 */
async function bare(b, path, savedPath) {
  const page = await bootedPage(await b.page.context().newPage(), b.url);
  try {
    return await page.evaluate(
      async ([file, to]) => {
        const t0 = performance.now();
        const text = await window.__korvelInvoke('load_text', { path: file });
        const part = JSON.parse(text);
        const decode = (b64, Kind) => {
          const s = atob(b64);
          const bytes = new Uint8Array(s.length);
          for (let i = 0; i < s.length; i++) bytes[i] = s.charCodeAt(i);
          return new Kind(bytes.buffer);
        };
        const m = part.meshes[0];
        const arrays = [decode(m.positions, Float32Array), decode(m.indices, Uint32Array)];
        const t1 = performance.now();
        const base64 = (a) => {
          const bytes = new Uint8Array(a.buffer, a.byteOffset, a.byteLength);
          let s = '';
          for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          return window.btoa(s);
        };
        const t2 = performance.now();
        const again = JSON.stringify({
          ...part,
          meshes: [{ ...m, positions: base64(arrays[0]), indices: base64(arrays[1]) }],
        });
        await window.__korvelInvoke('save_text', { path: to, text: again });
        return { open: t1 - t0, post: performance.now() - t2, triangles: arrays[1].length / 3 };
      },
      [path, savedPath],
    );
  } finally {
    await page.close();
  }
}

async function once(path, savedPath) {
  const b = await servedBrowser(exe, 'large-part', ['--dialog-answer', path]);
  try {
    const page = await bootedPage(b.page, b.url);
    const base = await bare(b, path, savedPath);
    await quiet(page);

    // Ctrl+O until the first frame that draws the scan is on the screen
    const opened = await page.evaluate(() => performance.now());
    const drawnAt = page.evaluate(
      (triangles) =>
        new Promise((ok) => {
          // a heavy frame's canvas stays see-through until the graphics have finished it
          const shown = (asked) =>
            [...document.querySelectorAll('canvas')].some((c) => c.style.opacity === '0')
              ? requestAnimationFrame(() => shown(asked))
              : ok([asked, performance.now()]);
          // every mesh of the view (the scene's root has the empty name) counted after each frame it draws
          const look = () =>
            window.__korvelNextFrame().then(() => {
              if ((window.__korvelSceneTriangles('') ?? []).includes(triangles)) shown(performance.now());
              else look();
            });
          look();
        }),
      base.triangles,
    );
    const openProfile = await profiled(page, 'open');
    await page.keyboard.press('Control+o');
    const [asked, drawn] = await drawnAt;
    await openProfile();
    const openLongest = await longest(page, opened, drawn);
    await quiet(page);

    // Ctrl+S until "Saved"
    await page.evaluate(() => {
      window.__savedAt = undefined;
      window.__korvelStore.subscribe((s) => {
        if (s.message?.text === 'Saved' && window.__savedAt === undefined) window.__savedAt = performance.now();
      });
    });
    const saving = await page.evaluate(() => performance.now());
    const saveProfile = await profiled(page, 'save');
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.__savedAt !== undefined, null, { timeout: 600_000, polling: 50 });
    await saveProfile();
    const saved = await page.evaluate(() => window.__savedAt);
    const saveLongest = await longest(page, saving, saved);
    return {
      bareOpen: base.open,
      open: drawn - opened,
      asked: asked - opened,
      openLongest,
      barePost: base.post,
      save: saved - saving,
      saveLongest,
    };
  } finally {
    await b.close();
  }
}

const dir = mkdtempSync(join(tmpdir(), 'korvel-large-part-'));
try {
  const path = join(dir, 'big.korvel');
  const savedPath = join(dir, 'posted.korvel');
  const { bytes, triangles } = writeScanPart(path, grid);
  const original = readFileSync(path);
  console.log(
    `# node bench/largePart/run.mjs ${rounds} ${grid}  (headless chromium, software GL; load average ${loadavg()[0].toFixed(1)})`,
  );
  console.log(
    `input: a part file of ${(bytes / 1e6).toFixed(1)} MB, one scan of ${triangles.toLocaleString('en')} triangles`,
  );
  const got = [];
  for (let r = 0; r < rounds; r++) {
    writeFileSync(path, original);
    const m = await once(path, savedPath);
    // the scan's arrays as read (the rest of the file gains the keys a part always has)
    const scanOf = (bytes) => JSON.parse(bytes.toString('latin1')).meshes[0];
    const [was, now] = [scanOf(original), scanOf(readFileSync(path))];
    const same = was.positions === now.positions && was.indices === now.indices;
    got.push(m);
    console.log(
      `round ${r + 1}: open ${m.open.toFixed(0)} ms (page's own fetch+parse+decode ${m.bareOpen.toFixed(0)} ms, ×${(m.open / m.bareOpen).toFixed(2)}; the frame asked of the graphics at ${m.asked.toFixed(0)} ms, ×${(m.asked / m.bareOpen).toFixed(2)}), longest task ${m.openLongest.toFixed(0)} ms; ` +
        `save ${m.save.toFixed(0)} ms (same bytes encoded and posted ${m.barePost.toFixed(0)} ms, ×${(m.save / m.barePost).toFixed(2)}), longest task ${m.saveLongest.toFixed(0)} ms; scan ${same ? 'written as read' : 'CHANGED'}`,
    );
  }
  const med = (k) => median(got.map((m) => m[k]));
  console.log(
    `median: open ${med('open').toFixed(0)} ms against ${med('bareOpen').toFixed(0)} ms (×${(med('open') / med('bareOpen')).toFixed(2)}, goal 1.2; frame asked ×${(med('asked') / med('bareOpen')).toFixed(2)}), longest task ${med('openLongest').toFixed(0)} ms (goal 200); ` +
      `save ${med('save').toFixed(0)} ms against ${med('barePost').toFixed(0)} ms (×${(med('save') / med('barePost')).toFixed(2)}, goal 1.2), longest task ${med('saveLongest').toFixed(0)} ms (goal 200)`,
  );
} finally {
  rmSync(dir, { recursive: true, force: true });
}
