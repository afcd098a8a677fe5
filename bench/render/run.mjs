// The path tracer benchmark: node bench/render/run.mjs [samples]
// In one headless chromium run: samples per second of the render studio on the 200-hole plate (rebuilt by
// build/korvel --serve), against three-gpu-pathtracer's own minimal set-up on the same stage in a bare page.
// On software WebGL only the ratio means anything.
/* global window */
import { loadavg } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openScenePage } from '../../scripts/scenePage.mjs';
import { plateBundle } from '../plate.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const samples = Number(process.argv[2] ?? 6);

const plate = await plateBundle();
const sp = await openScenePage({
  entry: join(here, 'page.ts'),
  width: 640,
  height: 400,
  files: { 'plate.krb': plate },
});
try {
  const page = sp.page;
  const triangles = await page.evaluate(() => window.bench.triangles());
  console.log(
    `# node bench/render/run.mjs ${samples}  (640 × 400, headless chromium, software WebGL; load average ${loadavg()[0].toFixed(1)})`,
  );
  const fmt = (r) => `${r.perSecond.toFixed(3)} samples/s (${r.samples} in ${r.seconds.toFixed(1)} s)`;
  // interleaved, so that the machine's load falls on both alike
  const ratios = [];
  for (let round = 1; round <= 2; round++) {
    const studio = await page.evaluate((n) => window.bench.studio(n), samples);
    const bare = await page.evaluate((n) => window.bench.bare(n), samples);
    ratios.push(studio.perSecond / bare.perSecond);
    console.log(
      `round ${round}: 200-hole plate (${triangles} triangles)  studio ${fmt(studio)}   three-gpu-pathtracer minimal ${fmt(bare)}   ratio × ${ratios.at(-1).toFixed(2)}`,
    );
  }
  if (sp.errors.length) console.log('page errors:', sp.errors.join('; '));
} finally {
  await sp.close();
}
