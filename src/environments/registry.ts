// The environments that plug into the shell, kept in one store so the shell redraws when one arrives or changes.
//
// Every environment (the part modeller, the sketch editor, drawings, assemblies, form, mesh, the render studio,
// file operations and document tabs, the updater) registers one object from its own module; the shell
// (keys, history, ribbon, layout, document tabs) only reads this registry and names none of them.
//   registerEnvironment({ id, layer?, isOpen?, state?, track?, ribbon?, keys?, keyRank?, history?, columns?, browser?,
//     panel?, pointer?, overlay?, viewOverlay?, viewHint?, commands?, document?, documentKinds? }) → unregister
//   updateEnvironment(id, patch)   e.g. { state: { hasSelection: true } }; the shell redraws
//   patchState(id, patch)          merges into its state, e.g. { open: true }
//   environment(id) / useEnvironment(id)   a read now / a read that redraws the component
//   commandOf(id)                  the registered runner of a command id, or undefined
//   openEnvironments(t)            the registered environments open at shell state t, topmost first
// An environment declares its id, its state and its commands' arguments where it lives, by merging into
// `EnvironmentStates` and `CommandArgs` (./ids).
// - `layer`: the order between environments: the ribbon's tab lists are made lowest layer first, and the
//   topmost open environment that has one gives the history Ctrl+Z reaches and each of the main area's
//   `columns` (a workspace over all of it, or browser, timeline and right panel).
// - `browser`, `panel`, `startHint`: its own side views, which the environment hosting it places (the part's
//   browser shows the mesh's folder and, in an empty part, the mesh's hint; the part's property panel shows the
//   form's and the mesh's panels).
// - `isOpen`: whether the environment is open at a shell state (its history, views and pointer apply), read
//   from its own `state`, which its `track` keeps up to date from the store it lives in.
// - `keys`, `keyRank`: its key handler and where the shell asks it: a negative rank before the window's own
//   keys (Ctrl+S, Ctrl+Z), else after them, lowest first. Without a rank the shell never asks it itself (the
//   environment that hosts it does). The handler answers true (it used the key), false (go on) or 'stop'
//   (no later rule sees the key, and the browser keeps its default).
// - `pointer`: its share of the 3D view's pointer while it is open.
// - `overlay`: a view floating over the window (the update banner), mounted once in every environment.
// - `viewOverlay`: a view floating over the 3D view (the assembly's edit-in-place bar), placed inside it
//   wherever the window puts the view, mounted while the view is.
// - `viewHint`: a hint line of its own over the 3D view (the assembly's joint steps), stacked with the view's
//   own hints above its navigation bar, so that no hint covers another or a button.
// - `commands`: what the shell's buttons, menus and keys run, by id. A button whose command nobody
//   registered says "<label> is not available in this version yet".
// - `document`: its share of the open document, which the document tabs park with a tab and put back and
//   which the part file carries, and the work it edits in place (`inPlace`), which counts as unsaved and goes
//   into the document before a save; `documentKinds` the kinds of new document it starts.
// - `tips`: the tool tips of its own tools (texts and pictures), by tool-tip key.
// Registering an id again replaces the earlier object; the unregister function removes only its own.
import { create } from 'zustand';
import type { ReactNode } from 'react';
import type { CommandArgs, CommandId, EnvironmentId, EnvironmentStates, ShellState } from './ids';
import type { EnvironmentRibbon } from './ribbon';
import type { TipKind, ToolInfo } from '../model/kinds';
import type { DialogFilter, FileText } from '../kernel/api';

export type { CommandArgs, CommandId, EnvironmentId, EnvironmentStates, ShellState } from './ids';

/** The key-down fields the key handlers read. */
export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
}

/** True: the key was used; false: later rules may take it; 'stop': nobody else sees it and it is not used. */
export type KeyAnswer = boolean | 'stop';

export interface HistoryProvider {
  undo(): void;
  redo(): void;
  canUndo(): boolean;
  canRedo(): boolean;
}

/** A history with nothing in it, for an environment whose steps are not undoable yet. */
export const NO_HISTORY: HistoryProvider = {
  undo: () => undefined,
  redo: () => undefined,
  canUndo: () => false,
  canRedo: () => false,
};

/** One open document in the document tabs. */
export interface DocTab {
  id: string;
  name: string;
  dirty: boolean;
  active: boolean;
}

/**
 * An environment's share of the 3D view's pointer. Each handler returns true when it used the event: a used
 * press is no click for the model; a used move or release reaches nobody after it.
 */
export interface ViewPointer {
  /**
   * Asked before everything else in the view (the view cube included). A later one is asked only for left
   * presses outside the navigation modes, after the view cube; a press it uses suspends navigation and
   * captures the pointer, and its release still reaches it. Its double clicks come after the sketch editor's.
   */
  early?: boolean;
  down(e: PointerEvent): boolean;
  move(e: PointerEvent): boolean;
  up(e: PointerEvent): boolean;
  dbl(e: MouseEvent): boolean;
  leave?(): void;
}

/** What an opened part file brings: its keys as the environments read them (drawings, projection, meshes, …). */
export type OpenedFile = Record<string, unknown>;

/** An environment's keys of an opened part file, read and checked. */
export interface FileShare {
  /** What `open` takes. */
  keys: OpenedFile;
  /** What it could not read: the part opens without it (and without its path, so it is not saved over). */
  leftOut?: { what: string; error: unknown };
}

/**
 * Work an environment edits in place, not yet in the document (an open sketch, a running command, a session of its
 * own): the document counts as unsaved while any is held, every close asks, and a save first puts it in.
 */
export interface InPlaceWork {
  /** Whether it now holds work the document does not have (changed since it opened). */
  held(): boolean;
  /** Calls `changed` whenever `held` may answer otherwise; returns the function that stops it. */
  follow(changed: () => void): () => void;
  /**
   * Puts the work into the document, as parking the document does, so that a save writes what the user sees; or
   * answers the text that says why it cannot go in now (the save then writes nothing).
   */
  settle(): string | null;
}

/** A part saved under another name: the name it had and the one it takes. */
export interface Renamed {
  from: string;
  to: string;
}

/** An environment's share of the open document, as the document tabs and the part file see it. */
export interface DocumentShare {
  /** Parked before the part store and put back before it (closing its command can change the part store). */
  early?: boolean;
  /** Parks the share of the active document (a tab switch); `restore` gets exactly this value back. */
  capture(): unknown;
  /** Puts a parked share back; null starts the share of a new, empty document. */
  restore(parked: unknown): void;
  /**
   * The share's keys of the part file; `at` is the number the part store's save takes once the file is written,
   * so the share can then hold as saved what it wrote (changes made meanwhile stay unsaved). `renamed`: the part is
   * saved under a new name, and what the share names after the part follows it.
   */
  save?(at?: number, renamed?: Renamed): Record<string, unknown>;
  /**
   * A parked document's share once a save of that document under the number `at` landed: the parked value
   * holding as saved what `save` wrote for it, and the part store's side name to keep off its saved state when
   * the share changed while the file was written (null when it is as written). A share that keeps no saved
   * state of its own leaves this out.
   */
  parkedSaved?(parked: unknown, at: number): { parked: unknown; changed: string | null };
  /**
   * Reads and checks its keys of an opened part file (null keys absent) before anything is loaded; throws
   * (the part file's `bad`) when the file cannot be taken.
   */
  read?(file: OpenedFile): FileShare;
  /** Takes the share of an opened part file: every environment's read keys. */
  open?(file: OpenedFile): void;
  /** The environment's own file, when the open document is one of its own rather than a part. */
  file?: DocumentFile;
  /**
   * The share's own triangles as a binary STL in Base64, for File → Export STL of a document without solid bodies
   * (a scan), and the name its file takes; null when it has none.
   */
  stl?(): { name: string; base64: string } | null;
  /** What it edits in place in the active document. */
  inPlace?: InPlaceWork;
}

/**
 * How the open document's own file is written: the shell keeps one tab per file, asks before a file is replaced,
 * and never writes over what another program wrote since the document last read or wrote it.
 */
export interface DocumentWriter {
  /** The Save dialog, then the questions a chosen file needs; the path to write, or null when the user stopped. */
  choose(dialog: { title: string; defaultPath: string; filters: DialogFilter[] }): Promise<string | null>;
  /** Writes the file; false when the user kept a file another program changed (nothing written). Throws failures. */
  write(path: string, text: FileText): Promise<boolean>;
}

/** A document of an environment's own (an assembly): its file and export. */
export interface DocumentFile {
  /** The `format` key its files open with. */
  format: string;
  /** A document of this kind is the open document. */
  isOpen(): boolean;
  /** Opens a read file as the active document; false when it opened nothing (its own toast said why). */
  open(data: Record<string, unknown>, path: string): boolean;
  /**
   * Saves it (asking for a path without one, or for Save As) through the shell's `writer`; false when cancelled
   * or not written.
   */
  save(saveAs: boolean, writer: DocumentWriter): Promise<boolean>;
  /** The file's text as a save would write it now, for a copy saved elsewhere (a download). */
  text(): string | null;
  /** Exports it as STEP, asking for the path itself. */
  exportStep(): Promise<void>;
}

/** A kind of new document an environment starts. */
export interface DocumentKind {
  /** The prefix of its suggested names ("Scan" → "Scan1"). */
  prefix: string;
  /** False: it opens no tab of its own but works on the open document. */
  ownTab?: boolean;
  /** Why it cannot start in this version, when it cannot: the toast shown instead. */
  unavailable?(): string | null;
  /** Starts it in the active document (a fresh one when it has its own tab). */
  start(): void;
}

/** The main area: a workspace over all of it, or a browser, the 3D view over a timeline, and a right panel. */
export interface Columns {
  /** Fills the whole main area (the drawing's workspace). */
  workspace?: () => ReactNode;
  browser?: () => ReactNode;
  /** Under the 3D view (the part's timeline); null: nothing there. */
  timeline?: (() => ReactNode) | null;
  panel?: () => ReactNode;
}

/** An environment's tool tips by tool-tip key: what each tool does, and which pictures its tip shows. */
export interface ToolTips {
  info: Readonly<Record<string, ToolInfo>>;
  pictures?: Readonly<Record<string, TipKind>>;
}

export interface Environment<K extends EnvironmentId = EnvironmentId> {
  id: K;
  layer?: number;
  isOpen?(t: ShellState): boolean;
  state?: EnvironmentStates[K];
  /** Keeps `state` up to date while the environment is registered: started by its registration, stopped by the
   * function it returns. */
  track?(): () => void;
  ribbon?: EnvironmentRibbon;
  keys?: (e: KeyLike) => KeyAnswer;
  keyRank?: number;
  history?: HistoryProvider;
  /** The main area's columns it gives while it is the topmost open environment that has each. */
  columns?: Columns;
  /** Its model-browser view, which the environment hosting it places (the mesh's folder in the part's browser). */
  browser?: () => ReactNode;
  /** Its side-panel view, which the environment hosting it places (the form's in the part's property panel). */
  panel?: () => ReactNode;
  /** While it is open, what the model browser of a part without features suggests: its own first tools. */
  startHint?: () => ReactNode;
  pointer?: ViewPointer;
  overlay?: () => ReactNode;
  viewOverlay?: () => ReactNode;
  viewHint?: () => ReactNode;
  commands?: Commands;
  document?: DocumentShare;
  documentKinds?: Record<string, DocumentKind>;
  tips?: ToolTips;
}

/** The function behind a command id. */
export type CommandRunner<K extends CommandId> = [CommandArgs[K]] extends [void]
  ? () => void
  : undefined extends CommandArgs[K]
    ? (arg?: CommandArgs[K]) => void
    : (arg: CommandArgs[K]) => void;

export type Commands = { [K in CommandId]?: CommandRunner<K> };

export type Registered = { [K in EnvironmentId]?: Environment<K> };

/** What the shell needs of the live 3D view: its camera, parked with a document, and its picture. */
export interface LiveView {
  /** The camera as the view saves it, to be handed back to `setCamera`. */
  camera(): unknown;
  setCamera(camera: unknown): void;
  /** The view as a PNG picture in data-URL form. */
  picture(): string | null;
}

/** The live views, by name; the viewport adds its own (its scene) by merging into this interface. */
export interface LiveViews {
  view: LiveView;
}

interface RegistryState {
  envs: Registered;
  views: { [K in keyof LiveViews]?: LiveViews[K] };
}

export const useEnvironments = create<RegistryState>()(() => ({ envs: {}, views: {} }));

// Who registered each id last, so an older registration's unregister leaves a newer one alone.
const owners = new Map<string, symbol>();

export function registerEnvironment<K extends EnvironmentId>(env: Environment<K>): () => void {
  const me = Symbol(env.id);
  owners.set(env.id, me);
  useEnvironments.setState((s) => ({ envs: { ...s.envs, [env.id]: env } }));
  let stop = env.track?.();
  return () => {
    stop?.();
    stop = undefined;
    if (owners.get(env.id) !== me) return;
    owners.delete(env.id);
    useEnvironments.setState((s) => {
      const envs = { ...s.envs };
      delete envs[env.id];
      return { envs };
    });
  };
}

/** Changes a registered environment (its state, views or commands); nothing when it is not registered. */
export function updateEnvironment<K extends EnvironmentId>(id: K, patch: Partial<Omit<Environment<K>, 'id'>>): void {
  const env = useEnvironments.getState().envs[id];
  if (!env) return;
  useEnvironments.setState((s) => ({ envs: { ...s.envs, [id]: { ...env, ...patch } } }));
}

/** Merges into a registered environment's state; nothing when it is not registered or nothing changes. */
export function patchState<K extends EnvironmentId>(id: K, patch: Partial<EnvironmentStates[K]>): void {
  const state = useEnvironments.getState().envs[id]?.state as Record<string, unknown> | undefined;
  const keys = Object.keys(patch) as (keyof typeof patch & string)[];
  if (state && keys.every((k) => state[k] === patch[k])) return;
  updateEnvironment(id, { state: { ...state, ...patch } as EnvironmentStates[K] });
}

/** The registered environment now, for code that runs on an event. */
export function environment<K extends EnvironmentId>(id: K): Environment<K> | undefined {
  return useEnvironments.getState().envs[id] as Environment<K> | undefined;
}

/** The registered environment, for a component that redraws when it arrives, changes or goes. */
export function useEnvironment<K extends EnvironmentId>(id: K): Environment<K> | undefined {
  return useEnvironments((s) => s.envs[id]) as Environment<K> | undefined;
}

/** Every registered environment, lowest layer first (registration order between equal layers). */
export function byLayer(envs: Registered = useEnvironments.getState().envs): Environment[] {
  return (Object.values(envs) as Environment[]).sort((a, b) => (a.layer ?? 0) - (b.layer ?? 0));
}

/** The shell state now: whether a sketch is open in the part store, and each environment's state. */
export function shellState(s: { mode: string }, envs: Registered): ShellState {
  const states: Record<string, unknown> = {};
  for (const env of Object.values(envs) as Environment[]) if (env.state !== undefined) states[env.id] = env.state;
  return { sketching: s.mode === 'sketch', states: states as ShellState['states'] };
}

/** The environments open at a shell state, topmost first. */
export function openEnvironments(t: ShellState, envs: Registered = useEnvironments.getState().envs): Environment[] {
  return byLayer(envs)
    .filter((e) => e.isOpen?.(t) === true)
    .reverse();
}

/** The readers of the registered environments' keys of an opened part file, lowest layer first. */
export function fileReaders(): ((file: OpenedFile) => FileShare)[] {
  return byLayer().flatMap((env) => (env.document?.read ? [env.document.read] : []));
}

/** The `format` keys of the registered environments' own documents' files (an assembly's). */
export function documentFormats(): string[] {
  return byLayer().flatMap((env) => (env.document?.file ? [env.document.file.format] : []));
}

/** The runner of a command id from whichever environment registered it. */
export function commandOf<K extends CommandId>(id: K): CommandRunner<K> | undefined {
  for (const env of Object.values(useEnvironments.getState().envs) as Environment[]) {
    const run = env.commands?.[id];
    if (run) return run as CommandRunner<K>;
  }
  return undefined;
}

/** Puts a live view where environments and the shell reach it; the returned function takes back only this one. */
export function publishView<K extends keyof LiveViews>(name: K, view: LiveViews[K]): () => void {
  useEnvironments.setState((s) => ({ views: { ...s.views, [name]: view } }));
  return () => {
    if (useEnvironments.getState().views[name] !== view) return;
    useEnvironments.setState((s) => {
      const views = { ...s.views };
      delete views[name];
      return { views };
    });
  };
}

/** A live view now, or null while none is mounted. */
export function liveView<K extends keyof LiveViews>(name: K): LiveViews[K] | null {
  return (useEnvironments.getState().views[name] as LiveViews[K] | undefined) ?? null;
}
