// The top bar's status pill: the kernel, a rebuild under way, an open sketch, or ready.
import type { StoreState } from '../model/store';
import type { HostLink } from '../kernel/api';

/** The top bar's status pill: text and level. `link`: whether the page still reaches its host. */
export function statusPill(
  kernel: boolean,
  s: Pick<StoreState, 'rebuilding' | 'mode'>,
  link: HostLink = 'up',
): { text: string; level: 'warning' | 'busy' | 'info' | 'ok' } {
  if (!kernel) return { text: 'Preview mode · kernel offline', level: 'warning' };
  // the kernel lives in the host: a green pill would say it still answers
  if (link === 'gone') return { text: 'Host stopped · documents kept in this page', level: 'warning' };
  if (link === 'newToken') return { text: 'Host restarted · paste its address', level: 'warning' };
  if (s.rebuilding) return { text: 'Rebuilding…', level: 'busy' };
  if (s.mode === 'sketch') return { text: 'Sketching', level: 'info' };
  return { text: 'Kernel ready · OpenCASCADE', level: 'ok' };
}
