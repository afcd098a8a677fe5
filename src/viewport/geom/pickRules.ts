// What a pick in the 3D view returns: the kinds of hit, and the order in which they win over each other.
import type { PlaneDef, V3 } from '../../model/types';

export type HitKind = 'face' | 'edge' | 'region' | 'plane' | 'sketchLine' | 'sketch3d' | 'workAxis' | 'point';

/** The result of a pick in the 3D view. */
export interface Hit {
  kind: HitKind;
  /** A work axis hit: the axis. */
  axis?: { origin: V3; dir: V3 };
  /** Id of a work plane hit. */
  work?: string;
  body?: number;
  /** Face, edge, region or 3D sketch segment index. */
  index?: number;
  /** Sketch id, or the work axis' id for "workAxis". */
  sketch?: string;
  /** Id of a sketch curve. */
  geom?: string;
  point: V3;
  /** The plane normal of a planar face. */
  normal?: V3;
  plane?: PlaneDef;
  /** "plane", "cylinder" or "other" for faces; "edge"; a plane's name; "vertex:<n>" for a 3D sketch point. */
  label?: string;
}

/** What may be picked, and the preferences among what is hit. */
export interface PickFlags {
  faces?: boolean;
  edges?: boolean;
  regions?: boolean;
  planes?: boolean;
  axes?: boolean;
  sketch3d?: boolean;
  workAxes?: boolean;
  preferSketch?: string;
  skipWork?: string;
}

/** A hit along the pick ray, with its distance from the ray's origin. */
export interface RayHit {
  hit: Hit;
  distance: number;
}

/** A region fill under the ray. */
export interface RegionHit extends RayHit {
  sketch: string;
  area: number;
}

/** A plane under the ray; `origin` marks the three origin planes. */
export interface PlaneHit extends RayHit {
  origin: boolean;
}

/**
 * Everything the scene found under the pointer, each looked for only when its flag asks. Screen-space
 * picks (3D sketches, work axes) come first; the rest lies along the pick ray.
 */
export interface PickCandidates {
  sketch3d?: Hit | null;
  workAxis?: Hit | null;
  sketchLine?: RayHit | null;
  face?: RayHit | null;
  /** The nearest edge along the ray, looked for up to the face's distance + 2 · tolerance. */
  edge?: RayHit | null;
  regions?: RegionHit[];
  planes?: PlaneHit[];
}

/** Rank of a region: the preferred sketch's first, then the smallest. */
export const regionRank = (r: RegionHit, prefer?: string): number => (r.sketch === prefer ? 0 : 1e12) + r.area;

/** The farthest an edge may lie along the ray and still win over the face hit (ray tolerance t). */
export const edgeReach = (face: RayHit | null | undefined, tol: number): number =>
  face ? face.distance + 2 * tol : Infinity;

/**
 * The winning hit, by priority: 3D sketches, work axes, sketch lines, edges (an edge wins over the face it
 * bounds), regions, a work plane well in front of the face, the face, then any plane; null when nothing.
 */
export function choosePick(flags: PickFlags, c: PickCandidates, tol: number): Hit | null {
  if (flags.sketch3d && c.sketch3d) return c.sketch3d;
  if (flags.workAxes && c.workAxis) return c.workAxis;
  if (flags.axes && c.sketchLine) return c.sketchLine.hit;
  const face = flags.faces || flags.edges ? (c.face ?? null) : null;
  if (flags.edges && c.edge && c.edge.distance <= edgeReach(face, tol)) return c.edge.hit;
  if (flags.regions && c.regions?.length) {
    let best = c.regions[0];
    for (const r of c.regions) if (regionRank(r, flags.preferSketch) < regionRank(best, flags.preferSketch)) best = r;
    return best.hit;
  }
  const planes = (c.planes ?? []).filter((p) => p.origin || p.hit.work !== flags.skipWork || !flags.skipWork);
  const nearest = (list: PlaneHit[]) =>
    list.reduce<PlaneHit | null>((a, p) => (!a || p.distance < a.distance ? p : a), null);
  if (flags.planes && face) {
    const front = nearest(planes.filter((p) => !p.origin && p.distance < face.distance - tol));
    if (front) return front.hit;
  }
  if (flags.faces && face) return face.hit;
  if (flags.planes) {
    const any = nearest(planes);
    if (any) return any.hit;
  }
  return null;
}
