// The form preview's patches of two closed cages, as the view makes them (`patchRuns`, every run taken):
// the box of 64 faces a side (24,576 quads, almost all regular: split from their B-spline patches) and the
// box of 41 a side with each quad split in two (20,172 triangles, every face subdivided twice: a closed cage
// without creases, whose patches come straight from its own topology). The figure to compare is the time per
// patch. Best and median of a few runs each, in node; then the drag's live preview of the triangle cage (one
// run): its set-up at the view's resolution, all its patches tessellated, and one vertex moved.
import { loadavg } from 'node:os';
import { LivePreview, patchRuns } from '../../src/form/acc';
import { PRIM_DEFAULTS, primitive, type Cage } from '../../src/form/cage';

const RUNS = Number(process.argv[2] ?? 3);

const box = (n: number): Cage => primitive({ ...PRIM_DEFAULTS.box, faces: [n, n, n] });
/** The box with each quad split into two triangles along a diagonal. */
function triangleBox(n: number): Cage {
  const c = box(n);
  return {
    ...c,
    faces: c.faces.flatMap(([a, b, d, e]) => [
      [a, b, d],
      [a, d, e],
    ]),
  };
}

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

/** All the patches made, run by run, as the preview's tessellation takes them. */
function allPatches(cage: Cage): number {
  const runs = patchRuns(cage);
  let seen = 0;
  runs.each((_poles, _first, n) => void (seen += n));
  return seen;
}

console.log(
  `# node bench/formPreview/run.mjs ${RUNS}  (best and median of ${RUNS}; load average ${loadavg()[0].toFixed(1)})`,
);
const fmt = (n: number) => n.toFixed(1).padStart(9);
const rows: [string, Cage][] = [
  ['box 64 a side', box(64)],
  ['triangle box 41 a side', triangleBox(41)],
];
// µs a patch, best and median
const perPatch: { best: number; median: number }[] = [];
for (const [name, cage] of rows) {
  const patches = allPatches(cage);
  const t = time(() => allPatches(cage));
  perPatch.push({ best: (t.best * 1000) / patches, median: (t.median * 1000) / patches });
  console.log(
    `${name.padEnd(24)} ${cage.faces.length.toLocaleString('en-US').padStart(7)} faces ` +
      `${patches.toLocaleString('en-US').padStart(8)} patches  best ${fmt(t.best)} ms  median ${fmt(t.median)} ms` +
      `  ${perPatch[perPatch.length - 1].best.toFixed(2)} µs a patch`,
  );
}
const [quad, triangle] = perPatch;
console.log(
  `triangle cage / box, per patch: ${(triangle.best / quad.best).toFixed(1)} × ` +
    `(medians ${(triangle.median / quad.median).toFixed(1)} ×)`,
);

// the drag's live preview of the triangle cage (one run)
const tri = triangleBox(41);
let at = performance.now();
const lap = (what: string) => {
  const now = performance.now();
  console.log(`  ${what.padEnd(22)} ${fmt(now - at)} ms`);
  at = now;
};
const live = new LivePreview(tri, 2);
lap('live preview set-up');
const moved = tri.verts.slice();
moved[100] = [moved[100][0] + 1, moved[100][1], moved[100][2]];
const changed = live.move(moved, [100]).length;
lap(`a move (${changed} patches)`);
