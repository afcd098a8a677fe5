import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { publishView } from '../../environments/registry';
import type { AsmDoc } from '../types/records';
import { asmState, at, component, cubes, feature, occurrence, openAsm, partState } from './asmFixture';
import { useAsm } from './core';
import { editInPlace, exitEdit } from './edit';
import { undoAsm } from './history';
import { restoreAsm } from './lifecycle';
import { useStore } from '../../model/store';
import { fingerprint } from './refresh';
import { rebuild } from '../../kernel/rebuild';
import type { RebuildResult } from '../../kernel/bundle';
import { followPicks } from '../../model/store/follow';
import { filletOn } from '../../model/store/storeFixture';
import type { Feature, FilletFeature } from '../../model/types';

vi.mock('../../kernel/rebuild', () => ({ rebuild: vi.fn(async () => cubes(1)) }));

const doc: AsmDoc = {
  components: [
    {
      ...component('c1', 'Plate'),
      part: { features: [feature('f1')], material: 'Aluminium 6061', appearances: { b0: 'brass' } },
    },
    { ...component('c2', 'Pin'), source: { path: '/parts/pin.korvel', hash: 'x:1' } },
  ],
  occurrences: [occurrence('o1', 'c1', at(10, 0, 0)), occurrence('o2', 'c2', at(0, 20, 0))],
  joints: [],
};

let camera = { position: [10, 0, 50], target: [10, 0, 0], up: [0, 1, 0], zoom: 1 };
let unpublish = () => {};

beforeEach(() => {
  openAsm(doc, { c1: cubes(1), c2: cubes(1) });
  camera = { position: [10, 0, 50], target: [10, 0, 0], up: [0, 1, 0], zoom: 1 };
  unpublish = publishView('view', {
    camera: () => camera,
    setCamera: (c) => (camera = c as typeof camera),
    picture: () => null,
  });
});
afterEach(() => {
  unpublish();
  restoreAsm(null);
});

describe('edit in place', () => {
  it("puts the component's part into the part store and carries the camera into its frame", () => {
    useAsm.setState({ sel: [{ kind: 'occ', id: 'o1' }] });
    editInPlace('o1');
    expect(asmState().editing).toBe('o1');
    expect(asmState().sel).toEqual([]);
    expect(partState().features.map((f) => f.id)).toEqual(['f1']);
    expect(partState().material).toBe('Aluminium 6061');
    expect(partState().appearances).toEqual({ b0: 'brass' });
    expect(partState().past).toEqual([]);
    expect(partState().result).toBe(asmState().results.c1.res);
    expect(camera.position).toEqual([0, 0, 50]);
    expect(camera.target).toEqual([0, 0, 0]);
    expect(partState().message?.text).toBe('Editing Plate in place  ·  Return to Assembly when done');
  });

  it('returning without a change adds no undo step and puts the camera back', () => {
    editInPlace('o1');
    exitEdit();
    expect(asmState().editing).toBeNull();
    expect(asmState().past).toHaveLength(0);
    expect(asmState().doc!.components[0].part.features).toEqual(doc.components[0].part.features);
    expect(camera.position).toEqual([10, 0, 50]);
    // the part store shows the composed assembly again
    expect(partState().features).toEqual([]);
    expect(partState().result?.bodies.map((b) => b.key)).toEqual(['o1/b0', 'o2/b0']);
  });

  it('a changed part is one undo step back to the document before the edit, and its result needs no second rebuild', () => {
    editInPlace('o1');
    const built = cubes(2);
    useStore.setState({ features: [feature('f1'), feature('f2')], result: built, rebuilding: false });
    exitEdit();
    const comp = asmState().doc!.components[0];
    expect(comp.part.features.map((f) => f.id)).toEqual(['f1', 'f2']);
    expect(asmState().results.c1).toEqual({ key: fingerprint(comp), res: built });
    expect(asmState().past).toHaveLength(1);
    undoAsm();
    expect(asmState().doc!.components[0].part.features.map((f) => f.id)).toEqual(['f1']);
  });

  it.each<[string, number, boolean]>([
    ['with only the names its picks resolved to adds no undo step and leaves the assembly saved', 0, false],
    ['with those names and a new radius is one undo step', 3, true],
  ])('returning %s', (_n, radius, edited) => {
    const fillet = filletOn();
    const plate = { ...doc.components[0], part: { features: [feature('f1'), fillet] } };
    openAsm({ ...doc, components: [plate, doc.components[1]] }, { c1: cubes(1), c2: cubes(1) });
    editInPlace('o1');
    // the part's rebuild in place names the fillet's pick, and the rebuilder stores the name
    const built: RebuildResult = {
      ...cubes(1),
      features: [
        { id: 'f1', ok: true },
        { id: 'f', ok: true, picks: [{ i: 0, p: [20, 0, 10], d: [1, 0, 0], name: 'e1:side:c3' }] },
      ],
    };
    useStore.getState().setResult(built, false);
    useStore.getState().applyFollowed({ features: followPicks(partState().features, built.features)! }, false);
    if (radius) partState().commit([feature('f1'), { ...partState().features[1], radius } as Feature]);
    exitEdit();
    expect([asmState().past.length, partState().dirty]).toEqual([edited ? 1 : 0, edited]);
    const stored = asmState().doc!.components[0].part.features[1] as FilletFeature;
    expect(stored.edges).toEqual([{ ...fillet.edges[0], name: 'e1:side:c3' }]);
  });

  it('a part still rebuilding keeps its old result with an empty fingerprint, which forces a rebuild', () => {
    editInPlace('o1');
    const old = asmState().results.c1.res;
    useStore.setState({ features: [feature('f9')], rebuilding: true });
    exitEdit();
    expect(asmState().results.c1).toEqual({ key: '', res: old });
    expect(vi.mocked(rebuild)).toHaveBeenLastCalledWith([feature('f9')]);
  });

  it('a linked component is refused with the name of its file', () => {
    editInPlace('o2');
    expect(asmState().editing).toBeNull();
    expect(partState().message).toEqual({
      text: 'Pin is linked to pin.korvel: open that file to change it (or Break Link to edit it here)',
      level: 'error',
    });
  });

  it('editing another occurrence first returns from the one being edited', () => {
    const d: AsmDoc = { ...doc, occurrences: [...doc.occurrences, occurrence('o3', 'c1', at(0, 0, 5))] };
    openAsm(d, { c1: cubes(1), c2: cubes(1) });
    editInPlace('o1');
    useStore.setState({ material: 'Brass' });
    editInPlace('o3');
    expect(asmState().editing).toBe('o3');
    expect(asmState().doc!.components[0].part.material).toBe('Brass');
    expect(asmState().past).toHaveLength(1);
  });
});
