// The host's dialogs: Open, Save and a yes/no question, asked in the page itself when the host is gone.
import { HostStopped } from './hostLink';
import { existsText } from '../lib/paths';
import { inDesktopWindow } from './pageAddress';
import { fileStamp } from './fileCalls';
import { invoke } from './pageHost';
import { askInPage, type DialogFilter } from './pageDialogs';

/** The native Open dialog; the chosen path, or null when cancelled. */
export function openDialog(opts: { title?: string; filters?: DialogFilter[] } = {}): Promise<string | null> {
  return invoke<string | null>('dialog_open', { title: opts.title ?? null, filters: opts.filters ?? null });
}

/**
 * The native Save dialog alone, starting at `defaultPath`; the chosen path, or null when cancelled. Its caller
 * asks before an existing file is replaced where the dialog does not (`saveDialog` does).
 */
export function bareSaveDialog(
  opts: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {},
): Promise<string | null> {
  return invoke<string | null>('dialog_save', {
    title: opts.title ?? null,
    path: opts.defaultPath ?? null,
    filters: opts.filters ?? null,
  });
}

/**
 * The Save dialog, starting at `defaultPath`; the chosen path, or null when cancelled. The desktop window's dialog
 * asks itself before an existing file is chosen; in a browser, whose host's dialog does not, the page asks, and
 * No chooses nothing.
 */
export async function saveDialog(
  opts: { title?: string; defaultPath?: string; filters?: DialogFilter[] } = {},
): Promise<string | null> {
  const answer = await bareSaveDialog(opts);
  const path = typeof answer === 'string' && answer ? answer : null;
  if (!path || inDesktopWindow() || (await fileStamp(path)) === null) return path;
  return (await ask(existsText(path), { title: 'Korvel', kind: 'warning' })) ? path : null;
}

/**
 * A yes/no question; true when the user confirms. `okLabel` and `cancelLabel` name the two buttons. With the
 * host gone the page asks it itself, as the loopback host would have had it asked.
 */
export async function ask(
  message: string,
  opts: { title?: string; kind?: 'info' | 'warning' | 'error'; okLabel?: string; cancelLabel?: string } = {},
): Promise<boolean> {
  try {
    return await invoke<boolean>('dialog_ask', {
      title: opts.title ?? null,
      message,
      kind: opts.kind ?? null,
      okLabel: opts.okLabel ?? null,
      cancelLabel: opts.cancelLabel ?? null,
    });
  } catch (e) {
    if (!(e instanceof HostStopped)) throw e;
    return askInPage({ title: opts.title ?? 'Korvel', message, level: opts.kind, ...labels(opts) });
  }
}

const labels = (o: { okLabel?: string; cancelLabel?: string }) => ({
  okLabel: o.okLabel ?? '',
  cancelLabel: o.cancelLabel ?? '',
});
