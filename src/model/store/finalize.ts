// Writes a solved sketch, its curves and its closed regions into its sketch feature.
import type { SketchFeature } from '../types';
import type { SketchData } from '../../sketch/types';
import { solve } from '../../sketch/solver';
import { computeRegions, sketchGeom } from '../../sketch/profiles';

/** The feature with the sketch solved and its curves and regions recomputed; throws when regions fail. */
export function finalizeSketch(feature: SketchFeature, sketch: SketchData): SketchFeature {
  const solved = solve(sketch).sketch;
  return { ...feature, sketch: solved, geom: sketchGeom(solved), regions: computeRegions(solved) };
}

export { emptySketch } from '../../sketch/types';
