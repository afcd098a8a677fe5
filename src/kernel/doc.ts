// The kernel document: the feature list as the core reads it, with the mesh data of Mesh to Solid.
import type { Feature } from '../model/types';
import { liveView } from '../environments/registry';

/** A triangle mesh handed to the core for Mesh to Solid. */
export interface MeshData {
  id: string;
  positions: number[];
  indices: number[];
}

export type MeshProvider = (ids: string[]) => MeshData[];

declare module '../environments/registry' {
  interface LiveViews {
    /** Supplies the meshes named by Mesh to Solid features (published by the mesh environment). */
    meshes: MeshProvider;
  }
}

/** A feature the core cannot read yet: a flange still waiting for its edge or rails. */
function incomplete(f: Feature): boolean {
  if (f.type === 'smFlange') return f.edge == null;
  if (f.type === 'smLoft') return !f.path?.sketch || !f.path2?.sketch;
  return false;
}

/** Of the editable sketch the core reads only the model links of projected geometry. */
function forKernel(f: Feature): Feature {
  if (f.type !== 'sketch') return f;
  const { sketch, ...rest } = f;
  const entities = (sketch?.entities ?? []).flatMap((e) => ('srcM' in e && e.srcM ? [{ srcM: e.srcM }] : []));
  return (entities.length ? { ...rest, sketch: { entities } } : rest) as unknown as Feature;
}

/** The kernel document's JSON text on one line; never fails. */
export function kernelDoc(features: Feature[]): string {
  const sent = features.filter((f) => !incomplete(f)).map(forKernel);
  const ids = features
    .filter((f) => f.type === 'meshSolid' && !f.suppressed)
    .map((f) => (f.type === 'meshSolid' ? f.mesh : ''));
  let meshes: MeshData[] = [];
  const meshProvider = liveView('meshes');
  if (ids.length && meshProvider) {
    try {
      meshes = meshProvider(ids);
    } catch {
      meshes = [];
    }
  }
  return JSON.stringify({ features: sent, meshes });
}
