// The environments that plug into the shell, kept in one store so the shell redraws when one arrives or changes.
//
// An environment (the sketch editor, drawings, assemblies, mesh, form, file operations and document tabs,
// the updater, the render studio) registers one object; the shell only reads this registry:
//   registerEnvironment({ id, state?, ribbon?, keys?, history?, browser?, panel?, overlay?, commands?, document? })
//     → unregister
//   updateEnvironment(id, patch)   e.g. { state: { hasSelection: true } }; the shell redraws
//   environment(id) / useEnvironment(id)   a read now / a read that redraws the component
//   commandOf(id)                  the registered runner of a command id, or undefined
// - `ribbon`: the panels of the tabs this environment draws itself (replacing the shell's own for that tab).
// - `keys`: its key handler, true when it took the key; the shell asks it at its place in the global keys:
//   the assembly before every other rule, the drawing for every key in its environment (Escape then
//   leaves it unless taken), the mesh for Escape in its environment, the sketch editor for Enter, Escape
//   and the keys of an open sketch that the shell does not use itself.
// - `history`: its undo and redo, used while it owns the active history (the assembly at its top level,
//   the drawing and the form in their environments).
// - `browser`, `panel`: its model-browser and side-panel views, placed by the shell's layout (the
//   assembly's replace the part's at its top level; the mesh's browser is a folder in the part's; the
//   drawing's panel is its whole workspace and fills the main area).
// - `overlay`: a view floating over the window (the update banner), mounted once after the status bar
//   in every environment.
// - `commands`: what the shell's buttons, menus and keys run, by id (`CommandArgs` lists the ids and
//   their arguments). A button whose command nobody registered says "<label> is not available in this
//   version yet".
// - `document`: the environment's share of the open document (the drawing's sheets, the mesh bodies, an
//   assembly), which the document tabs park with a tab and put back, and which the part file carries.
// - `state`: what the shell shows of the environment (`EnvironmentStates`), published through
//   `updateEnvironment` when it changes.
// Registering an id again replaces the earlier object; the unregister function removes only its own.
import { create } from 'zustand';
import type { ReactNode } from 'react';
import type { DrawingSheet, LenUnit, MeshBody } from '../model/types';
import type { MeshEntryLike } from '../mesh/codec';
import type { Tab } from '../components/ribbonTabs';
import type { Panel } from '../components/ribbonPanels';

export type EnvironmentId = 'sketch' | 'drawing' | 'assembly' | 'mesh' | 'form' | 'files' | 'updater' | 'render';

/** The key-down fields the key handlers read. */
export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey?: boolean;
}

export interface HistoryProvider {
  undo(): void;
  redo(): void;
  canUndo(): boolean;
  canRedo(): boolean;
}

/** One open document in the document tabs. */
export interface DocTab {
  id: string;
  name: string;
  dirty: boolean;
  active: boolean;
}

/** What the shell shows of each environment's state. */
export interface EnvironmentStates {
  sketch: {
    /** The editor holds no tool state (no half-drawn shape, no typed value). */
    idle: boolean;
  };
  drawing: Record<string, never>;
  assembly: {
    /** The top level of an assembly is open. */
    top: boolean;
    /** A component of the assembly is edited in place. */
    inPlace: boolean;
    /** The component edited in place. */
    name?: string;
  };
  mesh: {
    /** A mesh body is selected, so the buttons that act on one are enabled. */
    hasSelection: boolean;
  };
  form: Record<string, never>;
  files: {
    /** The open documents; without any the top bar shows the part store's one document. */
    tabs: DocTab[];
    /** The name a new document of a kind would get, shown as the new-design dialog's placeholder. */
    suggestName?: (kind: string) => string;
  };
  updater: Record<string, never>;
  render: Record<string, never>;
}

/** Every command the shell runs by id, with its argument (void: none). */
export interface CommandArgs {
  'file.new': void;
  'file.open': void;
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
  'sketch.ok': void;
  'sketch.cancel': void;
  'sketch.autoConstrain': void;
  /** Drives a dimension: the one given, else the selected one. */
  'sketch.drive': string | undefined;
  'sketch.editDimension': string;
  'sketch.deleteConstraints': void;
  'sketch.delete': void;
  /** Construction, centerline or center point on the sketch selection. */
  'sketch.format': 'construction' | 'centerline' | 'centerPoint';
  'form.start': void;
  /** Opens a form feature of the part for editing. */
  'form.edit': string;
  'sheet.exportDxf': void;
  'drawing.base': void;
  'drawing.projected': void;
  'drawing.section': void;
  'drawing.flatView': void;
  'drawing.dimension': void;
  'drawing.text': void;
  'drawing.select': void;
  'drawing.newSheet': void;
  'drawing.deleteSelected': void;
  'drawing.updateViews': void;
  'drawing.print': void;
  'drawing.exportPdf': void;
  'drawing.exportDxf': void;
  'drawing.exportSvg': void;
  'mesh.import': void;
  'mesh.exportStl': void;
  'mesh.repair': void;
  'mesh.reduce': void;
  'mesh.smooth': void;
  'mesh.fillHoles': void;
  'mesh.flipNormals': void;
  'mesh.delete': void;
  'mesh.alignToOrigin': void;
  'mesh.scale': void;
  'mesh.planeCut': void;
  'mesh.mirrorCopy': void;
  'mesh.sectionToSketch': void;
  'mesh.fitPlane': void;
  'mesh.fitCylinder': void;
  'mesh.toSolid': void;
  'update.check': void;
}

export type CommandId = keyof CommandArgs;

/** The function behind a command id. */
export type CommandRunner<K extends CommandId> = [CommandArgs[K]] extends [void]
  ? () => void
  : undefined extends CommandArgs[K]
    ? (arg?: CommandArgs[K]) => void
    : (arg: CommandArgs[K]) => void;

export type Commands = { [K in CommandId]?: CommandRunner<K> };

/** An environment's share of the open document, as the document tabs and the part file see it. */
export interface DocumentShare {
  /** Parks the share of the active document (a tab switch); `restore` gets exactly this value back. */
  capture(): unknown;
  /** Puts a parked share back; null starts the share of a new, empty document. */
  restore(parked: unknown): void;
  /** The share's keys of the part file. */
  save?(): { drawings?: DrawingSheet[]; meshes?: MeshBody[] };
  /** Takes the share of an opened part file: the sheets (with the projection of new sheets) or the meshes. */
  open?(file: { drawings: DrawingSheet[]; projection: 'first' | 'third'; meshes: MeshEntryLike[] }): void;
  /** The assembly's own file and export, present only on the assembly's share. */
  assembly?: {
    /** The top level of an assembly is the open document. */
    isOpen(): boolean;
    open(data: Record<string, unknown>, path: string): void;
    /** Saves the open assembly (asking for a path without one, or for Save As); false when cancelled. */
    save(saveAs: boolean): Promise<boolean>;
    /** Exports the open assembly as a STEP assembly, asking for the path itself. */
    exportStep(): Promise<void>;
    /** Starts an empty assembly in the active document. */
    start(): void;
    /** Ends editing a component in place, back at the assembly's top level. */
    leaveInPlace(): void;
  };
}

export interface Environment<K extends EnvironmentId = EnvironmentId> {
  id: K;
  state?: EnvironmentStates[K];
  ribbon?: Partial<Record<Tab, () => Panel[]>>;
  keys?: (e: KeyLike) => boolean;
  history?: HistoryProvider;
  browser?: () => ReactNode;
  panel?: () => ReactNode;
  overlay?: () => ReactNode;
  commands?: Commands;
  document?: DocumentShare;
}

export type Registered = { [K in EnvironmentId]?: Environment<K> };

export const useEnvironments = create<{ envs: Registered }>()(() => ({ envs: {} }));

// Who registered each id last, so an older registration's unregister leaves a newer one alone.
const owners = new Map<EnvironmentId, symbol>();

export function registerEnvironment<K extends EnvironmentId>(env: Environment<K>): () => void {
  const me = Symbol(env.id);
  owners.set(env.id, me);
  useEnvironments.setState((s) => ({ envs: { ...s.envs, [env.id]: env } }));
  return () => {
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

/** The registered environment now, for code that runs on an event. */
export function environment<K extends EnvironmentId>(id: K): Environment<K> | undefined {
  return useEnvironments.getState().envs[id] as Environment<K> | undefined;
}

/** The registered environment, for a component that redraws when it arrives, changes or goes. */
export function useEnvironment<K extends EnvironmentId>(id: K): Environment<K> | undefined {
  return useEnvironments((s) => s.envs[id]) as Environment<K> | undefined;
}

/** The runner of a command id from whichever environment registered it. */
export function commandOf<K extends CommandId>(id: K): CommandRunner<K> | undefined {
  for (const env of Object.values(useEnvironments.getState().envs)) {
    const run = env?.commands?.[id];
    if (run) return run as CommandRunner<K>;
  }
  return undefined;
}
