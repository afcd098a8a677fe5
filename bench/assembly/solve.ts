// Joint solver benchmark: a chain of 100 revolute joints and 20 closed four-bar loops, timed per solve
// and per drag step (the median of the repeats) against the 16.7 ms of one frame; the chain also
// against plain forward kinematics, the direct program for the same placements.
import { identity, mul, rotation, translation } from '../../src/assembly/solve/matrix';
import { dragSolve, solve } from '../../src/assembly/solve/solve';
import type { AsmDoc, Joint, Occurrence } from '../../src/assembly/types/records';
import type { V3 } from '../../src/model/types';

const FRAME_MS = 1000 / 60;

const occ = (id: string, grounded = false): Occurrence => ({ id, comp: 'c', name: id, T: identity(), grounded });

function revolute(id: string, a: string, ao: V3, b: string, bo: V3, value: number): Joint {
  const o = (occ: string, p: V3) => ({ occ, o: p, z: [0, 0, 1] as V3, x: [1, 0, 0] as V3 });
  return {
    id,
    name: id,
    type: 'revolute',
    a: o(a, ao),
    b: o(b, bo),
    flip: true,
    offset: [0, 0, 0],
    angle: 0,
    values: [value],
  };
}

/** Links of 10 mm, each turned 3° on the one before it. */
function chain(n: number): AsmDoc {
  const occurrences = [occ('g', true), ...Array.from({ length: n }, (_, i) => occ(`l${i}`))];
  const joints = Array.from({ length: n }, (_, i) =>
    revolute(`j${i}`, `l${i}`, [0, 0, 0], i ? `l${i - 1}` : 'g', i ? [10, 0, 0] : [0, 0, 0], 3),
  );
  return { components: [], occurrences, joints };
}

/** Independent four-bars (ground 50, crank 20, coupler 50, rocker 40), each on its own grounded base. */
function fourBars(n: number, crank: number): AsmDoc {
  const occurrences: Occurrence[] = [];
  const joints: Joint[] = [];
  for (let k = 0; k < n; k++) {
    const [g, c, k2, r] = ['g', 'c', 'k', 'r'].map((p) => `${p}${k}`);
    occurrences.push({ ...occ(g, true), T: translation([0, 100 * k, 0]) }, occ(c), occ(k2), occ(r));
    joints.push(
      revolute(`a${k}`, c, [0, 0, 0], g, [0, 0, 0], crank),
      revolute(`b${k}`, k2, [0, 0, 0], c, [20, 0, 0], 0),
      revolute(`c${k}`, r, [0, 0, 0], g, [50, 0, 0], 90),
      revolute(`d${k}`, r, [40, 0, 0], k2, [50, 0, 0], 0),
    );
  }
  return { components: [], occurrences, joints };
}

/** Places the chain by composing its link matrices in turn: what the solver's result equals here. */
function forwardChain(n: number): number[][] {
  const out: number[][] = [];
  let T = identity();
  for (let i = 0; i < n; i++) {
    T = mul(mul(T, translation(i ? [10, 0, 0] : [0, 0, 0])), rotation(2, 3));
    out.push(T);
  }
  return out;
}

/** Times fn over the repeats after a warm-up; reports the median and the best wall time. */
function time(label: string, repeats: number, fn: () => unknown): number {
  fn();
  const samples: number[] = [];
  for (let r = 0; r < repeats; r++) {
    const t0 = performance.now();
    fn();
    samples.push(performance.now() - t0);
  }
  samples.sort((a, b) => a - b);
  const median = samples[Math.floor(samples.length / 2)];
  const frames = median / FRAME_MS;
  console.log(
    `${label.padEnd(58)} ${median.toFixed(3).padStart(9)} ms  (${frames.toFixed(3)} of a frame; best ${samples[0].toFixed(3)})`,
  );
  return median;
}

const project = (p: V3): [number, number] => [p[0] * 4, -p[1] * 4];

const c100 = chain(100);
const solved = time('chain of 100 revolute joints: solve', 100, () => solve(c100));
const direct = time('chain of 100 links: plain forward kinematics', 1000, () => forwardChain(100));
console.log(`  ratio solve / forward kinematics: ${(solved / direct).toFixed(1)}`);
const tip = solve(c100).T.l99;
console.log(`  tip of the chain at x = ${tip[12].toFixed(3)}, y = ${tip[13].toFixed(3)}`);
const chainDoc = { ...c100, occurrences: c100.occurrences.map((o) => ({ ...o, T: solve(c100).T[o.id] })) };
const dragged = time('chain of 100 revolute joints: one drag step (100 free joints)', 40, () =>
  dragSolve(chainDoc, 'l99', [10, 0, 0], project, [1000, -800]),
);
console.log(`  ratio drag step / forward kinematics: ${(dragged / direct).toFixed(1)}`);

const closed = fourBars(20, 60);
const first = solve(closed);
const settled: AsmDoc = {
  ...closed,
  occurrences: closed.occurrences.map((o) => ({ ...o, T: first.T[o.id] })),
  joints: closed.joints.map((j) => ({ ...j, values: first.values[j.id] })),
};
console.log(`20 four-bars closed from open values: problems ${Object.keys(first.status).length}`);
time('20 closed four-bar loops: solve, nothing to move', 40, () => solve(settled));
const cranks = settled.joints.filter((j) => j.id.startsWith('a')).map((j) => j.id);
const driven = Object.fromEntries(cranks.map((id) => [id, [65]]));
time('20 closed four-bar loops: solve after the cranks turn 5°', 40, () =>
  solve(settled, { values: driven, lockValues: cranks }),
);
const oneCrank = { [cranks[0]]: [65] };
time('20 closed four-bar loops: solve after one crank turns 5°', 40, () =>
  solve(settled, { values: oneCrank, lockValues: [cranks[0]] }),
);
time('20 closed four-bar loops: one drag step of a coupler', 40, () =>
  dragSolve(settled, 'k0', [25, 0, 0], project, [120, -160]),
);
