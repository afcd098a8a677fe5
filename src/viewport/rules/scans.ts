// What the view draws of the mesh store's scans, and what a left click does in the mesh environment or
// while a fit waits for a click on the scan.
import type { Env } from '../../model/store/state';
import type { MeshEntry, MeshState } from '../../mesh/store';
import type { ScanMesh } from '../scans';

/** Every mesh of the store as the scene draws it; the selection shows only in the mesh environment. */
export function scanList(meshes: readonly MeshEntry[], selected: string | null, env: Env): ScanMesh[] {
  return meshes.map((m) => ({
    id: m.id,
    positions: m.mesh.positions,
    indices: m.mesh.indices,
    colors: m.mesh.colors ?? null,
    shaded: m.shaded,
    visible: m.visible,
    selected: env === 'mesh' && m.id === selected,
  }));
}

/** A scan triangle under the cursor. */
export interface ScanHit {
  id: string;
  tri: number;
}

export type ScanClick =
  | { do: 'fit'; id: string; tri: number }
  | { do: 'toast'; text: string }
  | { do: 'select'; id: string | null }
  /** A fit waits but nothing can take it yet. */
  | { do: 'none' };

/**
 * A left click (without Alt) in the mesh environment or while a fit waits; null when neither holds and the
 * click goes on to the model's picks. `pick` is asked only when the click is the scan's.
 */
export function scanClick(
  at: { env: Env; fit: MeshState['fit']; canFit: boolean },
  pick: () => ScanHit | null,
): ScanClick | null {
  if (at.env !== 'mesh' && !at.fit) return null;
  const hit = pick();
  if (at.fit) {
    if (!hit) return { do: 'toast', text: 'Click on the scan mesh' };
    return at.canFit ? { do: 'fit', id: hit.id, tri: hit.tri } : { do: 'none' };
  }
  return { do: 'select', id: hit?.id ?? null };
}
