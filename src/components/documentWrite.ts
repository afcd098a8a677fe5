// Writing an open document's own file: one tab per file, no existing file replaced without a question, and
// never over what another program wrote since the document last read or wrote it.
import type { DocumentWriter } from '../environments/registry';
import {
  ask,
  fileEntry,
  fileIdentity as hostFileIdentity,
  fileStamp,
  HostStopped,
  inDesktopWindow,
  bareSaveDialog,
  saveTextChecked,
  type CheckedSave,
  type DialogFilter,
  type SaveChecks,
  type FileText,
} from '../kernel/api';
import { useStore } from '../model/store';
import { errorText } from '../lib/errors';
import { existsText, isTemporaryName, lastPathComponent, temporaryNameText } from '../lib/paths';
import { letGoOfFile, loseTabFile, noteTabStamp, tabFile, tabOnFile, useDocs, type FileIdentity } from './docs';

/** The core's commands and the questions a writer needs; the tests give their own. */
export interface WriterIo {
  saveDialog(opts: { title: string; defaultPath: string; filters: DialogFilter[] }): Promise<string | null>;
  fileStamp(path: string): Promise<string | null>;
  saveTextChecked(path: string, text: FileText, expect: string | null, checks?: SaveChecks): Promise<CheckedSave>;
  ask(message: string): Promise<boolean>;
  /** What names one file whatever its path says, or the path itself where the host cannot tell. */
  identity: FileIdentity;
  /** Which folder entry a write to the path replaces; null where the host cannot tell. */
  entry(path: string): Promise<string | null>;
  /** The Save dialog itself asks before an existing file is chosen (the desktop window's does). */
  dialogAsksToReplace: boolean;
}

// each command is reached only when used: an export needs no save command, nor a save any export's
const hostIo = (): WriterIo => ({
  saveDialog: (opts) => bareSaveDialog(opts),
  fileStamp: (path) => fileStamp(path),
  saveTextChecked: (path, text, expect, checks) => saveTextChecked(path, text, expect, checks),
  ask: (message) => ask(message, { title: 'Korvel', kind: 'warning' }),
  identity: fileIdentity,
  entry: (path) => fileEntry(path).catch(() => null),
  dialogAsksToReplace: inDesktopWindow(),
});

/**
 * Whether a write to `path` leaves the file at `open` as it is, though both name one file: the two are hard links, and
 * the write gives `path` a file of its own.
 */
async function leavesOpenFile(io: WriterIo, path: string, open: string): Promise<boolean> {
  const [written, kept] = await Promise.all([io.entry(path), io.entry(open)]);
  return written !== null && kept !== null && written !== kept;
}

/**
 * What names one file whatever its path says: its device and inode through links, bind mounts and hard links, or
 * its one name where no file stands yet; the path as it is where the host cannot answer.
 */
export async function fileIdentity(path: string): Promise<string> {
  try {
    return await hostFileIdentity(path);
  } catch {
    return path;
  }
}

/** A failure met while the file the user chose was looked at or written: the toast names that file. */
export class SaveTargetError extends Error {
  constructor(
    readonly path: string,
    cause: unknown,
  ) {
    super(errorText(cause), { cause });
    this.name = 'SaveTargetError';
  }
}

/** The path, with a failure while the file is looked at or written turned into one that names it. */
async function at<T>(path: string, step: () => Promise<T>): Promise<T> {
  try {
    return await step();
  } catch (e) {
    throw e instanceof HostStopped || e instanceof SaveTargetError ? e : new SaveTargetError(path, e);
  }
}

const fileName = (path: string) => lastPathComponent(path) || path;

/** The stamp a save expects where no file may stand yet, as the host takes it: the file must be a new one. */
export const NO_FILE = '';

export const changedOnDiskText = (path: string) =>
  `${fileName(path)} was changed by another program since it was opened. Replace it?`;
export const keptChangedText = (path: string) =>
  `Not saved: ${fileName(path)} stays as the other program wrote it. Save As keeps this document in another file.`;
export const otherNamesText = (path: string, others: number) => {
  const name = fileName(path);
  const one = others === 1;
  return `${name} is one file with ${one ? 'another name (a hard link)' : `${others} other names (hard links)`}. Saving gives ${name} a file of its own: ${one ? 'the other name keeps the version it has now and no longer follows' : 'the other names keep the version they have now and no longer follow'} ${name}. Save it?`;
};
export const keptLinkedText = (path: string) =>
  `Not saved: ${fileName(path)} and its other names keep the version they have. Save As keeps this document in another file.`;
export { existsText };
export const openInTabText = (path: string, dirty: boolean) =>
  dirty
    ? `${fileName(path)} is open in another tab, with unsaved changes. Replace the file? That tab keeps its changes, unsaved and without a file.`
    : `${fileName(path)} is open in another tab. Replace the file and close that tab?`;
/** The question of an export onto another name (a hard link) of a document's file, which keeps its version. */
export const hardLinkExportText = (path: string, open: string, here: boolean) => {
  const name = fileName(path);
  const openName = fileName(open);
  return here
    ? `${name} is another name (a hard link) of this document's file, ${openName}. The export gives ${name} a file of its own: ${openName} keeps the version it has, and stays this document's file. Export?`
    : `${name} is another name (a hard link) of ${openName}, open in another tab. The export gives ${name} a file of its own: ${openName} keeps the version it has, and its tab stays open. Export?`;
};
/** The open-tab question of an export onto the file of the document it exports. */
export const openInThisTabText = (path: string) =>
  `${fileName(path)} is this document's own file. Replace it with the export? The document stays open, unsaved and without a file.`;

/**
 * The saves whose answer never came (the host stopped), by tab, until the tab's next save of that file: the file
 * may hold their bytes, and is then the document's own version, not another program's. Only the digest of the
 * bytes is kept and sent, not a second copy of a large document.
 */
const unanswered = new Map<string, { path: string; sha256: Promise<string | null> }>();

/** The SHA-256 of the text's UTF-8 bytes in lower-case hex, as the host takes it; null where the page cannot hash. */
export async function sha256Hex(text: string): Promise<string | null> {
  try {
    const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
  } catch {
    return null;
  }
}

/** The writer of the active tab's document, for one save. */
export function documentWriter(io: WriterIo = hostIo()): DocumentWriter {
  const tab = useDocs.getState().active;
  // the tab whose file this save takes over (under that tab's name of it), once it is written
  let takeOver: { id: string; path: string } | null = null;
  // the chosen path is another name of the document's own file
  let ownUnderAnotherName: string | null = null;
  // the chosen file as it was when the user agreed to replace it (NO_FILE: none stood there)
  let chosen: { path: string; stamp: string } | null = null;
  return {
    async choose(dialog) {
      const answer = await io.saveDialog(dialog);
      const path = typeof answer === 'string' && answer ? answer : null;
      const ownPath = tabFile(tab)?.path;
      if (!path || path === ownPath) return path;
      if (isTemporaryName(path)) {
        useStore.getState().toast(temporaryNameText(path), 'error');
        return null;
      }
      return at(path, async () => {
        const identity = await io.identity(path);
        if (ownPath && identity === (await io.identity(ownPath))) {
          ownUnderAnotherName = path;
          return path;
        }
        const stamp = await io.fileStamp(path);
        const found = await tabOnFile(path, tab, io.identity);
        // a hard link of a file open in another tab: the save gives the chosen name a file of its own and asks
        // about the other names then; the other tab's file stays as it is, and so does the tab
        const other = found?.path && !(await leavesOpenFile(io, path, found.path)) ? found : null;
        if (other?.path) {
          if (!(await io.ask(openInTabText(path, other.dirty)))) return null;
          takeOver = { id: other.id, path: other.path };
        } else if (
          !io.dialogAsksToReplace &&
          stamp !== null &&
          // a file this document's unanswered save may have made is not asked about: the save compares it
          unanswered.get(tab)?.path !== path &&
          !(await io.ask(existsText(path)))
        )
          return null;
        chosen = { path, stamp: stamp ?? NO_FILE };
        return path;
      });
    },
    async write(path, text) {
      const own = tabFile(tab);
      // the document's own file is compared with what it read or wrote; another one with what it was when chosen
      let expect =
        own?.path === path || ownUnderAnotherName === path
          ? (own?.stamp ?? null)
          : chosen?.path === path
            ? chosen.stamp
            : NO_FILE;
      const lost = unanswered.get(tab);
      const sent = lost?.path === path ? await lost.sha256 : null;
      const checks: SaveChecks = sent ? { sentSha256: sent } : {};
      for (;;) {
        let saved: CheckedSave;
        try {
          saved = await at(path, () => io.saveTextChecked(path, text, expect, checks));
        } catch (e) {
          if (e instanceof HostStopped) {
            // made now, while whoever built the text still holds it
            const sha256 = await (typeof text === 'string' ? sha256Hex(text) : text.sha256());
            unanswered.set(tab, { path, sha256: Promise.resolve(sha256) });
          }
          throw e;
        }
        unanswered.delete(tab);
        if (saved.written) {
          noteTabStamp(tab, saved.stamp);
          break;
        }
        // each round asks about the version found, and a Yes replaces exactly that one
        const others = saved.otherNames ?? 0;
        if (!(await io.ask(others > 0 ? otherNamesText(path, others) : changedOnDiskText(path)))) {
          useStore.getState().toast(others > 0 ? keptLinkedText(path) : keptChangedText(path), 'error');
          return false;
        }
        expect = saved.found ?? NO_FILE;
        if (others > 0) checks.splitLinks = true;
        delete checks.sentSha256;
      }
      if (takeOver) letGoOfFile(takeOver.id, takeOver.path);
      return true;
    },
  };
}

/** A path an export may write, and what follows once it is written. */
export interface ExportTarget {
  path: string;
  /** The export is written: a document whose file it replaced lets go of it. */
  written(): void;
}

/**
 * The Save dialog of an export, then the questions its file needs: a file open as a document in any tab (this one
 * too) gets the open-tab question Save As asks, and No leaves it; another existing file gets the replace question
 * where the dialog does not ask itself. Null when the user stopped.
 */
export async function chooseExport(
  dialog: { title?: string; defaultPath?: string; filters?: DialogFilter[] },
  io: WriterIo = hostIo(),
): Promise<ExportTarget | null> {
  const answer = await io.saveDialog({ title: dialog.title ?? 'Export', defaultPath: '', filters: [], ...dialog });
  const path = typeof answer === 'string' && answer ? answer : null;
  if (!path) return null;
  const open = await tabOnFile(path, '', io.identity);
  const nothing = () => {};
  if (open) {
    const here = open.id === useDocs.getState().active;
    // Mended: an export onto a hard link of an open part was asked about as a replacement of that part's file and
    // closed its tab, while the export gave the link a new file and left the part's file as it was.
    if (open.path && (await leavesOpenFile(io, path, open.path))) {
      if (!(await io.ask(hardLinkExportText(path, open.path, here)))) return null;
      return { path, written: nothing };
    }
    if (!(await io.ask(here ? openInThisTabText(path) : openInTabText(path, open.dirty)))) return null;
    // the document of this tab stays, as the question said, also when the user parked it meanwhile
    return { path, written: () => (here ? loseTabFile : letGoOfFile)(open.id, open.path!) };
  }
  if (
    !io.dialogAsksToReplace &&
    (await at(path, () => io.fileStamp(path))) !== null &&
    !(await io.ask(existsText(path)))
  )
    return null;
  return { path, written: nothing };
}
