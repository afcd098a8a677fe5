import { describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import type { AsmDoc, Joint, JointType, Occurrence } from '../types/records';
import { arr, frameMatrix, mat, mul, invert, identity, toWorld, rotation, translation } from './index';
import { sub } from '../../lib/vec3';
import { gaussJordan, lm, NormalEquations, numericJacobian, type SparseColumn } from './lm';
import { dragging, dragSolve, loopClosing, solve, OVER_CONSTRAINED, type SolveOptions } from './solve';

const at = (x: number, y: number, z: number) => translation([x, y, z]);

function occ(id: string, T: number[] = identity(), grounded = false): Occurrence {
  return { id, comp: 'c', name: `${id}:1`, T, ...(grounded ? { grounded } : {}) };
}

function joint(
  id: string,
  type: JointType,
  a: [string, V3, V3?, V3?],
  b: [string, V3, V3?, V3?],
  extra: Partial<Joint> = {},
): Joint {
  const origin = ([o, p, z, x]: [string, V3, V3?, V3?]) => ({ occ: o, o: p, z: z ?? [0, 0, 1], x: x ?? [1, 0, 0] });
  return { id, name: id, type, a: origin(a), b: origin(b), offset: [0, 0, 0], angle: 0, values: [], ...extra };
}

const doc = (occurrences: Occurrence[], joints: Joint[]): AsmDoc => ({ components: [], occurrences, joints });

function expectPoint(p: number[], q: number[], digits = 6) {
  p.forEach((v, i) => expect(v).toBeCloseTo(q[i], digits));
}

describe('matrix helpers', () => {
  it('writes tiny numbers as 0 and rounds to 10 decimals', () => {
    expect(arr([1e-13, 0.123456789012, -2.00000000004, 5, ...new Array(12).fill(0)]).slice(0, 4)).toEqual([
      0, 0.123456789, -2, 5,
    ]);
  });

  it.each([[undefined], [[1, 2, 3]], [new Array(17).fill(1)]])('takes %j as the identity', (m) => {
    expect(mat(m as number[] | undefined)).toEqual(identity());
  });

  it('inverts a turned and moved placement', () => {
    const m = mul(mul(at(3, -4, 7), rotation(0, 33)), rotation(2, 71));
    mul(m, invert(m)).forEach((v, i) => expect(v).toBeCloseTo(identity()[i], 12));
  });

  it.each([
    ['a zero Z falls back to world Z', [0, 0, 0], [1, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]],
    ['an X along Z is replaced by a perpendicular', [0, 0, 2], [0, 0, 5], [1, 0, 0], [0, 1, 0], [0, 0, 1]],
    ['a slanted X is made square to Z', [0, 1, 0], [1, 1, 0], [1, 0, 0], [0, 0, -1], [0, 1, 0]],
  ])('frame: %s', (_label, z, x, X, Y, Z) => {
    const F = frameMatrix({ o: [1, 2, 3], z: z as V3, x: x as V3 });
    expectPoint(F.slice(0, 3), X);
    expectPoint(F.slice(4, 7), Y);
    expectPoint(F.slice(8, 11), Z);
    expectPoint(F.slice(12, 15), [1, 2, 3]);
  });
});

describe('solve: one joint to a grounded occurrence', () => {
  it('places every occurrence where it is without joints', () => {
    const T = mul(at(5, 6, 7), rotation(1, 30));
    const r = solve(doc([occ('g', identity(), true), occ('c', T)], []));
    expect(r.T.c).toEqual(T);
    expect(r.status).toEqual({});
    expect(r.root).toEqual({ g: 'ground', c: 'c' });
  });

  // The grounded occurrence's origin at (10, 0, 0); component 1's at its own origin; flip keeps the Z
  // axes the same way unless the row says otherwise. Each row: a point of component 1 and where it goes.
  const cases: [string, JointType, Partial<Joint>, V3, V3][] = [
    ['rigid with offset and angle', 'rigid', { flip: true, offset: [1, 2, 3], angle: 90 }, [5, 0, 0], [11, 7, 3]],
    ['revolute 90 about Z', 'revolute', { flip: true, values: [90] }, [5, 0, 0], [10, 5, 0]],
    ['revolute 90 about X', 'revolute', { flip: true, values: [90], rotAxis: 'x' }, [0, 5, 0], [10, 0, 5]],
    ['slider along Z by default', 'slider', { flip: true, values: [15] }, [0, 0, 0], [10, 0, 15]],
    ['pin-slot along X by default', 'pinSlot', { flip: true, values: [0, 7] }, [0, 0, 0], [17, 0, 0]],
    ['cylindrical turns and slides', 'cylindrical', { flip: true, values: [90, 4] }, [5, 0, 0], [10, 5, 4]],
    ['planar slides then turns', 'planar', { flip: true, values: [3, 4, 90] }, [5, 0, 0], [13, 9, 0]],
    ['ball roll about Z', 'ball', { flip: true, values: [0, 0, 90] }, [5, 0, 0], [10, 5, 0]],
    ['mated: the Z axes face each other', 'revolute', { values: [0] }, [5, 2, 1], [15, -2, -1]],
    ['as built: not mated without flip', 'revolute', { asBuilt: true, values: [0] }, [5, 2, 1], [15, 2, 1]],
    ['limits hold the value', 'revolute', { flip: true, values: [120], limits: [{ max: 90 }] }, [5, 0, 0], [10, 5, 0]],
    ['a lower limit', 'slider', { flip: true, values: [-8], limits: [{ min: -2 }] }, [0, 0, 0], [10, 0, -2]],
  ];
  it.each(cases)('%s', (_label, type, extra, p, q) => {
    const j = joint('j1', type, ['c', [0, 0, 0]], ['g', [10, 0, 0]], extra);
    const r = solve(doc([occ('g', identity(), true), occ('c', at(99, 99, 99))], [j]));
    expectPoint(toWorld(r.T.c, p), q);
    expect(r.T.g).toEqual(identity());
    expect(r.root.c).toBe('ground');
  });

  it('turns about the joint Z of component 2 wherever it points', () => {
    // joint Z along world Y, X along world X: the frame's Y is world -Z
    const j = joint('j1', 'revolute', ['c', [0, 0, 0]], ['g', [10, 0, 0], [0, 1, 0]], { flip: true, values: [90] });
    const r = solve(doc([occ('g', identity(), true), occ('c')], [j]));
    expectPoint(toWorld(r.T.c, [5, 0, 0]), [10, 0, -5]);
  });

  it('places the b end when the grounded occurrence is the a end', () => {
    const j = joint('j1', 'revolute', ['g', [10, 0, 0]], ['c', [0, 0, 0]], { flip: true, values: [90] });
    const r = solve(doc([occ('g', identity(), true), occ('c')], [j]));
    expectPoint(toWorld(r.T.c, [5, 0, 0]), [10, -5, 0]);
  });

  it('follows a moved grounded occurrence and ignores suppressed joints', () => {
    const G = mul(at(0, 0, 50), rotation(2, 90));
    const j = joint('j1', 'slider', ['c', [0, 0, 0]], ['g', [10, 0, 0]], { flip: true, values: [5] });
    const off = joint('j2', 'rigid', ['c', [0, 0, 0]], ['g', [0, 0, 0]], { suppressed: true });
    const r = solve(doc([occ('g', G, true), occ('c')], [j, off]));
    expectPoint(toWorld(r.T.c, [0, 0, 0]), [0, 10, 55]);
    expect(r.values).toEqual({ j1: [5] });
  });

  it('keeps a free group where it is, hanging from the occurrence that never moved', () => {
    const K = at(100, 0, 0);
    const j = joint('j1', 'revolute', ['c', [0, 0, 0]], ['k', [10, 0, 0]], { flip: true, values: [90] });
    const r = solve(doc([occ('c', at(-50, 0, 0)), occ('k', K)], [j]));
    expect(r.T.k).toEqual(K);
    expectPoint(toWorld(r.T.c, [5, 0, 0]), [110, 5, 0]);
    expect(r.root).toEqual({ c: 'k', k: 'k' });
  });

  it('uses the draft in place of the joint with its id, and option values over the joints own', () => {
    const j = joint('j1', 'revolute', ['c', [0, 0, 0]], ['g', [10, 0, 0]], { flip: true, values: [0] });
    const draft = { ...j, type: 'slider' as const, values: [3] };
    const d = doc([occ('g', identity(), true), occ('c')], [j]);
    expectPoint(toWorld(solve(d, { draft }).T.c, [0, 0, 0]), [10, 0, 3]);
    expectPoint(toWorld(solve(d, { values: { j1: [90] } }).T.c, [5, 0, 0]), [10, 5, 0]);
  });
});

// A four-bar linkage in the XY plane: ground pivots 50 mm apart, crank 20, coupler 50, rocker 40.
function fourBar(crank: number, lastJointType: JointType = 'revolute'): AsmDoc {
  const flip = { flip: true };
  return doc(
    [occ('g', identity(), true), occ('crank'), occ('coupler'), occ('rocker')],
    [
      joint('j1', 'revolute', ['crank', [0, 0, 0]], ['g', [0, 0, 0]], { ...flip, values: [crank] }),
      joint('j2', 'revolute', ['coupler', [0, 0, 0]], ['crank', [20, 0, 0]], { ...flip, values: [0] }),
      joint('j3', 'revolute', ['rocker', [0, 0, 0]], ['g', [50, 0, 0]], { ...flip, values: [90] }),
      joint('j4', lastJointType, ['rocker', [40, 0, 0]], ['coupler', [50, 0, 0]], { ...flip, values: [0] }),
    ],
  );
}

describe('solve: loops', () => {
  it('closes a four-bar linkage, keeping the locked crank', () => {
    const r = solve(fourBar(60), { lockValues: ['j1'] });
    expect(r.status).toEqual({});
    expect(r.values.j1).toEqual([60]);
    const pin = toWorld(r.T.crank, [20, 0, 0]);
    expectPoint(pin, [20 * Math.cos(Math.PI / 3), 20 * Math.sin(Math.PI / 3), 0], 9);
    expectPoint(toWorld(r.T.coupler, [0, 0, 0]), pin, 4);
    expectPoint(toWorld(r.T.coupler, [50, 0, 0]), toWorld(r.T.rocker, [40, 0, 0]), 3);
    expectPoint(toWorld(r.T.rocker, [0, 0, 0]), [50, 0, 0], 9);
  });

  it('closes the loop by turning the newest joints rather than the oldest', () => {
    const r = solve(fourBar(60));
    expect(r.status).toEqual({});
    expectPoint(toWorld(r.T.coupler, [50, 0, 0]), toWorld(r.T.rocker, [40, 0, 0]), 3);
    const moved = (id: string, from: number) => Math.abs(r.values[id][0] - from);
    expect(moved('j1', 60)).toBeLessThan(moved('j2', 0));
  });

  it('holds a limit while closing a loop', () => {
    const d = fourBar(60);
    d.joints[2].limits = [{ max: 60 }];
    const r = solve(d, { lockValues: ['j1'] });
    expect(r.values.j3[0]).toBeLessThanOrEqual(60);
  });

  it.each([
    ['two grounded occurrences that do not fit', at(10, 0, 0), true],
    ['two grounded occurrences that fit', at(10, 0, 5), false],
  ])('rigid joint between %s', (_label, T, conflict) => {
    const j = joint('j1', 'rigid', ['b', [0, 0, 0]], ['a', [10, 0, 5]], { flip: true });
    const r = solve(doc([occ('a', identity(), true), occ('b', T, true)], [j]));
    expect(r.status).toEqual(conflict ? { j1: OVER_CONSTRAINED } : {});
    expect(r.T.a).toEqual(identity());
    expect(r.T.b).toEqual(T);
  });

  it('reports the joint that cannot close and still places the others', () => {
    // a slider along Z cannot bring the rocker's pin 200 mm away
    const d = fourBar(60);
    d.joints[2].b.o = [300, 0, 0];
    const r = solve(d, { lockValues: ['j1'] });
    expect(r.status).toEqual({ j4: OVER_CONSTRAINED });
    expectPoint(toWorld(r.T.rocker, [0, 0, 0]), [300, 0, 0], 9);
  });

  it('turns round a pin modelled the other way to close its loop', () => {
    const d = doc(
      [occ('g', identity(), true), occ('c')],
      [
        joint('j1', 'revolute', ['c', [0, 0, 0]], ['g', [0, 0, 0]], { flip: true, values: [0] }),
        joint('j2', 'revolute', ['c', [20, 0, 0], [0, 0, -1]], ['g', [20, 0, 0]], { flip: true, values: [0] }),
      ],
    );
    const r = solve(d);
    expect(r.status).toEqual({});
    expect(r.flipped).toEqual(['j2']);
  });
});

describe('dragSolve', () => {
  const project = (p: V3) => [p[0], p[1]] as [number, number];

  it('turns a revolute joint until the grabbed point is under the cursor', () => {
    const j = joint('j1', 'revolute', ['c', [0, 0, 0]], ['g', [0, 0, 0]], { flip: true, values: [0] });
    const d = doc([occ('g', identity(), true), occ('c')], [j]);
    const moved = dragSolve(d, 'c', [10, 0, 0], project, [0, 10]);
    expect(moved).not.toBeNull();
    expect(moved!.j1[0]).toBeCloseTo(90, 0);
  });

  it('moves nothing that only rigid joints hold', () => {
    const j = joint('j1', 'rigid', ['c', [0, 0, 0]], ['g', [0, 0, 0]]);
    expect(dragSolve(doc([occ('g', identity(), true), occ('c')], [j]), 'c', [1, 0, 0], project, [5, 5])).toBeNull();
  });

  it('keeps a four-bar closed while its coupler is dragged', () => {
    const d = fourBar(60);
    const closed = solve(d, { lockValues: ['j1'] });
    d.joints.forEach((j) => (j.values = closed.values[j.id]));
    d.occurrences.forEach((o) => (o.T = closed.T[o.id]));
    const cursor = [30, 40];
    const moved = dragSolve(d, 'coupler', [25, 0, 0], project, cursor);
    expect(moved && Object.keys(moved).sort()).toEqual(['j1', 'j2', 'j3', 'j4']);
    // placed by the dragged values alone, the loop stays closed within a hundredth of a millimetre
    const after = solve(d, { values: moved!, lockValues: ['j1', 'j2', 'j3', 'j4'] });
    const gap = sub(toWorld(after.T.coupler, [50, 0, 0]), toWorld(after.T.rocker, [40, 0, 0]));
    expect(Math.hypot(...gap)).toBeLessThan(1e-2);
    const dist = (T: number[]) => {
      const [x, y] = project(toWorld(T, [25, 0, 0]));
      return Math.hypot(x - cursor[0], y - cursor[1]);
    };
    expect(dist(after.T.coupler)).toBeLessThan(dist(closed.T.coupler) - 0.5);
  });
});

describe('the loop-closing problem', () => {
  it('has as Jacobian exactly the central differences of its residual', () => {
    const d = fourBar(60);
    d.joints[1].limits = [{ min: -1, max: 1e-5 }]; // a column taken across a limit
    const p = loopClosing(d, { lockValues: ['j3'] })!;
    expect(p.x0).toEqual([60, 0, 0]);
    const x = [61, 0.5, -3];
    expect(p.jacobian(x)).toEqual(numericJacobian(p.f, x));
  });

  it('has none without loops or without free joints', () => {
    expect(loopClosing(fourBar(60), { lockValues: ['j1', 'j2', 'j3', 'j4'] })).toBeNull();
    const open = fourBar(60);
    open.joints.pop();
    expect(loopClosing(open)).toBeNull();
  });
});

// ---- the faster paths give the numbers of the plain ones ------------------------------------------

/** A chain of n links 10 mm long on a grounded base, each turned by 360 / n on the one before; closed back onto the base when asked. */
function chain(n: number, closed = false): AsmDoc {
  const links = Array.from({ length: n }, (_, i) => occ(`l${i}`));
  const joints = links.map((_, i) =>
    joint(`j${i}`, 'revolute', [`l${i}`, [0, 0, 0]], [i ? `l${i - 1}` : 'g', [i ? 10 : 0, 0, 0]], {
      flip: true,
      values: [360 / n + (i % 3)],
    }),
  );
  if (closed) joints.push(joint('close', 'revolute', [`l${n - 1}`, [10, 0, 0]], ['g', [0, 0, 0]], { flip: true }));
  return doc([occ('g', identity(), true), ...links], joints);
}

/** Separate four-bars, each on its own grounded base. */
function fourBars(n: number): AsmDoc {
  const one = (k: number) => {
    const d = fourBar(60 + 5 * k);
    const name = (id: string) => `${id}${k}`;
    return {
      occurrences: d.occurrences.map((o) => ({
        ...o,
        id: name(o.id),
        ...(o.grounded ? { T: at(0, 100 * k, 0) } : {}),
      })),
      joints: d.joints.map((j) => ({
        ...j,
        id: name(j.id),
        a: { ...j.a, occ: name(j.a.occ) },
        b: { ...j.b, occ: name(j.b.occ) },
      })),
    };
  };
  const parts = Array.from({ length: n }, (_, k) => one(k));
  return doc(
    parts.flatMap((p) => p.occurrences),
    parts.flatMap((p) => p.joints),
  );
}

/** A four-bar with a link hanging from its crank and a pendulum on the ground: steps no loop needs. */
function branched(): AsmDoc {
  const d = fourBar(60);
  d.occurrences.push(occ('arm'), occ('pendulum'));
  d.joints.push(
    joint('j5', 'revolute', ['arm', [0, 0, 0]], ['crank', [10, 0, 0]], { flip: true, values: [30] }),
    joint('j6', 'cylindrical', ['pendulum', [0, 0, 0]], ['g', [0, -30, 0]], { flip: true, values: [10, 2] }),
  );
  return d;
}

const screen = (p: V3) => [p[0] * 4, -p[1] * 4] as [number, number];

const dense = (c: SparseColumn, rows: number) => {
  const out = new Array<number>(rows).fill(0);
  c.idx.forEach((k, p) => (out[k] = c.val[p]));
  return out;
};

/** The step of the whole normal equations by one dense elimination. */
function denseStep(J: SparseColumn[], r: number[], lambda: number): Float64Array | null {
  const n = J.length;
  const cols = J.map((c) => dense(c, r.length));
  const dotOf = (a: number[], b: number[]) => a.reduce((s, v, k) => s + v * b[k], 0);
  const M = new Float64Array(n * n),
    b = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    for (let j = 0; j < n; j++) M[i * n + j] = dotOf(cols[i], cols[j]);
    const a = M[i * n + i];
    M[i * n + i] = a + lambda * (a + 1e-9) + lambda * 1e-6;
    b[i] = -dotOf(cols[i], r);
  }
  return gaussJordan(M, n, b) ? b : null;
}

/** How far δ is from solving the damped equations, against the sizes involved (1e-16 is exact in doubles). */
function backwardError(J: SparseColumn[], r: number[], lambda: number, delta: Float64Array): number {
  const n = J.length;
  const cols = J.map((c) => dense(c, r.length));
  const dotOf = (a: number[], b: number[]) => a.reduce((s, v, k) => s + v * b[k], 0);
  let worst = 0;
  for (let i = 0; i < n; i++) {
    let s = dotOf(cols[i], r),
      size = Math.abs(s);
    for (let j = 0; j < n; j++) {
      let m = dotOf(cols[i], cols[j]);
      if (i === j) m += lambda * (m + 1e-9) + lambda * 1e-6;
      s += m * delta[j];
      size += Math.abs(m * delta[j]);
    }
    worst = Math.max(worst, Math.abs(s) / size);
  }
  return worst;
}

type Problem = { f: (x: number[]) => number[]; jacobian: (x: number[]) => SparseColumn[]; x0: readonly number[] };

/** Two four-bars whose joints are listed in turn, so that their unknowns interleave. */
function interleaved(): AsmDoc {
  const d = fourBars(2);
  return { ...d, joints: d.joints.slice(0, 4).flatMap((j, i) => [j, d.joints[4 + i]]) };
}

const problems: [string, () => Problem | null, 'whole blocks' | 'few shared residuals'][] = [
  ['three four-bars closing', () => loopClosing(fourBars(3)), 'whole blocks'],
  ['two four-bars with their unknowns interleaved', () => loopClosing(interleaved()), 'whole blocks'],
  [
    'a four-bar dragged by its coupler',
    () => dragging(fourBar(60), 'coupler', [25, 0, 0], screen, [90, -120]),
    'whole blocks',
  ],
  [
    'a chain of 60 dragged by its tip',
    () => dragging(chain(60), 'l59', [10, 0, 0], screen, [900, -700]),
    'few shared residuals',
  ],
  [
    'a closed chain of 30 dragged by a link',
    () => dragging(chain(30, true), 'l9', [5, 0, 0], screen, [200, 100]),
    'few shared residuals',
  ],
  ['a closed chain of 40 closing', () => loopClosing(chain(40, true)), 'few shared residuals'],
];

describe('the grouped elimination', () => {
  it.each(problems)('steps as one dense elimination of all unknowns would: %s', (_label, make, held) => {
    const p = make()!;
    const x = p.x0.map((v, i) => v + ((i % 5) - 2) * 0.7);
    const J = p.jacobian(x),
      r = p.f(x);
    const normal = new NormalEquations(J, r);
    expect(normal.groups().every((b) => (b.whole ? 'whole blocks' : 'few shared residuals') === held)).toBe(true);
    for (const lambda of [1e-9, 1e-3, 10]) {
      const fast = normal.step(lambda)!,
        ref = denseStep(J, r, lambda)!;
      if (held === 'whole blocks') expect(Array.from(fast)).toEqual(Array.from(ref));
      else {
        // as close as the dense elimination's own rounding allows, and solving the equations at least as well
        const size = Math.max(...ref.map(Math.abs));
        fast.forEach((v, i) => expect(Math.abs(v - ref[i])).toBeLessThan(1e-6 * size));
        expect(backwardError(J, r, lambda, fast)).toBeLessThan(Math.max(1e-14, backwardError(J, r, lambda, ref)));
      }
    }
  });

  it('splits mechanisms that share no residual and reports a vanishing pivot as no step', () => {
    const p = loopClosing(interleaved())!;
    const x = p.x0.slice();
    const normal = new NormalEquations(p.jacobian(x), p.f(x));
    expect(normal.groups().map((b) => b.unknowns)).toEqual([
      [0, 2, 4, 6],
      [1, 3, 5, 7],
    ]);
    const flat: SparseColumn[] = [
      { idx: [0], val: [1e-9] },
      { idx: [0], val: [1e-9] },
    ];
    expect(new NormalEquations(flat, [1]).step(1e-9)).toBeNull();
  });
});

describe('the Jacobians', () => {
  const closing: [string, AsmDoc, SolveOptions][] = [
    ['two four-bars', fourBars(2), {}],
    ['a closed chain of 12', chain(12, true), {}],
    ['a four-bar with branches no loop needs', branched(), { lockValues: ['j1'] }],
    ['a four-bar closed by a ball joint', fourBar(60, 'ball'), {}],
  ];
  it.each(closing)('of closing the loops of %s are exactly the central differences', (_label, d, opts) => {
    const p = loopClosing(d, opts)!;
    const x = p.x0.map((v, i) => v + ((i % 3) - 1) * 1.3);
    expect(p.jacobian(x)).toEqual(numericJacobian(p.f, x));
  });

  const drags: [string, AsmDoc, string, V3][] = [
    ['the tip of a chain of 30', chain(30), 'l29', [10, 0, 0]],
    ['the middle of a chain of 30', chain(30), 'l14', [3, 2, 0]],
    ['the coupler of a four-bar', fourBar(60), 'coupler', [25, 0, 0]],
    ['a link of a closed chain', chain(12, true), 'l5', [5, 0, 0]],
    ['the arm hanging from a four-bar', branched(), 'arm', [8, 0, 0]],
  ];
  it.each(drags)('of dragging %s follow the central differences', (_label, d, o, grab) => {
    const p = dragging(d, o, grab, screen, [150, -90])!;
    const x = p.x0.map((v, i) => v + ((i % 3) - 1) * 1.3);
    const rows = p.f(x).length;
    const fast = p.jacobian(x),
      ref = numericJacobian(p.f, x);
    fast.forEach((c, i) => {
      const a = dense(c, rows),
        b = dense(ref[i], rows);
      a.forEach((v, k) => expect(Math.abs(v - b[k])).toBeLessThan(1e-7 * (1 + Math.abs(b[k]))));
    });
  });

  it.each(drags)('of dragging %s move it as the central differences would', (_label, d, o, grab) => {
    const p = dragging(d, o, grab, screen, [150, -90])!;
    const fast = lm(p.f, p.x0, 12, p.jacobian),
      ref = lm(p.f, p.x0, 12);
    fast.forEach((v, i) => expect(v).toBeCloseTo(ref[i], 4));
  });
});
