// How long the import takes to refuse files whose header or accessor names far more than they hold (the
// hostile files of the import tests): each read once, in node, with the program's own limits.
import { readMeshFile } from '../../src/mesh/import/read';
import { claimingGltf, plyHeader, text } from '../../src/mesh/import/claimFiles';

const cases: [string, string, Uint8Array][] = [
  ['glTF, an index accessor without data naming 10^9 indices', 'a.gltf', claimingGltf({ indices: 1e9 })],
  ['glTF, an index accessor without data naming 2^32 indices', 'a.gltf', claimingGltf({ indices: 2 ** 32 })],
  ['PLY, a binary header naming 2^31 vertices', 'a.ply', text(plyHeader('binary_little_endian', 2 ** 31, 0))],
  ['PLY, a binary header naming 10^8 vertices', 'a.ply', text(plyHeader('binary_little_endian', 1e8, 0))],
];

console.log(`# node bench/mesh/run.mjs claims.ts  (Node ${process.version})`);
for (const [what, name, file] of cases) {
  const start = performance.now();
  const said = await readMeshFile(name, file).then(
    () => 'read',
    (e: Error) => e.message,
  );
  const ms = performance.now() - start;
  console.log(`${what.padEnd(60)} ${file.length} bytes  ${ms.toFixed(1).padStart(8)} ms  ${said}`);
}
