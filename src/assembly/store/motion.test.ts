// The move, drive and animation commands driven without a view; frames are handed out by the test.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translation } from '../solve';
import type { AsmDoc } from '../types/records';
import { asmState, at, component, cubes, joint, occurrence, openAsm, partState } from './asmFixture';
import { useAsm } from './core';
import { okTool, pickJointOrigin, startJoint } from './joints';
import { cancelTool, undoAsm } from './history';
import { restoreAsm } from './lifecycle';
import {
  animateJoint,
  animationPlan,
  animationValue,
  driveJoint,
  DRIVE_MERGE_MS,
  moveBy,
  setJointValues,
  startDrive,
  startMove,
  stopAnimation,
} from './motion';

vi.mock('../../kernel/rebuild', () => ({ rebuild: vi.fn(async () => cubes(0)) }));

// base grounded; arm on a revolute (limited 0…90°, at 30°); block free; pin held to the block by a rigid joint
const doc: AsmDoc = {
  components: [component('c1', 'Base'), component('c2', 'Arm')],
  occurrences: [
    occurrence('base', 'c1', at(0), { grounded: true }),
    occurrence('arm', 'c2', at(0)),
    occurrence('block', 'c1', at(100)),
    occurrence('pin', 'c2', at(100)),
  ],
  joints: [
    joint('hinge', 'revolute', 'arm', 'base', { values: [30], limits: [{ min: 0, max: 90 }] }),
    joint('fix', 'rigid', 'pin', 'block'),
  ],
};

const placeOf = (id: string) => asmState().doc!.occurrences.find((o) => o.id === id)!.T;
const valuesOf = (id: string) => asmState().doc!.joints.find((j) => j.id === id)!.values;

beforeEach(() => openAsm(doc, { c1: cubes(1), c2: cubes(1) }));
afterEach(() => {
  stopAnimation();
  restoreAsm(null);
  vi.useRealTimers();
});

describe('the move command', () => {
  it('moves the free group by its root and leaves the grounded group where it is', () => {
    const start = asmState().doc!;
    moveBy(['pin', 'arm'], translation([0, 0, 10]));
    expect(placeOf('block').slice(12, 15)).toEqual([100, 0, 10]);
    expect(placeOf('pin').slice(12, 15)).toEqual([100, 0, 10]);
    expect(placeOf('arm')).toEqual(start.occurrences[1].T);
    expect(asmState().past).toHaveLength(0);
    moveBy(['block'], translation([5, 0, 0]), false);
    expect(asmState().past).toHaveLength(1);
  });

  it('needs a selection, and OK makes the whole command one step only when something moved', () => {
    startMove();
    expect(partState().message).toEqual({ text: 'Select a component to move first', level: 'error' });
    useAsm.setState({ sel: [{ kind: 'occ', id: 'block' }] });
    startMove();
    expect(asmState().tool).toMatchObject({ kind: 'move', occs: ['block'] });
    okTool();
    expect(asmState().past).toHaveLength(0);
    startMove(['block']);
    moveBy(['block'], translation([1, 0, 0]));
    moveBy(['block'], translation([1, 0, 0]));
    okTool();
    expect(asmState().past).toHaveLength(1);
    expect(placeOf('block').slice(12, 15)).toEqual([102, 0, 0]);
  });

  it('cancel puts the moved parts back', () => {
    const start = asmState().doc!;
    startMove(['block']);
    moveBy(['block'], translation([1, 2, 3]));
    cancelTool();
    expect(asmState().doc).toEqual(start);
    expect(asmState().tool).toBeNull();
  });
});

describe('driving joints', () => {
  it('starts on the joint asked for, else the selected movable one, else the first movable one', () => {
    startDrive();
    expect(asmState().tool).toMatchObject({ kind: 'drive', joint: 'hinge' });
    openAsm({ ...doc, joints: [doc.joints[1]] });
    startDrive();
    expect(asmState().tool).toBeNull();
    expect(partState().message).toEqual({
      text: 'No joint can move: make a Revolute, Slider ... joint first',
      level: 'error',
    });
  });

  it('holds values to the limits and, inside the command, changes nothing for undo until OK', () => {
    startDrive('hinge');
    setJointValues('hinge', [120]);
    expect(valuesOf('hinge')).toEqual([90]);
    setJointValues('hinge', [-5]);
    expect(valuesOf('hinge')).toEqual([0]);
    expect(asmState().past).toHaveLength(0);
    okTool();
    expect(asmState().past).toHaveLength(1);
  });

  it('from the panel: one step, and a retype of the same joint soon after is merged into it', () => {
    vi.useFakeTimers();
    driveJoint('hinge', [6]);
    driveJoint('hinge', [60]);
    expect(asmState().past).toHaveLength(1);
    expect(valuesOf('hinge')).toEqual([60]);
    vi.advanceTimersByTime(DRIVE_MERGE_MS + 1);
    driveJoint('hinge', [70]);
    expect(asmState().past).toHaveLength(2);
    undoAsm();
    undoAsm();
    expect(valuesOf('hinge')).toEqual([30]);
  });
});

describe('animation', () => {
  it.each([
    [0, 30],
    [0.125, 60],
    [0.25, 90],
    [0.5, 45],
    [0.75, 0],
    [0.875, 15],
    [1, 30],
  ])('a limited revolute at 30° (0…90°) at q = %s stands at %s°', (q, v) => {
    const plan = animationPlan(doc.joints[0], 3, false)!;
    expect(plan).toMatchObject({ turning: false, lo: 0, hi: 90, duration: 3000 });
    expect(animationValue(plan, q)).toBeCloseTo(v, 9);
  });

  it.each([
    ['a free revolute turns two full turns in twice the time, wrapped', 'revolute', false, true, 6000],
    ['a draft swings instead of turning', 'revolute', true, false, 3000],
    ['a slider swings 25 mm either way', 'slider', false, false, 3000],
  ] as const)('%s', (_label, type, draft, turning, duration) => {
    const plan = animationPlan(joint('j', type, 'a', 'b', { values: [10] }), 3, draft)!;
    expect(plan).toMatchObject({ turning, duration });
    if (type === 'slider') expect([plan.lo, plan.hi]).toEqual([-15, 35]);
    if (turning) expect(animationValue(plan, 0.25)).toBe(-170);
  });

  it('runs one step per frame, and at the end sets the joint back and stops', () => {
    vi.useFakeTimers();
    const frames: (() => void)[] = [];
    const frame = (fn: () => void) => {
      frames.push(fn);
      return () => undefined;
    };
    animateJoint('hinge', 1, frame);
    expect(asmState().animating).toBe(true);
    vi.advanceTimersByTime(250);
    frames.shift()!();
    expect(valuesOf('hinge')[0]).toBeCloseTo(90, 6);
    vi.advanceTimersByTime(500);
    frames.shift()!();
    expect(valuesOf('hinge')[0]).toBeCloseTo(0, 6);
    vi.advanceTimersByTime(300);
    frames.shift()!();
    expect(valuesOf('hinge')).toEqual([30]);
    expect(asmState().animating).toBe(false);
    expect(frames).toHaveLength(0);
    expect(asmState().past).toHaveLength(0);
  });

  it("animates the joint command's draft, and cancelling the command stops it", () => {
    const frames: (() => void)[] = [];
    startJoint('revolute');
    pickJointOrigin({ occ: 'block', o: [0, 0, 0], z: [0, 0, 1], x: [1, 0, 0] });
    pickJointOrigin({ occ: 'base', o: [0, 0, 0], z: [0, 0, 1], x: [1, 0, 0] });
    animateJoint(null, 1, (fn) => {
      frames.push(fn);
      return () => frames.splice(0);
    });
    expect(asmState().animating).toBe(true);
    cancelTool();
    expect(asmState().animating).toBe(false);
    expect(frames).toHaveLength(0);
  });

  it('a joint without freedom is not animated', () => {
    animateJoint('fix', 1, () => () => undefined);
    expect(asmState().animating).toBe(false);
  });
});
