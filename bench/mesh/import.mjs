// The mesh import benchmark in headless chromium: node bench/mesh/import.mjs [repeats]
// A 1,000,000-triangle binary STL imported as the Mesh tab does (read, weld, repair) against three.js's STL
// loader plus meshoptimizer's welding on the same bytes in the same bare page; best of the repeats, in turns.
/* global window */
import { loadavg } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openScenePage } from '../../scripts/scenePage.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const repeats = Number(process.argv[2] ?? 7);
const sp = await openScenePage({ entry: join(here, 'importPage.ts') });
try {
  const r = await sp.page.evaluate((n) => window.bench.run(n), repeats);
  const ms = (v) => `${v.toFixed(1).padStart(8)} ms`;
  console.log(
    `# node bench/mesh/import.mjs ${repeats}  (headless chromium, best of ${repeats}, load average ${loadavg()[0].toFixed(1)})`,
  );
  console.log(`input: ${r.triangles.toLocaleString('en')} triangles, ${r.bytes.toLocaleString('en')} bytes`);
  console.log(
    `STLLoader + meshoptimizer weld        ${ms(r.direct)}  (${r.directVertices.toLocaleString('en')} vertices)`,
  );
  console.log(`import (read, weld, repair)           ${ms(r.import)}  (${r.vertices.toLocaleString('en')} vertices)`);
  console.log(
    `  ratio import / direct: ${(r.import / r.direct).toFixed(3)} of the best times, ${r.median.toFixed(3)} median of the turns  (goal <= 1.3)`,
  );
  // the page asks for a favicon that is not served
  const errors = sp.errors.filter((e) => !e.includes('404'));
  if (errors.length) console.log('page errors:', errors.join('; '));
} finally {
  await sp.close();
}
