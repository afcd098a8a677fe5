// The form drag benchmark: node bench/formDrag/run.mjs [moves]
// In one headless chromium run: one vertex of a 1,536-quad cage (24,576 patches after the two subdivision
// steps, 2 × 2 cells each) dragged with the manipulator's move arrow; per move the drag's transform, the
// preview's recomputation, the mesh upload and the drawn frame on a bare three.js page. Median and worst
// once warm (the first 10 moves left out), moves over 16 ms, and the full recomputation for comparison.
/* global window */
import { loadavg } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openScenePage } from '../../scripts/scenePage.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const moves = Number(process.argv[2] ?? 120);
const sp = await openScenePage({ entry: join(here, 'page.ts'), width: 1280, height: 800 });
try {
  const fmt = (n) => n.toFixed(2).padStart(7);
  console.log(
    `# node bench/formDrag/run.mjs ${moves}  (headless chromium, software WebGL; load average ${loadavg()[0].toFixed(1)})`,
  );
  const d = await sp.page.evaluate((m) => window.bench.drag(m), moves);
  console.log(
    `drag: ${d.patches} patches, ${d.triangles} triangles, ${d.changed} patches recomputed a move, plan ${d.planMs.toFixed(0)} ms, ` +
      `moved ${d.moved.toFixed(1)} mm, poles equal to the full computation ${d.same}`,
  );
  console.log(
    `  per move once warm: median ${fmt(d.median)} ms worst ${fmt(d.worst)} ms (${d.over} of ${moves - 10} over 16 ms)`,
  );
  console.log(
    `  medians of the parts of one move (ms): ` +
      Object.entries(d.parts)
        .map(([k, v]) => `${k} ${v.toFixed(2)}`)
        .join(', '),
  );
  console.log(
    `  moves in which that part alone took over 16 ms: ` +
      Object.entries(d.partsOver)
        .map(([k, v]) => `${k} ${v}`)
        .join(', '),
  );
  const f = await sp.page.evaluate((m) => window.bench.full(m), 5);
  console.log(`full recomputation of patches and mesh per move: median ${fmt(f.median)} ms worst ${fmt(f.worst)} ms`);
  if (sp.errors.length) console.log('page errors:', sp.errors.join('; '));
} finally {
  await sp.close();
}
