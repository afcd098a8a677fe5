// Small feature lists and a fresh part store for the store's tests.
import type { Feature, FilletFeature, SketchFeature, SubRef, V2 } from '../types';
import type { RebuildResult } from '../../kernel/bundle';
import { initialState, useStore } from './index';

export function resetStore(): void {
  useStore.setState(initialState());
}

/** The part's unsaved mark after each step, taken in turn. */
export function dirtyAlong(...steps: (() => void)[]): boolean[] {
  return steps.map((step) => {
    step();
    return useStore.getState().dirty;
  });
}

/** A sketch with the given number of square regions (only what the store reads of them). */
export function sketchFeature(id: string, regions = 1, extra: Partial<SketchFeature> = {}): SketchFeature {
  const square = (x: number): V2[] => [
    [x, 0],
    [x + 1, 0],
    [x + 1, 1],
    [x, 1],
  ];
  return {
    id,
    name: id,
    type: 'sketch',
    plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
    sketch: { points: [{ id: 'o', x: 0, y: 0, fixed: true }], entities: [], constraints: [] },
    geom: [],
    regions: Array.from({ length: regions }, (_, i) => ({ loops: [], area: 1, poly: square(i * 2), holes: [] })),
    ...extra,
  };
}

export function extrude(
  id: string,
  sketch: string,
  regions: number[] = [0],
  extra: Record<string, unknown> = {},
): Feature {
  return {
    id,
    name: id,
    type: 'extrude',
    sketch,
    regions,
    distance: 10,
    distance2: 10,
    direction: 'one',
    through: false,
    reverse: false,
    operation: 'new',
    ...extra,
  } as Feature;
}

export function workPoint(id: string): Feature {
  return { id, name: id, type: 'workPoint', point: [0, 0, 0] };
}

/** A fillet "f" of radius 2 on the picked edges (by default one edge along x, picked without a name). */
export function filletOn(edges: SubRef[] = [{ body: 0, p: [20, 0, 10], d: [1, 0, 0] }]): FilletFeature {
  return { id: 'f', name: 'Fillet1', type: 'fillet', radius: 2, edges };
}

/** A rebuild result with n solid bodies and every listed feature ok unless named as failed. */
export function resultWith(
  bodies: number,
  statuses: { id: string; ok?: boolean; error?: string }[] = [],
): RebuildResult {
  return {
    features: statuses.map((s) => ({ id: s.id, ok: s.ok ?? true, ...(s.error ? { error: s.error } : {}) })),
    bodies: Array.from({ length: bodies }, (_, i) => ({
      volume: 1000,
      area: 600,
      cog: [0, 0, 0],
      bbox: [0, 0, 0, 10, 10, 10],
      surface: false,
      key: `k${i}`,
    })),
    meshes: [],
  };
}
