// Writing an open document's own file: one tab per file, no existing file replaced without a question, and
// never over what another program wrote since the document last read or wrote it.
import type { DocumentWriter } from '../environments/registry';
import {
  ask,
  fileStamp,
  inDesktopWindow,
  saveDialog,
  saveTextChecked,
  type CheckedSave,
  type DialogFilter,
} from '../kernel/api';
import { useStore } from '../model/store';
import { lastPathComponent } from '../lib/paths';
import { letGoOfFile, noteTabStamp, tabFile, tabOnFile, useDocs } from './docs';

/** The core's commands and the questions a writer needs; the tests give their own. */
export interface WriterIo {
  saveDialog(opts: { title: string; defaultPath: string; filters: DialogFilter[] }): Promise<string | null>;
  fileStamp(path: string): Promise<string | null>;
  saveTextChecked(path: string, text: string, expect: string | null): Promise<CheckedSave>;
  ask(message: string): Promise<boolean>;
  /** The Save dialog itself asks before an existing file is chosen (the desktop window's does). */
  dialogAsksToReplace: boolean;
}

const hostIo = (): WriterIo => ({
  saveDialog,
  fileStamp,
  saveTextChecked,
  ask: (message) => ask(message, { title: 'Korvel', kind: 'warning' }),
  dialogAsksToReplace: inDesktopWindow(),
});

const fileName = (path: string) => lastPathComponent(path) || path;

export const changedOnDiskText = (path: string) =>
  `${fileName(path)} was changed by another program since it was opened. Replace it?`;
export const keptChangedText = (path: string) =>
  `Not saved: ${fileName(path)} stays as the other program wrote it. Save As keeps this document in another file.`;
export const existsText = (path: string) => `${fileName(path)} already exists. Replace it?`;
export const openInTabText = (path: string, dirty: boolean) =>
  dirty
    ? `${fileName(path)} is open in another tab, with unsaved changes. Replace the file? That tab keeps its changes, unsaved and without a file.`
    : `${fileName(path)} is open in another tab. Replace the file and close that tab?`;

/** The writer of the active tab's document, for one save. */
export function documentWriter(io: WriterIo = hostIo()): DocumentWriter {
  const tab = useDocs.getState().active;
  // the tab whose file this save takes over, once it is written
  let takeOver: string | null = null;
  return {
    async choose(dialog) {
      const answer = await io.saveDialog(dialog);
      const path = typeof answer === 'string' && answer ? answer : null;
      if (!path || path === tabFile(tab)?.path) return path;
      const other = tabOnFile(path, tab);
      if (other) {
        if (!(await io.ask(openInTabText(path, other.dirty)))) return null;
        takeOver = other.id;
        return path;
      }
      if (!io.dialogAsksToReplace && (await io.fileStamp(path)) !== null && !(await io.ask(existsText(path))))
        return null;
      return path;
    },
    async write(path, text) {
      const own = tabFile(tab);
      // only the document's own file is compared: another one was agreed to when it was chosen
      const expect = own?.path === path ? own.stamp : null;
      let saved = await io.saveTextChecked(path, text, expect);
      if (!saved.written) {
        if (!(await io.ask(changedOnDiskText(path)))) {
          useStore.getState().toast(keptChangedText(path), 'error');
          return false;
        }
        saved = await io.saveTextChecked(path, text, null);
      }
      if (saved.written) noteTabStamp(tab, saved.stamp);
      if (takeOver) letGoOfFile(takeOver, path);
      return true;
    },
  };
}
