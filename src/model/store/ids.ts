// Feature ids and names: ids come from the one module-wide generator, names from the kind's label.
import { FEATURE_LABEL } from '../kinds';
import type { Feature, FeatureType } from '../types';

export { newId } from '../../sketch/ids';

/** The kind's label without white space, numbered one past the features of that kind and free of clashes. */
export function nextName(features: Feature[], type: FeatureType): string {
  const label = FEATURE_LABEL[type].replace(/\s+/g, '');
  const names = new Set(features.map((f) => f.name));
  let n = features.filter((f) => f.type === type).length + 1;
  while (names.has(label + n)) n++;
  return label + n;
}
