// Sketches read from damaged files: the solver never throws, opening the sketch leaves the bad items out
// and says so, and the good geometry stays.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { solve } from './solver';
import { checkSketch } from './trust';
import type { SketchData } from './types';
import { useStore } from '../model/store';
import { resetStore, sketchFeature } from '../model/store/storeFixture';

/** A line with a horizontal constraint and a length, all sound. */
function sound(): SketchData {
  return {
    points: [
      { id: 'o', x: 0, y: 0, fixed: true },
      { id: 'a', x: 1, y: 2 },
      { id: 'b', x: 5, y: 3 },
      { id: 'c', x: 9, y: 9 },
    ],
    entities: [
      { id: 'l', kind: 'line', p1: 'a', p2: 'b' },
      { id: 'ci', kind: 'circle', c: 'c', r: 2 },
    ],
    constraints: [
      { id: 'h', kind: 'horizontal', refs: ['l'] },
      { id: 'd', kind: 'distance', refs: ['l'], value: 10 },
    ],
  };
}

const DAMAGED: [string, unknown][] = [
  ['an unknown kind', { id: 'x', kind: 'weird', refs: ['l'] }],
  ['no reference list', { id: 'x', kind: 'angle' }],
  ['not a record', null],
  ['a reference to nothing', { id: 'x', kind: 'parallel', refs: ['l', 'gone'] }],
  ['too few references', { id: 'x', kind: 'tangent', refs: ['l'] }],
  ['a point where a line belongs', { id: 'x', kind: 'midpoint', refs: ['a', 'b'] }],
  ['a radius of a line', { id: 'x', kind: 'radius', refs: ['l'], value: 2 }],
  ['references as a text', { id: 'x', kind: 'coincident', refs: 'ab' }],
  ['a value that is no number', { id: 'x', kind: 'distance', refs: ['a', 'c'], value: 'ten' }],
  ['a tangent of two lines', { id: 'x', kind: 'tangent', refs: ['l', 'l'] }],
];

const withBad = (bad: unknown): SketchData => {
  const sk = sound();
  (sk.constraints as unknown[]).splice(1, 0, bad);
  return sk;
};

describe('damaged constraints', () => {
  it.each(DAMAGED)('%s never makes the solver throw', (_, bad) => {
    const r = solve(withBad(bad));
    expect(r.sketch.points.map((p) => p.id)).toEqual(['o', 'a', 'b', 'c']);
    expect(r.sketch.constraints).toHaveLength(3);
  });

  it.each(DAMAGED)('%s is left out by the check, the rest kept', (_, bad) => {
    const checked = checkSketch(withBad(bad));
    expect(checked.dropped).toHaveLength(1);
    expect(checked.sketch).toEqual(sound());
  });

  it('keeps a sound sketch as it is', () => {
    const sk = sound();
    expect(checkSketch(sk)).toEqual({ sketch: sk, dropped: [] });
  });

  it('leaves out entities of an unknown kind or without their points, and what refers to them', () => {
    const sk = sound();
    (sk.entities as unknown[]).push({ id: 'q', kind: 'blob' }, { id: 'a2', kind: 'arc', c: 'zz', p1: 'a', p2: 'b' });
    sk.constraints.push({ id: 'r', kind: 'radius', refs: ['a2'], value: 3 });
    const checked = checkSketch(sk);
    expect(checked.sketch).toEqual(sound());
    expect(checked.dropped).toHaveLength(3);
  });
});

describe('opening a damaged sketch', () => {
  beforeEach(() => {
    resetStore();
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  it('opens it without the bad items, tells the user, and finishing stores the repaired sketch', () => {
    const bad = withBad({ id: 'x', kind: 'weird', refs: ['l'] });
    (bad.constraints as unknown[]).push(null);
    useStore.setState({ features: [sketchFeature('s1', 0, { sketch: bad })] });
    useStore.getState().editSketch('s1');
    const s = useStore.getState();
    expect(s.mode).toBe('sketch');
    expect(s.sketch!.constraints.map((c) => c.id)).toEqual(['h', 'd']);
    expect(s.message).toMatchObject({ level: 'error' });
    expect(s.message!.text).toMatch(/^s1: 2 damaged items left out \(constraint x: unknown kind "weird"/);
    s.finishSketch();
    const f = useStore.getState().features[0] as ReturnType<typeof sketchFeature>;
    expect(useStore.getState().mode).toBe('model');
    expect(f.sketch.constraints.map((c) => c.id)).toEqual(['h', 'd']);
    // the repair is one undoable step
    useStore.getState().undo();
    expect((useStore.getState().features[0] as ReturnType<typeof sketchFeature>).sketch.constraints).toHaveLength(4);
  });

  it('cancelling leaves the stored sketch untouched', () => {
    const bad = withBad({ id: 'x', kind: 'weird', refs: ['l'] });
    useStore.setState({ features: [sketchFeature('s1', 0, { sketch: bad })] });
    useStore.getState().editSketch('s1');
    useStore.getState().cancelSketch();
    expect(useStore.getState().mode).toBe('model');
    expect((useStore.getState().features[0] as ReturnType<typeof sketchFeature>).sketch).toBe(bad);
  });
});
