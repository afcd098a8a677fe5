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

import { useStore, followModel } from './index';
import { resetStore } from './storeFixture';
import { decodeRefs } from '../../kernel/bundle';
import { SketchBuilder } from '../../sketch/builder';
import type { Feature, SketchFeature } from '../types';
import type { SketchData } from '../../sketch/types';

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
    expect(S().message).toEqual({
      text: `Sketch1: could not find the closed profiles (${'x'.repeat(80)})`,
      level: 'error',
    });
    expect(console.error).toHaveBeenCalledWith('finishSketch', expect.any(Error));
  });
});

describe('a sketch that follows its references while its profiles cannot be found', () => {
  const plane = { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] } as SketchFeature['plane'];
  const line = (link: object): SketchData => ({
    points: [
      { id: 'o', x: 0, y: 0, fixed: true },
      { id: 'a', x: 0, y: 0 },
      { id: 'b', x: 10, y: 0 },
    ],
    entities: [{ id: 'l', kind: 'line', p1: 'a', p2: 'b', ...link } as SketchData['entities'][number]],
    constraints: [],
  });
  const oldGeom = [{ id: 'old', k: 'line', a: [0, 0], b: [10, 0] }] as SketchFeature['geom'];
  const sketchOn = (data: SketchData): SketchFeature => ({
    id: 's',
    name: 'Sketch1',
    type: 'sketch',
    plane,
    sketch: data,
    geom: oldGeom,
    regions: [],
  });
  const k3: Feature = {
    id: 'k',
    name: 'k',
    type: 'sketch3d',
    points: [
      [2, 3, 0],
      [12, 3, 0],
    ],
  };

  it.each([
    [
      'a commit',
      () => {
        S().commit([k3, sketchOn(line({ src3: { sketch: 'k', seg: 0 } }))]);
        return S().features;
      },
    ],
    [
      'a rebuild that re-found its edge',
      () =>
        followModel(
          [sketchOn(line({ srcM: { el: 'edge', body: 0, p: [5, 0, 0], d: [1, 0, 0] } }))],
          [{ id: 's', ok: true, refs: decodeRefs([[1, 2, 3, 0, 1, 0, 0, 0, 2, 3, 0, 12, 3, 0]]) }],
        )!,
    ],
  ])('keeps its moved points and old curves after %s', (_n, follow) => {
    finder.fail = 'regions failed';
    const s = follow().find((f) => f.id === 's') as SketchFeature;
    expect(s.sketch.points.filter((p) => p.id !== 'o').map((p) => [p.x, p.y])).toEqual([
      [2, 3],
      [12, 3],
    ]);
    expect(s.geom).toBe(oldGeom);
  });
});
