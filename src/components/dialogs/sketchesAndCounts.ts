// What several model-feature dialogs share: the part's sketches, a sketch's point count, and count fields.
import { useStore } from '../../model/store';
import { roundHalfUp } from '../../model/expr';
import type { SketchFeature } from '../../model/types';

export const useSketches = () => useStore((s) => s.features).filter((f): f is SketchFeature => f.type === 'sketch');
export const pointCount = (sk: SketchFeature) => sk.geom.filter((g) => g.k === 'point').length;

/** A count field's value: counts are whole. */
export const whole = (v: number) => roundHalfUp(v);
export const clampMax = (max: number) => (v: number) => Math.min(v, max);
