// The mesh environment's state: the meshes of the part, the selected one, the parameters of the mesh
// operations, the label of the operation that runs, the undo history of the meshes; and the actions that
// add meshes made from scratch.
import { create } from 'zustand';
import * as history from '../model/history';
import { newId, useStore } from '../model/store';
import type { MeshBody, SketchFeature } from '../model/types';
import { decodeMeshes, serializeMeshes } from './codec';
import { loftSections, mirrored, primitive, type PrimKind, type PrimParams } from './create';
import type { Mesh, ShadingOf } from './ops';
import { errorText } from '../lib/errors';

export interface MeshEntry {
  /** "m" followed by a new unique id. */
  id: string;
  name: string;
  mesh: Mesh;
  visible: boolean;
  /** Its shading when it was worked out where the mesh was read; the view takes it only for the same arrays. */
  shaded?: ShadingOf;
  /** Its count of holes when the reader counted them: a large mesh's count holds the page for seconds. */
  holes?: number;
}

/** What the reader already worked out about a mesh it adds, so the page need not do it again. */
export type KnownOfMesh = Pick<MeshEntry, 'shaded' | 'holes'>;

export type MeshAxis = 'X' | 'Y' | 'Z';

export interface MeshParams {
  /** The share of triangles a reduction keeps. */
  reduce: number;
  smoothIter: number;
  scale: number;
  /** The cut plane is normal to this axis. */
  axis: MeshAxis;
  /** mm along the axis. */
  offset: number;
  /** Keep the other side of the cut plane. */
  flip: boolean;
  /** mm, how far a section's polylines may be simplified. */
  tolerance: number;
}

export const DEFAULT_MESH_PARAMS: Readonly<MeshParams> = Object.freeze({
  reduce: 0.5,
  smoothIter: 5,
  scale: 1,
  axis: 'Y',
  offset: 0,
  flip: false,
  tolerance: 0.2,
});

// a step keeps the whole list of meshes before it, and a scan is tens of megabytes: a short history keeps
// the page's memory bounded while still taking back the last few operations
export const MESH_PAST_LIMIT = 20;

export interface MeshState {
  meshes: MeshEntry[];
  selected: string | null;
  params: MeshParams;
  /** A fit waiting for a click on the scan. */
  fit: null | 'plane' | 'cylinder';
  /** The label of a running operation. */
  busy: string | null;
  /** Undo steps (the mesh lists before each change), oldest first; redo steps, next first. */
  past: MeshEntry[][];
  future: MeshEntry[][];
  /** The mesh list as last saved or opened, and the number of that save in the part store. */
  savedMeshes: MeshEntry[] | null;
  savedAt: number;
  /** The fit on a clicked scan triangle; provided by the mesh operations. */
  fitAt?: (id: string, triangle: number) => void;
  setParams(patch: Partial<MeshParams>): void;
  select(id: string | null): void;
  /** Stops waiting for a click to fit on. */
  cancelFit(): void;
  /** Appends a new mesh, selects it and marks the part changed; its id. */
  addMesh(name: string, mesh: Mesh, known?: KnownOfMesh): string;
  /** Puts a changed mesh in its entry's place and marks the part changed. */
  replaceMesh(id: string, mesh: Mesh): void;
  /** Removes a mesh; nothing is selected then. */
  removeMesh(id: string): void;
  setVisible(id: string, visible: boolean): void;
  undo(): void;
  redo(): void;
  /** The meshes as the part file keeps them. */
  serializeMeshes(): MeshBody[];
  /** Replaces every mesh by the saved ones (none when absent), none selected; throws on a broken body. */
  loadMeshes(list: unknown): void;
  /**
   * Notes what was worked out of a mesh (off the page's thread) on the entries that hold exactly it: no change to
   * the part, no undo step, and the list stays as saved when it was.
   */
  knowOf(mesh: Mesh, known: KnownOfMesh): void;
}

/** The part file holds the meshes, so a change to them is a change to the part. */
const markChanged = () => useStore.getState().setDirty(true);

/** A step of the mesh history: the part is as saved again when its meshes and features both are. */
const markStep = (s: MeshState) =>
  useStore.getState().setSideSaved('meshes', s.meshes === s.savedMeshes && s.savedAt === useStore.getState().savedAt);

export const useMesh = create<MeshState>()((set, get) => {
  /** One undoable change of the mesh list. */
  const change = (meshes: MeshEntry[], extra: Partial<MeshState> = {}) => {
    const s = get();
    set({ meshes, ...history.record({ past: s.past, future: s.future }, s.meshes, MESH_PAST_LIMIT), ...extra });
    markStep(get());
  };
  const travel = (dir: 'undo' | 'redo') => {
    const s = get();
    const back = history.travel({ past: s.past, future: s.future }, s.meshes, dir, MESH_PAST_LIMIT);
    if (!back) return;
    const selected = back.value.some((m) => m.id === s.selected) ? s.selected : null;
    set({ meshes: back.value, past: back.history.past, future: back.history.future, selected });
    markStep(get());
  };
  return {
    meshes: [],
    selected: null,
    params: { ...DEFAULT_MESH_PARAMS },
    fit: null,
    busy: null,
    past: [],
    future: [],
    savedMeshes: null,
    savedAt: 0,
    setParams: (patch) => set((s) => ({ params: { ...s.params, ...patch } })),
    select: (id) => set({ selected: id }),
    cancelFit: () => set({ fit: null }),
    addMesh: (name, mesh, known = {}) => {
      const id = newId('m');
      change([...get().meshes, { id, name, mesh, visible: true, ...known }], { selected: id });
      return id;
    },
    replaceMesh: (id, mesh) => {
      const meshes = get().meshes;
      if (!meshes.some((m) => m.id === id)) return;
      // what was known of the old mesh is not of the new one
      change(meshes.map((m) => (m.id === id ? { id, name: m.name, visible: m.visible, mesh } : m)));
    },
    removeMesh: (id) => {
      const meshes = get().meshes;
      if (!meshes.some((m) => m.id === id)) return;
      change(
        meshes.filter((m) => m.id !== id),
        { selected: null },
      );
    },
    setVisible: (id, visible) => {
      set((s) => ({ meshes: s.meshes.map((m) => (m.id === id ? { ...m, visible } : m)) }));
      markChanged();
    },
    undo: () => travel('undo'),
    redo: () => travel('redo'),
    serializeMeshes: () => serializeMeshes(get().meshes),
    loadMeshes: (list) => {
      const meshes = decodeMeshes(list);
      set({ meshes, selected: null, fit: null, past: [], future: [], ...savedNow(meshes) });
    },
    knowOf: (mesh, known) => {
      const s = get();
      if (!s.meshes.some((m) => m.mesh === mesh)) return;
      const meshes = s.meshes.map((m) => (m.mesh === mesh ? { ...m, ...known } : m));
      set({ meshes, ...(s.savedMeshes === s.meshes ? { savedMeshes: meshes } : {}) });
    },
  };
});

/** The meshes as the part store's current save holds them. */
export function savedNow(meshes: MeshEntry[]): Pick<MeshState, 'savedMeshes' | 'savedAt'> {
  return { savedMeshes: meshes, savedAt: useStore.getState().savedAt };
}

// ---- meshes made from scratch ----------------------------------------------------------------------

/** Appends a mesh made from scratch as one undoable change; its entry. */
function addMesh(mesh: Mesh, name: string): MeshEntry {
  const id = useMesh.getState().addMesh(name, mesh);
  return useMesh.getState().meshes.find((m) => m.id === id)!;
}

const capitalised = (kind: PrimKind | 'loft') => kind[0].toUpperCase() + kind.slice(1);

/** The name a new mesh gets when the name field is left empty: "Box 3", "Loft 4". */
export function automaticName(kind: PrimKind | 'loft', count = useMesh.getState().meshes.length): string {
  return `${capitalised(kind)} ${count + 1}`;
}

const chosen = (name: string | undefined, kind: PrimKind | 'loft') => name?.trim() || automaticName(kind);

export function createPrimitive(params: PrimParams, name?: string): MeshEntry {
  return addMesh(primitive(params), chosen(name, params.kind));
}

/** A loft through the sketches in the order given; a toast says why when it cannot be made. */
export function loftMesh(
  sketchIds: readonly string[],
  samples: number,
  color: string,
  name?: string,
): MeshEntry | null {
  const features = useStore.getState().features;
  const sketches = sketchIds.flatMap((id) => {
    const f = features.find((g) => g.id === id);
    return f?.type === 'sketch' ? [f as SketchFeature] : [];
  });
  try {
    return addMesh(loftSections(sketches, samples, color), chosen(name, 'loft'));
  } catch (e) {
    useStore.getState().toast(`Loft failed: ${errorText(e)}`, 'error');
    return null;
  }
}

const AXIS_INDEX = { X: 0, Y: 1, Z: 2 } as const;

/** A mirrored copy of the selected mesh across the cut plane's position; nothing without a selection. */
export function mirrorCopy(): MeshEntry | null {
  const m = useMesh.getState();
  const entry = m.meshes.find((e) => e.id === m.selected);
  if (!entry) return null;
  const offset = Number.isFinite(m.params.offset) ? m.params.offset : 0;
  return addMesh(mirrored(entry.mesh, AXIS_INDEX[m.params.axis] ?? 1, offset), `${entry.name} (mirror)`);
}
