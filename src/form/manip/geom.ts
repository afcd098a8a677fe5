// The manipulator's screen geometry: which handle lies under a point, and the transform a drag of a handle
// makes. Pure functions over a small view (projection, pick rays, the camera's place), so tests need no WebGL.
import { add, cross, dot, scale, sub, normalize } from '../../lib/vec3';
import type { Vec3 } from '../../lib/vec3';
import { inPolygon, screenSegment } from '../../lib/screen';
import type { Handle, Xf } from './xf';

/** Screen pixels per manipulator unit. */
export const MANIP_PX = 115;

/** What the manipulator needs of the 3D view; screen points are the pointer's client pixels. */
export interface ManipView {
  toScreen(p: Vec3): { x: number; y: number };
  /** The parameter along origin + t · direction of the point nearest the pointer ray through (x, y). */
  rayParam(x: number, y: number, origin: Vec3, direction: Vec3): number;
  /** Where the pointer ray through (x, y) meets a plane; null when it runs along it. */
  rayPlane(x: number, y: number, origin: Vec3, normal: Vec3): Vec3 | null;
  /** Model length of one pixel at the view's centre. */
  worldPerPixel(): number;
  /** Where the camera stands. */
  eye(): Vec3;
}

/** The manipulator's place: its centre and its three unit axes. */
export interface ManipFrame {
  at: Vec3;
  axes: readonly Vec3[];
}

export const MOVE_HANDLES = ['tx', 'ty', 'tz'] as const;
export const RING_HANDLES = ['rx', 'ry', 'rz'] as const;
export const SCALE_HANDLES = ['sx', 'sy', 'sz'] as const;
/** Plane squares: their first, second and normal axis. */
export const SQUARES = { pxy: [0, 1, 2], pyz: [1, 2, 0], pxz: [0, 2, 1] } as const;
export type Square = keyof typeof SQUARES;

/** The square's span along its two axes, in manipulator units. */
export const SQUARE_SPAN = [0.2, 0.38] as const;
export const RING_RADIUS = 0.66;
const RING_SEGMENTS = 48;

type Pt = { x: number; y: number };
const dist = (a: Pt, b: Pt) => Math.hypot(a.x - b.x, a.y - b.y);

/** The nearest of the handles within reach, or null. */
function nearest(hits: readonly (readonly [Handle, number])[], reach: number): Handle | null {
  let best: Handle | null = null;
  let bestD = reach;
  for (const [h, d] of hits)
    if (d <= bestD) {
      best = h;
      bestD = d;
    }
  return best;
}

/** The handle under a screen point, by the fixed order of the handles, or null. */
export function pickHandle(view: ManipView, m: ManipFrame, x: number, y: number): Handle | null {
  const L = MANIP_PX * view.worldPerPixel();
  const p = { x, y };
  const screen = (u: number, a: number, v = 0, b = 0) =>
    view.toScreen(add(m.at, add(scale(m.axes[u], a * L), scale(m.axes[v], b * L))));
  if (dist(p, view.toScreen(m.at)) <= 9) return 's';
  const box = nearest(
    SCALE_HANDLES.map((h, i) => [h, dist(p, screen(i, 0.5))]),
    8,
  );
  if (box) return box;
  const [lo, hi] = SQUARE_SPAN;
  for (const [h, [u, v]] of Object.entries(SQUARES) as [Square, readonly number[]][])
    if (inPolygon(x, y, [screen(u, lo, v, lo), screen(u, hi, v, lo), screen(u, hi, v, hi), screen(u, lo, v, hi)]))
      return h;
  const arrow = nearest(
    MOVE_HANDLES.flatMap((h, i) => {
      const a = screen(i, 0.15);
      const b = screen(i, 1.03);
      // an axis pointing at the viewer cannot be grabbed
      return dist(a, b) < 8 ? [] : [[h, screenSegment(x, y, a.x, a.y, b.x, b.y).dist] as const];
    }),
    8,
  );
  if (arrow) return arrow;
  return nearest(
    RING_HANDLES.flatMap((h, i) => {
      const [u, v] = [(i + 1) % 3, (i + 2) % 3];
      const ring = Array.from({ length: RING_SEGMENTS + 1 }, (_, k) => {
        const t = (2 * Math.PI * k) / RING_SEGMENTS;
        return screen(u, RING_RADIUS * Math.cos(t), v, RING_RADIUS * Math.sin(t));
      });
      return ring.slice(1).map((b, k) => [h, screenSegment(x, y, ring[k].x, ring[k].y, b.x, b.y).dist] as const);
    }),
    7,
  );
}

/** Rounded to a step of 1, 0.1, 0.01 …, as the decimal number itself (no 0.30000000000000004). */
const snap = (v: number, step: number) => {
  const per = Math.round(1 / step);
  return Math.round(v * per) / per;
};

/** The transform of a drag of a handle from the press to the current point; fine (Shift) snaps finer. */
export function dragXf(view: ManipView, m: ManipFrame, h: Handle, start: Pt, cur: Pt, fine: boolean): Xf {
  const move = fine ? 0.01 : 0.1;
  const factor = fine ? 0.001 : 0.01;
  const c = m.at;
  switch (h) {
    case 'tx':
    case 'ty':
    case 'tz': {
      const d = m.axes[MOVE_HANDLES.indexOf(h)];
      const t = view.rayParam(cur.x, cur.y, c, d) - view.rayParam(start.x, start.y, c, d);
      return { kind: 't', d: scale(d, snap(t, move)) };
    }
    case 'pxy':
    case 'pyz':
    case 'pxz': {
      const [u, v, n] = SQUARES[h];
      const a = view.rayPlane(start.x, start.y, c, m.axes[n]);
      const b = view.rayPlane(cur.x, cur.y, c, m.axes[n]);
      if (!a || !b) return { kind: 't', d: [0, 0, 0] };
      const d = sub(b, a);
      return {
        kind: 't',
        d: add(scale(m.axes[u], snap(dot(d, m.axes[u]), move)), scale(m.axes[v], snap(dot(d, m.axes[v]), move))),
      };
    }
    case 'rx':
    case 'ry':
    case 'rz': {
      const n = m.axes[RING_HANDLES.indexOf(h)];
      const a = view.rayPlane(start.x, start.y, c, n);
      const b = view.rayPlane(cur.x, cur.y, c, n);
      const facing = Math.abs(dot(normalize(sub(view.eye(), c)), n)) > 0.08;
      let deg: number;
      if (a && b && facing) {
        const u = sub(a, c);
        const v = sub(b, c);
        deg = (Math.atan2(dot(cross(u, v), n), dot(u, v)) * 180) / Math.PI;
      } else {
        // the ring seen edge-on turns with sideways motion
        deg = ((cur.x - start.x) / 100) * 45;
      }
      return { kind: 'r', axis: n, angle: (snap(deg, fine ? 0.1 : 1) * Math.PI) / 180 };
    }
    case 's': {
      const o = view.toScreen(c);
      const d0 = dist(start, o) || 1;
      const d1 = dist(cur, o);
      // grabbed near the centre, the cursor's travel scales
      const f = d0 < 20 ? 1 + (cur.x - start.x - (cur.y - start.y)) / 150 : d1 / d0;
      const k = snap(Math.max(0.01, f), factor);
      return { kind: 's', f: [k, k, k] };
    }
    case 'sx':
    case 'sy':
    case 'sz': {
      const i = SCALE_HANDLES.indexOf(h);
      const t0 = view.rayParam(start.x, start.y, c, m.axes[i]);
      const t1 = view.rayParam(cur.x, cur.y, c, m.axes[i]);
      const f: Vec3 = [1, 1, 1];
      f[i] = Math.abs(t0) < 1e-9 ? 1 : snap(Math.max(0.01, t1 / t0), factor);
      return { kind: 's', f };
    }
    default:
      return h satisfies never;
  }
}
