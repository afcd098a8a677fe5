// Keeps what an environment shows of the part store (whether the part's workspace is its own) in its state in the
// registry, so the shell reads it there.
import { patchState, type EnvironmentId, type EnvironmentStates } from '../../environments/registry';
import type { StoreState } from './state';
import { useStore } from './index';

/** An environment's `track`: patches its state with `view` of the part store now and after every change. */
export function trackPartStore<K extends EnvironmentId>(
  id: K,
  view: (s: StoreState) => Partial<EnvironmentStates[K]>,
): () => () => void {
  return () => {
    patchState(id, view(useStore.getState()));
    return useStore.subscribe((s) => patchState(id, view(s)));
  };
}
