import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AsmDoc } from '../types/records';
import { asmState, at, component, cubes, joint, occurrence, openAsm, partState } from './asmFixture';
import { useAsm } from './core';
import {
  copyOccurrence,
  deleteSelection,
  newComponent,
  renameJoint,
  renameOcc,
  setComponentAppearance,
  setComponentMaterial,
  setGrounded,
  toggleSuppressJoint,
} from './components';
import { undoAsm } from './history';
import { restoreAsm } from './lifecycle';

vi.mock('../../kernel/rebuild', () => ({ rebuild: vi.fn(async () => cubes(0)) }));

const doc: AsmDoc = {
  components: [component('c1', 'Bracket'), component('c2', 'Pin')],
  occurrences: [
    occurrence('o1', 'c1', at(0), { name: 'Bracket:1', grounded: true }),
    occurrence('o2', 'c1', at(50), { name: 'Bracket:2' }),
    occurrence('o3', 'c2', at(0, 30), { name: 'Pin:1' }),
  ],
  joints: [joint('j1', 'revolute', 'o3', 'o1', { values: [0] }), joint('j2', 'rigid', 'o2', 'o1')],
};

// the document as opened: solved, so the jointed occurrences sit on their joints
let opened: AsmDoc;
beforeEach(() => {
  openAsm(doc, { c1: cubes(2), c2: cubes(1) });
  opened = asmState().doc!;
});
afterEach(() => restoreAsm(null));

const ids = <T extends { id: string }>(list: readonly T[] | undefined) => list?.map((x) => x.id);

describe('deleting', () => {
  it('the only occurrence of a component takes the component and its joints, and undo brings all back', () => {
    useAsm.setState({ sel: [{ kind: 'occ', id: 'o3' }] });
    deleteSelection();
    expect(ids(asmState().doc!.components)).toEqual(['c1']);
    expect(ids(asmState().doc!.occurrences)).toEqual(['o1', 'o2']);
    expect(ids(asmState().doc!.joints)).toEqual(['j2']);
    expect(asmState().sel).toEqual([]);
    expect(partState().message?.text).toBe('Deleted 2 items  ·  Ctrl+Z brings them back');
    undoAsm();
    expect(asmState().doc).toEqual(opened);
  });

  it.each([
    ['one joint', [{ kind: 'joint', id: 'j2' }], 'Deleted 1 item  ·  Ctrl+Z brings it back', ['c1', 'c2']],
    [
      'one of two occurrences',
      [{ kind: 'occ', id: 'o2' }],
      'Deleted 2 items  ·  Ctrl+Z brings them back',
      ['c1', 'c2'],
    ],
  ] as const)('%s keeps the component', (_label, sel, text, comps) => {
    useAsm.setState({ sel: [...sel] });
    deleteSelection();
    expect(partState().message?.text).toBe(text);
    expect(ids(asmState().doc!.components)).toEqual(comps);
    expect(asmState().past).toHaveLength(1);
  });
});

describe('renaming', () => {
  it('an occurrence renames its component and every occurrence of it, each keeping its number', () => {
    renameOcc('o2', 'Plate:7');
    expect(asmState().doc!.components[0].name).toBe('Plate');
    expect(asmState().doc!.occurrences.map((o) => o.name)).toEqual(['Plate:1', 'Plate:2', 'Pin:1']);
    expect(asmState().past).toHaveLength(1);
  });

  it.each([['   '], ['Bracket:2']])('%j changes nothing', (name) => {
    renameOcc('o2', name);
    expect(asmState().doc).toBe(opened);
    expect(asmState().past).toHaveLength(0);
  });

  it('a joint takes the trimmed name, and an empty one does nothing', () => {
    renameJoint('j1', '  Hinge ');
    renameJoint('j1', ' ');
    expect(asmState().doc!.joints[0].name).toBe('Hinge');
    expect(asmState().past).toHaveLength(1);
  });
});

describe('new components and occurrences', () => {
  it('a new component is numbered, placed at the origin, one step with its occurrence, and opened for editing', () => {
    newComponent();
    const d = asmState().doc!;
    expect(d.components.at(-1)!.name).toBe('Component1');
    const occ = d.occurrences.at(-1)!;
    expect(occ).toMatchObject({ name: 'Component1:1', T: at(0) });
    expect(occ.grounded).toBeUndefined();
    expect(asmState().editing).toBe(occ.id);
    expect(asmState().past).toHaveLength(1);
  });

  it('the first occurrence of an empty assembly is grounded', () => {
    openAsm({ components: [], occurrences: [], joints: [] });
    newComponent();
    expect(asmState().doc!.occurrences[0].grounded).toBe(true);
  });

  it.each([
    ['beside the bodies of its component', 'c1', 'o2', 1 + 20],
    ['30 mm on without bodies', 'c2', 'o3', 30],
  ])('another occurrence goes %s, selected and not grounded', (_label, comp, from, x) => {
    if (comp === 'c2') openAsm(doc, { c1: cubes(2), c2: cubes(0) });
    opened = asmState().doc!;
    copyOccurrence(from);
    const made = asmState().doc!.occurrences.at(-1)!;
    const src = opened.occurrences.find((o) => o.id === from)!;
    expect(made.comp).toBe(comp);
    expect(made.T).toEqual(src.T.map((v, i) => (i === 12 ? v + x : v)));
    expect(made.grounded).toBeUndefined();
    expect(made.name).toBe(comp === 'c1' ? 'Bracket:3' : 'Pin:2');
    expect(asmState().sel).toEqual([{ kind: 'occ', id: made.id }]);
  });
});

describe('component settings', () => {
  it('an appearance goes to every body of the last result by key, as one step', () => {
    setComponentAppearance('c1', 'brass');
    expect(asmState().doc!.components[0].part.appearances).toEqual({ b0: 'brass', b1: 'brass' });
    expect(partState().appearances['o2/b1']).toBe('brass');
    expect(asmState().past).toHaveLength(1);
  });

  it.each([
    ['the default material again', 'c1', 'Steel S235', 0],
    ['a linked component', 'c3', 'Brass', 0],
    ['a new material', 'c1', 'Brass', 1],
  ])('a material: %s', (_label, comp, material, steps) => {
    const linked = { ...component('c3'), source: { path: '/p.korvel', hash: '' } };
    openAsm({
      ...doc,
      components: [...doc.components, linked],
      occurrences: [...doc.occurrences, occurrence('o4', 'c3')],
    });
    setComponentMaterial(comp, material);
    expect(asmState().past).toHaveLength(steps);
  });

  it.each([
    [true, 'Grounded: it stays where it is'],
    [false, 'Unground: it can be moved'],
  ])('grounding %s is one step with its toast', (on, text) => {
    setGrounded('o2', on);
    expect(!!asmState().doc!.occurrences[1].grounded).toBe(on);
    expect(partState().message?.text).toBe(text);
    expect(asmState().past).toHaveLength(1);
  });

  it('suppressing a joint is one step, and again unsuppresses it', () => {
    toggleSuppressJoint('j1');
    expect(asmState().doc!.joints[0].suppressed).toBe(true);
    toggleSuppressJoint('j1');
    expect(asmState().doc!.joints[0]).toEqual(doc.joints[0]);
    expect(asmState().past).toHaveLength(2);
  });
});
