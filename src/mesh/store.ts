// The mesh environment's state: the meshes of the part, the selected one, the parameters of the mesh
// operations and the label of the operation that runs; and the actions that add meshes made from scratch.
import { create } from 'zustand';
import { newId, useStore } from '../model/store';
import type { SketchFeature } from '../model/types';
import { loftSections, mirrored, primitive, type PrimKind, type PrimParams } from './create';
import type { Mesh } from './ops';

export interface MeshEntry {
  /** "m" followed by a new unique id. */
  id: string;
  name: string;
  mesh: Mesh;
  visible: boolean;
}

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

export interface MeshState {
  meshes: MeshEntry[];
  selected: string | null;
  params: MeshParams;
  /** A fit waiting for a click on the scan. */
  fit: null | 'plane' | 'cylinder';
  /** The label of a running operation. */
  busy: string | null;
  setParams(patch: Partial<MeshParams>): void;
}

export const useMesh = create<MeshState>()((set) => ({
  meshes: [],
  selected: null,
  params: { ...DEFAULT_MESH_PARAMS },
  fit: null,
  busy: null,
  setParams: (patch) => set((s) => ({ params: { ...s.params, ...patch } })),
}));

// ---- meshes made from scratch ----------------------------------------------------------------------

/** Appends a mesh under a new id, selects it and marks the part as changed. */
export function addMesh(mesh: Mesh, name: string): MeshEntry {
  const entry: MeshEntry = { id: newId('m'), name, mesh, visible: true };
  useMesh.setState((s) => ({ meshes: [...s.meshes, entry], selected: entry.id }));
  useStore.setState({ dirty: true });
  return entry;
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
    useStore.getState().toast(`Loft failed: ${e instanceof Error ? e.message : String(e)}`, 'error');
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
