import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AsmDoc } from '../types/records';
import { asmState, at, component, cubes, occurrence, openAsm, partState } from './asmFixture';
import { bodyMap, useAsm } from './core';
import { compose, composedKey } from './compose';
import { toggleHidden } from './components';
import { restoreAsm } from './lifecycle';
import { appearancesToParts } from './host';
import { undoAsm } from './history';

vi.mock('../../kernel/rebuild', () => ({ rebuild: vi.fn(async () => cubes(0)) }));

const two: AsmDoc = {
  components: [component('c1', 'Plate'), component('c2', 'Pin')],
  occurrences: [
    occurrence('o1', 'c1', at(0)),
    occurrence('o2', 'c1', at(10, 0, 0)),
    occurrence('o3', 'c2', at(0, 5, 0)),
  ],
  joints: [],
};

function withResults(doc: AsmDoc = two): void {
  // results as already built, so no rebuild replaces them
  openAsm(doc, { c1: cubes(2), c2: cubes(1) });
}

beforeEach(() => withResults());
afterEach(() => restoreAsm(null));

describe('the composed assembly', () => {
  it('puts every shown body, moved into place, into the part store, with the body map beside it', () => {
    expect(partState().result?.features).toEqual([]);
    expect(partState().meshes).toHaveLength(5);
    expect(partState().result?.bodies.map((b) => b.key)).toEqual(['o1/b0', 'o1/b1', 'o2/b0', 'o2/b1', 'o3/b0']);
    expect(bodyMap()).toEqual([
      { occ: 'o1', body: 0 },
      { occ: 'o1', body: 1 },
      { occ: 'o2', body: 0 },
      { occ: 'o2', body: 1 },
      { occ: 'o3', body: 0 },
    ]);
    const moved = partState().result!.bodies[2];
    expect(moved.bbox).toEqual([10, 0, 0, 11, 1, 1]);
    expect(moved.cog).toEqual([10.5, 0.5, 0.5]);
    expect(moved.volume).toBe(1);
    expect(Array.from(partState().meshes[2].positions.slice(3, 6))).toEqual([11, 0, 0]);
    expect(partState().meshes[2].faces[0].center).toEqual([10.5, 0.5, 1]);
    expect(Array.from(partState().meshes[4].edges[0])).toEqual([0, 5, 0, 1, 5, 0]);
  });

  it('turns normals and face directions by the placement without moving them', () => {
    // a quarter turn about X, moved by (0, 0, 7): Z becomes -Y
    const T = [1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 7, 1];
    withResults({ ...two, occurrences: [occurrence('o1', 'c2', T)] });
    expect(Array.from(partState().meshes[0].normals.slice(0, 3))).toEqual([0, -1, 0]);
    expect(partState().meshes[0].faces[0].dir).toEqual([0, -1, 0]);
    expect(partState().result!.bodies[0].bbox).toEqual([0, -1, 7, 1, 0, 8]);
  });

  it('hiding an occurrence removes its bodies from the result and the body map at once', () => {
    toggleHidden('o2');
    expect(asmState().past).toHaveLength(0);
    expect(partState().dirty).toBe(true);
    expect(partState().result?.bodies.map((b) => b.key)).toEqual(['o1/b0', 'o1/b1', 'o3/b0']);
    expect(bodyMap().map((b) => b.occ)).toEqual(['o1', 'o1', 'o3']);
    toggleHidden('o2');
    expect(partState().meshes).toHaveLength(5);
  });

  it("leaves out the bodies the component's part hides, and keeps the body index in the map", () => {
    withResults({
      ...two,
      components: [{ ...two.components[0], part: { features: [], hiddenBodies: [0] } }, two.components[1]],
    });
    expect(bodyMap()).toEqual([
      { occ: 'o1', body: 1 },
      { occ: 'o2', body: 1 },
      { occ: 'o3', body: 0 },
    ]);
  });

  it('reuses the baked bodies while the result and placement stay, and bakes again when either changes', () => {
    const first = partState().meshes;
    compose();
    expect(partState().meshes[0]).toBe(first[0]);
    const doc = asmState().doc!;
    useAsm.setState({
      doc: { ...doc, occurrences: doc.occurrences.map((o) => (o.id === 'o1' ? { ...o, T: at(3) } : o)) },
    });
    compose();
    expect(partState().meshes[0]).not.toBe(first[0]);
    expect(partState().meshes[2]).toBe(first[2]);
  });

  it('records appearances under the composed key, and keeps the table object while it is unchanged', () => {
    withResults({
      ...two,
      components: [
        { ...two.components[0], part: { features: [], appearances: { b1: 'brass', '0': 'aluBlue' } } },
        two.components[1],
      ],
    });
    // by the body's key, else by its index
    expect(partState().appearances).toEqual({
      'o1/b0': 'aluBlue',
      'o1/b1': 'brass',
      'o2/b0': 'aluBlue',
      'o2/b1': 'brass',
    });
    const table = partState().appearances;
    compose();
    expect(partState().appearances).toBe(table);
  });

  it.each([
    ['its key', 'o1', { key: 'b3' }, 0, 'o1/b3'],
    ['its index without a key', 'o2', { key: '' }, 4, 'o2/4'],
  ])('a composed key is the occurrence and %s', (_label, occ, info, i, key) => {
    expect(composedKey(occ, info, i)).toBe(key);
  });

  it('an appearance set on a composed body goes into its component, for every occurrence, as one step', () => {
    appearancesToParts({ 'o2/b0': 'brass', 'o3/b0': 'aluBlue', plain: 'brass' });
    expect(asmState().past).toHaveLength(1);
    expect(asmState().doc!.components.map((c) => c.part.appearances)).toEqual([{ b0: 'brass' }, { b0: 'aluBlue' }]);
    expect(partState().appearances['o1/b0']).toBe('brass');
    undoAsm();
    expect(asmState().doc!.components[0].part.appearances).toBeUndefined();
  });
});
