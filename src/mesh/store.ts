// The mesh environment's state: the meshes of the part, the selected one, the parameters of the mesh
// operations and the label of the operation that runs.
import { create } from 'zustand';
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
