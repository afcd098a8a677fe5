// The part store's four slices hold disjoint fields: a field made by two slices would take the later one's
// initial value without a word.
import { describe, expect, it } from 'vitest';
import { initialDocument } from './document';
import { initialSketch } from './sketch';
import { initialView } from './view';
import { initialOptions } from './options';
import { useStore } from './index';

const slices = {
  document: initialDocument(),
  sketch: initialSketch(),
  view: initialView(),
  options: initialOptions(),
};

describe('part store slices', () => {
  it('no field belongs to two slices', () => {
    const owner = new Map<string, string>();
    const twice: string[] = [];
    for (const [slice, state] of Object.entries(slices)) {
      for (const key of Object.keys(state)) {
        if (owner.has(key)) twice.push(`${key}: ${owner.get(key)} and ${slice}`);
        owner.set(key, slice);
      }
    }
    expect(twice).toEqual([]);
  });

  it('the store holds exactly the slices’ fields besides its actions', () => {
    const state = useStore.getState() as unknown as Record<string, unknown>;
    const fields = Object.keys(state).filter((k) => typeof state[k] !== 'function');
    const sliced = Object.values(slices).flatMap((s) => Object.keys(s));
    expect(fields.sort()).toEqual(sliced.sort());
  });
});
