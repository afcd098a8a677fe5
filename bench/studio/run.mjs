// The render studio's frames benchmark: node bench/studio/run.mjs
// Serves build/korvel --serve, opens its main page in headless chromium (the browser tests' arguments) with a
// plate with holes and fillets (fixtures/documents/plate-with-holes.json) as the part, waits until the view
// has prepared what it does while idle (as a user who switches a while after opening finds it), then switches
// to the Render workspace and records every frame's length for the next 8 seconds: the longest frame from the
// switch on, the longest after the first second, and when the studio's picture and readout showed. The goal:
// no frame over 250 ms after the switch.
/* global window, performance, requestAnimationFrame, document, setTimeout, setInterval, clearInterval */
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bareDraw, servedBrowser } from '../serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel');
const SECONDS = Number(process.argv[2] ?? 8);

/**
 * The bare three.js page (bare.html, served here with three from node_modules) drawing the part's first body on
 * the studio's stage at the view's size: its first frame and the next, in ms.
 */
async function barePeer(context, app) {
  const body = await app.evaluate(() => {
    const m = window.__korvelStore.getState().result.meshes[0];
    const c = document.querySelector('canvas');
    return {
      width: c.width,
      height: c.height,
      positions: [...m.positions],
      normals: [...m.normals],
      indices: [...m.indices],
    };
  });
  const files = {
    '/': join(root, 'bench/studio/bare.html'),
    '/three/': join(root, 'node_modules/three/'),
    '/three-gpu-pathtracer/': join(root, 'node_modules/three-gpu-pathtracer/'),
  };
  return bareDraw(context, files, body);
}

const b = await servedBrowser(exe, 'studio-bench');
try {
  const page = b.page;
  await page.goto(b.url);
  const t0 = Date.now();
  while (!b.output().includes('] app ready\n') && Date.now() - t0 < 180_000)
    await new Promise((r) => setTimeout(r, 50));
  await page.waitForFunction(() => window.__korvelStore !== undefined);
  const features = JSON.parse(readFileSync(join(root, 'fixtures/documents/plate-with-holes.json'), 'utf8')).features;
  await page.evaluate(
    (f) =>
      window.__korvelStore
        .getState()
        .loadDocument({ format: 'korvel', version: 1, name: 'Plate', units: 'mm', features: f }, null),
    features,
  );
  await page.waitForFunction(
    () => {
      const s = window.__korvelStore.getState();
      return !s.rebuilding && (s.result?.bodies.length ?? 0) === 1;
    },
    null,
    { timeout: 120_000 },
  );
  await page.waitForTimeout(1500);
  await page.evaluate(() => window.__korvelViewWarmed?.());
  const r = await page.evaluate(async (seconds) => {
    const frames = [];
    let last = performance.now();
    const start = last;
    let run = true;
    const tick = (t) => {
      frames.push([last - start, t - last]);
      last = t;
      if (run) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    let shown = null;
    const watch = setInterval(() => {
      if (shown === null && document.querySelector('.render-progress')) shown = performance.now() - start;
    }, 5);
    window.__korvelStore.getState().setEnv('render');
    await new Promise((ok) => setTimeout(ok, seconds * 1000));
    run = false;
    clearInterval(watch);
    // every frame that ends after the first second, measured from where it starts (a freeze that began
    // earlier counts whole)
    const after = frames.filter(([at, d]) => at + d > 1000).map(([, d]) => d);
    return {
      longestAfter1s: Math.max(0, ...after),
      longest: Math.max(0, ...frames.map(([, d]) => d)),
      over250: frames.filter(([, d]) => d > 250).length,
      frames: frames.length,
      readoutAt: shown,
      text: document.querySelector('.render-progress')?.textContent ?? null,
    };
  }, SECONDS);
  const bare = await barePeer(b.page.context(), page);
  console.log(
    `# node bench/studio/run.mjs ${SECONDS}  (headless chromium, software WebGL, loopback host; load average ${loadavg()[0].toFixed(1)})`,
  );
  console.log(
    `plate with holes, Render workspace chosen: longest frame from the switch ${r.longest.toFixed(0)} ms (${r.over250} frames over 250 ms, goal none); after the first second ${r.longestAfter1s.toFixed(0)} ms; ${r.frames} frames in ${SECONDS} s; readout shown after ${r.readoutAt?.toFixed(0)} ms reading "${r.text}"`,
  );
  console.log(
    `bare three.js page, the same body on the same stage, nothing prepared: first frame ${bare.first.toFixed(0)} ms, the next ${bare.second.toFixed(0)} ms`,
  );
} finally {
  await b.close();
}
process.exit(0);
