// Writing an open document's own file: one tab per file, no existing file replaced without a question, and
// never over what another program wrote since the document last read or wrote it.
import type { DocumentWriter } from '../environments/registry';
import {
  ask,
  canonicalPath,
  fileStamp,
  inDesktopWindow,
  bareSaveDialog,
  saveTextChecked,
  type CheckedSave,
  type DialogFilter,
  type FileText,
} from '../kernel/api';
import { useStore } from '../model/store';
import { existsText, lastPathComponent } from '../lib/paths';
import { letGoOfFile, noteTabStamp, tabFile, tabOnFile, useDocs } from './docs';

/** The core's commands and the questions a writer needs; the tests give their own. */
export interface WriterIo {
  saveDialog(opts: { title: string; defaultPath: string; filters: DialogFilter[] }): Promise<string | null>;
  fileStamp(path: string): Promise<string | null>;
  saveTextChecked(path: string, text: FileText, expect: string | null): Promise<CheckedSave>;
  ask(message: string): Promise<boolean>;
  /** The file's one name (links and ".." resolved), or the path itself where the host cannot tell. */
  oneName(path: string): Promise<string>;
  /** The Save dialog itself asks before an existing file is chosen (the desktop window's does). */
  dialogAsksToReplace: boolean;
}

const hostIo = (): WriterIo => ({
  saveDialog: bareSaveDialog,
  fileStamp,
  saveTextChecked,
  ask: (message) => ask(message, { title: 'Korvel', kind: 'warning' }),
  oneName,
  dialogAsksToReplace: inDesktopWindow(),
});

/**
 * The file's one name, so that two names of one file (a symlink, a "../" detour) are seen as one; the path as it
 * is where the host cannot answer, as a comparison of the names alone would have had it.
 */
export async function oneName(path: string): Promise<string> {
  try {
    return await canonicalPath(path);
  } catch {
    return path;
  }
}

const fileName = (path: string) => lastPathComponent(path) || path;

export const changedOnDiskText = (path: string) =>
  `${fileName(path)} was changed by another program since it was opened. Replace it?`;
export const keptChangedText = (path: string) =>
  `Not saved: ${fileName(path)} stays as the other program wrote it. Save As keeps this document in another file.`;
export { existsText };
export const openInTabText = (path: string, dirty: boolean) =>
  dirty
    ? `${fileName(path)} is open in another tab, with unsaved changes. Replace the file? That tab keeps its changes, unsaved and without a file.`
    : `${fileName(path)} is open in another tab. Replace the file and close that tab?`;

/** The writer of the active tab's document, for one save. */
export function documentWriter(io: WriterIo = hostIo()): DocumentWriter {
  const tab = useDocs.getState().active;
  // the tab whose file this save takes over (under that tab's name of it), once it is written
  let takeOver: { id: string; path: string } | null = null;
  // the chosen path is another name of the document's own file
  let ownUnderAnotherName: string | null = null;
  return {
    async choose(dialog) {
      const answer = await io.saveDialog(dialog);
      const path = typeof answer === 'string' && answer ? answer : null;
      const ownPath = tabFile(tab)?.path;
      if (!path || path === ownPath) return path;
      if (ownPath && (await io.oneName(path)) === (await io.oneName(ownPath))) {
        ownUnderAnotherName = path;
        return path;
      }
      const other = await tabOnFile(path, tab, io.oneName);
      if (other?.path) {
        if (!(await io.ask(openInTabText(path, other.dirty)))) return null;
        takeOver = { id: other.id, path: other.path };
        return path;
      }
      if (!io.dialogAsksToReplace && (await io.fileStamp(path)) !== null && !(await io.ask(existsText(path))))
        return null;
      return path;
    },
    async write(path, text) {
      const own = tabFile(tab);
      // only the document's own file is compared: another one was agreed to when it was chosen
      const expect = own?.path === path || ownUnderAnotherName === path ? (own?.stamp ?? null) : null;
      let saved = await io.saveTextChecked(path, text, expect);
      if (!saved.written) {
        if (!(await io.ask(changedOnDiskText(path)))) {
          useStore.getState().toast(keptChangedText(path), 'error');
          return false;
        }
        saved = await io.saveTextChecked(path, text, null);
      }
      if (saved.written) noteTabStamp(tab, saved.stamp);
      if (takeOver) letGoOfFile(takeOver.id, takeOver.path);
      return true;
    },
  };
}
