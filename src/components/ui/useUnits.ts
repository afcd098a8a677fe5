// The document's length unit for an interface component, drawn again whenever the unit changes.
import { useStore } from '../../model/store';
import type { LenUnit } from '../../model/types';

export function useUnits(): LenUnit {
  return useStore((s) => s.units);
}
