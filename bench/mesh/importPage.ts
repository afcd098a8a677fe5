// The mesh import benchmark's page: a 1,000,000-triangle binary STL read by the mesh environment's import
// (parse, weld and repair), against three.js's STL loader followed by meshoptimizer's welding (the position
// remap turned into an indexed mesh) on the same bytes, in turns.
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { MeshoptSimplifier } from 'meshoptimizer/simplifier';
import { meshStats, toStl, transform } from '../../src/mesh/ops';
import { sphere } from '../../src/mesh/ops/testMeshes';
import { readMeshFile } from '../../src/mesh/import/read';

declare global {
  interface Window {
    bench: { run(repeats: number): Promise<Record<string, number | string>> };
  }
}

// the bumpy sphere of the reduction benchmark, 2 · 1000 · 500 triangles, as an STL soup
const scan = transform(sphere(50, 1000, 501), ([x, y, z]) => {
  const f = 1 + 0.02 * Math.sin(x / 3) * Math.cos(z / 4) + 0.01 * Math.sin(y / 2);
  return [x * f, y * f, z * f];
});
const bytes = toStl(scan);

/** three.js's loader, then meshoptimizer's remap of equal positions made into vertices and indices. */
function direct(): { vertices: number; triangles: number } {
  const geometry = new STLLoader().parse(bytes.buffer as ArrayBuffer);
  const soup = geometry.getAttribute('position').array as Float32Array;
  const remap = MeshoptSimplifier.generatePositionRemap(soup, 3);
  const count = soup.length / 3;
  const renumber = new Uint32Array(count);
  let kept = 0;
  for (let v = 0; v < count; v++) renumber[v] = remap[v] === v ? kept++ : renumber[remap[v]];
  const positions = new Float32Array(kept * 3);
  for (let v = 0; v < count; v++) if (remap[v] === v) positions.set(soup.subarray(v * 3, v * 3 + 3), renumber[v] * 3);
  return { vertices: kept, triangles: renumber.length / 3 };
}

window.bench = {
  async run(repeats) {
    await MeshoptSimplifier.ready;
    // the first import loads the readers and the simplifier module, as the first import in a session would
    const ours = meshStats(await readMeshFile('scan.stl', bytes));
    const theirs = direct();
    const best = [Infinity, Infinity];
    // each turn's own ratio too: on a loaded machine the median of those is steadier than the best times
    const ratios: number[] = [];
    for (let i = 0; i < repeats; i++) {
      let start = performance.now();
      direct();
      const theirTime = performance.now() - start;
      start = performance.now();
      await readMeshFile('scan.stl', bytes);
      const ourTime = performance.now() - start;
      best[0] = Math.min(best[0], theirTime);
      best[1] = Math.min(best[1], ourTime);
      ratios.push(ourTime / theirTime);
    }
    ratios.sort((a, b) => a - b);
    return {
      bytes: bytes.length,
      triangles: ours.triangles,
      vertices: ours.vertices,
      directVertices: theirs.vertices,
      direct: best[0],
      import: best[1],
      median: ratios[Math.floor(ratios.length / 2)],
    };
  },
};
document.title = 'ready';
