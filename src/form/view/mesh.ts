// The triangles the form view shows and picks on: the smooth preview at a resolution that falls with the
// patch count, or the cage's own polygons ("box" display, and whenever the preview cannot be made).
import { patchRuns, previewRes, tessellateRuns, type PatchRuns, type Tess } from '../acc';
import type { Cage } from '../cage';
import { boxTess } from './boxMesh';

export { boxTess };

const sameList = (a: readonly (readonly number[])[], b: readonly (readonly number[])[]): boolean =>
  a.length === b.length && a.every((x, i) => x.length === b[i].length && x.every((v, k) => v === b[i][k]));

const sameCage = (a: Cage, b: Cage): boolean =>
  a === b || (sameList(a.verts, b.verts) && sameList(a.faces, b.faces) && sameList(a.creases, b.creases));

/**
 * The patches and preview meshes of the last cage previewed, kept for a cage of the same points, faces and
 * creases: the form accepting the primitive that was being placed, or the display switched back to smooth,
 * shows at once what was just made. One cage at a time; its meshes are read, never changed.
 */
export class PreviewMemo {
  private cage: Cage | null = null;
  private runs: PatchRuns | null = null;
  private readonly meshes = new Map<number, Tess>();

  /** The cage's patches, remembered with the cage. */
  patches(cage: Cage): PatchRuns {
    if (this.cage && this.runs && sameCage(this.cage, cage)) return this.runs;
    const runs = patchRuns(cage);
    this.cage = structuredClone(cage);
    this.runs = runs;
    this.meshes.clear();
    return runs;
  }

  /** The cage's smooth preview at `res` cells a side. */
  mesh(cage: Cage, res: number): Tess {
    const runs = this.patches(cage);
    let tess = this.meshes.get(res);
    if (!tess) this.meshes.set(res, (tess = tessellateRuns(runs, res)));
    return tess;
  }
}

/** The smooth preview of a cage, at the view's resolution unless one is given; throws on a cage it cannot read. */
export function smoothTess(cage: Cage, res?: number, memo = new PreviewMemo()): { tess: Tess; res: number } {
  const r = res ?? previewRes(memo.patches(cage), cage.faces.length);
  return { tess: memo.mesh(cage, r), res: r };
}

/**
 * What the view shows of a cage: the smooth preview (with its resolution), or its polygons in box display
 * or when the preview fails.
 */
export function formTess(
  cage: Cage,
  display: 'smooth' | 'box',
  memo?: PreviewMemo,
): { tess: Tess; res: number | null } {
  if (display === 'smooth') {
    try {
      return smoothTess(cage, undefined, memo);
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
export function primitiveTess(cage: Cage, memo = new PreviewMemo()): Tess {
  const runs = memo.patches(cage);
  return memo.mesh(cage, runs.count > 3000 ? 2 : runs.levels > 0 ? 3 : 6);
}
