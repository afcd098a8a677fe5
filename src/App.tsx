// The main window: top bar, ribbon, the three columns (browser, 3D view over the timeline, right panel),
// dialogs and status bar; it starts the long-lived services and owns the global keys.
import { Fragment, useEffect } from 'react';
import { useStore } from './model/store';
import { startRebuilder } from './kernel/rebuilder';
import { pinnedBytes, preloadCode } from './kernel/code';
import { loadFont } from './sketch/text';
import { whenIdle } from './lib/idle';
import { whenAppReady } from './lib/ready';
import { Dialogs } from './components/Dialogs';
import { handleGlobalKey } from './components/keys';
import { commitTextField } from './components/ui/fieldCommit';
import { NewDesignDialog } from './components/NewDesignDialog';
import { Ribbon } from './components/Ribbon';
import { commandOf, shellState, useEnvironments } from './environments/registry';
import { mainColumns } from './components/layout';
import { useShellUi } from './components/shellUi';
import { StatusBar } from './components/StatusBar';
import { useTheme } from './components/ui/theme';
import { TopBar } from './components/TopBar';
import { ViewGuard } from './components/ViewGuard';
import { ViewCard } from './components/ViewCard';
import { installEnvironments } from './installed';

/** Text fields keep the web view's own menu (copy, paste) and their typed keys. */
export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}

/** F5 and Ctrl+R (or Cmd+R) would reload the page and throw away the open work. */
export function isReloadKey(e: { key: string; ctrlKey: boolean; metaKey: boolean }): boolean {
  return e.key === 'F5' || ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'r');
}

const store = { get: useStore.getState };

/** Ctrl (or Cmd) with S, Shift+S or O: the file keys, which act from a text field too. */
export function isFileKey(e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey?: boolean }): boolean {
  const k = e.key.toLowerCase();
  return (e.ctrlKey || e.metaKey) && !e.altKey && (k === 's' || k === 'o');
}

function useWindowGuards(): void {
  useEffect(() => {
    const onMenu = (e: MouseEvent) => {
      if (!isTextField(e.target)) e.preventDefault();
    };
    const onReload = (e: KeyboardEvent) => {
      if (isReloadKey(e)) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    // Mended: a file key typed in a text field (a title-block value, a dialog's distance) did nothing, and in a
    // browser went to its own Save page. Taken here, before the field's own handlers stop it: what the field holds
    // goes into the document first, then the key acts as it does outside a field.
    const onFileKeyInField = (e: KeyboardEvent) => {
      if (!isFileKey(e) || !isTextField(e.target)) return;
      e.preventDefault();
      e.stopPropagation();
      if (document.querySelector('.backdrop')) return;
      commitTextField(e.target as HTMLElement);
      handleGlobalKey(e, false, store);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      // an open dialog owns the keyboard: E behind it must not start a command, nor a file key save; neither goes
      // to the browser's own Save or Open
      if (document.querySelector('.backdrop')) {
        if (isFileKey(e)) e.preventDefault();
        return;
      }
      if (!commandOf('file.new') && (e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'n' && !isTextField(e.target)) {
        e.preventDefault();
        useShellUi.getState().set({ newDialog: true });
        return;
      }
      const tag = (e.target as HTMLElement | null)?.tagName;
      const inField = tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA';
      if (handleGlobalKey(e, inField, store)) e.preventDefault();
    };
    window.addEventListener('contextmenu', onMenu, true);
    window.addEventListener('keydown', onReload, true);
    window.addEventListener('keydown', onFileKeyInField, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('contextmenu', onMenu, true);
      window.removeEventListener('keydown', onReload, true);
      window.removeEventListener('keydown', onFileKeyInField, true);
      window.removeEventListener('keydown', onKey);
    };
  }, []);
}

/** The environments' floating views (the update banner), over every layout. */
function Overlays() {
  const envs = useEnvironments((s) => s.envs);
  return (
    <>{Object.values(envs).map((env) => (env?.overlay ? <Fragment key={env.id}>{env.overlay()}</Fragment> : null))}</>
  );
}

export function App() {
  useTheme();
  useWindowGuards();
  useEffect(() => startRebuilder(), []);
  useEffect(() => installEnvironments(), []);
  // the font's parsing takes a long moment; the first view needs no text. The code of the views not shown yet
  // is fetched then too, while the host that just answered is known to be the page's own
  useEffect(
    () =>
      whenAppReady(() =>
        whenIdle(() => {
          void loadFont(pinnedBytes);
          preloadCode();
        }),
      ),
    [],
  );
  const mode = useStore((s) => s.mode);
  const envs = useEnvironments((s) => s.envs);
  const cols = mainColumns(shellState({ mode }, envs), envs);
  const workspace = cols.workspace ? envs[cols.workspace]?.columns?.workspace : undefined;
  const view = (id: keyof typeof envs | null, slot: 'browser' | 'panel' | 'timeline') => {
    const of = id ? envs[id]?.columns?.[slot] : null;
    return of ? of() : null;
  };
  return (
    <div className="app">
      <TopBar />
      <Ribbon />
      {workspace ? (
        <main className="main workspace">{workspace()}</main>
      ) : (
        <main className="main">
          {view(cols.browser, 'browser')}
          <div className={`centre${cols.timeline ? '' : ' no-timeline'}`}>
            <ViewGuard>
              <ViewCard />
            </ViewGuard>
            {view(cols.timeline, 'timeline')}
          </div>
          {view(cols.panel, 'panel')}
        </main>
      )}
      <Dialogs />
      <NewDesignDialog />
      <StatusBar />
      <Overlays />
    </div>
  );
}
