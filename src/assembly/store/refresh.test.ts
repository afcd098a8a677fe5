import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RebuildResult } from '../../kernel/bundle';
import { rebuild } from '../../kernel/rebuild';
import type { Feature } from '../../model/types';
import type { AsmDoc } from '../types/records';
import { asmState, at, component, cubes, feature, occurrence, openAsm, partState } from './asmFixture';
import { useAsm } from './core';
import { deleteSelection } from './components';
import { commitAsm } from './history';
import { restoreAsm } from './lifecycle';
import { ensureResults, fingerprint, followJoints } from './refresh';

vi.mock('../../kernel/rebuild', () => ({ rebuild: vi.fn() }));
const rebuilt = vi.mocked(rebuild);

/** Rebuilds that wait until the test answers them, in the order they were asked for. */
function heldRebuilds() {
  const asked: { features: Feature[]; answer: (r: RebuildResult) => void; fail: (e: Error) => void }[] = [];
  rebuilt.mockImplementation(
    (features) =>
      new Promise((answer, fail) => {
        asked.push({ features, answer, fail });
      }),
  );
  return asked;
}

const settle = () => new Promise((r) => setTimeout(r, 0));

const doc: AsmDoc = {
  components: [component('c1', 'Plate'), component('c2', 'Pin'), component('c3', 'Spare')],
  occurrences: [occurrence('o1', 'c1'), occurrence('o2', 'c1', at(20)), occurrence('o3', 'c2', at(40))],
  joints: [],
};

beforeEach(() => {
  rebuilt.mockReset();
});
afterEach(() => restoreAsm(null));

describe('component rebuilds', () => {
  it('rebuilds each placed component once, one at a time, and never one without an occurrence', async () => {
    const asked = heldRebuilds();
    openAsm(doc);
    await settle();
    expect(asked.map((a) => a.features[0].id)).toEqual(['c1f']);
    asked[0].answer(cubes(1, doc.components[0].part.features));
    await settle();
    expect(asked.map((a) => a.features[0].id)).toEqual(['c1f', 'c2f']);
    asked[1].answer(cubes(2, doc.components[1].part.features));
    await settle();
    expect(asked).toHaveLength(2);
    expect(Object.keys(asmState().results).sort()).toEqual(['c1', 'c2']);
    // both occurrences of the plate show the one rebuild
    expect(partState().result?.bodies.map((b) => b.key)).toEqual(['o1/b0', 'o2/b0', 'o3/b0', 'o3/b1']);
  });

  it('a result arriving after its component was deleted is dropped', async () => {
    const asked = heldRebuilds();
    openAsm(doc);
    await settle();
    useAsm.setState({
      sel: [
        { kind: 'occ', id: 'o1' },
        { kind: 'occ', id: 'o2' },
      ],
    });
    deleteSelection();
    expect(asmState().doc!.components.map((c) => c.id)).toEqual(['c2', 'c3']);
    asked[0].answer(cubes(3));
    await settle();
    expect(asmState().results.c1).toBeUndefined();
    expect(asked.map((a) => a.features[0].id)).toEqual(['c1f', 'c2f']);
  });

  it('a result arriving after another assembly was opened is dropped', async () => {
    const asked = heldRebuilds();
    openAsm(doc);
    await settle();
    const other: AsmDoc = {
      components: [component('c1', 'Other', [feature('x1')])],
      occurrences: [occurrence('p1', 'c1')],
      joints: [],
    };
    openAsm(other);
    asked[0].answer(cubes(3));
    await settle();
    // the other assembly's own component is rebuilt instead, from its own features
    expect(asked[1]?.features[0].id).toBe('x1');
    expect(asmState().results.c1).toBeUndefined();
  });

  it('an edit during a rebuild is rebuilt in the next round', async () => {
    const asked = heldRebuilds();
    openAsm({ ...doc, occurrences: doc.occurrences.slice(0, 1) });
    await settle();
    const changed = { ...component('c1', 'Plate', [feature('c1g')]) };
    commitAsm({ ...asmState().doc!, components: [changed, ...asmState().doc!.components.slice(1)] });
    asked[0].answer(cubes(1));
    await settle();
    expect(asmState().results.c1.key).toBe(fingerprint(doc.components[0]));
    expect(asked[1].features[0].id).toBe('c1g');
    asked[1].answer(cubes(1));
    await settle();
    expect(asmState().results.c1.key).toBe(fingerprint(changed));
  });

  it.each([
    [
      'the first failed feature names the error',
      (a: { answer: (r: RebuildResult) => void }) =>
        a.answer({ ...cubes(1), features: [{ id: 'c2f', ok: false, error: 'no profile' }] }),
      'Pin: no profile',
      1,
    ],
    [
      'a rejected rebuild gives its text, and the bodies it had stay',
      (a: { fail: (e: Error) => void }) => a.fail(new Error('worker crashed')),
      'Pin: worker crashed',
      2,
    ],
  ])('%s', async (_label, answer, text, bodies) => {
    const asked = heldRebuilds();
    const one: AsmDoc = { ...doc, occurrences: [occurrence('o3', 'c2')] };
    openAsm(one);
    // what an earlier rebuild left: bodies built from other features
    useAsm.setState({ results: { c2: { key: 'old', res: cubes(2) } } });
    await settle();
    answer(asked[asked.length - 1] as never);
    await settle();
    expect(asmState().results.c2.error).toBe(text.slice(5));
    expect(partState().message).toEqual({ text, level: 'error' });
    expect(asmState().results.c2.res?.bodies).toHaveLength(bodies);
  });

  it('the fingerprint leaves out hidden flags and sketch drawings, and stops at the End-of-Part marker', () => {
    const f = [feature('a', { hidden: true, sketch: { points: [] } }), feature('b', { sketch: 's1' })];
    const base = fingerprint({ part: { features: f } });
    expect(base).toBe(fingerprint({ part: { features: [feature('a'), feature('b', { sketch: 's1' })] } }));
    expect(base).not.toBe(fingerprint({ part: { features: [feature('a'), feature('b', { sketch: 's2' })] } }));
    expect(fingerprint({ part: { features: f, marker: 1 } })).toBe(fingerprint({ part: { features: [feature('a')] } }));
  });

  it('a component already built is not rebuilt when it is opened again', async () => {
    rebuilt.mockResolvedValue(cubes(1));
    openAsm(doc, { c1: cubes(1), c2: cubes(1) });
    await ensureResults();
    await settle();
    expect(rebuilt).toHaveBeenCalledTimes(0);
  });
});

describe('joint origins follow an edited part', () => {
  it('leaves ends without a snap, on other components, or without a match where they were', () => {
    const d: AsmDoc = {
      ...doc,
      joints: [
        {
          id: 'j1',
          name: 'Rigid1',
          type: 'rigid',
          a: { occ: 'o1', o: [0, 0, 0], z: [0, 0, 1], x: [1, 0, 0] },
          b: { occ: 'o3', o: [0, 0, 0], z: [0, 0, 1], x: [1, 0, 0], snap: { kind: 'planeCenter', body: 0 } },
          offset: [0, 0, 0],
          angle: 0,
          values: [],
        },
      ],
    };
    expect(followJoints(d, 'c1', cubes(1))).toBe(d);
  });
});
