import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { environment } from '../../environments/registry';
import { registerAssemblyEnvironment } from '../environment';
import { assemblyRequest } from '../kernel/bridge';
import { asmState, at, component, cubes, occurrence, openAsm } from './asmFixture';
import { editInPlace } from './edit';
import { assemblyHost } from './host';
import { commitAsm } from './history';
import { restoreAsm } from './lifecycle';

vi.mock('../../kernel/rebuild', () => ({ rebuild: vi.fn(async () => cubes(1)) }));

let off = () => {};
beforeEach(() => {
  off = registerAssemblyEnvironment();
  openAsm(
    {
      components: [component('c1', 'Plate'), component('c2', 'Pin')],
      occurrences: [occurrence('o1', 'c1', at(0)), occurrence('o2', 'c2', at(0, 0, 9), { hidden: true })],
      joints: [],
    },
    { c1: cubes(2), c2: cubes(1) },
  );
});
afterEach(() => {
  restoreAsm(null);
  off();
});

describe('the store in the assembly environment', () => {
  it('gives the environment its history, which Ctrl+Z and the undo buttons reach', () => {
    const h = environment('assembly')!.history!;
    expect(h.canUndo()).toBe(false);
    commitAsm({
      ...asmState().doc!,
      joints: [],
      components: asmState().doc!.components.slice(0, 1),
      occurrences: asmState().doc!.occurrences.slice(0, 1),
    });
    expect(h.canUndo()).toBe(true);
    h.undo();
    expect(asmState().doc!.components).toHaveLength(2);
    expect(h.canRedo()).toBe(true);
  });

  it('keeps the shell state of the top level and of editing in place current', () => {
    expect(environment('assembly')!.state).toEqual({ top: true, inPlace: false, name: undefined });
    editInPlace('o1');
    expect(environment('assembly')!.state).toEqual({ top: false, inPlace: true, name: 'Plate' });
    environment('assembly')!.commands!['assembly.leaveInPlace']!();
    expect(environment('assembly')!.state).toMatchObject({ top: true, inPlace: false });
  });

  it('lends the kernel bridge the assembly: hidden occurrences and their components take no part', () => {
    const req = assemblyRequest(assemblyHost)!;
    expect(req.parts.map((p) => [p.name, p.names])).toEqual([['Plate', ['Body1', 'Body2']]]);
    expect(req.occs).toEqual(['o1']);
    restoreAsm(null);
    expect(assemblyRequest(assemblyHost)).toBeNull();
  });

  it('is the open document of its own kind while an assembly is open', () => {
    const file = environment('assembly')!.document!.file!;
    expect(file.isOpen()).toBe(true);
    restoreAsm(null);
    expect(file.isOpen()).toBe(false);
  });
});
