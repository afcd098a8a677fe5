// Mesh reduction benchmark: a 1,000,000-triangle scan reduced to 10 % by `decimate`, against
// meshoptimizer's simplifier called directly with the same target, error and border lock. For the
// import figures, also the weld of the same scan as an STL soup, beside meshoptimizer's position remap
// (which finds the shared positions only: no duplicate triangles dropped, no compaction), and single
// runs of the other operations the mesh panel offers on a scan of that size.
import { MeshoptSimplifier } from 'meshoptimizer/simplifier';
import {
  decimate,
  fillHolesReport,
  growRegion,
  holeCount,
  meshStats,
  planeCut,
  repair,
  section,
  smooth,
  transform,
  weld,
} from '../../src/mesh/ops';
import { sphere } from '../../src/mesh/ops/testMeshes';

const RATIO = 0.1;
const REPEATS = 7;

// a bumpy sphere of 2 · 1000 · 500 triangles, so the simplifier has real curvature to keep
const scan = transform(sphere(50, 1000, 501), ([x, y, z]) => {
  const f = 1 + 0.02 * Math.sin(x / 3) * Math.cos(z / 4) + 0.01 * Math.sin(y / 2);
  return [x * f, y * f, z * f];
});

/** Best wall times of two programs run in turns, so a change in the machine's load hits both alike. */
async function bestInTurns(a: () => unknown, b: () => unknown): Promise<[number, number]> {
  const fastest: [number, number] = [Infinity, Infinity];
  for (let i = 0; i < REPEATS; i++) {
    for (const [k, run] of [a, b].entries()) {
      const start = performance.now();
      await run();
      fastest[k] = Math.min(fastest[k], performance.now() - start);
    }
  }
  return fastest;
}

await MeshoptSimplifier.ready;
await decimate(scan, RATIO); // loads the simplifier module once, as the first reduction in a session would
const target = Math.max(3, Math.floor((scan.indices.length * RATIO) / 3) * 3);
const [direct, ours] = await bestInTurns(
  () => MeshoptSimplifier.simplify(scan.indices, scan.positions, 3, target, 0.05, ['LockBorder']),
  () => decimate(scan, RATIO),
);
const reduced = await decimate(scan, RATIO);

const { triangles } = meshStats(scan);
console.log(`# node bench/mesh/run.mjs  (Node ${process.version}, best of ${REPEATS})`);
console.log(
  `input: ${triangles.toLocaleString('en-US')} triangles; reduced to ${meshStats(reduced).triangles.toLocaleString('en-US')}`,
);
console.log(`meshoptimizer simplify, called directly  ${direct.toFixed(1).padStart(8)} ms`);
console.log(`decimate (simplify + compact)            ${ours.toFixed(1).padStart(8)} ms`);
console.log(`  ratio decimate / direct: ${(ours / direct).toFixed(3)}  (goal <= 1.2)`);

// the scan as an STL file holds it: three vertices of its own per triangle
const soupPositions = new Float32Array(scan.indices.length * 3);
scan.indices.forEach((v, i) => soupPositions.set(scan.positions.subarray(v * 3, v * 3 + 3), i * 3));
const soup = { positions: soupPositions, indices: Uint32Array.from({ length: scan.indices.length }, (_, i) => i) };
const [remap, welding] = await bestInTurns(
  () => MeshoptSimplifier.generatePositionRemap(soup.positions, 3),
  () => weld(soup),
);
console.log(
  `weld of the scan as a soup (${meshStats(soup).vertices.toLocaleString('en-US')} vertices) to ${meshStats(weld(soup)).vertices.toLocaleString('en-US')}`,
);
console.log(`meshoptimizer generatePositionRemap      ${remap.toFixed(1).padStart(8)} ms`);
console.log(`weld (remap, drop, compact)              ${welding.toFixed(1).padStart(8)} ms`);
console.log(`  ratio weld / position remap: ${(welding / remap).toFixed(3)}  (for information)`);

console.log('single runs on the scan (for information):');
const once: [string, () => unknown][] = [
  ['repair', () => repair(scan)],
  ['holeCount', () => holeCount(scan)],
  ['fillHoles', () => fillHolesReport(scan)],
  ['smooth, 5 iterations', () => smooth(scan)],
  ['planeCut through the middle', () => planeCut(scan, [0, 0, 0], [0, 1, 0])],
  ['section through the middle', () => section(scan, [0, 0.1, 0], [0, 1, 0])],
  ['growRegion at 25 degrees', () => growRegion(scan, 0, 25)],
];
for (const [name, run] of once) {
  const start = performance.now();
  run();
  console.log(`  ${name.padEnd(38)} ${(performance.now() - start).toFixed(1).padStart(8)} ms`);
}
