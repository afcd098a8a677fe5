// The scene benchmark: node bench/scene/run.mjs [frames]
// Bundles page.ts, serves it, and in one headless chromium run measures side by side: frame time while
// orbiting a 1,000,000-triangle part in the Korvel scene and in a bare three.js page, the time of a face
// pick, and from a rebuild bundle's arrival to the first frame that shows it (the 200-hole plate, rebuilt
// by build/korvel --serve).
/* global document, window */
import { loadavg, tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openScenePage } from '../../scripts/scenePage.mjs';
import { plateBundle } from '../plate.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const frames = Number(process.argv[2] ?? 60);

const plate = await plateBundle();
const sp = await openScenePage({
  entry: join(here, 'page.ts'),
  width: 1280,
  height: 800,
  files: { 'plate.krb': plate },
});
const page = sp.page;
const info = await page.evaluate(() => {
  const gl = document.createElement('canvas').getContext('webgl2');
  const ext = gl?.getExtension('WEBGL_debug_renderer_info');
  return ext ? gl.getParameter(ext.UNMASKED_RENDERER_WEBGL) : 'no WebGL 2';
});
const fmt = (n) => n.toFixed(2).padStart(9);
console.log(`# node bench/scene/run.mjs ${frames}  (${info}; load average ${loadavg()[0].toFixed(1)})`);
// interleave the two pages so that the machine's load falls on both alike
const rounds = [];
for (let k = 0; k < 2; k++) {
  const bare = await page.evaluate((f) => window.bench.bare(f), frames);
  const shaded = await page.evaluate((f) => window.bench.orbit(f, 'shaded'), frames);
  const edges = await page.evaluate((f) => window.bench.orbit(f, 'shadedEdges'), frames);
  rounds.push({ bare, shaded, edges });
  console.log(
    `round ${k + 1}: orbit frame (mean / median ms)  bare three.js ${fmt(bare.meanMs)} /${fmt(bare.medianMs)}   scene shaded ${fmt(shaded.meanMs)} /${fmt(shaded.medianMs)}  (× ${(shaded.meanMs / bare.meanMs).toFixed(2)})   scene shaded with edges ${fmt(edges.meanMs)} /${fmt(edges.medianMs)}  (× ${(edges.meanMs / bare.meanMs).toFixed(2)})`,
  );
}
const p = await page.evaluate(() => window.bench.picks(200));
console.log(
  `face pick on 1,000,000 triangles: first ${fmt(p.firstMs)} ms (tree built in idle time before it), mean ${fmt(p.meanMs)} ms, max ${fmt(p.maxMs)} ms, ${p.hits}/200 hits`,
);
const a = await page.evaluate(() => window.bench.arrival('plate.krb', 7));
const b = await page.evaluate(() => window.bench.bareArrival('plate.krb', 7));
const med = (ms) => [...ms].sort((x, y) => x - y)[Math.floor(ms.length / 2)];
console.log(
  `200-hole plate (${a.triangles} triangles, ${plate.length} bytes): bundle arrival to first frame, median ${fmt(med(a.ms))} ms (best ${fmt(Math.min(...a.ms))})   bare three.js ${fmt(med(b.ms))} ms (best ${fmt(Math.min(...b.ms))})  (× ${(med(a.ms) / med(b.ms)).toFixed(2)})`,
);
const shot = join(tmpdir(), 'korvel-scene-bench-plate.png');
await page.screenshot({ path: shot });
console.log(`# picture of the plate in ${shot}`);
await sp.close();
