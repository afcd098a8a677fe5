// The reference geometry the view draws from the features: work axes, work points, coordinate systems,
// 3D sketches and the cosmetic threads of threads and tapped holes that are not modelled.
import type { Feature } from '../../model/types';
import type { BodyMesh } from '../../kernel/meshBlob';
import { holeCenters, tapCosmetics } from '../../model/threads';
import { meshBox } from '../geom/faces';
import type { RefItem } from '../geom/refShapes';

/**
 * The references of the features that are not suppressed and not being edited, then the draft's (selected).
 * `meshes` gives the box of a tapped hole's body; `hovered3d` marks a hovered 3D sketch.
 */
export function refItems(
  features: readonly Feature[],
  draft: Feature | null,
  editing: string | null,
  meshes: readonly BodyMesh[] = [],
  hovered3d: string | null = null,
): RefItem[] {
  const out: RefItem[] = [];
  const pathSketch = draft && 'path' in draft ? (draft.path as { sketch?: string } | undefined)?.sketch : undefined;
  const add = (f: Feature, sel: boolean) => {
    switch (f.type) {
      case 'workAxis':
        if (!f.hidden) out.push({ kind: 'axis', o: f.origin, d: f.dir, id: f.id, sel });
        return;
      case 'workPoint':
        if (!f.hidden) out.push({ kind: 'point', o: f.point, id: f.id, sel });
        return;
      case 'ucs':
        if (!f.hidden) out.push({ kind: 'ucs', o: f.origin, d: f.xDir, d2: f.yDir, id: f.id, sel });
        return;
      case 'sketch3d':
        if (!f.hidden && f.points.length) {
          const picked = sel || f.id === pathSketch || f.id === hovered3d;
          out.push({ kind: 'poly', o: f.points[0], pts: f.points, id: f.id, sel: picked });
        }
        return;
      case 'thread':
        if (!f.modeled && f.radius > 0 && f.length > 0) {
          out.push({ kind: 'thread', o: f.origin, d: f.axis, r: f.radius, len: f.length, id: f.id, sel });
        }
        return;
      case 'hole': {
        if (!f.tap || f.tap.modeled) return;
        const { centers, normal } = holeCenters(f, features);
        const length = f.tap.length ?? (f.through ? 0 : f.depth);
        const box = meshBox(meshes[f.body] ?? { positions: new Float32Array(0) });
        const flat = box ? ([...box[0], ...box[1]] as [number, number, number, number, number, number]) : undefined;
        for (const h of tapCosmetics(centers, normal, f.tap.major / 2, length, flat)) {
          if (h.length > 0)
            out.push({ kind: 'thread', o: h.origin, d: h.direction, r: h.radius, len: h.length, id: f.id, sel });
        }
        return;
      }
      default:
        return;
    }
  };
  for (const f of features) if (!f.suppressed && f.id !== editing) add(f, false);
  if (draft) add(draft, true);
  return out;
}
