// The assembly drag benchmark: node bench/assemblyDrag/run.mjs [steps]
// Opens the hinge assembly (a grounded plate, a block turning on it about a revolute joint, a free block) in the
// program's page in headless chromium against build/korvel --serve, then times, in the same page, one step of
// an orbit of the view (Alt + left drag over empty space) and one step of a drag of the jointed block: the
// pointer's move until the frame after it is drawn. Goal: a drag step costs at most twice an orbit step.
/* global window, requestAnimationFrame, setTimeout, performance */
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'rolldown';
import { servedBrowser } from '../serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '../..');
const exe = process.env.KORVEL_EXE ?? join(root, 'build/korvel');
const steps = Number(process.argv[2] ?? 30);

// the assembly file as the browser test writes it
const dir = mkdtempSync(join(tmpdir(), 'korvel-asm-drag-'));
const hingeJs = join(dir, 'hinge.mjs');
await build({
  input: join(root, 'e2e/hinge.ts'),
  output: { file: hingeJs, format: 'esm', codeSplitting: false },
  logLevel: 'silent',
});
const asmPath = join(dir, 'hinge.korasm');
writeFileSync(asmPath, (await import(pathToFileURL(hingeJs).href)).hingeFileText());

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const b = await servedBrowser(exe, 'asm-drag', ['--dialog-answer', asmPath]);
try {
  const { page } = b;
  await page.goto(b.url);
  const t0 = Date.now();
  while (!b.output().includes('] app ready\n') && Date.now() - t0 < 180_000)
    await new Promise((r) => setTimeout(r, 50));
  await page.locator('.topbar .tabs > button[title^="New design"]').click();
  await page.locator('.dialog .btn.primary', { hasText: 'Create' }).click();
  await page.keyboard.press('Control+o');
  await page.waitForFunction(
    () =>
      window.__korvelStore.getState().meshes.length === 3 &&
      window.__korvelAsm?.getState().doc?.occurrences.length === 3,
    null,
    { timeout: 180_000 },
  );
  await page.waitForTimeout(1500);
  const frames = () =>
    page.evaluate(
      () =>
        new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(done)))),
    );
  const pixel = (p) => page.evaluate((q) => window.__korvelScenePixel(q), p);
  /** Presses at `from`, then times each of `steps` moves of `d` pixels until its frame is drawn. */
  async function timed(from, d, modifier) {
    await page.mouse.move(from.x, from.y);
    if (modifier) await page.keyboard.down(modifier);
    await page.mouse.down();
    for (let k = 1; k <= 3; k++) {
      await page.mouse.move(from.x + d.x * k, from.y + d.y * k);
      await frames();
    }
    const ms = [];
    for (let k = 4; k < 4 + steps; k++) {
      const t = performance.now();
      await page.mouse.move(from.x + d.x * k, from.y + d.y * k);
      await frames();
      ms.push(performance.now() - t);
    }
    await page.mouse.up();
    if (modifier) await page.keyboard.up(modifier);
    await frames();
    return ms;
  }
  const box = await page.locator('.viewport-canvas').boundingBox();
  const empty = { x: box.x + box.width * 0.15, y: box.y + box.height * 0.8 };
  const bb = await page.evaluate(() => window.__korvelStore.getState().result.bodies[1].bbox);
  const grab = await pixel([bb[3] - 2, bb[4] - 2, bb[5]]);
  const orbit1 = await timed(empty, { x: 2, y: 0 }, 'Alt');
  const drag = await timed(grab, { x: 2, y: 1 });
  const orbit2 = await timed(empty, { x: -2, y: 0 }, 'Alt');
  const angle = await page.evaluate(() => window.__korvelAsm.getState().doc.joints[0].values[0]);
  const orbit = median([...orbit1, ...orbit2]);
  const dragMs = median(drag);
  console.log(
    `# node bench/assemblyDrag/run.mjs ${steps}  (headless chromium, software WebGL, loopback host; load average ${loadavg()[0].toFixed(1)})`,
  );
  console.log(
    `hinge assembly: orbit step median ${orbit.toFixed(1)} ms (worst ${Math.max(...orbit1, ...orbit2).toFixed(1)})   jointed-part drag step median ${dragMs.toFixed(1)} ms (worst ${Math.max(...drag).toFixed(1)}; joint turned to ${angle.toFixed(1)}°)   ratio × ${(dragMs / orbit).toFixed(2)} (goal ≤ 2)`,
  );
} finally {
  await b.close();
  rmSync(dir, { recursive: true, force: true });
}
process.exit(0);
