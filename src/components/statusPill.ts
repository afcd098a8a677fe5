// The top bar's status pill: the kernel, a rebuild under way, an open sketch, or ready.
import type { StoreState } from '../model/store';

/** The top bar's status pill: text and level. */
export function statusPill(
  kernel: boolean,
  s: Pick<StoreState, 'rebuilding' | 'mode'>,
): { text: string; level: 'warning' | 'busy' | 'info' | 'ok' } {
  if (!kernel) return { text: 'Preview mode · kernel offline', level: 'warning' };
  if (s.rebuilding) return { text: 'Rebuilding…', level: 'busy' };
  if (s.mode === 'sketch') return { text: 'Sketching', level: 'info' };
  return { text: 'Kernel ready · OpenCASCADE', level: 'ok' };
}
