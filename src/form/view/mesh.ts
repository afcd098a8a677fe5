// The triangles the form view shows and picks on: the smooth preview at a resolution that falls with the
// patch count, or the cage's own polygons ("box" display, and whenever the preview cannot be made).
import { cagePatches, previewRes, tessellate, type Tess } from '../acc';
import type { Cage } from '../cage';
import { boxTess } from './boxMesh';

export { boxTess };

/** The smooth preview of a cage, at the view's resolution unless one is given; throws on a cage it cannot read. */
export function smoothTess(cage: Cage, res?: number): { tess: Tess; res: number } {
  const patches = cagePatches(cage);
  const r = res ?? previewRes(patches, cage.faces.length);
  return { tess: tessellate(patches, r), res: r };
}

/**
 * What the view shows of a cage: the smooth preview (with its resolution), or its polygons in box display
 * or when the preview fails.
 */
export function formTess(cage: Cage, display: 'smooth' | 'box'): { tess: Tess; res: number | null } {
  if (display === 'smooth') {
    try {
      return smoothTess(cage);
    } catch {
      // a cage the preview cannot read still shows as its polygons
    }
  }
  return { tess: boxTess(cage), res: null };
}

/** The preview of a primitive being placed: coarser than the form's own. */
export function primitiveTess(cage: Cage): Tess {
  const patches = cagePatches(cage);
  return tessellate(patches, (patches.levels ?? 0) > 0 ? 3 : 6);
}
