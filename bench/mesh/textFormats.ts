// The mesh import's own readers of the text formats (text STL, text PLY, OBJ) against three.js's loaders,
// which the import used before, on the same bytes: parsing only, no weld. Best of the repeats, in turns.
import { OBJLoader } from 'three/examples/jsm/loaders/OBJLoader.js';
import { PLYLoader } from 'three/examples/jsm/loaders/PLYLoader.js';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { loadavg } from 'node:os';
import { sphere } from '../../src/mesh/ops/testMeshes';
import { obj, ply, textStl } from '../../src/mesh/import/testFiles';
import { readObj } from '../../src/mesh/import/obj';
import { readPly } from '../../src/mesh/import/ply';
import { readStl } from '../../src/mesh/import/stl';

const REPEATS = 7;
const LIMITS = { bytes: 2 ** 31, triangles: 1e7 };
const mesh = sphere(50, 400, 251);
const triangles = mesh.indices.length / 3;
const buffer = (b: Uint8Array) => b.buffer.slice(b.byteOffset, b.byteOffset + b.length) as ArrayBuffer;

const cases: [string, Uint8Array, (b: Uint8Array) => unknown, (b: Uint8Array) => unknown][] = [
  ['text STL', textStl(mesh), (b) => readStl(b, 1e7), (b) => new STLLoader().parse(new TextDecoder().decode(b))],
  ['text PLY', ply(mesh), (b) => readPly(b, LIMITS), (b) => new PLYLoader().parse(buffer(b))],
  ['OBJ', obj(mesh), (b) => readObj(b, LIMITS), (b) => new OBJLoader().parse(new TextDecoder().decode(b))],
];

console.log(`# node bench/mesh/run.mjs textFormats.ts  (Node ${process.version}, best of ${REPEATS})`);
console.log(`input: ${triangles.toLocaleString('en')} triangles in each format`);
for (const [name, bytes, ours, three] of cases) {
  const best = [Infinity, Infinity];
  for (let i = 0; i < REPEATS; i++) {
    let start = performance.now();
    await three(bytes);
    best[0] = Math.min(best[0], performance.now() - start);
    start = performance.now();
    await ours(bytes);
    best[1] = Math.min(best[1], performance.now() - start);
  }
  const mb = (bytes.length / 1e6).toFixed(1);
  console.log(
    `${name.padEnd(9)} ${mb.padStart(5)} MB  three.js loader ${best[0].toFixed(1).padStart(7)} ms   ` +
      `import's reader ${best[1].toFixed(1).padStart(7)} ms   ratio ${(best[1] / best[0]).toFixed(2)}`,
  );
}
console.log(
  `# load average during the run: ${loadavg()
    .map((l) => l.toFixed(2))
    .join(' ')}`,
);
