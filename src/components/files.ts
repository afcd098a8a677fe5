// The file operations and document tabs as the shell sees them: the File menu's and the tabs' commands,
// and the open documents for the top bar.
import { createElement } from 'react';
import { registerEnvironment, updateEnvironment, type DocTab as ShownTab } from '../environments/registry';
import type { LenUnit } from '../model/types';
import { useStore } from '../model/store';
import { errorText } from '../lib/errors';
import {
  closeTab,
  followActiveDocument,
  markParkedSaved,
  newTab,
  suggestName,
  switchTab,
  useDocs,
  type Written,
} from './docs';
import { closeGuard, hasKernel, inDesktopWindow, listen } from '../kernel/api';
import { closeWindow, exportAs, importStep, newDoc, openDoc, openPathInTab, saveDoc, saveRender } from './fileOps';
import { HostBanner } from './HostBanner';

declare module '../environments/ids' {
  interface EnvironmentStates {
    files: {
      /** The open documents; without any the top bar shows the part store's one document. */
      tabs: ShownTab[];
      /** The name a new document of a kind would get, shown as the new-design dialog's placeholder. */
      suggestName?: (kind: string) => string;
    };
  }
  interface CommandArgs {
    'file.new': void;
    'file.open': void;
    /** Opens the file at a path in a tab of its own (or brings its tab forward). */
    'file.openPath': string;
    'file.save': void;
    'file.saveAs': void;
    'file.importStep': void;
    'file.saveImage': void;
    'file.export': 'step' | 'iges' | 'stl';
    /** Switches to the document tab of this id. */
    'docs.switchTo': string;
    'docs.close': string;
    /** A new document in a tab of its own; an empty name takes the suggested name of the kind. */
    'docs.newTab': { kind: string; name: string; units: LenUnit };
    /** A save of a tab's document landed while the tab was parked: it holds as saved what the save wrote. */
    'docs.markParkedSaved': { tab: string; path: string; written: Written };
  }
}

const shownTabs = (): ShownTab[] => {
  const d = useDocs.getState();
  return d.tabs.map((t) => ({ id: t.id, name: t.name, dirty: t.dirty, active: t.id === d.active }));
};

/** A file command whose failure, whatever it is, ends in a toast: never an uncaught error the user does not see. */
export function toasting<A extends unknown[]>(what: string, run: (...args: A) => Promise<void>): (...args: A) => void {
  return (...args) => {
    run(...args).catch((e: unknown) => useStore.getState().toast(`${what} failed: ${errorText(e)}`, 'error'));
  };
}

/** Registers the file operations and tabs; the returned function takes them away again. */
export function registerFiles(): () => void {
  const unregister = registerEnvironment({
    id: 'files',
    state: { tabs: shownTabs(), suggestName },
    commands: {
      'file.new': newDoc,
      'file.open': toasting('Open', openDoc),
      'file.openPath': toasting('Open', openPathInTab),
      'file.save': toasting('Save', () => saveDoc(false)),
      'file.saveAs': toasting('Save', () => saveDoc(true)),
      'file.importStep': toasting('Import', importStep),
      'file.saveImage': toasting('Save', saveRender),
      'file.export': toasting('Export', exportAs),
      'docs.switchTo': switchTab,
      'docs.close': toasting('Close', (id: string) => closeTab(id)),
      'docs.newTab': ({ kind, name, units }) => newTab(kind, name, units),
      'docs.markParkedSaved': ({ tab, path, written }) => markParkedSaved(tab, path, written.data.name, written),
    },
    overlay: () => createElement(HostBanner),
  });
  const stopFollowing = followActiveDocument();
  const stopShowing = useDocs.subscribe(() =>
    updateEnvironment('files', { state: { tabs: shownTabs(), suggestName } }),
  );
  const stopGuarding = guardWindowClose();
  const stopAsking = guardLeaving();
  return () => {
    stopAsking();
    stopGuarding();
    stopShowing();
    stopFollowing();
    unregister();
  };
}

/**
 * Closing the desktop window asks first while any document is unsaved: the host is told whenever that
 * changes, and its "close-requested" gets one question for all of them (a second close while it is asked
 * is the same question).
 */
function guardWindowClose(): () => void {
  if (!hasKernel()) return () => {};
  let guarded = false;
  const tell = () => {
    const unsaved = useDocs.getState().tabs.some((t) => t.dirty);
    if (unsaved === guarded) return;
    guarded = unsaved;
    closeGuard(unsaved).catch(() => (guarded = !unsaved));
  };
  tell();
  const stopTelling = useDocs.subscribe(tell);
  let asking = false;
  const stopListening = listen('close-requested', () => {
    if (asking) return;
    asking = true;
    void closeWindow().finally(() => (asking = false));
  });
  return () => {
    stopListening();
    stopTelling();
  };
}

/**
 * In a browser, leaving the page (its reload or back button, closing its tab) with unsaved documents asks first:
 * the browser's own question. The desktop window swallows the reload keys instead and asks when it closes.
 */
function guardLeaving(): () => void {
  if (typeof window === 'undefined' || inDesktopWindow()) return () => {};
  const onLeave = (e: BeforeUnloadEvent) => {
    if (!useDocs.getState().tabs.some((t) => t.dirty)) return;
    e.preventDefault();
    // older engines ask only when a text is set
    e.returnValue = '';
  };
  window.addEventListener('beforeunload', onLeave);
  return () => window.removeEventListener('beforeunload', onLeave);
}
