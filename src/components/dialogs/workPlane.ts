// The work plane's one rule that keeps its resulting plane in step with its base, line, angle and
// offset, and the choices of method and origin-plane base built on it.
import { anglePlane, hingeError, offsetPlane } from '../../model/planes';
import { ORIGIN_PLANES, type OriginPlaneName, type PlaneDef, type V3, type WorkPlaneFeature } from '../../model/types';

export type PlanePatch = Partial<WorkPlaneFeature>;

/**
 * Merges a patch into the plane's record and computes the plane; an angled plane whose new line does not
 * lie in the base is refused with the hinge text. Answers the patch to store (with `plane`) or the error.
 */
export function remakePlane(d: WorkPlaneFeature, patch: PlanePatch): { patch: PlanePatch } | { error: string } {
  const m = { ...d, ...patch };
  const angled = m.method === 'angle' && !!m.axis;
  const err = angled ? hingeError(m.base, m.axis!) : null;
  if (err && 'axis' in patch) return { error: err };
  const plane = angled && !err ? anglePlane(m.base, m.axis!, m.angle ?? 45, m.offset) : offsetPlane(m.base, m.offset);
  return { patch: { ...patch, plane } };
}

/** The patch of a method change, and the pick mode it goes with; null when the method is already current. */
export function methodPatch(
  d: WorkPlaneFeature,
  method: 'offset' | 'angle' | '3points',
): { patch: PlanePatch; pick: 'plane' | 'point3d' } | { error: string } | null {
  if ((d.method ?? 'offset') === method) return null;
  if (method === '3points') {
    return { patch: { method, pts: [], offset: 0, plane: offsetPlane(d.base, 0) }, pick: 'point3d' };
  }
  const patch: PlanePatch = { method, pts: undefined, angle: d.angle };
  if (method === 'angle') patch.offset = 0;
  const r = remakePlane(d, patch);
  return 'error' in r ? r : { patch: r.patch, pick: 'plane' };
}

const NAMED: OriginPlaneName[] = ['YZ', 'XZ', 'XY'];

/** The origin plane a base is, for a base through the origin: by its normal. */
export function baseName(d: WorkPlaneFeature): OriginPlaneName | null {
  if (d.method === '3points') return null;
  if (d.base.origin.some((x) => x !== 0)) return null;
  const n = d.base.normal;
  const l = Math.hypot(...n) || 1;
  return (
    NAMED.find((k) => {
      const m = ORIGIN_PLANES[k].normal;
      return Math.abs(m[0] * n[0] + m[1] * n[1] + m[2] * n[2]) / l > 0.999;
    }) ?? null
  );
}

export function originBase(name: OriginPlaneName): PlaneDef {
  const p = ORIGIN_PLANES[name];
  return { origin: [...p.origin] as V3, xDir: [...p.xDir] as V3, normal: [...p.normal] as V3 };
}
