// The file operations and document tabs as the shell sees them: the File menu's and the tabs' commands,
// and the open documents for the top bar.
import { registerEnvironment, updateEnvironment, type DocTab as ShownTab } from '../environments/registry';
import { activeScene, type SavedView } from '../viewport/Scene';
import {
  closeTab,
  followActiveDocument,
  newTab,
  setViewHooks,
  suggestName,
  switchTab,
  useDocs,
  type NewKind,
} from './docs';
import { exportAs, importStep, newDoc, openDoc, saveDoc, saveRender } from './fileOps';

const shownTabs = (): ShownTab[] => {
  const d = useDocs.getState();
  return d.tabs.map((t) => ({ id: t.id, name: t.name, dirty: t.dirty, active: t.id === d.active }));
};

/** Registers the file operations and tabs; the returned function takes them away again. */
export function registerFiles(): () => void {
  const unregister = registerEnvironment({
    id: 'files',
    state: { tabs: shownTabs(), suggestName },
    commands: {
      'file.new': newDoc,
      'file.open': () => void openDoc(),
      'file.save': () => void saveDoc(false),
      'file.saveAs': () => void saveDoc(true),
      'file.importStep': () => void importStep(),
      'file.saveImage': () => void saveRender(),
      'file.export': (format) => void exportAs(format),
      'docs.switchTo': switchTab,
      'docs.close': (id) => void closeTab(id),
      'docs.newTab': ({ kind, name, units }) => newTab(kind as NewKind, name, units),
    },
  });
  // the 3D view of the moment, looked up at each use: the viewport makes and disposes its scene itself
  setViewHooks({
    camera: () => activeScene?.saveView() ?? null,
    setCamera: (saved) => activeScene?.restoreView(saved as SavedView),
    picture: () => activeScene?.capture() ?? null,
  });
  const stopFollowing = followActiveDocument();
  const stopShowing = useDocs.subscribe(() =>
    updateEnvironment('files', { state: { tabs: shownTabs(), suggestName } }),
  );
  return () => {
    stopShowing();
    stopFollowing();
    setViewHooks(null);
    unregister();
  };
}
