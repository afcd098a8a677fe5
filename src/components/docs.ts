// The document tabs: several documents open at once; only the active one lives in the stores, the others
// are parked as snapshots and swapped back in when their tab is chosen.
import { create } from 'zustand';
import { useStore, type StoreState } from '../model/store';
import { IDLE } from '../model/store/document';
import type { DrawingSheet, LenUnit } from '../model/types';
import { serializeMeshes, type MeshEntryLike } from '../mesh/codec';
import { environment, useEnvironments, type DocumentShare, type EnvironmentId } from '../environments/registry';
import { ask, hasKernel } from '../kernel/api';

/** The part-store keys that belong to one document; everything else in the store belongs to the program. */
export const DOC_KEYS = [
  'docName',
  'path',
  'dirty',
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
}

export type NewKind = 'part' | 'sheet' | 'mesh' | 'drawing' | 'assembly';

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
  held.drawings = [];
  held.meshes = [];
}

// ---- the 3D view ------------------------------------------------------------------------------------

/** What the document tabs and Save Render need of the 3D view. */
export interface ViewHooks {
  /** The camera as the view saves it, to be handed back to `setCamera`; null without a view. */
  camera(): unknown;
  setCamera(camera: unknown): void;
  /** The view as a PNG picture in data-URL form; null without a view. */
  picture(): string | null;
}
let view: ViewHooks | null = null;

/** How the tabs and Save Render reach the 3D view. */
export function setViewHooks(hooks: ViewHooks | null): void {
  view = hooks;
}
export function viewHooks(): ViewHooks | null {
  return view;
}

export const CAMERA_RESTORE_MS = 50;

// ---- the shares of the environments ----------------------------------------------------------------

// The drawing's sheets and the mesh bodies are kept here while no environment of theirs takes them, so a
// part file opened and saved again never loses them.
const held: { drawings: DrawingSheet[]; meshes: MeshEntryLike[] } = { drawings: [], meshes: [] };

const heldDrawings: DocumentShare = {
  capture: () => held.drawings,
  restore: (parked) => {
    held.drawings = (parked as DrawingSheet[] | null) ?? [];
  },
  save: () => ({ drawings: held.drawings }),
  open: (file) => {
    held.drawings = file.drawings;
  },
};

const heldMeshes: DocumentShare = {
  capture: () => held.meshes,
  restore: (parked) => {
    held.meshes = (parked as MeshEntryLike[] | null) ?? [];
  },
  save: () => ({ meshes: serializeMeshes(held.meshes) }),
  open: (file) => {
    held.meshes = file.meshes;
  },
};

/** Every share of the document, the assembly's first: closing its command can change the part store. */
export function shares(): [EnvironmentId, DocumentShare][] {
  const envs = useEnvironments.getState().envs;
  const out: [EnvironmentId, DocumentShare][] = [];
  const asm = envs.assembly?.document;
  if (asm) out.push(['assembly', asm]);
  out.push(['drawing', envs.drawing?.document ?? heldDrawings]);
  out.push(['mesh', envs.mesh?.document ?? heldMeshes]);
  for (const [id, env] of Object.entries(envs) as [EnvironmentId, { document?: DocumentShare }][]) {
    if (env.document && id !== 'assembly' && id !== 'drawing' && id !== 'mesh') out.push([id, env.document]);
  }
  return out;
}

/** The open assembly's file operations, when the open document is an assembly at its top level. */
export function openAssembly() {
  const a = environment('assembly')?.document?.assembly;
  return a?.isOpen() ? a : null;
}

// ---- parking and restoring -------------------------------------------------------------------------

/** Parks the active document: closes what is running in it, then takes its state. */
export function capture(): Snap {
  const parked: Snap['shares'] = {};
  const all = shares();
  // the assembly first: closing its command can change what the part store shows
  for (const [id, share] of all) if (id === 'assembly') parked[id] = share.capture();
  if (useStore.getState().mode === 'sketch') useStore.getState().finishSketch();
  if (useStore.getState().command) useStore.getState().cancelCommand();
  if (useStore.getState().pickingSketchPlane) useStore.setState({ pickingSketchPlane: false, showOriginPlanes: false });
  const s = useStore.getState();
  const store = Object.fromEntries(DOC_KEYS.map((k) => [k, s[k]])) as Snap['store'];
  for (const [id, share] of all) if (id !== 'assembly') parked[id] = share.capture();
  return { store, shares: parked, view: view ? view.camera() : null };
}

/** Puts a parked document back into the stores, with nothing running and nothing selected. */
export function restore(snap: Snap): void {
  const all = shares();
  // the assembly first: whether the part store's rebuild runs depends on it
  for (const [id, share] of all) if (id === 'assembly') share.restore(snap.shares[id] ?? null);
  useStore.setState({ ...snap.store, ...IDLE, showOriginPlanes: false });
  for (const [id, share] of all) if (id !== 'assembly') share.restore(snap.shares[id] ?? null);
  const saved = snap.view;
  if (saved != null) setTimeout(() => view?.setCamera(saved), CAMERA_RESTORE_MS);
}

/** Starts an empty part named `name` in the stores. */
export function freshDoc(name: string): void {
  const all = shares();
  for (const [id, share] of all) if (id === 'assembly') share.restore(null);
  useStore.getState().newDocument();
  useStore.setState({ docName: name, result: null, resultDraft: null, meshes: [], baseMeshes: null });
  for (const [id, share] of all) if (id !== 'assembly') share.restore(null);
}

// ---- the tabs ----------------------------------------------------------------------------------------

const PREFIX: Record<NewKind, string> = {
  part: 'Part',
  sheet: 'SheetMetal',
  mesh: 'Scan',
  drawing: 'Part',
  assembly: 'Assembly',
};

/** The name a new document of the kind gets: its prefix and the smallest number no open tab uses. */
export function suggestName(kind: string): string {
  const prefix = PREFIX[kind as NewKind] ?? 'Part';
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

/** A new document in a tab of its own; a drawing opens no tab but the drawing of the open document. */
export function newTab(kind: NewKind = 'part', name?: string, units?: LenUnit): void {
  if (kind === 'drawing') {
    if (environment('assembly')?.state?.inPlace) environment('assembly')?.document?.assembly?.leaveInPlace();
    useStore.getState().setEnv('drawing');
    return;
  }
  if (kind === 'assembly' && !environment('assembly')?.document?.assembly) {
    useStore.getState().toast('Assembly Design is not available in this version yet');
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
  if (units) useStore.setState({ units });
  if (kind === 'sheet') useStore.getState().setEnv('sheet');
  else if (kind === 'mesh') useStore.getState().setEnv('mesh');
  else if (kind === 'assembly') environment('assembly')?.document?.assembly?.start();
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

/** Readies a tab for a file: an untouched empty part is reused, anything else gets a new tab. */
export function prepareTabForOpen(): void {
  const s = useStore.getState();
  const untouched = s.features.length === 0 && !s.dirty && !s.path && !openAssembly();
  if (!untouched) newTab('part');
}

/** Follows the part store: the active tab shows the document's name and unsaved mark. */
export function followActiveDocument(): () => void {
  const sync = () => {
    const { docName, dirty } = useStore.getState();
    const d = useDocs.getState();
    const tab = d.tabs.find((t) => t.id === d.active);
    if (tab && (tab.name !== docName || tab.dirty !== dirty)) {
      useDocs.setState({ tabs: d.tabs.map((t) => (t.id === d.active ? { ...t, name: docName, dirty } : t)) });
    }
  };
  sync();
  return useStore.subscribe((s, prev) => {
    if (s.docName !== prev.docName || s.dirty !== prev.dirty) sync();
  });
}

/** The saved drawing sheets and mesh bodies of the active document, for its part file. */
export function fileShares(): { drawings: DrawingSheet[]; meshes: ReturnType<typeof serializeMeshes> } {
  let drawings: DrawingSheet[] = [];
  let meshes: ReturnType<typeof serializeMeshes> = [];
  for (const [, share] of shares()) {
    const saved = share.save?.();
    if (saved?.drawings) drawings = saved.drawings;
    if (saved?.meshes) meshes = saved.meshes;
  }
  return { drawings, meshes };
}
