// Form cage benchmark: the symmetry map, a symmetric one-vertex move and the edge map of the box cage
// subdivided four times (1,536 quads), the work a drag or a topology change asks of the cage module.
import { edgeMap, frameOf, moveVerts, primitive, symmetryMap, type V3 } from '../../src/form/cage';

const REPEATS = 50;

const best = (run: () => unknown): number => {
  let fastest = Infinity;
  for (let i = 0; i < REPEATS; i++) {
    const start = performance.now();
    run();
    fastest = Math.min(fastest, performance.now() - start);
  }
  return fastest;
};

const cage = primitive({ kind: 'box', size: [40, 40, 40], faces: [16, 16, 16], caps: true });
const frame = frameOf({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
const mirrors = { mirror: [true, true, false] as [boolean, boolean, boolean] };
const sym = symmetryMap(cage, frame, mirrors);
const corner = cage.verts.findIndex((p) => p.every((x) => x === 20));
const to: V3 = [22, 21, 20];

const figures: [string, number][] = [
  ['symmetryMap, mirrors X and Y', best(() => symmetryMap(cage, frame, mirrors))],
  ['symmetryMap, circular 8', best(() => symmetryMap(cage, frame, { mirror: [false, false, false], circular: 8 }))],
  ['moveVerts of one vertex with its images', best(() => moveVerts(cage, new Map([[corner, to]]), sym))],
  ['edgeMap', best(() => edgeMap(cage))],
];
console.log(`# node bench/formCage/run.mjs  (Node ${process.version}, best of ${REPEATS})`);
console.log(
  `cage: ${cage.faces.length.toLocaleString('en-US')} quads, ${cage.verts.length.toLocaleString('en-US')} vertices`,
);
for (const [what, ms] of figures) console.log(`${what.padEnd(42)} ${ms.toFixed(2).padStart(8)} ms`);
