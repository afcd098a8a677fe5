// The triangles the form view shows and picks on: the smooth preview at a resolution that falls with the
// patch count, or the cage's own polygons ("box" display, and whenever the preview cannot be made).
import { patchRuns, previewRes, tessellateRuns, type Tess } from '../acc';
import type { Cage } from '../cage';
import { boxTess } from './boxMesh';

export { boxTess };

/** The smooth preview of a cage, at the view's resolution unless one is given; throws on a cage it cannot read. */
export function smoothTess(cage: Cage, res?: number): { tess: Tess; res: number } {
  const runs = patchRuns(cage);
  const r = res ?? previewRes(runs, cage.faces.length);
  return { tess: tessellateRuns(runs, r), res: r };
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

/**
 * The preview of a primitive being placed: 3 cells a side when subdivided, else 6; above 3000 patches 2, as
 * the form's own preview, where 3 would draw a 64-a-side box as seven million triangles.
 */
export function primitiveTess(cage: Cage): Tess {
  const runs = patchRuns(cage);
  return tessellateRuns(runs, runs.count > 3000 ? 2 : runs.levels > 0 ? 3 : 6);
}
