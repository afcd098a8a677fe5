// The largest form box's smooth preview, as a user waits for it: node bench/formBox/run.mjs [runs]
// Serves build/korvel (KORVEL_EXE for another build), opens its main page in headless chromium (the browser tests'
// arguments, software WebGL), starts Create Form, types 64 into the box's three face counts, and times from the
// click on OK to the end of the first frame that draws the smooth preview (393,216 patches, 3,145,728 triangles;
// a pixel read back, so the frame is drawn, not only asked for).
// Beside it, a bare three.js page (bare.html) draws the same triangles with the same material on a canvas of the
// view's size: the floor software GL sets for that frame. With PROFILE=1 the page's busiest functions between OK
// and that frame are listed (chromium's sampling profiler); with TRACE=1 the page's WebGL calls between OK and that
// frame are counted (draws by kind and size, uploads, program switches), and SKIP=lines,dots,small,body leaves
// those draws out of the frame to find what each costs (lines: the instanced fat lines; dots: point sprites; body:
// the draws of more than a million indices; small: every other draw). SHOT=file.png saves the view after that
// frame (to compare the pictures of two builds); FACES=n boxes n faces a side in place of 64 (no bare page then).
/* global window, document, performance, setTimeout */
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'rolldown';
import { bareDraw, servedBrowser } from '../serve.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel');
const RUNS = Number(process.argv[2] ?? 1);
const FACES = Number(process.env.FACES ?? 64);
// two subdivision steps make 16 patches a face; 2 × 2 cells a patch above 3000 patches, else 4 × 4
const PATCHES = 6 * FACES * FACES * 16;
const TRIANGLES = PATCHES * (PATCHES > 3000 ? 2 * 2 : 4 * 4) * 2;

const wait = (ms) => new Promise((ok) => setTimeout(ok, ms));

async function until(cond, what, ms = 300_000) {
  const t0 = Date.now();
  while (!(await cond())) {
    if (Date.now() - t0 > ms) throw new Error(`waited in vain for ${what}`);
    await wait(50);
  }
}

/** The busiest functions of a chromium CPU profile by their own time, the `top` first. */
function busiest(profile, top = 12) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const own = new Map();
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop()}:${f.lineNumber + 1}`;
    own.set(key, (own.get(key) ?? 0) + (profile.timeDeltas[i] ?? 0) / 1000);
  });
  return [...own].sort((a, b) => b[1] - a[1]).slice(0, top);
}

/**
 * Put into the page before its scripts: wraps the WebGL2 calls so that, while `__glTrace.on`, each is listed, and
 * draws of the kinds in `__glTrace.skip` are left out.
 */
function glTrace() {
  const T = (window.__glTrace = { on: false, log: [], skip: {} });
  const P = window.WebGL2RenderingContext.prototype;
  const big = (name, a) => name === 'drawElements' && a[1] > 1e6;
  const skipped = (name, a) =>
    (T.skip.lines && name.endsWith('Instanced')) ||
    (T.skip.dots && name === 'drawArrays' && a[0] === 0) ||
    (T.skip.body && big(name, a)) ||
    (T.skip.small && !big(name, a) && !name.endsWith('Instanced') && !(name === 'drawArrays' && a[0] === 0));
  const calls = {
    drawElements: (a) => ({ mode: a[0], count: a[1], type: a[2] }),
    drawArrays: (a) => ({ mode: a[0], count: a[2] }),
    drawElementsInstanced: (a) => ({ mode: a[0], count: a[1], inst: a[4] }),
    drawArraysInstanced: (a) => ({ mode: a[0], count: a[2], inst: a[3] }),
    bufferData: (a) => ({ bytes: typeof a[1] === 'number' ? a[1] : (a[1]?.byteLength ?? 0) }),
    bufferSubData: (a) => ({ bytes: a[2]?.byteLength ?? 0 }),
    texImage2D: () => ({}),
    useProgram: () => ({}),
    linkProgram: () => ({}),
    // three.js names the material a shader is made for
    shaderSource: (a) => ({
      type: /#define SHADER_TYPE (\w+)/.exec(a[1])?.[1] ?? /#define SHADER_NAME (\w+)/.exec(a[1])?.[1],
    }),
    clear: () => ({}),
  };
  for (const [name, info] of Object.entries(calls)) {
    const f = P[name];
    P[name] = function (...a) {
      if (T.on) {
        const skip = name.startsWith('draw') && skipped(name, a);
        T.log.push({ n: name, ...info(a), skipped: skip });
        if (skip) return;
      }
      return f.apply(this, a);
    };
  }
}

/** The traced calls summed by call, draw mode and index type. */
function traceSummary(log) {
  const out = new Map();
  for (const c of log) {
    const key = `${c.n}${c.mode != null ? ` mode ${c.mode}` : ''}${c.type ? ` ${c.type}` : ''}${c.skipped ? ' (left out)' : ''}`;
    const s = out.get(key) ?? { calls: 0, count: 0, inst: 0, bytes: 0 };
    s.calls++;
    s.count += c.count ?? 0;
    s.inst += c.inst ?? 0;
    s.bytes += c.bytes ?? 0;
    out.set(key, s);
  }
  return [...out];
}

/** One run on a fresh page: ms from OK to the first frame drawn with the smooth preview, and the view's size. */
const say = (s) => process.env.VERBOSE && console.error(`[${new Date().toISOString().slice(11, 19)}] ${s}`);

async function previewRun(b) {
  const { page } = b;
  page.on('crash', () => console.error('the page crashed'));
  page.on('console', (m) => say(`console: ${m.text()}`));
  await page.goto(b.url);
  await until(() => b.output().includes('] app ready\n'), 'app ready');
  say('app ready');
  await page.waitForFunction(() => window.__korvelStore !== undefined);
  await page.evaluate(() => window.__korvelViewWarmed?.());
  say('view warmed');
  await page.locator('.ribbon button', { hasText: 'Create Form' }).first().click();
  await page.locator('.form-panel .dialog-title', { hasText: 'Box' }).waitFor();
  for (const label of ['Length faces', 'Width faces', 'Height faces']) {
    const field = page.locator(`.form-panel input[aria-label="${label}"]`);
    await field.fill(String(FACES));
    await field.press('Tab');
    await until(async () => (await field.inputValue()) === String(FACES), `${label} at ${FACES}`);
  }
  say('counts typed');
  // the primitive's own preview (drawn while it is placed) is settled before OK, as a user who typed and looked
  await page.evaluate(() => window.__korvelNextFrame());
  await wait(500);
  say('placed box drawn');
  const skip = Object.fromEntries(
    (process.env.SKIP ?? '')
      .split(',')
      .filter(Boolean)
      .map((k) => [k, true]),
  );
  const tracing = !!process.env.TRACE || Object.keys(skip).length > 0;
  if (tracing) await page.evaluate((k) => Object.assign(window.__glTrace, { on: true, log: [], skip: k }), skip);
  let cdp = null;
  if (process.env.PROFILE) {
    cdp = await page.context().newCDPSession(page);
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  // clicked and timed inside the page: the click's own task makes the preview
  const ms = await page.evaluate(
    (triangles) =>
      new Promise((done) => {
        const button = [...document.querySelectorAll('.form-panel .dialog-buttons button')].find((x) =>
          x.textContent.startsWith('OK'),
        );
        // reading a pixel back waits until software GL has drawn the frame, not only been asked to
        const view = [...document.querySelectorAll('canvas')].sort(
          (a, b) => b.width * b.height - a.width * a.height,
        )[0];
        const gl = view.getContext('webgl2');
        // the frames of the primitive being placed are drawn first, so the time is the preview's alone
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
        const start = performance.now();
        const shown = () => (window.__korvelSceneTriangles('form-body') ?? []).includes(triangles);
        const drawn = () => {
          gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
          done(performance.now() - start);
        };
        const next = () => window.__korvelNextFrame().then(() => (shown() ? drawn() : setTimeout(next, 0)));
        setTimeout(() => {
          button.click();
          next();
        }, 0);
      }),
    TRIANGLES,
  );
  const trace = tracing
    ? traceSummary(await page.evaluate(() => Object.assign(window.__glTrace, { on: false }).log))
    : null;
  const size = await page.evaluate(() => {
    const c = document.querySelector('canvas');
    return { width: c.width, height: c.height };
  });
  if (process.env.SHOT) await page.locator('canvas').first().screenshot({ path: process.env.SHOT });
  let top = null;
  if (cdp) {
    top = busiest((await cdp.send('Profiler.stop')).profile);
    await cdp.detach();
  }
  return { ms, size, top, trace };
}

/** The smooth preview of the placed 64-a-side box made in node by the page's own modules, as files for the bare page. */
async function meshFiles() {
  const dir = mkdtempSync(join(tmpdir(), 'form-box-bench-'));
  await build({
    input: join(root, 'bench/formBox/mesh.ts'),
    output: { file: join(dir, 'mesh.mjs'), format: 'esm', codeSplitting: false },
    logLevel: 'silent',
  });
  execFileSync(process.execPath, [join(dir, 'mesh.mjs'), dir]);
  return dir;
}

/** The bare three.js page's first frame of the same triangles, in ms (from its renderer's creation). */
async function barePeer(context, size, dir) {
  const files = {
    '/': join(root, 'bench/formBox/bare.html'),
    '/three/': join(root, 'node_modules/three/'),
    '/mesh/': `${dir}/`,
  };
  return bareDraw(context, files, size);
}

const dir = await meshFiles();
const b = await servedBrowser(exe, 'form-box-bench');
if (process.env.TRACE || process.env.SKIP) await b.page.addInitScript(glTrace);
try {
  const runs = [];
  const peers = [];
  for (let i = 0; i < RUNS; i++) {
    const r = await previewRun(b);
    runs.push(r);
    peers.push(FACES === 64 ? await barePeer(b.page.context(), r.size, dir) : null);
  }
  console.log(
    `# node bench/formBox/run.mjs ${RUNS}  (headless chromium, software WebGL, loopback host; load average ${loadavg()[0].toFixed(1)})`,
  );
  runs.forEach((r, i) => {
    const p = peers[i];
    if (!p)
      console.log(`box of ${FACES} faces a side, OK to the first frame of its smooth preview: ${r.ms.toFixed(0)} ms`);
    else
      console.log(
        `box of 64 faces a side, OK to the first frame of its smooth preview: ${r.ms.toFixed(0)} ms; ` +
          `bare three.js page, the same ${TRIANGLES} triangles at ${r.size.width} × ${r.size.height}: ` +
          `first frame ${p.first.toFixed(0)} ms (mesh made ${p.made.toFixed(0)} ms), the next ${p.second.toFixed(0)} ms; ` +
          `ratio ${(r.ms / p.first).toFixed(2)}`,
      );
    if (r.trace)
      for (const [key, t] of r.trace)
        console.log(
          `  ${key}: ${t.calls} calls${t.count ? `, ${t.count} vertices` : ''}${t.inst ? `, ${t.inst} instances` : ''}${t.bytes ? `, ${t.bytes} bytes` : ''}`,
        );
    if (r.top) for (const [name, ms] of r.top) console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${name}`);
  });
} finally {
  await b.close();
  rmSync(dir, { recursive: true, force: true });
}
process.exit(0);
