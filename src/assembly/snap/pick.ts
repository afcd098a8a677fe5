// Choosing the snap under the cursor on screen: the edge or corner near it that is in sight, seams
// of round faces left out, frames ranked by their distance from the cursor, and the sticky memory
// that keeps a hovered place's points reachable while the cursor crosses another face.
import type { BodyMesh } from '../../kernel/meshBlob';
import type { V2, V3 } from '../../model/types';
import { toWorld } from '../solve/matrix';
import { dot, len, normalize, scale, sub } from '../../lib/vec3';
import type { SnapFrame } from './snap';
import { topology } from './topology';

export type Project = (world: V3) => V2 | readonly number[];

/** The view of the picked surface: its world point, the direction the camera looks and world units per pixel. */
export interface Sight {
  surface: V3;
  viewDir: V3;
  unitsPerPixel: number;
}

export const EDGE_PIXELS = 5;
export const CORNER_PIXELS = 8;
export const STICKY_MS = 2500;
export const STICKY_REACH_PIXELS = 60;
export const STICKY_SNAP_PIXELS = 10;

/** Not behind the surface under the cursor, within 4 pixels' worth of depth. */
export function inSight(world: V3, sight: Sight): boolean {
  return dot(sub(world, sight.surface), sight.viewDir) <= 4 * sight.unitsPerPixel;
}

/** A straight edge along a cylindrical face's axis that starts on that cylinder: the face's seam. */
export function isSeam(mesh: BodyMesh, edge: number): boolean {
  const e = topology(mesh).edges[edge];
  if (!e || e.kind !== 'line') return false;
  const d = normalize(sub(e.b, e.a));
  return mesh.faces.some((f) => {
    if (f.type !== 'cylinder') return false;
    const axis = normalize(f.dir);
    if (Math.abs(dot(d, axis)) < 0.9999) return false;
    const off = sub(e.a, f.axisPt);
    const r = len(sub(off, scale(axis, dot(off, axis))));
    return Math.abs(r - f.radius) <= 1e-3 * Math.max(1, f.radius);
  });
}

const px = (p: V2 | readonly number[], cursor: V2) => Math.hypot(p[0] - cursor[0], p[1] - cursor[1]);

/** The edge (of at least two points, no seam) whose screen image passes nearest the cursor within 5 px, in sight. */
export function nearestEdge(
  mesh: BodyMesh,
  T: readonly number[],
  project: Project,
  cursor: V2,
  sight: Sight,
): { edge: number; distance: number } | null {
  const topo = topology(mesh);
  let best: { edge: number; distance: number } | null = null;
  topo.edges.forEach((e, i) => {
    if (e.points.length < 2 || isSeam(mesh, i)) return;
    const world = e.points.map((p) => toWorld(T, p));
    const screen = world.map((p) => project(p));
    for (let k = 0; k + 1 < screen.length; k++) {
      const [a, b] = [screen[k], screen[k + 1]];
      const ab = [b[0] - a[0], b[1] - a[1]];
      const l2 = ab[0] * ab[0] + ab[1] * ab[1];
      const t = l2 > 0 ? Math.min(1, Math.max(0, ((cursor[0] - a[0]) * ab[0] + (cursor[1] - a[1]) * ab[1]) / l2)) : 0;
      const d = Math.hypot(a[0] + t * ab[0] - cursor[0], a[1] + t * ab[1] - cursor[1]);
      if (d > EDGE_PIXELS || (best && d >= best.distance)) continue;
      const at = world[k].map((v, c) => v + t * (world[k + 1][c] - v)) as V3;
      if (inSight(at, sight)) best = { edge: i, distance: d };
    }
  });
  return best;
}

/** The end of an open edge polyline nearest the cursor within 8 px and in sight, in part coordinates. */
export function nearestCorner(
  mesh: BodyMesh,
  T: readonly number[],
  project: Project,
  cursor: V2,
  sight: Sight,
): { point: V3; distance: number } | null {
  let best: { point: V3; distance: number } | null = null;
  for (const e of topology(mesh).edges) {
    if (e.points.length < 2 || len(sub(e.a, e.b)) < 1e-6) continue;
    for (const p of [e.a, e.b]) {
      const w = toWorld(T, p);
      const d = px(project(w), cursor);
      if (d <= CORNER_PIXELS && (!best || d < best.distance) && inSight(w, sight)) best = { point: p, distance: d };
    }
  }
  return best;
}

/** A place under the cursor: the occurrence, its placement, the key of the place and its frames. */
export interface SnapPlace {
  occ: string;
  T: readonly number[];
  key: string;
  frames: SnapFrame[];
}

/** The key of a place: occurrence, body, and "v", "e" with the edge or "f" with the face. */
export function placeKey(occ: string, body: number, what: 'v' | { edge: number } | { face: number }): string {
  const tail = what === 'v' ? 'v' : 'edge' in what ? `e${what.edge}` : `f${what.face}`;
  return `${occ}|${body}|${tail}`;
}

/** The place's frames nearest the cursor first, each with its screen distance. */
export function ranked(place: SnapPlace, project: Project, cursor: V2): { frame: SnapFrame; distance: number }[] {
  return place.frames
    .map((frame) => ({ frame, distance: px(project(toWorld(place.T, frame.o)), cursor) }))
    .sort((a, b) => a.distance - b.distance);
}

export interface SnapMemory {
  place: SnapPlace;
  touched: number;
}

export interface SnapChoice {
  /** The chosen frame and its occurrence; null when nothing snaps here. */
  snap: { occ: string; frame: SnapFrame } | null;
  /** The origins to show as dots, in world coordinates. */
  dots: V3[];
  /** The memory to keep for the next move. */
  memory: SnapMemory | null;
}

const dotsOf = (place: SnapPlace) => place.frames.map((f) => toWorld(place.T, f.o));

/**
 * The snap for this cursor position from the fresh place under it and the remembered one. `valid`
 * says whether the memory still applies (its occurrence exists and matches the component filter).
 */
export function chooseSnap(
  fresh: SnapPlace | null,
  memory: SnapMemory | null,
  cursor: V2,
  now: number,
  project: Project,
  valid: (m: SnapMemory) => boolean = () => true,
): SnapChoice {
  const freshRanked = fresh ? ranked(fresh, project, cursor) : [];
  let mem = memory && now - memory.touched <= STICKY_MS && valid(memory) ? memory : null;
  if (mem) {
    const [best] = ranked(mem.place, project, cursor);
    const bd = best?.distance ?? Infinity;
    const same = !!fresh && fresh.key === mem.place.key;
    if (same || bd < STICKY_REACH_PIXELS) mem = { ...mem, touched: now };
    if (best && bd < STICKY_SNAP_PIXELS && (!fresh || !freshRanked.length || bd < freshRanked[0].distance - 1e-6)) {
      return { snap: { occ: mem.place.occ, frame: best.frame }, dots: dotsOf(mem.place), memory: mem };
    }
    if (fresh && freshRanked.length && !same && bd < STICKY_REACH_PIXELS) {
      return {
        snap: { occ: fresh.occ, frame: freshRanked[0].frame },
        dots: [...dotsOf(fresh), ...dotsOf(mem.place)],
        memory: mem,
      };
    }
  }
  if (!fresh || !freshRanked.length) return { snap: null, dots: [], memory: mem };
  const next = fresh.frames.length > 1 ? { place: fresh, touched: now } : mem;
  return { snap: { occ: fresh.occ, frame: freshRanked[0].frame }, dots: dotsOf(fresh), memory: next };
}
