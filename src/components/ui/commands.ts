// Buttons, menus and keys run environment commands by id; a command that no environment registered says so.
import { useStore } from '../../model/store';
import { commandOf, type CommandId, type CommandRunner } from '../../environments/registry';

/** What a button says of a tool that no environment provides yet. */
export function unavailableText(label: string): string {
  return `${label} is not available in this version yet`;
}

/** Buttons whose tools arrive with later environments say so instead of pretending. */
export function unavailable(label: string): () => void {
  return () => useStore.getState().toast(unavailableText(label));
}

/** Runs the command registered under `id` at the moment it is called, else says that `label` is not available. */
export function commandOr<K extends CommandId>(id: K, label: string): CommandRunner<K> {
  return ((arg?: never) => {
    const run = commandOf(id) as ((arg?: unknown) => void) | undefined;
    if (run) run(arg);
    else unavailable(label)();
  }) as CommandRunner<K>;
}

/**
 * Opens a feature for editing: the part store opens its dialog or sketch; a form feature goes on to the form
 * environment, which the store knows nothing of.
 */
export function editFeature(id: string): void {
  const s = useStore.getState();
  s.editFeature(id);
  if (s.features.find((f) => f.id === id)?.type === 'form') commandOf('form.edit')?.(id);
}
