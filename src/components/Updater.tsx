// The front end's side of the self-update: the update store, the check and the install, and the banner that
// offers a newer release, shows its download and reports a failure.
import { useEffect } from 'react';
import { create } from 'zustand';
import { ask, hasKernel, listen, updateCheck, updateInstall, updateRestart, type UpdateStatus } from '../kernel/api';
import { useStore } from '../model/store';
import { registerEnvironment } from '../environments/registry';
import { useDocs } from './docs';
import { Icon } from './ui/Icons';
import { errorText } from '../lib/errors';

/** The answer of the core's update check. */
export type Check = UpdateStatus;

export type Phase = 'hidden' | 'available' | 'downloading' | 'installing' | 'error';

interface UpdateState {
  phase: Phase;
  /** The running version. */
  current: string;
  /** The offered version. */
  version: string;
  /** The release notes, trimmed; empty when there are none. */
  notes: string;
  /** Bytes received so far. */
  got: number;
  /** The announced size, or null when the server announced none. */
  total: number | null;
  /** The last failure's text. */
  error: string;
  /** An update check is outstanding (at most one is, at a time). */
  checking: boolean;
}

const initial: UpdateState = {
  phase: 'hidden',
  current: '',
  version: '',
  notes: '',
  got: 0,
  total: null,
  error: '',
  checking: false,
};

export const useUpdate = create<UpdateState>()(() => ({ ...initial }));

/** How long after the window opens the banner looks for a newer release. */
export const CHECK_DELAY_MS = 4000;

/** Back to a fresh start (the tests' start). */
export function resetUpdate(): void {
  useUpdate.setState({ ...initial });
}

/** A byte count in megabytes: one decimal below 10 MB, a whole number from there on. */
export function mb(bytes: number): string {
  const m = bytes / 1_000_000;
  return bytes < 10_000_000 ? m.toFixed(1) : m.toFixed(0);
}

/** The question before an update throws away the unsaved documents of these names. */
export function unsavedQuestion(names: string[]): string {
  return (
    `${names.join(', ')} ${names.length === 1 ? 'has' : 'have'} unsaved changes.\n\n` +
    'Korvel restarts to finish the update, and unsaved changes are lost. Update anyway?'
  );
}

const busy = (phase: Phase) => phase === 'downloading' || phase === 'installing';

/** Asks the core for a newer release and offers it; `manual` (the menu) also reports what it found. */
export async function checkForUpdates(manual = false): Promise<void> {
  const toast = (text: string, level: 'info' | 'error') => useStore.getState().toast(text, level);
  if (!hasKernel()) {
    if (manual) toast('Updates are only available in the desktop app', 'error');
    return;
  }
  if (useUpdate.getState().checking) return;
  if (busy(useUpdate.getState().phase)) {
    if (manual) toast('An update is being installed', 'info');
    return;
  }
  useUpdate.setState({ checking: true });
  try {
    const check = await updateCheck();
    if (!check) return;
    if (!check.available) {
      // a banner already on screen (an offer, a failure) stays as it is
      if (manual) toast(`Korvel ${check.current} is the latest version`, 'info');
      return;
    }
    useUpdate.setState({
      phase: 'available',
      current: check.current,
      version: check.available.version,
      notes: (check.available.notes ?? '').trim(),
      error: '',
    });
    if (check.auto) void installUpdate(true);
  } catch (e) {
    const text = errorText(e);
    console.warn('update check failed', text);
    if (manual) toast(`Could not check for updates: ${text}`, 'error');
  } finally {
    useUpdate.setState({ checking: false });
  }
}

/** Downloads and installs the offered release, then restarts; asks first when documents have unsaved changes. */
export async function installUpdate(skipAsk = false): Promise<void> {
  if (busy(useUpdate.getState().phase)) return;
  const unsaved = useDocs
    .getState()
    .tabs.filter((t) => t.dirty)
    .map((t) => t.name);
  if (unsaved.length > 0 && !skipAsk) {
    let yes: boolean;
    try {
      yes = await ask(unsavedQuestion(unsaved), {
        title: 'Korvel',
        kind: 'warning',
        okLabel: 'Update anyway',
        cancelLabel: 'Cancel',
      });
    } catch (e) {
      useUpdate.setState({ phase: 'error', error: errorText(e) });
      return;
    }
    if (!yes) return;
    // another install (an automatic one) may have started while the question was open
    if (busy(useUpdate.getState().phase)) return;
  }
  useUpdate.setState({ phase: 'downloading', got: 0, total: null, error: '' });
  let settled = false;
  const stop = listen<unknown>('update-progress', (payload) => {
    if (settled || !Array.isArray(payload)) return;
    const got = Number(payload[0]) || 0;
    const total = typeof payload[1] === 'number' ? payload[1] : null;
    useUpdate.setState({ got, total, phase: total && got >= total ? 'installing' : 'downloading' });
  });
  try {
    await updateInstall();
    settled = true;
    useUpdate.setState({ phase: 'installing' });
    await updateRestart();
  } catch (e) {
    settled = true;
    useUpdate.setState({ phase: 'error', error: errorText(e) });
  } finally {
    stop();
  }
}

const hide = () => useUpdate.setState({ phase: 'hidden' });

async function tryAgain(): Promise<void> {
  await checkForUpdates(true);
  if (useUpdate.getState().phase === 'available') await installUpdate(false);
}

function Progress({ phase, got, total }: Pick<UpdateState, 'phase' | 'got' | 'total'>) {
  const installing = phase === 'installing';
  // a size of 0 says nothing about the download: it is drawn as an unknown size
  const sized = total !== null && total > 0;
  let line = 'Downloading…';
  if (installing) line = 'Installing… Korvel restarts in a moment';
  else if (sized) line = `Downloading ${mb(got)} / ${mb(total)} MB`;
  const sweep = !installing && !sized;
  const width = installing ? 100 : sized ? Math.min(100, (got / total) * 100) : 30;
  return (
    <>
      <div className="update-line">{line}</div>
      <div className="update-bar" role="progressbar" aria-valuenow={sweep ? undefined : Math.round(width)}>
        <div className={`update-fill${sweep ? ' sweep' : ''}`} style={{ width: `${width}%` }} />
      </div>
    </>
  );
}

/** The update banner at the bottom right of the window; it looks for a newer release soon after it mounts. */
export function UpdateBanner() {
  const u = useUpdate();
  useEffect(() => {
    const timer = setTimeout(() => void checkForUpdates(false), CHECK_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  if (u.phase === 'hidden') return null;
  const failed = u.phase === 'error';
  const closable = failed || u.phase === 'available';
  return (
    <div className="update-banner" role="status" aria-live="polite" data-phase={u.phase}>
      <div className="update-head">
        <Icon name={failed ? 'warning' : 'refresh'} size={18} />
        <b>{failed ? 'Update failed' : `Korvel ${u.version} is available`}</b>
        {closable ? (
          <button type="button" className="update-close" title="Later" aria-label="Later" onClick={hide}>
            <Icon name="x" size={14} />
          </button>
        ) : null}
      </div>
      {u.phase === 'available' ? (
        <>
          <div className="update-line">
            You have {u.current}.{u.notes ? '' : ' Korvel downloads the update and restarts.'}
          </div>
          {u.notes ? <div className="update-notes">{u.notes}</div> : null}
          <div className="update-buttons">
            <button type="button" className="update-btn" onClick={hide}>
              Later
            </button>
            <button type="button" className="update-btn accent" onClick={() => void installUpdate(false)}>
              <Icon name="import" size={15} />
              Update now
            </button>
          </div>
        </>
      ) : null}
      {busy(u.phase) ? <Progress phase={u.phase} got={u.got} total={u.total} /> : null}
      {failed ? (
        <>
          <div className="update-error">{u.error}</div>
          <div className="update-buttons">
            <button type="button" className="update-btn" onClick={hide}>
              Close
            </button>
            <button type="button" className="update-btn accent" onClick={() => void tryAgain()}>
              Try again
            </button>
          </div>
        </>
      ) : null}
    </div>
  );
}

declare module '../environments/ids' {
  interface EnvironmentStates {
    updater: Record<string, never>;
  }
  interface CommandArgs {
    'update.check': void;
  }
}

/** Registers the updater: the menu's "Check for Updates…" command and the banner the shell mounts. */
export function registerUpdater(): () => void {
  return registerEnvironment({
    id: 'updater',
    commands: { 'update.check': () => void checkForUpdates(true) },
    overlay: () => <UpdateBanner />,
  });
}
