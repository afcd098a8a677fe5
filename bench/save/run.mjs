// The large-save benchmark: node bench/save/run.mjs [runs] [grid]
// Opens a part file holding one scan mesh of grid × grid vertices (1155: 2.7 million triangles, 64 MB of text)
// (hidden) in headless chromium against `korvel --serve`, then saves it with Ctrl+S: the page's long tasks meanwhile
// (Long Tasks, PerformanceObserver), the longest stall of a 20 ms heartbeat, the time until "Saved", and the
// status line's texts. The file written must be the file read, byte for byte. With KORVEL_EXE_BEFORE set, runs
// of that program alternate with this build's.
/* global window, setInterval, performance, PerformanceObserver */
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { servedBrowser } from '../serve.mjs';
import { writeScanPart } from '../scanPart.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const runs = Number(process.argv[2] ?? 3);
const grid = Number(process.argv[3] ?? 1155);
const builds = [
  ...(process.env.KORVEL_EXE_BEFORE ? [['before', process.env.KORVEL_EXE_BEFORE]] : []),
  ['this build', process.env.KORVEL_EXE ?? join(root, 'build/korvel')],
];

async function once(exe, path) {
  const b = await servedBrowser(exe, 'save', ['--dialog-answer', path]);
  try {
    const page = b.page;
    page.on('crash', () => console.log('the page crashed'));
    page.on('console', (m) => m.type() === 'error' && console.log('console:', m.text().slice(0, 300)));
    page.on(
      'response',
      (r) =>
        r.status() >= 400 &&
        !r.url().includes('update_check') &&
        console.log('answer', r.status(), r.url().slice(0, 120)),
    );
    await page.goto(b.url);
    await page.waitForFunction(() => window.__korvelStore?.getState(), null, { timeout: 120_000 });
    await page.waitForTimeout(3000);
    await page.keyboard.press('Control+o');
    await page.waitForFunction(() => window.__korvelStore.getState().path !== null, null, {
      timeout: 300_000,
      polling: 200,
    });
    // the open's own work over, and the page's warm-up of its graphics, pieces of which run while it is idle
    // (software GL takes seconds over them): three seconds without a task over 50 ms, at most two minutes
    await page.evaluate(() => {
      window.__lastLong = performance.now();
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__lastLong = Math.max(window.__lastLong, e.startTime + e.duration);
      }).observe({ type: 'longtask' });
    });
    await page
      .waitForFunction(() => performance.now() - window.__lastLong > 3000, null, { timeout: 120_000, polling: 250 })
      .catch(() => console.log('the page never fell quiet before the save'));
    const written = readFileSync(path, 'latin1');
    // a change that leaves the file as it was: the scan's name is the same, the document marked unsaved
    await page.evaluate(() => {
      const beats = [performance.now()];
      window.__beats = beats;
      setInterval(() => beats.push(performance.now()), 20);
      window.__long = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__long.push([e.startTime, e.duration]);
      }).observe({ type: 'longtask', buffered: false });
      const texts = (window.__texts = []);
      let last = null;
      window.__korvelStore.subscribe((s) => {
        const t = s.message?.text ?? null;
        if (t !== last) texts.push([t, performance.now()]);
        last = t;
        if (t === 'Saved' && window.__savedAt === undefined) window.__savedAt = performance.now();
      });
    });
    const cdp = process.env.KORVEL_SAVE_PROFILE ? await page.context().newCDPSession(page) : null;
    let profiledAt = 0;
    let profileTasks = () => [];
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 1000 });
      profiledAt = await page.evaluate(() => performance.now());
      await cdp.send('Profiler.start');
    }
    const start = await page.evaluate(() => performance.now());
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => window.__savedAt !== undefined, null, { timeout: 300_000, polling: 100 });
    await page.waitForTimeout(1000);
    if (cdp) {
      const { profile } = await cdp.send('Profiler.stop');
      const self = new Map();
      const byId = new Map(profile.nodes.map((n) => [n.id, n]));
      const dt = profile.timeDeltas;
      profile.samples.forEach((id, i) => {
        const f = byId.get(id).callFrame;
        const k = `${f.functionName || '(anon)'} ${f.url.split('/').pop()}:${f.lineNumber}`;
        self.set(k, (self.get(k) ?? 0) + (dt[i] ?? 0) / 1000);
      });
      for (const [k, ms] of [...self].sort((x, y) => y[1] - x[1]).slice(0, 15))
        console.log(`  ${ms.toFixed(0)} ms  ${k}`);
      // where each long task's time went: the samples within it, by the function running and by the task's entry
      // (the profile's clock starts about when `profiledAt` was read)
      const parent = new Map();
      for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
      const where = (f) => `${f.functionName || '(anon)'} ${f.url.split('/').pop()}:${f.lineNumber}:${f.columnNumber}`;
      const entry = (id) => {
        let at = id;
        while (parent.has(at) && byId.get(parent.get(at)).callFrame.functionName !== '(root)') at = parent.get(at);
        return where(byId.get(at).callFrame);
      };
      const sampled = [];
      let t = profiledAt;
      profile.samples.forEach((id, i) => sampled.push([(t += (dt[i] ?? 0) / 1000), id]));
      profileTasks = (long) =>
        long.map(([at, d]) => {
          const self = new Map();
          const entries = new Map();
          for (const [ts, id] of sampled) {
            if (ts < at || ts > at + d) continue;
            const k = where(byId.get(id).callFrame);
            self.set(k, (self.get(k) ?? 0) + 1);
            const e = entry(id);
            entries.set(e, (entries.get(e) ?? 0) + 1);
          }
          const top = (m) =>
            [...m]
              .sort((x, y) => y[1] - x[1])
              .slice(0, 5)
              .map(([k, n]) => `${k} ×${n}`)
              .join('; ');
          return `  task ${Math.round(d)} ms @${Math.round(at - start)}: entered by ${top(entries)} | running ${top(self)}`;
        });
    }
    const m = await page.evaluate((from) => {
      const to = window.__savedAt;
      let most = 0;
      const beats = window.__beats.filter((t) => t >= from && t <= to);
      for (let i = 1; i < beats.length; i++) most = Math.max(most, beats[i] - beats[i - 1]);
      const long = window.__long.filter(([at]) => at >= from - 50);
      return {
        saved: to - from,
        stall: Math.max(most, (beats[0] ?? to) - from, to - (beats[beats.length - 1] ?? from)),
        longest: long.reduce((x, [, d]) => Math.max(x, d), 0),
        longTasks: long.length,
        tasks: long.map(([at, d]) => `${Math.round(d)}@${Math.round(at - from)}`).join(' '),
        long,
        texts: window.__texts.map(([t, at]) => `${t ?? '(cleared)'} @${Math.round(at - from)}`),
      };
    }, start);
    // the scan's arrays as read: the rest of the file gains the keys a part always has
    const mesh = (text) => JSON.parse(text).meshes[0];
    const [a, b2] = [mesh(written), mesh(readFileSync(path, 'latin1'))];
    m.same = a.positions === b2.positions && a.indices === b2.indices;
    for (const line of profileTasks(m.long)) console.log(line);
    return m;
  } finally {
    await b.close();
  }
}

const dir = mkdtempSync(join(tmpdir(), 'korvel-save-bench-'));
try {
  const path = join(dir, 'big.korvel');
  // hidden: its drawing, a frame of seconds in the software renderer of a headless browser, is not the save's
  const { bytes, triangles } = writeScanPart(path, grid, false);
  const original = readFileSync(path, 'latin1');
  console.log(`# node bench/save/run.mjs ${runs} ${grid}  (load average ${loadavg()[0].toFixed(1)})`);
  console.log(
    `input: a part file of ${(bytes / 1e6).toFixed(1)} MB, one scan of ${triangles.toLocaleString('en')} triangles`,
  );
  const seen = Object.fromEntries(builds.map(([name]) => [name, []]));
  for (let r = 0; r < runs; r++)
    for (const [name, exe] of builds) {
      writeFileSync(path, original);
      const m = await once(exe, path);
      seen[name].push(m);
      console.log(
        `${name.padEnd(11)} run ${r + 1}: saved after ${m.saved.toFixed(0)} ms; longest page task ${m.longest.toFixed(0)} ms (${m.longTasks} over 50 ms), longest stall ${m.stall.toFixed(0)} ms${process.env.KORVEL_SAVE_PROFILE ? ` [long tasks: ${m.tasks}]` : ''}; scan ${m.same ? 'written as read' : 'CHANGED'}; status: ${m.texts.join(' | ') || '(none)'}`,
      );
    }
  const best = (xs, k) => Math.min(...xs.map((x) => x[k]));
  const worst = (xs, k) => Math.max(...xs.map((x) => x[k]));
  for (const [name] of builds)
    console.log(
      `${name.padEnd(11)} best: saved ${best(seen[name], 'saved').toFixed(0)} ms; longest page task best ${best(seen[name], 'longest').toFixed(0)} ms, worst ${worst(seen[name], 'longest').toFixed(0)} ms`,
    );
} finally {
  rmSync(dir, { recursive: true, force: true });
}
