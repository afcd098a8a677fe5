// The assembly as a document: a new one, parking and restoring it with a tab, its file (save, open),
// and its linked part files (insert, check, update, break the link).
import { commandOf, environment, fileReaders, type DocumentWriter } from '../../environments/registry';
import { hasKernel, loadText, openDialog } from '../../kernel/api';
import { couldNotOpenText } from '../../model/partFile';
import { newId, useStore } from '../../model/store';
import { besideFile, nextSave } from '../../model/store/document';
import { onlyPicksResolved } from '../../model/store/follow';
import type { DocumentData, DrawingSheet, Feature } from '../../model/types';
import { drawOverlay } from '../hooks';
import {
  ASSEMBLY_FILTER,
  PART_FILTER,
  assemblyFileText,
  assemblyProblems,
  fileName,
  isAssemblyPath,
  readAssemblyFile,
} from '../types/file';
import {
  BREAK_LINK_TOAST,
  breakLink as unlinked,
  insertPart as inserted,
  outdatedComponents,
  outdatedToast,
  updateFromFile as updatedFromFile,
  type ReadText,
} from '../types/linked';
import { emptyAsmDoc, type AsmDoc } from '../types/records';
import { clearBakes } from './compose';
import { generation, newlyMissing, nextGeneration, stopAnimation, toast, useAsm, writtenAssembly } from './core';
import { writtenBack } from './edit';
import { cancelTool, commitAsm } from './history';
import { refresh } from './refresh';
import { committedDoc, emptyAsmState, type AsmSnapshot } from './state';
import { toolChanged } from './inPlace';
import { errorLine } from '../../lib/errors';

/** After a tab comes back, its linked files are compared a little later. */
export const RECHECK_MS = 300;
const FIT_AFTER_OPEN_MS = 900;
const FIT_AFTER_INSERT_MS = 400;

/** A fresh store holding this document (or none), with everything derived from the last one forgotten. */
function reset(doc: AsmDoc | null, keep: Partial<AsmSnapshot> = {}): void {
  stopAnimation();
  nextGeneration();
  clearBakes();
  useAsm.setState({ ...emptyAsmState(), doc, ...keep });
}

/** A new, empty assembly in the fresh tab, composed at once. */
export function initAssembly(): void {
  reset(emptyAsmDoc());
  useStore.getState().clearPart();
  refresh();
}

/**
 * What the document tab parks; a running animation stops first. A running command is cancelled, unless the user
 * changed what it would make: that is parked with the document, to run again when the tab comes back.
 */
export function snapAsm(): AsmSnapshot {
  stopAnimation();
  if (!toolChanged(useAsm.getState())) cancelTool();
  const s = useAsm.getState();
  return {
    tool: s.tool,
    doc: s.doc,
    editing: s.editing,
    past: s.past,
    future: s.future,
    results: s.results,
    status: s.status,
    outdated: s.outdated,
    savedDoc: s.savedDoc,
    savedAt: s.savedAt,
  };
}

/** Puts a parked assembly back, with the command parked with it; none (a part's tab) leaves the assembly. */
export function restoreAsm(snap: AsmSnapshot | null): void {
  if (!snap || !snap.doc) {
    reset(null);
    return;
  }
  reset(snap.doc, { ...snap });
  const gen = generation();
  // the part store is put back after this share: compose once it holds the tab's state again
  queueMicrotask(() => {
    if (generation() === gen && useAsm.getState().editing === null) refresh();
    else if (generation() === gen) drawOverlay();
  });
  setTimeout(() => {
    if (generation() === gen) void checkSources();
  }, RECHECK_MS);
}

/** The open assembly's file, the component edited in place written back first; null without an assembly. */
export function assemblyFile(name?: string, at?: number): string | null {
  const doc = writtenBack();
  if (!doc) return null;
  const part = useStore.getState();
  const drawings = (environment('drawing')?.document?.save?.(at).drawings ?? []) as DrawingSheet[];
  return assemblyFileText({ name: name ?? part.docName, units: part.units, doc, drawings });
}

/**
 * Saves the assembly through the shell's writer; false when the user cancelled or kept a file as it was. A write
 * failure is thrown to the caller.
 */
export async function saveAssembly(saveAs: boolean, writer: DocumentWriter): Promise<boolean> {
  if (!useAsm.getState().doc) return false;
  const part = useStore.getState();
  let path = part.path;
  if (!path || saveAs || !isAssemblyPath(path)) {
    path = await writer.choose({
      title: saveAs ? 'Save As' : 'Save',
      defaultPath: besideFile(part.path, `${part.docName}.korasm`),
      filters: [ASSEMBLY_FILTER],
    });
    if (!path) return false;
  }
  const name = fileName(path);
  const at = nextSave();
  const before = useStore.getState();
  const text = assemblyFile(name, at);
  if (text === null) return false;
  writtenAssembly.wrote(at, committedDoc(useAsm.getState()));
  const gen = generation();
  const tab = activeTab();
  const editing = useAsm.getState().editing;
  if (!(await writer.write(path, text))) return false;
  if (gen !== generation()) {
    // the part store shows the composed assembly; only a part edited in place goes into the file with it
    const keys: (keyof DocumentData)[] = editing === null ? ['units'] : ['units', 'features'];
    markParkedAssemblySaved(tab, path, {
      features: before.features,
      data: { ...before.documentData(), name },
      at,
      keys,
    });
    return true;
  }
  const now = useStore.getState();
  // a part edited in place and changed while the file was written stays unsaved
  const changed = !onlyPicksResolved(before.features, now.features, now.result?.features, now.command?.draft.id);
  now.markSaved(path, name, at);
  if (changed) useStore.getState().setDirty(true);
  return true;
}

/** Only the assembly and its drawings go into its file: the other shares' saved states are left as they were. */
const ASSEMBLY_SHARES = ['assembly', 'drawing'] as const;

/**
 * The assembly's tab was left while its file was written: the parked tab holds as saved what the save wrote
 * and stays unsaved when anything changed before it was left. A tab closed meanwhile has nothing to mark.
 */
function markParkedAssemblySaved(
  tab: string | null,
  path: string,
  written: { features: Feature[]; data: DocumentData; at: number; keys: (keyof DocumentData)[] },
): void {
  if (!tab) return;
  commandOf('docs.markParkedSaved')?.({ tab, path, written: { ...written, shares: ASSEMBLY_SHARES } });
}

/**
 * Opens a read assembly file as the document of the current (fresh) tab; a damaged file opens nothing.
 * Records that cannot be used (a joint or occurrence naming what does not exist, a joint type this program
 * does not know) are kept as they are, take no part in solving, and are named in one warning.
 */
export function loadAssembly(data: Record<string, unknown>, path: string): boolean {
  let file: ReturnType<typeof readAssemblyFile>;
  try {
    file = readAssemblyFile(data, path);
  } catch (e) {
    toast(couldNotOpenText(path, e), 'error');
    return false;
  }
  const problems = assemblyProblems(file.doc);
  reset(file.doc);
  useStore.getState().adoptDocument({ name: file.name, path, units: file.units });
  const first = file.drawings[0] as (DrawingSheet & { projection?: 'first' | 'third' }) | undefined;
  environment('drawing')?.document?.open?.({
    drawings: file.drawings,
    ...(first?.projection ? { projection: first.projection } : {}),
  });
  refresh();
  const gen = generation();
  setTimeout(() => {
    if (gen === generation()) useStore.getState().requestView('fit');
  }, FIT_AFTER_OPEN_MS);
  if (problems.length) toast(`${file.name} opened with records it cannot use: ${problems.join('; ')}`, 'error');
  void checkSources();
  return true;
}

/** Reads a linked file; the reads go through the core's text command. */
const read: ReadText = (path) => loadText(path);

/**
 * Compares the linked part files with the copies in the assembly. A changed file marks its component out of
 * date; a file that can no longer be read is named once, and the copy in the assembly serves meanwhile.
 */
export async function checkSources(readText: ReadText = read, desktop = hasKernel()): Promise<void> {
  const doc = useAsm.getState().doc;
  if (!doc || !desktop) return;
  const gen = generation();
  const missing: string[] = [];
  const readable: string[] = [];
  const reading: ReadText = async (path) => {
    try {
      const text = await readText(path);
      readable.push(path);
      return text;
    } catch (e) {
      missing.push(path);
      throw e;
    }
  };
  const outdated = await outdatedComponents(doc, reading);
  const now = useAsm.getState();
  if (gen !== generation() || now.doc !== doc) return;
  const before = now.outdated;
  useAsm.setState({ outdated });
  const text = outdatedToast(doc, outdated, before);
  if (text) toast(text);
  // a file that stays unreadable is named once a session, not on every return of the window's focus
  const fresh = newlyMissing(missing, readable);
  if (fresh.length) {
    const names = doc.components.filter((c) => c.source && fresh.includes(c.source.path)).map((c) => c.name);
    toast(`${names.join(', ')}: the part file cannot be read · the copy in the assembly is used`, 'error');
  }
}

/** The document tab that is active now, as the file operations show it. */
function activeTab(): string | null {
  return environment('files')?.state?.tabs.find((t) => t.active)?.id ?? null;
}

/** Brings the tab forward again; whether it exists and holds an assembly. */
function backToTab(id: string | null): boolean {
  const tabs = environment('files')?.state?.tabs ?? [];
  if (!id || !tabs.some((t) => t.id === id)) return false;
  commandOf('docs.switchTo')?.(id);
  return useAsm.getState().doc !== null;
}

/** Inserts a part file: another occurrence of a component linked to it, or a new linked component. */
export async function insertPart(path?: string, readText: ReadText = read): Promise<void> {
  if (!useAsm.getState().doc) return;
  if (!path) {
    if (!hasKernel()) {
      toast('Inserting parts needs the desktop app', 'error');
      return;
    }
    const chosen = await openDialog({ title: 'Insert', filters: [PART_FILTER] });
    path = Array.isArray(chosen) ? chosen[0] : (chosen ?? undefined);
    if (!path) return;
  }
  const gen = generation();
  const tab = activeTab();
  let text: string;
  try {
    text = await readText(path);
  } catch (e) {
    toast(`Could not read ${path}: ${errorLine(e)}`, 'error');
    return;
  }
  // the part goes into the assembly it was chosen for, also when another tab came forward meanwhile
  if (gen !== generation() && !backToTab(tab)) {
    toast(`${fileName(path)} was not inserted: its assembly was closed`, 'error');
    return;
  }
  const doc = useAsm.getState().doc;
  if (!doc) return;
  let made: ReturnType<typeof inserted>;
  try {
    const boxes = (useStore.getState().result?.bodies ?? []).map((b) => b.bbox);
    made = inserted(doc, path, text, newId, boxes, fileReaders());
  } catch (e) {
    toast(`Insert failed: ${errorLine(e)}`, 'error');
    return;
  }
  commitAsm(made.doc);
  useAsm.setState({ sel: [{ kind: 'occ', id: made.occurrence.id }] });
  toast(made.toast);
  if (doc.occurrences.length === 0) {
    setTimeout(() => {
      if (gen === generation()) useStore.getState().requestView('fit');
    }, FIT_AFTER_INSERT_MS);
  }
}

/** Updates linked components from their files (the given ones, else every out-of-date one); one undo step. */
export async function updateFromFile(ids?: string[], readText: ReadText = read): Promise<void> {
  const s = useAsm.getState();
  if (!s.doc) return;
  const gen = generation();
  const doc = s.doc;
  const res = await updatedFromFile(doc, ids ?? s.outdated, readText, fileReaders());
  for (const f of res.failures) toast(f, 'error');
  const now = useAsm.getState();
  if (gen !== generation() || now.doc !== doc) return;
  if (res.updated.length) {
    commitAsm(res.doc);
    useAsm.setState({ outdated: useAsm.getState().outdated.filter((id) => !res.updated.includes(id)) });
  }
  if (res.toast && (res.updated.length || !res.failures.length)) toast(res.toast);
}

/** Cuts a component loose from its file; one undo step. */
export function breakLink(compId: string): void {
  const s = useAsm.getState();
  if (!s.doc || !s.doc.components.some((c) => c.id === compId && c.source)) return;
  commitAsm(unlinked(s.doc, compId));
  useAsm.setState({ outdated: useAsm.getState().outdated.filter((id) => id !== compId) });
  toast(BREAK_LINK_TOAST);
}
