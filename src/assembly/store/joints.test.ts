// The joint command driven as a state machine: picks, adjustments, OK and cancel, no view involved.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AsmDoc, JointOrigin } from '../types/records';
import { asmState, at, component, cubes, joint, occurrence, openAsm, partState } from './asmFixture';
import { undoAsm } from './history';
import {
  cancelTool,
  editJoint,
  jointName,
  okTool,
  pickAsBuiltOcc,
  pickJointOrigin,
  startJoint,
  updateJointDraft,
} from './joints';
import { restoreAsm } from './lifecycle';
import type { JointTool } from './state';

vi.mock('../../kernel/rebuild', () => ({ rebuild: vi.fn(async () => cubes(0)) }));

const doc: AsmDoc = {
  components: [component('c1', 'Plate'), component('c2', 'Pin')],
  occurrences: [occurrence('o1', 'c1', at(0), { grounded: true }), occurrence('o2', 'c2', at(50, 0, 0))],
  joints: [],
};

const origin = (occ: string, o: [number, number, number], extra: Partial<JointOrigin> = {}): JointOrigin => ({
  occ,
  o,
  z: [0, 0, 1],
  x: [1, 0, 0],
  ...extra,
});
const tool = () => asmState().tool as JointTool;
const placeOf = (id: string) => asmState().doc!.occurrences.find((o) => o.id === id)!.T;

beforeEach(() => openAsm(doc, { c1: cubes(1), c2: cubes(1) }));
afterEach(() => restoreAsm(null));

describe('a joint by two origins', () => {
  it('picks component 1, then component 2, previews, and OK makes it one undo step', () => {
    startJoint('revolute');
    expect(tool()).toMatchObject({ step: 0, type: 'revolute', draft: { name: 'Revolute1', values: [0] } });
    expect(tool().draft.id.startsWith('j')).toBe(true);
    pickJointOrigin(origin('o2', [0, 0, 0]));
    expect(tool().step).toBe(1);
    // a second pick on component 1 is refused
    pickJointOrigin(origin('o2', [5, 0, 0]));
    expect(partState().message).toEqual({ text: 'Pick the joint origin on the other component', level: 'error' });
    expect(tool().step).toBe(1);
    pickJointOrigin(origin('o1', [10, 0, 5]));
    expect(tool().step).toBe(2);
    // the preview moved the pin onto the plate's origin, and the command's start is untouched
    expect(placeOf('o2').slice(12, 15)).toEqual([10, 0, 5]);
    expect(tool().before.occurrences[1].T).toEqual(at(50));
    okTool();
    expect(asmState().tool).toBeNull();
    expect(asmState().doc!.joints.map((j) => j.name)).toEqual(['Revolute1']);
    expect(asmState().sel).toEqual([{ kind: 'joint', id: asmState().doc!.joints[0].id }]);
    expect(partState().message?.text).toBe('Revolute1 created  ·  drag the part or use Drive Joints to move it');
    expect(asmState().past).toHaveLength(1);
    undoAsm();
    expect(asmState().doc!.joints).toEqual([]);
    expect(placeOf('o2')).toEqual(at(50));
  });

  it('tells when component 1 is grounded, so component 2 moved to it', () => {
    startJoint('rigid');
    pickJointOrigin(origin('o1', [0, 0, 0]));
    pickJointOrigin(origin('o2', [0, 0, 0]));
    expect(partState().message?.text).toBe('Component 1 is grounded, so component 2 moved to it');
    expect(placeOf('o1')).toEqual(at(0));
    expect(placeOf('o2').slice(12, 15)).toEqual([0, 0, 0]);
  });

  it('cancelling after a preview moved a part puts every part back without a step', () => {
    startJoint('rigid');
    pickJointOrigin(origin('o2', [0, 0, 0]));
    pickJointOrigin(origin('o1', [10, 0, 5]));
    expect(placeOf('o2')).not.toEqual(at(50));
    cancelTool();
    expect(asmState().tool).toBeNull();
    expect(asmState().doc).toEqual(doc);
    expect(asmState().past).toHaveLength(0);
  });

  it.each([
    ['slider', 'cylAxis', undefined, 'z'],
    ['pinSlot', undefined, 'circle', 'z'],
    ['slider', 'planeCenter', 'faceCenter', 'x'],
    ['pinSlot', undefined, undefined, 'x'],
  ] as const)('a %s picked on %s and %s slides along %s', (type, snapA, snapB, axis) => {
    startJoint(type);
    pickJointOrigin(origin('o2', [0, 0, 0], snapA ? { snap: { kind: snapA, body: 0 } } : {}));
    pickJointOrigin(origin('o1', [0, 0, 0], snapB ? { snap: { kind: snapB, body: 0 } } : {}));
    expect(tool().draft.slideAxis).toBe(axis);
  });

  it.each([
    ['before the origins are picked', false, 'Pick a joint origin on both components first'],
    [
      'as built before the components and position are picked',
      true,
      'Pick the components and the joint position first',
    ],
  ])('OK %s is refused', (_label, asBuilt, text) => {
    startJoint('revolute', asBuilt);
    okTool();
    expect(partState().message).toEqual({ text, level: 'error' });
    expect(asmState().tool?.kind).toBe('joint');
  });

  it('needs two components', () => {
    openAsm({ ...doc, occurrences: doc.occurrences.slice(0, 1) });
    startJoint();
    expect(asmState().tool).toBeNull();
    expect(partState().message).toEqual({
      text: 'A joint needs two components: insert or create another one first',
      level: 'error',
    });
  });

  it('a new type resets the values and limits and takes its own name; values are held to the limits', () => {
    startJoint('revolute');
    pickJointOrigin(origin('o2', [0, 0, 0]));
    pickJointOrigin(origin('o1', [0, 0, 0]));
    updateJointDraft({ limits: [{ min: 0, max: 45 }] });
    updateJointDraft({ values: [90] });
    expect(tool().draft.values).toEqual([45]);
    updateJointDraft({ type: 'cylindrical' });
    expect(tool().draft).toMatchObject({ type: 'cylindrical', name: 'Cylindrical1', values: [0, 0] });
    expect(tool().draft.limits).toBeUndefined();
  });
});

describe('a joint as built', () => {
  it('takes two components and one position, expressed in each component, and moves nothing', () => {
    startJoint('revolute', true);
    pickAsBuiltOcc('o1');
    pickAsBuiltOcc('o1');
    expect(partState().message).toEqual({ text: 'Click the other component', level: 'error' });
    pickAsBuiltOcc('o2');
    expect(tool().step).toBe(2);
    pickJointOrigin(origin('o2', [1, 2, 0], { snap: { kind: 'circle', body: 0 } }));
    expect(tool().step).toBe(3);
    const { a, b } = tool().draft;
    expect(a).toEqual({ occ: 'o1', o: [51, 2, 0], z: [0, 0, 1], x: [1, 0, 0] });
    expect(b).toEqual({ occ: 'o2', o: [1, 2, 0], z: [0, 0, 1], x: [1, 0, 0], snap: { kind: 'circle', body: 0 } });
    okTool();
    expect(asmState().doc!.joints[0].asBuilt).toBe(true);
    expect(placeOf('o2')).toEqual(at(50));
  });

  it("a rigid joint as built is placed at component 2's own frame at once", () => {
    startJoint('rigid', true);
    pickAsBuiltOcc('o2');
    pickAsBuiltOcc('o1');
    expect(tool().step).toBe(3);
    // the frame of component 2 (at the origin) seen from component 1, 50 mm along X
    expect(tool().draft.a.o).toEqual([-50, 0, 0]);
    expect(tool().draft.b.o).toEqual([0, 0, 0]);
    expect(tool().draft.a.occ).toBe('o2');
    expect(tool().draft.b.occ).toBe('o1');
    okTool();
    expect(partState().message?.text).toBe('Rigid1 created');
  });
});

describe('editing a joint', () => {
  it('the draft stands in for the joint, which keeps its place in the list when confirmed', () => {
    const three: AsmDoc = {
      ...doc,
      occurrences: [...doc.occurrences, occurrence('o3', 'c2', at(0, 40))],
      joints: [joint('j1', 'revolute', 'o2', 'o1', { values: [0] }), joint('j2', 'rigid', 'o3', 'o1')],
    };
    openAsm(three, { c1: cubes(1), c2: cubes(1) });
    editJoint('j1');
    expect(tool()).toMatchObject({ step: 2, editId: 'j1', occA: 'o2', occB: 'o1' });
    expect(asmState().doc!.joints.map((j) => j.id)).toEqual(['j2']);
    expect(asmState().sel).toEqual([{ kind: 'joint', id: 'j1' }]);
    updateJointDraft({ type: 'slider' });
    expect(tool().draft.name).toBe('j1');
    okTool();
    expect(asmState().doc!.joints.map((j) => `${j.id}:${j.type}`)).toEqual(['j1:slider', 'j2:rigid']);
    expect(partState().message?.text).toBe('j1 changed  ·  drag the part or use Drive Joints to move it');
    undoAsm();
    expect(asmState().doc!.joints.map((j) => `${j.id}:${j.type}`)).toEqual(['j1:revolute', 'j2:rigid']);
  });
});

describe('joint names', () => {
  it.each([
    [[], 'pinSlot', 'PinSlot1'],
    [['Rigid1', 'Rigid3'], 'rigid', 'Rigid2'],
    [['Revolute1'], 'revolute', 'Revolute2'],
  ] as const)('after %j a %s is %s', (names, type, name) => {
    expect(
      jointName(
        names.map((n) => ({ name: n })),
        type,
      ),
    ).toBe(name);
  });
});
