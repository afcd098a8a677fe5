import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { asmState, component, occurrence, openAsm, partState } from './asmFixture';
import { asmTop, isAsm, useAsm, writtenAssembly } from './core';
import { commitAsm, redoAsm, setLive, undoAsm } from './history';
import { restoreAsm, snapAsm } from './lifecycle';
import { installAssemblyStore } from './host';
import { dirtyAlong } from '../../model/store/storeFixture';
import { startMove } from './motion';
import type { AsmDoc } from '../types/records';

vi.mock('../../kernel/rebuild', () => ({ rebuild: vi.fn(async () => ({ features: [], bodies: [], meshes: [] })) }));

const named = (n: number): AsmDoc => ({ components: [component('c1', `Part${n}`)], occurrences: [], joints: [] });

beforeEach(() => openAsm(named(0)));
afterEach(() => restoreAsm(null));

describe('the assembly history', () => {
  it('keeps 81 undo steps of 100 commits, and redoes them all', () => {
    for (let i = 1; i <= 100; i++) commitAsm(named(i));
    let steps = 0;
    while (asmState().past.length) {
      undoAsm();
      steps++;
    }
    expect(steps).toBe(81);
    expect(asmState().doc?.components[0].name).toBe('Part19');
    undoAsm();
    expect(asmState().doc?.components[0].name).toBe('Part19');
    while (asmState().future.length) redoAsm();
    expect(asmState().doc?.components[0].name).toBe('Part100');
  });

  it('a commit marks the part store dirty and empties the redo list; a live change adds no step', () => {
    commitAsm(named(1));
    undoAsm();
    expect(asmState().future).toHaveLength(1);
    partState().markSaved('/x.korasm');
    setLive(named(7));
    expect(asmState().past).toHaveLength(0);
    commitAsm(named(2), named(5));
    expect(partState().dirty).toBe(true);
    expect(asmState().future).toHaveLength(0);
    undoAsm();
    expect(asmState().doc?.components[0].name).toBe('Part5');
  });

  it('undo clears the selection and cancels a running command back to where it started', () => {
    const doc: AsmDoc = { ...named(1), occurrences: [occurrence('o1', 'c1')] };
    commitAsm(doc);
    useAsm.setState({ sel: [{ kind: 'occ', id: 'o1' }] });
    startMove();
    setLive({ ...doc, occurrences: [occurrence('o1', 'c1', [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 9, 9, 9, 1])] });
    undoAsm();
    expect(asmState().tool).toBeNull();
    expect(asmState().sel).toEqual([]);
    expect(asmState().doc).toEqual(named(0));
    redoAsm();
    expect(asmState().doc).toEqual(doc);
  });

  it('without an assembly nothing is recorded', () => {
    restoreAsm(null);
    commitAsm(named(3));
    expect(asmState().doc).toBeNull();
    expect(asmState().past).toEqual([]);
  });
});

// Mended fault: undoing an assembly change back to the saved assembly left it marked unsaved.
describe('the unsaved mark and the assembly history', () => {
  let uninstall = () => {};
  beforeEach(() => {
    uninstall = installAssemblyStore();
  });
  afterEach(() => uninstall());

  it.each([
    ['saved', () => partState().markSaved('/a.korasm')],
    ['opened', () => partState().adoptDocument({ name: 'a', path: '/a.korasm', units: 'mm' })],
    [
      'parked in another tab and back',
      () => {
        partState().markSaved('/a.korasm');
        const parked = { store: { ...partState() }, asm: snapAsm() };
        restoreAsm(null);
        partState().startBlank('Part2');
        restoreAsm(parked.asm);
        partState().resumeDocument(parked.store);
      },
    ],
  ])('undo back to the assembly %s clears the mark, and redo sets it again', (_what, clean) => {
    commitAsm(named(1));
    clean();
    const at = asmState().doc;
    expect(
      dirtyAlong(
        () => commitAsm(named(2)),
        () => undoAsm(),
        () => redoAsm(),
        () => undoAsm(),
      ),
    ).toEqual([true, false, true, false]);
    expect(asmState().doc).toBe(at);
  });

  // Mended fault: an assembly change made while the file was written was taken as saved, and lost on close.
  it('keeps a change made while the file is written unsaved, and undo back to the written assembly saved', () => {
    commitAsm(named(1));
    const at = 3_000_000;
    writtenAssembly.wrote(at, asmState().doc);
    commitAsm(named(2)); // lands while the file is written
    partState().markSaved('/a.korasm', undefined, at);
    expect(partState().dirty).toBe(true);
    undoAsm();
    expect(partState().dirty).toBe(false);
  });

  it('stays unsaved after the assembly undo when the material changed, which undo cannot take back', () => {
    partState().markSaved('/a.korasm');
    commitAsm(named(1));
    partState().setMaterial('Brass');
    undoAsm();
    expect(partState().dirty).toBe(true);
  });
});

describe('the assembly queries', () => {
  it.each([
    [null, null, false, false],
    [named(0), null, true, true],
    [named(0), 'o1', true, false],
  ] as const)('doc %# editing %s: isAsm %s, asmTop %s', (doc, editing, asm, top) => {
    useAsm.setState({ doc, editing });
    expect(isAsm()).toBe(asm);
    expect(asmTop()).toBe(top);
  });
});
