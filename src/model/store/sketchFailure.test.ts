import { beforeEach, describe, expect, it, vi } from 'vitest';

// The region finder fails only when the test asks it to.
const finder = vi.hoisted(() => ({ fail: null as string | null }));
vi.mock('../../sketch/profiles', async (original) => {
  const real = await original<typeof import('../../sketch/profiles')>();
  return {
    ...real,
    computeRegions: (sk: Parameters<typeof real.computeRegions>[0]) => {
      if (finder.fail) throw new Error(finder.fail);
      return real.computeRegions(sk);
    },
  };
});

import { useStore } from './index';
import { resetStore } from './storeFixture';
import { SketchBuilder } from '../../sketch/builder';
import type { SketchFeature } from '../types';

const S = () => useStore.getState();

beforeEach(() => {
  resetStore();
  finder.fail = null;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('finishing a sketch whose profiles cannot be found', () => {
  it('keeps the drawn geometry with the old profiles, as one step, and says why', () => {
    S().startSketch({ origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] });
    const b = new SketchBuilder();
    b.rect(0, 0, 10, 10);
    S().setSketch(b.sk);
    const steps = S().past.length;
    finder.fail = 'x'.repeat(100);
    S().finishSketch();
    const f = S().features[0] as SketchFeature;
    expect(f.sketch.entities).toHaveLength(4);
    expect(f.regions).toEqual([]);
    expect(f.geom).toEqual([]);
    expect(S().past).toHaveLength(steps + 1);
    expect(S().mode).toBe('model');
    expect(S().message).toEqual({ text: `Sketch1: could not find the closed profiles (${'x'.repeat(80)})`, level: 'error' });
    expect(console.error).toHaveBeenCalledWith('finishSketch', expect.any(Error));
  });
});
