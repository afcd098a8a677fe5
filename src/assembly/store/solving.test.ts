import { describe, expect, it } from 'vitest';
import { solve, type SolveOptions } from '../solve';
import type { AsmDoc } from '../types/records';
import { at, joint, occurrence } from './asmFixture';
import { applySolve, fromBefore, shortWay, solveAssembly, walkPlan } from './solving';

describe('the walk of a locked joint', () => {
  it.each([
    [350, -10],
    [-340, 20],
    [180, 180],
    [-180, 180],
    [540, 180],
    [-181, 179],
  ])('a change of %s° goes the short way as %s°', (a, b) => {
    expect(shortWay(a)).toBeCloseTo(b, 12);
  });

  it.each([
    ['a revolute turned 90° goes in 18 steps of 5°', 'revolute', undefined, [0], [90], 18, 5],
    ['a slider moved 10 mm goes in 5 steps of 2 mm', 'slider', undefined, [0], [10], 5, 2],
    ['more than 144 steps are made in 144', 'slider', undefined, [0], [1000], 144, 1000 / 144],
    ['a free rotation from 350° to 10° turns +20°', 'revolute', undefined, [350], [10], 4, 5],
    ['a limited rotation from 350° to 10° turns back -340°', 'revolute', [{ min: 0, max: 360 }], [350], [10], 68, -5],
    ['a change below one step goes at once', 'revolute', undefined, [0], [3], 1, 3],
  ] as const)('%s', (_label, type, limits, last, next, steps, each) => {
    const plan = walkPlan({ type, limits: limits as never }, last, next);
    expect(plan).toHaveLength(steps - 1);
    plan.forEach((v, k) => expect(v[0]).toBeCloseTo(last[0] + each * (k + 1), 9));
  });

  it('walks every degree of freedom together, by the one that needs the most steps', () => {
    const plan = walkPlan({ type: 'cylindrical', limits: undefined }, [0, 0], [10, 8]);
    expect(plan).toHaveLength(3);
    expect(plan[1]).toEqual([5, 4]);
  });
});

/** Ground g, crank c on a revolute about g's origin, rod r on a revolute 10 mm out along the crank. */
function chain(crank: number): AsmDoc {
  return {
    components: [],
    occurrences: [occurrence('g', 'x', at(0), { grounded: true }), occurrence('c', 'x'), occurrence('r', 'x')],
    joints: [
      joint('j1', 'revolute', 'c', 'g', { values: [crank] }),
      {
        ...joint('j2', 'revolute', 'r', 'c', { values: [0] }),
        b: { occ: 'c', o: [10, 0, 0], z: [0, 0, 1], x: [1, 0, 0] },
      },
    ],
  };
}

function recording() {
  const calls: SolveOptions[] = [];
  const solver = (doc: AsmDoc, opts: SolveOptions) => {
    calls.push(opts);
    return solve(doc, opts);
  };
  return { calls, solver };
}

describe('solving the assembly', () => {
  it('a locked joint walks the short way round from its last solved values', () => {
    const { calls, solver } = recording();
    const out = solveAssembly(chain(10), null, 'j1', { j1: [350], j2: [0] }, solver);
    expect(calls.map((c) => c.values?.j1?.[0])).toEqual([355, 360, 365, undefined]);
    expect(calls.every((c) => c.lockValues?.[0] === 'j1')).toBe(true);
    expect(out.values.j1).toEqual([10]);
    // it ends where the crank set straight to 10° puts the rod: 10 mm out, turned 10°
    const T = out.doc.occurrences.find((o) => o.id === 'r')!.T;
    expect(Math.hypot(T[12], T[13])).toBeCloseTo(10, 6);
    expect(Math.abs(T[13])).toBeCloseTo(10 * Math.sin(Math.PI / 18), 6);
    solve(chain(10)).T.r.forEach((v, i) => expect(T[i]).toBeCloseTo(v, 6));
  });

  it.each([
    ['without earlier values', {}, chain(10)],
    ['with a different number of values', { j1: [1, 2] }, chain(10)],
    ['with only one joint', { j1: [300] }, { ...chain(10), joints: chain(10).joints.slice(0, 1) }],
  ])('a locked joint %s is solved at once', (_label, last, doc) => {
    const { calls, solver } = recording();
    solveAssembly(doc, null, 'j1', last, solver);
    expect(calls).toHaveLength(1);
  });

  it('keeps the records of occurrences and joints that did not move', () => {
    const doc = chain(0);
    const once = solveAssembly(doc, null, null, {}).doc;
    const twice = solveAssembly(once, null, null, {}).doc;
    expect(twice).toBe(once);
    expect(once.occurrences[0]).toBe(doc.occurrences[0]);
  });

  it('gives the draft its solved values and solves it with the assembly', () => {
    const base = chain(0);
    const draft = joint('j3', 'rigid', 'r', 'g');
    const out = solveAssembly(base, draft, null, {});
    expect(out.draft?.id).toBe('j3');
    expect(out.doc.joints.map((j) => j.id)).toEqual(['j1', 'j2']);
    expect(Object.keys(out.values)).toContain('j3');
  });

  it('a preview starts from the placements, values and flips of the assembly before the command', () => {
    const before = chain(30);
    const moved = {
      ...before,
      occurrences: before.occurrences.map((o) => (o.id === 'r' ? { ...o, T: at(99) } : o)),
      joints: before.joints.map((j) => (j.id === 'j1' ? { ...j, values: [77], flip: true } : j)),
    };
    const back = fromBefore(moved, before);
    expect(back.occurrences[2].T).toEqual(before.occurrences[2].T);
    expect(back.joints[0].values).toEqual([30]);
    expect(back.joints[0].flip).toBeUndefined();
  });

  it('turns round the joints the solver flipped', () => {
    const doc = chain(0);
    const res = { ...solve(doc), flipped: ['j2'] };
    expect(applySolve(doc, res).joints[1].flip).toBe(true);
  });
});
