// Sketch solver benchmark: a connected ladder of cells at 100, 1,000 and 10,000 constraints, and
// growing sets of independent rectangles; compares with the dense solve where that is affordable.
import { SketchBuilder } from '../../src/sketch/builder';
import { solve, type SolveResult } from '../../src/sketch/solver';
import { solveDense } from '../../src/sketch/solverDense';
import type { SketchData } from '../../src/sketch/types';

/** A row of `cells` square cells, fully dimensioned, bottom-left corner on the origin. */
function ladder(cells: number): SketchData {
  const b = new SketchBuilder();
  const jitter = (i: number) => 0.3 * Math.sin(i * 12.9898);
  const bot = [b.point(jitter(1), jitter(2))];
  const top = [b.point(jitter(3), 10 + jitter(4))];
  b.con('coincident', [bot[0], 'o']);
  const v0 = b.line(bot[0], top[0]);
  b.con('vertical', [v0]);
  b.con('distance', [v0], { value: 10 });
  for (let i = 1; i <= cells; i++) {
    bot.push(b.point(10 * i + jitter(5 * i), jitter(6 * i)));
    top.push(b.point(10 * i + jitter(7 * i), 10 + jitter(8 * i)));
    const lb = b.line(bot[i - 1], bot[i]);
    const lt = b.line(top[i - 1], top[i]);
    const lv = b.line(bot[i], top[i]);
    b.con('horizontal', [lb]);
    b.con('distance', [lb], { value: 10 + (i % 3) });
    b.con('horizontal', [lt]);
    b.con('vertical', [lv]);
  }
  return b.sk;
}

function rectangles(count: number): SketchData {
  const b = new SketchBuilder();
  for (let i = 0; i < count; i++) {
    const x = (i % 50) * 30;
    const y = Math.floor(i / 50) * 20;
    const r = b.rect(x + 0.2, y - 0.3, 21, 9);
    b.con('distance', [r.l[0]], { value: 20 });
    b.con('distance', [r.l[1]], { value: 10 });
    b.con('hDistance', ['o', r.p[0]], { value: x });
    b.con('vDistance', ['o', r.p[0]], { value: y });
  }
  return b.sk;
}

/** Fastest wall time and mean CPU time per solve: on a busy machine the two bracket the true cost. */
function time(
  sk: SketchData,
  f: (s: SketchData) => SolveResult,
  reps: number,
): { ms: number; cpu: number; res: SolveResult } {
  let res = f(sk);
  let best = Infinity;
  const c0 = process.cpuUsage();
  for (let i = 0; i < reps; i++) {
    const t0 = performance.now();
    res = f(sk);
    best = Math.min(best, performance.now() - t0);
  }
  const c = process.cpuUsage(c0);
  return { ms: best, cpu: (c.user + c.system) / 1000 / reps, res };
}

function maxDiff(a: SketchData, b: SketchData): number {
  let d = 0;
  a.points.forEach((p, i) => (d = Math.max(d, Math.abs(p.x - b.points[i].x), Math.abs(p.y - b.points[i].y))));
  return d;
}

const line = (label: string, sk: SketchData, reps: number, dense: boolean) => {
  const { ms, cpu, res } = time(sk, solve, reps);
  let cmp = '';
  if (dense) {
    const { ms: dms, res: ref } = time(sk, solveDense, 1);
    cmp = `  dense ${dms.toFixed(1)} ms ok ${ref.ok} dof ${ref.dof} max |Δpos| ${maxDiff(res.sketch, ref.sketch).toExponential(1)}`;
  }
  console.log(
    `${label.padEnd(28)} ${String(sk.constraints.length).padStart(6)} constraints  ${ms.toFixed(2).padStart(8)} ms (cpu ${cpu.toFixed(2).padStart(8)} ms)  ok ${res.ok} dof ${res.dof}${cmp}`,
  );
};

// One case per process (run.mjs starts them), so no case pays for the garbage of the one before.
const dense = process.argv.includes('--dense');
const which = process.argv.find((a) => /^(ladder|rects):\d+$/.test(a));
if (which) {
  const [kind, size] = which.split(':');
  const n = Number(size);
  if (kind === 'ladder') line(`ladder of ${n} cells`, ladder(n), n > 1000 ? 5 : 20, dense && n < 1000);
  else line(`${n} independent rectangles`, rectangles(n), 5, false);
}
