// The geometry of the drag handles: picking the move gizmo and the value arrow on screen, and where a
// gizmo drag moves its point.
import { add, normalize, scale } from '../../lib/vec3';
import type { V3 } from '../../model/types';
import { inPolygon, screenSegment } from '../../lib/screen';

export type GizmoAxis = 'x' | 'y' | 'z';
export type GizmoPlane = 'xy' | 'yz' | 'xz';
export type GizmoHandle = GizmoAxis | GizmoPlane;

export const GIZMO_AXES: Readonly<Record<GizmoAxis, { dir: V3; color: number }>> = {
  x: { dir: [1, 0, 0], color: 0xff5a5a },
  y: { dir: [0, 1, 0], color: 0x5ad46a },
  z: { dir: [0, 0, 1], color: 0x4f8dff },
};

export const GIZMO_PLANES: Readonly<Record<GizmoPlane, { u: GizmoAxis; v: GizmoAxis; normal: V3; color: number }>> = {
  xy: { u: 'x', v: 'y', normal: [0, 0, 1], color: 0x4f8dff },
  yz: { u: 'y', v: 'z', normal: [1, 0, 0], color: 0xff5a5a },
  xz: { u: 'x', v: 'z', normal: [0, 1, 0], color: 0x5ad46a },
};

export const HOT = 0xffd84a;
/** On-screen length of one gizmo unit, px. */
export const GIZMO_PX = 95;
/** On-screen length of one value-arrow unit, px. */
export const ARROW_PX = 130;

type Screen = (p: V3) => { x: number; y: number };

/**
 * The gizmo handle under a host-relative point: first the plane squares (0.2 … 0.42 along both axes), then
 * the nearest axis within 9 px of its screen segment from 0.12 to 1 unit; an axis shorter than 10 px on
 * screen (pointing at the viewer) cannot be grabbed. L is the gizmo unit in model lengths.
 */
export function pickGizmoAt(x: number, y: number, at: V3, L: number, toScreen: Screen): GizmoHandle | null {
  const pt = (u: V3, a: number, v: V3, b: number) => toScreen(add(at, add(scale(u, a * L), scale(v, b * L))));
  for (const name of Object.keys(GIZMO_PLANES) as GizmoPlane[]) {
    const p = GIZMO_PLANES[name];
    const u = GIZMO_AXES[p.u].dir;
    const v = GIZMO_AXES[p.v].dir;
    const quad = [pt(u, 0.2, v, 0.2), pt(u, 0.42, v, 0.2), pt(u, 0.42, v, 0.42), pt(u, 0.2, v, 0.42)];
    if (inPolygon(x, y, quad)) return name;
  }
  let best: GizmoAxis | null = null;
  let bestD = 9;
  for (const name of Object.keys(GIZMO_AXES) as GizmoAxis[]) {
    const d = GIZMO_AXES[name].dir;
    const a = toScreen(add(at, scale(d, 0.12 * L)));
    const b = toScreen(add(at, scale(d, L)));
    if (Math.hypot(b.x - a.x, b.y - a.y) < 10) continue;
    const dist = screenSegment(x, y, a.x, a.y, b.x, b.y).dist;
    if (dist <= bestD) {
      best = name;
      bestD = dist;
    }
  }
  return best;
}

const round4 = (v: number): number => Math.round(v * 1e4) / 1e4;
const snap = (v: number, step: number): number => (step > 0 ? Math.round(v / step) * step : v);

/** The point an axis drag moves to: by whole steps of the pointer's travel along the axis. */
export function gizmoAxisMove(p0: V3, axis: GizmoAxis, tDown: number, tNow: number, step = 1): V3 {
  const t = snap(tNow - tDown, step);
  return add(p0, scale(GIZMO_AXES[axis].dir, t)).map(round4) as V3;
}

/** The point a plane drag moves to: each in-plane coordinate by whole steps; the normal one stays. */
export function gizmoPlaneMove(p0: V3, plane: GizmoPlane, a: V3 | null, b: V3 | null, step = 1): V3 {
  if (!a || !b) return p0;
  const n = GIZMO_PLANES[plane].normal;
  return p0.map((v, k) => (n[k] !== 0 ? v : round4(v + snap(b[k] - a[k], step)))) as V3;
}

/**
 * Whether a host-relative point grabs the value arrow: within 14 px of its screen segment, or, when the
 * arrow points at the viewer (shorter than 10 px on screen), within 16 px of its base.
 */
export function pickArrowAt(x: number, y: number, at: V3, dir: V3, L: number, toScreen: Screen): boolean {
  const a = toScreen(at);
  const b = toScreen(add(at, scale(normalize(dir), 0.95 * L)));
  if (Math.hypot(b.x - a.x, b.y - a.y) < 10) return Math.hypot(x - a.x, y - a.y) <= 16;
  return screenSegment(x, y, a.x, a.y, b.x, b.y).dist <= 14;
}
