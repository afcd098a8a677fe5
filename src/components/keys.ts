// The global keyboard shortcuts of the main window: the window's own keys (visual styles, files, undo), and
// the environments' handlers, each asked at the rank it registered.
import { VISUAL_STYLES, type StoreState } from '../model/store';
import { byLayer, commandOf, useEnvironments, type Environment, type KeyLike } from '../environments/registry';
import { commandOr } from './ui/commands';
import { activeProvider } from './history';

export interface StoreAccess {
  get: () => StoreState;
}

function ctrlKeys(e: KeyLike, s: StoreState): void {
  const k = e.key.toLowerCase();
  if (k === 'z' || k === 'y') {
    // the same history the undo buttons show, so that Ctrl+Z on a sheet never undoes the model
    const own = activeProvider(s, useEnvironments.getState().envs);
    if (k === 'y' || e.shiftKey) own?.redo();
    else own?.undo();
    return;
  }
  if (k === 's') commandOr(e.shiftKey ? 'file.saveAs' : 'file.save', e.shiftKey ? 'Save As' : 'Save')();
  else if (k === 'o') commandOr('file.open', 'Open')();
  // without file operations the shell opens the new-design dialog before this
  else if (k === 'n') commandOf('file.new')?.();
}

/** The window's own keys; undefined when none of them is the key. */
function windowKeys(e: KeyLike, s: StoreState): boolean | undefined {
  const key = e.key;
  if (e.ctrlKey && !e.metaKey && /^[4-9]$/.test(key)) {
    const style = VISUAL_STYLES.find((v) => v.key === Number(key));
    if (style) {
      s.setView({ style: style.id });
      s.toast(style.label);
      return true;
    }
  }
  if (e.ctrlKey || e.metaKey) {
    if (!['z', 'y', 's', 'o', 'n'].includes(key.toLowerCase())) return false;
    ctrlKeys(e, s);
    return true;
  }
  return undefined;
}

/** Asks the handlers in turn; undefined when all of them passed the key on. */
function ask(handlers: Environment[], e: KeyLike): boolean | undefined {
  for (const env of handlers) {
    const answer = env.keys?.(e);
    if (answer === true) return true;
    if (answer === 'stop') return false;
  }
  return undefined;
}

/**
 * Applies one key-down; true when the shell used it (the caller then prevents the browser's default).
 * `inField` is true for keys typed into an input, select or textarea.
 */
export function handleGlobalKey(e: KeyLike, inField: boolean, store: StoreAccess): boolean {
  if (inField) return false;
  const ranked = byLayer()
    .filter((env) => env.keys && env.keyRank != null)
    .sort((a, b) => a.keyRank! - b.keyRank!);
  return (
    ask(
      ranked.filter((env) => env.keyRank! < 0),
      e,
    ) ??
    windowKeys(e, store.get()) ??
    ask(
      ranked.filter((env) => env.keyRank! >= 0),
      e,
    ) ??
    false
  );
}
