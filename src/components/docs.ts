// The document tabs: several documents open at once; only the active one lives in the stores, the others
// are parked as snapshots and swapped back in when their tab is chosen.
import { create } from 'zustand';
import { useStore, type StoreState } from '../model/store';
import { documentDataOf } from '../model/store/document';
import type { DocumentData, Feature, LenUnit } from '../model/types';
import { onlyPicksResolved } from '../model/store/follow';
import { commandChanged } from '../model/store/inPlace';
import {
  byLayer,
  liveView,
  useEnvironments,
  type DocumentFile,
  type DocumentKind,
  type DocumentShare,
  type EnvironmentId,
  type InPlaceWork,
  type Renamed,
} from '../environments/registry';
import { ask, hasKernel } from '../kernel/api';
import type { FeatureStatus } from '../kernel/bundle';

/** The part-store keys that belong to one document; everything else in the store belongs to the program. */
export const DOC_KEYS = [
  'docName',
  'path',
  'diskStamp',
  'dirty',
  'savedFeatures',
  'savedAt',
  'sidesOff',
  'features',
  'past',
  'future',
  'marker',
  'appearances',
  'hiddenBodies',
  'sheet',
  'motion',
  'material',
  'env',
  'result',
  'meshes',
  'baseMeshes',
  'showFlat',
  'units',
  // a changed command is parked with its document (an unchanged one is closed first, see the part modeller)
  'command',
] as const satisfies readonly (keyof StoreState)[];

export type DocKey = (typeof DOC_KEYS)[number];

/** A parked document. */
export interface Snap {
  store: Pick<StoreState, DocKey>;
  /** Each environment's parked share, by environment. */
  shares: Partial<Record<EnvironmentId, unknown>>;
  /** The 3D view's camera, or null. */
  view: unknown;
}

export interface DocTab {
  id: string;
  name: string;
  dirty: boolean;
  /** Null for the active tab, whose state is in the stores. */
  snap: Snap | null;
  /** The file an open is still reading into this tab: the tab is that file's already. */
  reading?: { path: string };
}

/** A kind of new document, as the environment that starts it names it ("part", "sheet", …). */
export type NewKind = string;

interface DocsState {
  tabs: DocTab[];
  active: string;
  /** The number of the next tab id; ids are never reused while the program runs. */
  next: number;
}

const firstTab = (): DocTab => ({ id: 'doc1', name: 'Part1', dirty: false, snap: null });

export const useDocs = create<DocsState>()(() => ({ tabs: [firstTab()], active: 'doc1', next: 2 }));

/** Back to the single start-up tab (the tests' fresh start). */
export function resetDocs(): void {
  useDocs.setState({ tabs: [firstTab()], active: 'doc1', next: 2 });
}

export const CAMERA_RESTORE_MS = 50;

// ---- the shares of the environments ----------------------------------------------------------------

/** Every environment's share of the document, the early ones first: closing their commands can change the part store. */
export function shares(): [EnvironmentId, DocumentShare][] {
  const all = byLayer().flatMap((env): [EnvironmentId, DocumentShare][] =>
    env.document ? [[env.id, env.document]] : [],
  );
  return [...all.filter(([, sh]) => sh.early), ...all.filter(([, sh]) => !sh.early)];
}

/** The open document's own file, when it is an environment's document rather than a part. */
export function openDocumentFile(): DocumentFile | null {
  for (const [, share] of shares()) if (share.file?.isOpen()) return share.file;
  return null;
}

/** The environment's file of its own kind of document whose files have this `format` key, open or not. */
export function documentFile(format: unknown): DocumentFile | null {
  return shares().find(([, share]) => share.file?.format === format)?.[1].file ?? null;
}

/** What the environments edit in place in the active document, the early shares' first. */
function inPlaceWork(): InPlaceWork[] {
  return shares().flatMap(([, share]) => (share.inPlace ? [share.inPlace] : []));
}

/** Whether the active document holds work edited in place that is not in it yet: it is unsaved while it does. */
export function editingInPlace(): boolean {
  return inPlaceWork().some((w) => w.held());
}

/**
 * Puts the active document's work edited in place into it, as parking it would, so that a save writes what the user
 * sees; the text of the first work that cannot go in now (nothing after it is touched), else null.
 */
export function settleInPlace(): string | null {
  for (const w of inPlaceWork()) {
    if (!w.held()) continue;
    const refused = w.settle();
    if (refused) return refused;
  }
  return null;
}

/** A kind of new document, from whichever environment starts it. */
function documentKind(kind: string): DocumentKind | undefined {
  for (const env of byLayer()) {
    const found = env.documentKinds?.[kind];
    if (found) return found;
  }
  return undefined;
}

// ---- parking and restoring -------------------------------------------------------------------------

/** Parks the active document: closes what is running in it, then takes its state. */
export function capture(): Snap {
  const parked: Snap['shares'] = {};
  const all = shares();
  // the early shares first: closing what runs in them can change what the part store shows
  for (const [id, share] of all) if (share.early) parked[id] = share.capture();
  const s = useStore.getState();
  const store = Object.fromEntries(DOC_KEYS.map((k) => [k, s[k]])) as Snap['store'];
  for (const [id, share] of all) if (!share.early) parked[id] = share.capture();
  const view = liveView('view');
  return { store, shares: parked, view: view ? view.camera() : null };
}

/** Puts a parked document back into the stores, with nothing selected and nothing running but what was parked. */
export function restore(snap: Snap): void {
  const all = shares();
  // the early shares first: whether the part store's rebuild runs can depend on them
  for (const [id, share] of all) if (share.early) share.restore(snap.shares[id] ?? null);
  useStore.getState().resumeDocument(snap.store);
  for (const [id, share] of all) if (!share.early) share.restore(snap.shares[id] ?? null);
  const saved = snap.view;
  if (saved != null) setTimeout(() => liveView('view')?.setCamera(saved), CAMERA_RESTORE_MS);
}

/** Starts an empty part named `name` in the stores. */
export function freshDoc(name: string): void {
  const all = shares();
  for (const [, share] of all) if (share.early) share.restore(null);
  useStore.getState().startBlank(name);
  for (const [, share] of all) if (!share.early) share.restore(null);
}

// ---- the tabs ----------------------------------------------------------------------------------------

/** The name a new document of the kind gets: its prefix and the smallest number no open tab uses. */
export function suggestName(kind: string): string {
  const prefix = documentKind(kind)?.prefix ?? 'Part';
  const used = new Set(useDocs.getState().tabs.map((t) => t.name));
  let n = 1;
  while (used.has(`${prefix}${n}`)) n++;
  return `${prefix}${n}`;
}

/** Parks the active tab in place (its snapshot taken), leaving the stores to the caller. */
function parkActive(): void {
  const snap = capture();
  useDocs.setState((d) => ({ tabs: d.tabs.map((t) => (t.id === d.active ? { ...t, snap } : t)) }));
}

/**
 * A new document in a tab of its own, started by the environment of its kind; a kind that works on the open
 * document (a drawing) opens no tab.
 */
export function newTab(kind: NewKind = 'part', name?: string, units?: LenUnit): void {
  const of = documentKind(kind);
  const refused = of?.unavailable?.();
  if (refused) {
    useStore.getState().toast(refused);
    return;
  }
  if (of?.ownTab === false) {
    of.start();
    return;
  }
  parkActive();
  const title = name?.trim() || suggestName(kind);
  useDocs.setState((d) => {
    const id = `doc${d.next}`;
    return {
      tabs: [...d.tabs, { id, name: title, dirty: false, snap: null }],
      active: id,
      next: d.next + 1,
    };
  });
  freshDoc(title);
  if (units) useStore.getState().initDocument({ units });
  of?.start();
}

/** What a save took of the part store: the feature list and file keys it wrote, and its save number. */
export interface Written {
  features: Feature[];
  data: DocumentData;
  at: number;
  /** The shares that went into the file, when not all of them (an assembly's file holds no meshes). */
  shares?: readonly EnvironmentId[];
  /** The part store's keys that went into the file, when not all of them (an assembly's file takes its units). */
  keys?: readonly (keyof DocumentData)[];
}

/**
 * Whether the part store's document changed since a save wrote `written` of it: its features beyond the names
 * and places its picks resolved to meanwhile (the file resolves to them again; `draftId` is a command's draft
 * being previewed), or any other of its keys in the file (units, material, appearances, hidden bodies, …).
 */
export function changedSinceWrite(
  written: Written,
  now: DocumentData,
  resolved: readonly FeatureStatus[] | undefined,
  draftId?: string,
): boolean {
  const held = written.keys;
  if ((!held || held.includes('features')) && !onlyPicksResolved(written.features, now.features, resolved, draftId))
    return true;
  const keys = new Set<string>(held ?? [...Object.keys(written.data), ...Object.keys(now)]);
  keys.delete('features');
  // the name is the one the file is saved under, which the save gives the document
  keys.delete('name');
  return [...keys].some((k) => !Object.is(written.data[k as keyof DocumentData], now[k as keyof DocumentData]));
}

/**
 * A parked tab's document was saved at `path`: it takes the file's name, and every share holds as saved what
 * the save wrote of it; the document is unsaved when anything changed while the file was written.
 */
export function markParkedSaved(tab: string, path: string, name: string, written: Written): void {
  const d = useDocs.getState();
  useDocs.setState({
    tabs: d.tabs.map((t) => {
      if (t.id !== tab || !t.snap) return t;
      const { store } = t.snap;
      const parked: Snap['shares'] = { ...t.snap.shares };
      const sidesOff: string[] = [];
      for (const [id, share] of shares()) {
        if (!share.parkedSaved || !(id in parked) || (written.shares && !written.shares.includes(id))) continue;
        const after = share.parkedSaved(parked[id], written.at);
        parked[id] = after.parked;
        if (after.changed) sidesOff.push(after.changed);
      }
      const partChanged = changedSinceWrite(written, documentDataOf(store), store.result?.features);
      const dirty = partChanged || sidesOff.length > 0;
      // a change that is no step of the feature history leaves no list to undo back to
      const savedFeatures = partChanged ? null : store.features;
      const saved = { path, docName: name, dirty, savedFeatures, savedAt: written.at, sidesOff };
      // a command parked with the document is still work the file does not hold
      const marked = dirty || commandChanged(store);
      return { ...t, name, dirty: marked, snap: { ...t.snap, shares: parked, store: { ...store, ...saved } } };
    }),
  });
}

export function switchTab(id: string): void {
  const d = useDocs.getState();
  const target = d.tabs.find((t) => t.id === id);
  if (id === d.active || !target?.snap) return;
  const snap = target.snap;
  parkActive();
  useDocs.setState((s) => ({ active: id, tabs: s.tabs.map((t) => (t.id === id ? { ...t, snap: null } : t)) }));
  restore(snap);
}

/**
 * `read` of the tab's document: a parked one is in the stores only for the moment and parked again as it was
 * (with the camera it was parked with, as it was never shown); the active tab stays the active one.
 */
export function readTab<T>(id: string, read: () => T): T {
  const d = useDocs.getState();
  const parked = d.tabs.find((t) => t.id === id)?.snap;
  if (id === d.active || !parked) return read();
  const back = d.active;
  switchTab(id);
  try {
    return read();
  } finally {
    switchTab(back);
    useDocs.setState((now) => ({
      tabs: now.tabs.map((t) => (t.id === id && t.snap ? { ...t, snap: { ...t.snap, view: parked.view } } : t)),
    }));
  }
}

/** Closes a tab, asking first inside the desktop program when it has unsaved changes. */
export async function closeTab(id: string, confirm: (message: string) => Promise<boolean> = askToClose): Promise<void> {
  const tab = useDocs.getState().tabs.find((t) => t.id === id);
  if (!tab) return;
  if (tab.dirty && hasKernel() && !(await confirm(`Close ${tab.name} without saving?`))) return;
  const d = useDocs.getState();
  const at = d.tabs.findIndex((t) => t.id === id);
  if (at < 0) return; // closed meanwhile
  if (id !== d.active) {
    useDocs.setState({ tabs: d.tabs.filter((t) => t.id !== id) });
    return;
  }
  const rest = d.tabs.filter((t) => t.id !== id);
  if (rest.length === 0) {
    const fresh = `doc${d.next}`;
    useDocs.setState({
      tabs: [{ id: fresh, name: 'Part1', dirty: false, snap: null }],
      active: fresh,
      next: d.next + 1,
    });
    freshDoc('Part1');
    return;
  }
  const next = rest[Math.min(at, rest.length - 1)];
  const snap = next.snap;
  useDocs.setState({ tabs: rest.map((t) => (t.id === next.id ? { ...t, snap: null } : t)), active: next.id });
  if (snap) restore(snap);
}

const askToClose = (message: string) => ask(message, { title: 'Korvel', kind: 'warning' });

/** The tab an open readied, and the tab that was active before it. */
export interface PreparedTab {
  id: string;
  /** The tab was made for the file (rather than an untouched one reused). */
  made: boolean;
  from: string;
}

/** Whether the open document is an untouched empty part, which a file may take over. */
function untouched(): boolean {
  const s = useStore.getState();
  return s.features.length === 0 && !s.dirty && !s.path && !openDocumentFile() && !editingInPlace();
}

/** Readies a tab for a file: an untouched empty part is reused, anything else gets a new tab. */
export function prepareTabForOpen(): PreparedTab {
  const d = useDocs.getState();
  const from = d.active;
  // a tab an open still reads into is that file's already
  if (untouched() && !d.tabs.some((t) => t.id === from && t.reading)) return { id: from, made: false, from };
  newTab('part');
  return { id: useDocs.getState().active, made: true, from };
}

/**
 * Makes the prepared tab the active one again once the file is read, whatever tab the user went to
 * meanwhile. A prepared tab that was closed, or that the user has started to work in, gives way to a new one:
 * a file never lands in anything but an untouched document.
 */
export function landInPreparedTab(tab: PreparedTab): void {
  const d = useDocs.getState();
  if (d.active !== tab.id && d.tabs.some((t) => t.id === tab.id)) switchTab(tab.id);
  if (useDocs.getState().active !== tab.id || !untouched()) prepareTabForOpen();
}

/** Removes a tab made for a file that could not be opened, back to the tab the open started from. */
export function dropPreparedTab(tab: PreparedTab): void {
  if (!tab.made) return;
  const d = useDocs.getState();
  const made = d.tabs.find((t) => t.id === tab.id);
  // a tab the user has started to work in meanwhile stays
  if (!made || made.dirty || (made.snap ? made.snap.store.features.length > 0 : !untouched())) return;
  if (d.active === tab.id && d.tabs.some((t) => t.id === tab.from)) switchTab(tab.from);
  void closeTab(tab.id, async () => true);
}

/**
 * Follows the part store and the work edited in place: the active tab shows the document's name, and the unsaved
 * mark while the document has unsaved changes or holds changed work in place.
 */
export function followActiveDocument(): () => void {
  const sync = () => {
    const { docName, dirty: changed } = useStore.getState();
    const dirty = changed || editingInPlace();
    const d = useDocs.getState();
    const tab = d.tabs.find((t) => t.id === d.active);
    if (tab && (tab.name !== docName || tab.dirty !== dirty)) {
      useDocs.setState({ tabs: d.tabs.map((t) => (t.id === d.active ? { ...t, name: docName, dirty } : t)) });
    }
  };
  // the environments come and go: their work in place is followed as they do
  let followed: InPlaceWork[] = [];
  let stops: (() => void)[] = [];
  const follow = () => {
    const now = inPlaceWork();
    if (now.length === followed.length && now.every((w, i) => w === followed[i])) return;
    stops.forEach((stop) => stop());
    followed = now;
    stops = now.map((w) => w.follow(sync));
    sync();
  };
  follow();
  sync();
  const stopStore = useStore.subscribe((s, prev) => {
    if (s.docName !== prev.docName || s.dirty !== prev.dirty) sync();
  });
  const stopEnvs = useEnvironments.subscribe((s, prev) => {
    if (s.envs !== prev.envs) follow();
  });
  return () => {
    stopEnvs();
    stopStore();
    stops.forEach((stop) => stop());
  };
}

/** Every share's keys of the active document's part file, written under the save number `at` when given. */
export function fileShares(at?: number, renamed?: Renamed): Record<string, unknown> {
  return Object.assign({}, ...shares().map(([, share]) => share.save?.(at, renamed) ?? {})) as Record<string, unknown>;
}

// ---- the tabs' files ---------------------------------------------------------------------------------

/** A tab's file as its document knows it: the path, the file's stamp when last read or written, the unsaved mark. */
export interface TabFile {
  id: string;
  name: string;
  path: string | null;
  stamp: string | null;
  dirty: boolean;
}

export function tabFile(id: string): TabFile | null {
  const t = useDocs.getState().tabs.find((x) => x.id === id);
  if (!t) return null;
  if (t.snap) return { id, name: t.name, path: t.snap.store.path, stamp: t.snap.store.diskStamp, dirty: t.dirty };
  const s = useStore.getState();
  return { id, name: t.name, path: s.path, stamp: s.diskStamp, dirty: t.dirty };
}

/** What names one file whatever its path says (the host's `fileIdentity`); the path itself where it cannot tell. */
export type FileIdentity = (path: string) => Promise<string>;

/**
 * The tab other than `except` whose document is the file at `path`, if any: under the same name, another name of
 * the same file (a symlink, a "../" detour, a hard link, a bind mount), or the file an open is still reading into it.
 */
export async function tabOnFile(path: string, except: string, identity: FileIdentity): Promise<TabFile | null> {
  return lookUp(path, identity(path), identity, except, (open) => open);
}

/** Where an open went: the tab that has its file already, or what `read` made of the tab readied for it. */
export type OpenTab<T> = { open: TabFile } | { reading: T };

/**
 * The tab of the file at `path` when one has it (open, or still reading it), else `read` of a tab readied for it,
 * started in the same step (before the stores' watchers run), the tab holding the file's path until
 * `doneReading`: a second open of the same file, however named, finds that tab. With no tab on any file the
 * answer comes at once, not as a promise.
 */
export function tabForOpen<T>(
  path: string,
  identity: FileIdentity,
  read: (tab: PreparedTab) => T,
): OpenTab<T> | Promise<OpenTab<T>> {
  const wanted = identity(path);
  const claim = (open: TabFile | null): OpenTab<T> => {
    if (open) return { open };
    // nothing waited since the look: no other open can have taken the file in between
    const prepared = prepareTabForOpen();
    useDocs.setState((d) => ({
      tabs: d.tabs.map((t) => (t.id === prepared.id ? { ...t, reading: { path } } : t)),
    }));
    return { reading: read(prepared) };
  };
  const first = lookUpNow(path, '', null, new Map());
  if ('open' in first) return claim(first.open);
  return lookUp(path, wanted, identity, '', claim);
}

type Reading = { id: string } & NonNullable<DocTab['reading']>;

/**
 * The tab other than `except` on the file at `path` (of identity `id`, when known), judged from the identities
 * `known` of the files tabs have or are reading; or the paths whose identity must be asked first. Identities are
 * asked afresh, never kept: another program's save gives a file a new inode, and a deleted file's inode may come
 * to another file.
 */
function lookUpNow(
  path: string,
  except: string,
  id: string | null,
  known: ReadonlyMap<string, string>,
): { open: TabFile | null } | { paths: string[] } {
  const others = useDocs.getState().tabs.filter((t) => t.id !== except);
  const saved = others.flatMap((t) => {
    const f = tabFile(t.id);
    return f?.path ? [f] : [];
  });
  const reading = others.flatMap((t): Reading[] => (t.reading ? [{ id: t.id, ...t.reading }] : []));
  const readingTab = (r: Reading) => ({ ...tabFile(r.id)!, path: r.path });
  const same = saved.find((f) => f.path === path);
  if (same) return { open: same };
  const sameRead = reading.find((r) => r.path === path);
  if (sameRead) return { open: readingTab(sameRead) };
  if (!saved.length && !reading.length) return { open: null };
  const paths = [...new Set([...saved.map((f) => f.path!), ...reading.map((r) => r.path)])].filter(
    (p) => !known.has(p),
  );
  if (id === null || paths.length) return { paths };
  const open = saved.find((f) => known.get(f.path!) === id);
  if (open) return { open };
  const read = reading.find((r) => known.get(r.path) === id);
  return { open: read ? readingTab(read) : null };
}

/**
 * `then` of the tab other than `except` on the file of identity `wanted`, called once the identities of every tab's
 * file at that moment are known (asked again while tabs took files meanwhile), in the same step as the last look:
 * what it does, it does on the tabs as they are.
 */
async function lookUp<T>(
  path: string,
  wanted: Promise<string>,
  identity: FileIdentity,
  except: string,
  then: (open: TabFile | null) => T,
): Promise<T> {
  const known = new Map<string, string>();
  let id: string | null = null;
  for (;;) {
    const now = lookUpNow(path, except, id, known);
    if ('open' in now) return then(now.open);
    const [mine, ids] = await Promise.all([wanted, Promise.all(now.paths.map(identity))]);
    id = mine;
    now.paths.forEach((p, i) => known.set(p, ids[i]));
  }
}

/** The open of the file at `path` ended: its tab has the file now, or never will. */
export function doneReading(path: string): void {
  useDocs.setState((d) => ({
    tabs: d.tabs.map((t) => (t.reading?.path === path ? { ...t, reading: undefined } : t)),
  }));
}

/** The tab's document just read or wrote its file, which is now what `stamp` says; also when the tab is parked. */
export function noteTabStamp(id: string, stamp: string | null): void {
  const d = useDocs.getState();
  if (d.active === id) {
    useStore.getState().noteDiskStamp(stamp);
    return;
  }
  useDocs.setState({
    tabs: d.tabs.map((t) =>
      t.id === id && t.snap ? { ...t, snap: { ...t.snap, store: { ...t.snap.store, diskStamp: stamp } } } : t,
    ),
  });
}

/**
 * Another tab's document took over this tab's file: a tab without changes closes; one with changes keeps them,
 * unsaved and without a file, so that its next save asks where to go instead of writing over the other's.
 */
export function letGoOfFile(id: string, path: string): void {
  const f = tabFile(id);
  // `path` is the tab's own name of the file: it may have moved to another file meanwhile
  if (!f || f.path !== path) return;
  if (!f.dirty) {
    void closeTab(id, async () => true);
    return;
  }
  loseTabFile(id, path);
}

/**
 * The tab's file became something else (another document's save, an export): the tab keeps its document, unsaved
 * and without a file, whether it is active or parked.
 */
export function loseTabFile(id: string, path: string): void {
  if (tabFile(id)?.path !== path) return;
  const d = useDocs.getState();
  if (d.active === id) {
    useStore.getState().loseFile();
    return;
  }
  const lost = { path: null, diskStamp: null, savedFeatures: null, dirty: true };
  useDocs.setState({
    tabs: d.tabs.map((t) =>
      t.id === id && t.snap ? { ...t, dirty: true, snap: { ...t.snap, store: { ...t.snap.store, ...lost } } } : t,
    ),
  });
}
