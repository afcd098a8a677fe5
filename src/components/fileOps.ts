// The File menu's operations: new, open, save, save as, import, export and save render, through the
// host's native dialogs and the core's file, export and Inventor commands.
import { useStore } from '../model/store';
import { besideFile, nextSave } from '../model/store/document';
import { openPartFile, saveErrorText, savePartFile, type FileCommands } from '../model/partFileOps';
import type { BodyInfo } from '../kernel/bundle';
import {
  appQuit,
  chooseInPage,
  convertInventor,
  fileStamp,
  hasKernel,
  loadText,
  openDialog,
  saveBase64,
  saveText,
  type DialogFilter,
} from '../kernel/api';
import { exportModel } from '../kernel/rebuild';
import { appearance, bodyLook } from '../model/appearances';
import { useShellUi } from './shellUi';
import {
  changedSinceWrite,
  documentFile,
  dropPreparedTab,
  fileShares,
  freshDoc,
  landInPreparedTab,
  markParkedSaved,
  noteTabStamp,
  openDocumentFile,
  doneReading,
  settleInPlace,
  shares,
  switchTab,
  tabFile,
  tabForOpen,
  useDocs,
  type PreparedTab,
  type Written,
} from './docs';
import { documentFormats, fileReaders, liveView } from '../environments/registry';
import { stepFileProblem } from './stepFile';
import { chooseExport, documentWriter, fileIdentity, SaveTargetError } from './documentWrite';
import { readPartFileAt } from './partFileReader';
import { closeText, partTextFor } from './partFileSave';
import type { DocumentData } from '../model/types';
import { grouped } from '../model/units';
import { errorText } from '../lib/errors';
import { baseName, lastPathComponent } from '../lib/paths';
import { exportingProgress, progressLine } from './progressLine';

export const OPEN_FILTERS: DialogFilter[] = [
  { name: 'Korvel Part, Assembly or Inventor file', extensions: ['korvel', 'korasm', 'ipt', 'iam', 'IPT', 'IAM'] },
  { name: 'Korvel Part', extensions: ['korvel'] },
  { name: 'Korvel Assembly', extensions: ['korasm'] },
];
export const PART_FILTERS: DialogFilter[] = [{ name: 'Korvel Part', extensions: ['korvel'] }];
export const IMPORT_FILTERS: DialogFilter[] = [
  { name: 'STEP or Inventor', extensions: ['step', 'stp', 'ipt', 'iam', 'STEP', 'STP', 'IPT', 'IAM'] },
  { name: 'STEP', extensions: ['step', 'stp', 'STEP', 'STP'] },
  { name: 'Autodesk Inventor (needs Inventor on Windows)', extensions: ['ipt', 'iam', 'IPT', 'IAM'] },
];
export type ExportFormat = 'step' | 'iges' | 'stl';
export const EXPORT_FILTERS: Record<ExportFormat, { filter: DialogFilter; ext: string }> = {
  step: { filter: { name: 'STEP', extensions: ['step', 'stp'] }, ext: 'step' },
  iges: { filter: { name: 'IGES', extensions: ['igs', 'iges'] }, ext: 'igs' },
  stl: { filter: { name: 'STL', extensions: ['stl'] }, ext: 'stl' },
};
export const RENDER_FILTERS: DialogFilter[] = [{ name: 'PNG image', extensions: ['png'] }];

export const IMPORT_FIT_MS = 600;
const INVENTOR = /\.(ipt|iam)$/i;

const toast = (text: string, level: 'info' | 'error' = 'info') => useStore.getState().toast(text, level);
const fitLater = (ms: number) => setTimeout(() => useStore.getState().requestView('fit'), ms);

/** Whether the page runs in the desktop program; says so when it does not. */
export function needKernel(): boolean {
  if (hasKernel()) return true;
  toast('Opening and saving files needs the Korvel desktop program', 'error');
  return false;
}

/** A dialog's answer as one path; cancelling or choosing several ends the operation. */
const onePath = (answer: unknown): string | null => (typeof answer === 'string' && answer ? answer : null);

const files: FileCommands = { loadText, saveText, readPart: readPartFileAt };

const MB = 1024 * 1024;

/**
 * The status line while a file opens: "Opening NAME… 42 %" as its bytes arrive (their count without a
 * total), then "Opening NAME…" while it is read.
 */
function openingProgress(name: string): { arrived(bytes: number, total: number | null): void; done(): void } {
  const line = progressLine(`Opening ${name}…`);
  return {
    arrived(bytes, total) {
      line.set(
        total === null
          ? `Opening ${name}… ${grouped(Math.floor(bytes / MB))} MB`
          : bytes < total
            ? `Opening ${name}… ${Math.floor((100 * bytes) / total)} %`
            : `Opening ${name}…`,
      );
    },
    done: line.done,
  };
}

/** The status line while a part is saved: "Saving NAME… 42 %" as its arrays are written out, then "Saving NAME…". */
function savingProgress(name: string): { encoded(done: number, total: number): void; done(): void } {
  const line = progressLine(`Saving ${name}…`);
  return {
    encoded(done, total) {
      line.set(done < total ? `Saving ${name}… ${Math.floor((100 * done) / total)} %` : `Saving ${name}…`);
    },
    done: line.done,
  };
}

export function newDoc(): void {
  useShellUi.getState().set({ newDialog: true });
}

export async function openDoc(): Promise<void> {
  if (!needKernel()) return;
  const path = onePath(await openDialog({ title: 'Open', filters: OPEN_FILTERS }));
  if (path) await openPathInTab(path);
}

/**
 * Opens a part, assembly or Inventor file in a tab of its own (or brings its tab forward). The file lands in
 * the tab readied for it, even when the user went to another tab while it was read; a file that cannot be
 * opened takes that tab away again.
 */
export async function openPathInTab(path: string): Promise<void> {
  if (!needKernel()) return;
  if (useStore.getState().path === path) return;
  // the file under any other name (a symlink, a "../" detour, a hard link, a bind mount) is the same document,
  // also while an earlier open still reads it: its tab comes forward
  const lookedUp = tabForOpen(path, fileIdentity, (tab) => openInTab(path, tab));
  const found = lookedUp instanceof Promise ? await lookedUp : lookedUp;
  if ('open' in found) {
    if (found.open.id !== useDocs.getState().active) switchTab(found.open.id);
    return;
  }
  try {
    await found.reading;
  } finally {
    doneReading(path);
  }
}

async function openInTab(path: string, tab: PreparedTab): Promise<void> {
  if (INVENTOR.test(path)) {
    const step = await inventorToStep(path);
    if (!step) {
      dropPreparedTab(tab);
      return;
    }
    landInPreparedTab(tab);
    freshDoc(baseName(path) || 'Part');
    useStore.getState().addImport(step);
    fitLater(IMPORT_FIT_MS);
    return;
  }
  // asked before the read (the host answers file commands in order): a change while the file is read then
  // shows as a change at the next save
  const stamping = fileStamp(path).catch(() => null);
  let landed: string | null = null;
  const progress = openingProgress(lastPathComponent(path) || path);
  const outcome = await openPartFile(
    path,
    files,
    {
      arrived: progress.arrived,
      land: () => {
        landInPreparedTab(tab);
        return true;
      },
      loadDocument: (doc, at) => {
        useStore.getState().loadDocument(doc, at);
        if (at) landed = useDocs.getState().active;
      },
      loadShares: (file) => {
        for (const [, share] of shares()) share.open?.(file);
      },
      // the part file hands on only the formats of the registered documents' files
      loadDocumentFile: (data, at) => {
        const opened = documentFile(data.format)?.open(data, at) ?? false;
        if (opened) landed = useDocs.getState().active;
        return opened;
      },
      toast,
      fit: () => useStore.getState().requestView('fit'),
    },
    fileReaders(),
    documentFormats(),
  ).finally(progress.done);
  if (outcome === 'failed') dropPreparedTab(tab);
  const stamp = await stamping;
  if (landed && tabFile(landed)?.path === path) noteTabStamp(landed, stamp);
}

/** Saves the active document; Save As, or a document without a path, asks where. */
export async function saveDoc(saveAs = false): Promise<void> {
  if (!needKernel()) return;
  // what is edited in place (an open sketch, a form) goes into the document first, so the file holds what the
  // user sees; what cannot go in now stops the save with its reason, and nothing older is written as saved
  const shown = useStore.getState().message;
  const refused = settleInPlace();
  if (refused) {
    toast(refused, 'error');
    return;
  }
  // what went wrong as the work went in (a sketch whose profiles could not be found) is still said with the save
  const told = useStore.getState().message;
  const trouble = told !== shown && told?.level === 'error' ? told.text : null;
  const toastSaved = () => (trouble ? toast(`Saved  ·  ${trouble}`, 'error') : toast('Saved'));
  const asm = openDocumentFile();
  const writer = documentWriter();
  if (asm) {
    try {
      if (await asm.save(saveAs, writer)) toastSaved();
    } catch (e) {
      toast(saveErrorText(e, e instanceof SaveTargetError ? e.path : (useStore.getState().path ?? '')), 'error');
    }
    return;
  }
  const s = useStore.getState();
  let path = s.path;
  if (!path || saveAs) {
    try {
      path = await writer.choose({
        title: saveAs ? 'Save As' : 'Save',
        defaultPath: besideFile(s.path, `${s.docName}.korvel`),
        filters: PART_FILTERS,
      });
    } catch (e) {
      // a failure while the chosen file was looked at names that file, not the document's own
      toast(saveErrorText(e, e instanceof SaveTargetError ? e.path : (s.path ?? '')), 'error');
      return;
    }
    if (!path) return;
  }
  const tab = useDocs.getState().active;
  // a file saved under a new name takes that name; a plain save keeps the one the document has
  const saved = writtenAs(path, saveAs || path !== s.path);
  const progress = savingProgress(lastPathComponent(path) || path);
  try {
    // false: the user kept a file another program changed, and the document stays unsaved
    const build = (data: DocumentData, keys: Readonly<Record<string, unknown>>) =>
      partTextFor(data, keys, progress.encoded);
    const renamed = saved.data.name !== s.docName ? { from: s.docName, to: saved.data.name } : undefined;
    const keys = fileShares(saved.at, renamed);
    if (!(await savePartFile(path, saved.data, keys, writer.write, build, closeText))) return;
  } catch (e) {
    // the document keeps its unsaved mark and its old path
    toast(saveErrorText(e, path), 'error');
    return;
  } finally {
    progress.done();
  }
  markSaved(tab, path, saved);
  toastSaved();
}

/** The name a part saved at `path` takes, as its tab shows it: the file's base name. */
const savedName = (path: string) => baseName(path, /\.korvel$/i);

/** What a save of the active part to `path` writes: a file saved under a new name holds that name. */
function writtenAs(path: string, renamed: boolean): Written {
  const now = useStore.getState();
  const data = now.documentData();
  return { features: now.features, data: renamed ? { ...data, name: savedName(path) } : data, at: nextSave() };
}

/**
 * Gives the saved document its path and name, and clears its unsaved mark unless it changed while the
 * file was written, also when its tab was parked meanwhile. The names and places a rebuild resolved the
 * picks to meanwhile are no change: the file resolves to them again.
 */
function markSaved(tab: string, path: string, written: Written): void {
  const d = useDocs.getState();
  if (d.active === tab) {
    const now = useStore.getState();
    const changed = changedSinceWrite(written, now.documentData(), now.result?.features, now.command?.draft.id);
    now.markSaved(path, written.data.name, written.at);
    if (changed) useStore.getState().setDirty(true);
    return;
  }
  markParkedSaved(tab, path, written.data.name, written);
}

/**
 * Imports a STEP file, or an Inventor file converted first, as an import feature at the marker. A chosen file
 * that is not STEP (an IGES or STL file under any name) is refused before anything is added.
 */
export async function importStep(): Promise<void> {
  if (!needKernel()) return;
  const path = onePath(await openDialog({ title: 'Import', filters: IMPORT_FILTERS }));
  if (!path) return;
  if (!INVENTOR.test(path)) {
    const problem = await stepFileProblem(path);
    if (problem) {
      toast(problem, 'error');
      return;
    }
  }
  const step = INVENTOR.test(path) ? await inventorToStep(path) : path;
  if (!step) return;
  useStore.getState().addImport(step);
  fitLater(IMPORT_FIT_MS);
}

/** The bodies' export colours: each body's appearance colour as [r, g, b] in 0..1, or null without one. */
export function exportColors(
  table: Readonly<Record<string, string>>,
  bodies: readonly Pick<BodyInfo, 'key'>[],
): ([number, number, number] | null)[] {
  return bodies.map((_, i) => {
    const id = bodyLook(table, bodies, i);
    if (id === undefined) return null;
    const c = appearance(id).color;
    return [((c >> 16) & 0xff) / 255, ((c >> 8) & 0xff) / 255, (c & 0xff) / 255];
  });
}

export async function exportAs(format: ExportFormat): Promise<void> {
  if (!needKernel()) return;
  const asm = openDocumentFile();
  if (asm) {
    if (format === 'step') await asm.exportStep();
    else toast(`${format.toUpperCase()} export works on parts: export STEP for the assembly`, 'error');
    return;
  }
  const s = useStore.getState();
  const { filter, ext } = EXPORT_FILTERS[format];
  // a document without solid bodies (a scan) exports its own triangles as STL
  const meshes = format === 'stl' && !s.result?.bodies.length ? ownStl() : null;
  const target = await chooseExport({
    title: `Export ${format.toUpperCase()}`,
    defaultPath: besideFile(s.path, `${meshes?.name || s.docName}.${ext}`),
    filters: [filter],
  });
  if (!target) return;
  const { path } = target;
  const now = useStore.getState();
  const bodies = now.result?.bodies ?? [];
  const progress = exportingProgress(lastPathComponent(path) || path, path);
  try {
    if (meshes) await saveBase64(path, meshes.base64);
    else
      await exportModel(now.features, path, format, {
        name: now.docName,
        names: bodies.map((_, i) => `Body${i + 1}`),
        colors: exportColors(now.appearances, bodies),
      });
    progress.done();
    target.written();
    toast(`Exported ${lastPathComponent(path)}`);
  } catch (e) {
    progress.done();
    toast(`Export failed: ${errorText(e)}`, 'error');
  }
}

/** The triangles an environment's share of the document holds (a scan's meshes), as one STL. */
function ownStl(): { name: string; base64: string } | null {
  for (const [, share] of shares()) {
    const stl = share.stl?.();
    if (stl) return stl;
  }
  return null;
}

/** Saves the 3D view as a PNG picture. */
export async function saveRender(): Promise<void> {
  if (!needKernel()) return;
  const picture = liveView('view')?.picture() ?? null;
  if (!picture) {
    toast('Save Render needs the 3D view', 'error');
    return;
  }
  const data = picture.replace(/^data:[^,]*,/, '');
  const target = await chooseExport({
    title: 'Save Render',
    defaultPath: besideFile(useStore.getState().path, `${useStore.getState().docName}.png`),
    filters: RENDER_FILTERS,
  });
  if (!target) return;
  const { path } = target;
  try {
    await saveBase64(path, data);
    target.written();
    toast(`Saved ${lastPathComponent(path)}`);
  } catch (e) {
    toast(saveErrorText(e, path), 'error');
  }
}

/** Converts an Inventor file to STEP through the core; the STEP path, or null after an error toast. */
export async function inventorToStep(path: string): Promise<string | null> {
  const name = lastPathComponent(path);
  toast(`Opening ${name} with Autodesk Inventor...`);
  try {
    const step = await convertInventor(path);
    toast(`${name} converted with Inventor`);
    return step;
  } catch (e) {
    toast(errorText(e), 'error');
    return null;
  }
}

/** What to do with unsaved documents when the window closes. */
export type CloseAnswer = 'save' | 'discard' | 'cancel';

const askBeforeClosing = (message: string): Promise<CloseAnswer> =>
  chooseInPage<CloseAnswer>(
    { title: 'Korvel', message, level: 'warning' },
    [
      { label: 'Cancel', answer: 'cancel' },
      { label: 'Discard', answer: 'discard' },
      { label: 'Save', answer: 'save', primary: true },
    ],
    'close-ask',
  );

/**
 * The window's close with unsaved documents: one question for all of them. Save saves each in turn and
 * closes only when every one was saved; Discard closes at once; Cancel keeps the window open.
 */
export async function closeWindow(
  ask: (message: string) => Promise<CloseAnswer> = askBeforeClosing,
  quit: () => Promise<void> = appQuit,
): Promise<void> {
  const unsaved = useDocs.getState().tabs.filter((t) => t.dirty);
  if (unsaved.length) {
    const names = unsaved.map((t) => t.name).join(', ');
    const answer = await ask(`Save the changes to ${names} before closing?`);
    if (answer === 'cancel') return;
    if (answer === 'save') {
      // the work in place of the document in front goes into it before a switch to another parks it, which would
      // end a running command; what cannot go in keeps the window
      const refused = settleInPlace();
      if (refused) {
        toast(refused, 'error');
        return;
      }
      for (const { id } of unsaved) {
        if (!useDocs.getState().tabs.some((t) => t.id === id)) continue;
        switchTab(id);
        await saveDoc(false);
        // a cancelled, refused or failed save keeps the window, with the document still to be saved in front
        if (useDocs.getState().tabs.find((t) => t.id === id)?.dirty) return;
      }
    }
  }
  await quit();
}
