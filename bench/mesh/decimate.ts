// Mesh reduction benchmark: a 1,000,000-triangle scan reduced to 10 % by `decimate`, against
// meshoptimizer's simplifier called directly with the same target, error and border lock. For the
// import figures, also the weld of the same scan as an STL soup, beside meshoptimizer's position remap
// (which finds the shared positions only: no duplicate triangles dropped, no compaction).
import { MeshoptSimplifier } from 'meshoptimizer/simplifier';
import { decimate, meshStats, transform, weld } from '../../src/mesh/ops';
import { sphere } from '../../src/mesh/ops/testMeshes';

const RATIO = 0.1;
const REPEATS = 5;

// a bumpy sphere of 2 · 1000 · 500 triangles, so the simplifier has real curvature to keep
const scan = transform(sphere(50, 1000, 501), ([x, y, z]) => {
  const f = 1 + 0.02 * Math.sin(x / 3) * Math.cos(z / 4) + 0.01 * Math.sin(y / 2);
  return [x * f, y * f, z * f];
});

async function best(run: () => Promise<unknown> | unknown): Promise<number> {
  let fastest = Infinity;
  for (let i = 0; i < REPEATS; i++) {
    const start = performance.now();
    await run();
    fastest = Math.min(fastest, performance.now() - start);
  }
  return fastest;
}

await MeshoptSimplifier.ready;
await decimate(scan, RATIO); // loads the simplifier module once, as the first reduction in a session would
const target = Math.max(3, Math.floor((scan.indices.length * RATIO) / 3) * 3);
const direct = await best(() =>
  MeshoptSimplifier.simplify(scan.indices, scan.positions, 3, target, 0.05, ['LockBorder']),
);
const ours = await best(() => decimate(scan, RATIO));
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
const remap = await best(() => MeshoptSimplifier.generatePositionRemap(soup.positions, 3));
const welding = await best(() => weld(soup));
console.log(
  `weld of the scan as a soup (${meshStats(soup).vertices.toLocaleString('en-US')} vertices) to ${meshStats(weld(soup)).vertices.toLocaleString('en-US')}`,
);
console.log(`meshoptimizer generatePositionRemap      ${remap.toFixed(1).padStart(8)} ms`);
console.log(`weld (remap, drop, compact)              ${welding.toFixed(1).padStart(8)} ms`);
console.log(`  ratio weld / position remap: ${(welding / remap).toFixed(3)}  (for information)`);
