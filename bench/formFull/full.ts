// The form preview's full recomputation of a 1,536-quad cage (a cube refined four times; 24,576 patches
// after the preview's two subdivision steps): `cagePatches`, `tessellate` with its seam smoothing, and the
// live preview's set-up at a manipulator press. Best and median of a few runs each, in node.
import { loadavg } from 'node:os';
import { cagePatches, LivePreview, previewRes, tessellate } from '../../src/form/acc';
import { refinedCube } from '../../src/form/acc/testCages';

const RUNS = 7;
const cage = refinedCube(4);

function time(run: () => unknown): { best: number; median: number } {
  const ms: number[] = [];
  for (let i = 0; i < RUNS; i++) {
    const start = performance.now();
    run();
    ms.push(performance.now() - start);
  }
  ms.sort((a, b) => a - b);
  return { best: ms[0], median: ms[RUNS >> 1] };
}

const first = cagePatches(cage);
const res = previewRes({ count: first.poles.length, levels: first.levels ?? 0 }, cage.faces.length);
const fmt = (n: number) => n.toFixed(1).padStart(8);
console.log(
  `# node bench/formFull/run.mjs  (${cage.faces.length} quads, ${first.poles.length} patches, res ${res}; ` +
    `load average ${loadavg()[0].toFixed(1)})`,
);
const rows: [string, () => unknown][] = [
  ['cagePatches', () => cagePatches(cage)],
  ['tessellate', () => tessellate(first, res)],
  ['cagePatches + tessellate', () => tessellate(cagePatches(cage), res)],
  ['LivePreview set-up', () => new LivePreview(cage, res)],
];
for (const [name, run] of rows) {
  const t = time(run);
  console.log(`${name.padEnd(26)} best ${fmt(t.best)} ms  median ${fmt(t.median)} ms`);
}
