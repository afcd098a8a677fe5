import { describe, expect, it } from 'vitest';
import type { V3 } from '../../model/types';
import type { AsmDoc, Joint, JointType, Occurrence } from '../types/records';
import { arr, frameMatrix, mat, mul, invert, identity, toWorld, rotation, translation } from './index';
import { sub } from '../../lib/vec3';
import { numericJacobian } from './lm';
import { dragSolve, loopClosing, solve, OVER_CONSTRAINED } from './solve';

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
