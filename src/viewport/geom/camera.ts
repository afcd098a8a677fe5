// Camera geometry of the 3D view: named views, the view cube's directions, framing, orbit steps and scales.
import { add, cross, dot, len, normalize, scale, sub } from '../../lib/vec3';
import type { PlaneDef, V3 } from '../../model/types';

/** Vertical field of view of the perspective camera, degrees. */
export const FOV = 35;
const HALF_FOV_TAN = Math.tan(((FOV / 2) * Math.PI) / 180);
/** Half height of the orthographic frustum before zoom. */
export const ORTHO_HALF = 150;
/** Where the orthographic camera sits from its target. */
export const ORTHO_DISTANCE = 1000;

export interface ViewDir {
  /** Unit direction from the target to the camera. */
  dir: V3;
  up: V3;
}

const NAMED: Readonly<Record<string, ViewDir>> = {
  iso: { dir: normalize([1, 0.8, 1.2]), up: [0, 1, 0] },
  front: { dir: [0, 0, 1], up: [0, 1, 0] },
  back: { dir: [0, 0, -1], up: [0, 1, 0] },
  top: { dir: [0, 1, 0], up: [0, 0, -1] },
  bottom: { dir: [0, -1, 0], up: [0, 0, 1] },
  right: { dir: [1, 0, 0], up: [0, 1, 0] },
  left: { dir: [-1, 0, 0], up: [0, 1, 0] },
};

/**
 * The direction and up vector of a named view. "custom" looks along the given direction; "sketch" looks
 * down a plane's normal with its y axis up; any unknown name is the iso view.
 */
export function namedView(name: string, plane?: PlaneDef | null, direction?: V3 | null): ViewDir {
  if (name === 'custom' && direction && len(direction) > 0) {
    const dir = normalize(direction);
    return { dir, up: Math.abs(dir[1]) > 0.99 ? [0, 0, -Math.sign(dir[1])] : [0, 1, 0] };
  }
  if (name === 'sketch' && plane) {
    const n = normalize(plane.normal);
    return { dir: n, up: normalize(cross(n, plane.xDir)) };
  }
  const v = NAMED[name] ?? NAMED.iso;
  return { dir: [...v.dir], up: [...v.up] };
}

/** The point projected onto a plane (the sketch view keeps its target in the sketch plane). */
export function projectToPlane(p: V3, plane: PlaneDef): V3 {
  const n = normalize(plane.normal);
  return sub(p, scale(n, dot(sub(p, plane.origin), n)));
}

/**
 * The view direction a click on the view cube gives, from the hit point on its 2 × 2 × 2 box: each
 * coordinate beyond 0.6 counts, so a face centre gives a face, near an edge an edge, near a corner a corner.
 */
export function cubeDirection(p: V3): V3 {
  const s = (x: number) => (Math.abs(x) > 0.6 ? Math.sign(x) : 0);
  return [s(p[0]), s(p[1]), s(p[2])];
}

const FACE_NAMES: Readonly<Record<string, string>> = {
  '1,0,0': 'right',
  '-1,0,0': 'left',
  '0,1,0': 'top',
  '0,-1,0': 'bottom',
  '0,0,1': 'front',
  '0,0,-1': 'back',
};

/** The view a cube direction turns to: a named view for a face, else a custom view along the direction. */
export function cubeView(d: V3): { name: string; dir?: V3 } {
  const name = FACE_NAMES[d.map((x) => x + 0).join(',')];
  return name ? { name } : { name: 'custom', dir: d };
}

/** The unit axis along which a view direction looks most directly. */
export function viewAxis(viewDir: V3): V3 {
  const a = viewDir.map(Math.abs);
  const i = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
  const out: V3 = [0, 0, 0];
  out[i] = 1;
  return out;
}

/** Rotates v about a unit axis by an angle (Rodrigues). */
export function rotate(v: V3, axis: V3, angle: number): V3 {
  const k = normalize(axis);
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  return add(add(scale(v, c), scale(cross(k, v), s)), scale(k, dot(k, v) * (1 - c)));
}

const ORBIT_RATE = 0.008;
const POLE = 0.995;

/**
 * One step of dragging the view cube: about the world Y axis by the horizontal move, then about the camera's
 * right axis by the vertical move unless that would bring the view within |y| ≥ 0.995 of a pole or past it.
 */
export function orbitStep(offset: V3, up: V3, dx: number, dy: number): { offset: V3; up: V3 } {
  let o = rotate(offset, [0, 1, 0], -dx * ORBIT_RATE);
  const right = cross(rotate(up, [0, 1, 0], -dx * ORBIT_RATE), o);
  if (len(right) > 1e-12) {
    const o2 = rotate(o, right, -dy * ORBIT_RATE);
    // a long step could jump over the pole: that reverses the horizontal direction
    const over = o2[0] * o[0] + o2[2] * o[2] < 0;
    if (Math.abs(normalize(o2)[1]) < POLE && !over) o = o2;
  }
  // the up vector is Y again after every step
  return { offset: o, up: [0, 1, 0] };
}

export interface Box3 {
  min: V3;
  max: V3;
}

export const isEmptyBox = (b: Box3): boolean => b.min[0] > b.max[0] || b.min[1] > b.max[1] || b.min[2] > b.max[2];
export const emptyBox = (): Box3 => ({ min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] });
export const boxCenter = (b: Box3): V3 => scale(add(b.min, b.max), 0.5);
export const boxDiagonal = (b: Box3): number => len(sub(b.max, b.min));

/** Grows a box by the points of a flat x, y, z list. */
export function expandByPositions(b: Box3, p: ArrayLike<number>): Box3 {
  for (let i = 0; i + 2 < p.length; i += 3)
    for (let k = 0; k < 3; k++) {
      const v = p[i + k];
      if (v < b.min[k]) b.min[k] = v;
      if (v > b.max[k]) b.max[k] = v;
    }
  return b;
}

export interface Framing {
  target: V3;
  /** Distance from the target to the camera. */
  distance: number;
  /** Orthographic zoom; absent for the perspective camera. */
  zoom?: number;
}

/** Where the camera goes to show a box whole; null for an empty box (nothing to frame). */
export function fitFrame(box: Box3, perspective: boolean): Framing | null {
  if (isEmptyBox(box)) return null;
  const s = boxDiagonal(box) || 100;
  const target = boxCenter(box);
  if (perspective) return { target, distance: (s * 0.62) / HALF_FOV_TAN };
  return { target, distance: ORTHO_DISTANCE, zoom: (2 * ORTHO_HALF) / (s * 1.25) };
}

/** Model units per screen pixel at the target: perspective by distance, orthographic by zoom. */
export function worldPerPixel(
  cam: { perspective: boolean; distance: number; zoom: number; height?: number },
  hostHeight: number,
): number {
  const h = Math.max(1, hostHeight);
  if (cam.perspective) return (2 * cam.distance * HALF_FOV_TAN) / h;
  return (cam.height ?? 2 * ORTHO_HALF) / cam.zoom / h;
}

/** Perspective distance that shows what an orthographic view of that visible height shows. */
export const perspectiveDistanceFor = (visibleHeight: number): number => visibleHeight / 2 / HALF_FOV_TAN;
/** Orthographic zoom that shows what the perspective camera shows at that distance. */
export const orthoZoomFor = (distance: number, frustumHeight = 2 * ORTHO_HALF): number =>
  frustumHeight / (2 * distance * HALF_FOV_TAN);

/** Near and far planes of the perspective camera at a distance from its target. */
export const perspectiveClip = (d: number): { near: number; far: number } => ({
  near: Math.max(0.01, d / 400),
  far: d * 100 + 10000,
});

/** The first of 1, 2, 5, 10 × 10^k document units that is at least `want` millimetres, in millimetres. */
export function nice125(want: number, unitMm = 1): number {
  const w = want / unitMm;
  if (!(w > 0) || !Number.isFinite(w)) return unitMm;
  const e = 10 ** Math.floor(Math.log10(w));
  for (const m of [1, 2, 5, 10]) if (m * e >= w * (1 - 1e-12)) return m * e * unitMm;
  return 10 * e * unitMm;
}

/** The grid and snap step: lines at least 14 px apart on round values of the document unit. */
export const gridStep = (wpp: number, unitMm = 1): number => nice125(wpp * 14, unitMm);

/** Eased fraction of a camera flight. */
export const ease = (k: number): number => 1 - (1 - Math.min(1, Math.max(0, k))) ** 3;

/**
 * The view direction at fraction e of a turn from one direction to another: spherical interpolation; for
 * directions (nearly) opposite, a half turn about the old up vector.
 */
export function turnDirection(from: V3, to: V3, up: V3, e: number): V3 {
  const a = normalize(from);
  const b = normalize(to);
  const d = Math.max(-1, Math.min(1, dot(a, b)));
  if (d < -0.9999) return normalize(rotate(a, up, Math.PI * e));
  const angle = Math.acos(d);
  if (angle < 1e-9) return b;
  let axis = cross(a, b);
  if (len(axis) < 1e-12) axis = up;
  return normalize(rotate(a, axis, angle * e));
}

export const lerp = (a: number, b: number, t: number): number => a + (b - a) * t;
export const lerp3 = (a: V3, b: V3, t: number): V3 => [lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t)];

/**
 * The orthographic box that frames a model box for an extra view along a direction: camera distance,
 * half height and clipping. hx, hy are the largest horizontal and vertical offsets of the box corners.
 */
export function auxFrame(box: Box3, dir: V3, up: V3, aspect: number): { center: V3; distance: number; half: number } {
  const b = isEmptyBox(box) ? { min: [-50, -50, -50] as V3, max: [50, 50, 50] as V3 } : box;
  const center = boxCenter(b);
  const d = normalize(dir);
  const x = normalize(cross(up, d));
  const y = cross(d, x);
  let hx = 0;
  let hy = 0;
  for (let i = 0; i < 8; i++) {
    const c: V3 = [i & 1 ? b.max[0] : b.min[0], i & 2 ? b.max[1] : b.min[1], i & 4 ? b.max[2] : b.min[2]];
    const o = sub(c, center);
    hx = Math.max(hx, Math.abs(dot(o, x)));
    hy = Math.max(hy, Math.abs(dot(o, y)));
  }
  return {
    center,
    distance: boxDiagonal(b) * 2 + 100,
    half: 1.25 * Math.max(hy, hx / Math.max(aspect, 1e-9), 1),
  };
}
