// Where the reference geometry is drawn: work axes across the model, cosmetic thread helices, coordinate
// system arrows, and the sizes they take from the model's box.
import { add, cross, dot, len, normalize, scale, sub } from '../../lib/vec3';
import type { V3 } from '../../model/types';
import { boxCenter, boxDiagonal, isEmptyBox, type Box3 } from './camera';

/** One item of reference geometry. */
export interface RefItem {
  kind: 'axis' | 'point' | 'ucs' | 'poly' | 'thread';
  o: V3;
  d?: V3;
  d2?: V3;
  pts?: V3[];
  r?: number;
  len?: number;
  sel?: boolean;
  id?: string;
}

/** The size and middle that reference drawings take from the box of the drawn bodies. */
export function refScale(box: Box3): { size: number; mid: V3 } {
  if (isEmptyBox(box)) return { size: 60, mid: [0, 0, 0] };
  return { size: Math.max(40, 0.7 * boxDiagonal(box)), mid: boxCenter(box) };
}

/** A work plane square's size from the box: 60 mm when empty, else at least 30 mm and 0.6 of the diagonal. */
export const workPlaneSize = (box: Box3): number => (isEmptyBox(box) ? 60 : Math.max(30, 0.6 * boxDiagonal(box)));

/**
 * The drawn segment of a work axis: from its own point past the middle of the model, size / 2 beyond both,
 * so that an axis whose point lies far from the part is still drawn across it.
 */
export function axisSegment(o: V3, d: V3, size: number, mid: V3): { a: V3; b: V3 } {
  const u = normalize(d);
  const tc = dot(sub(mid, o), u);
  return { a: add(o, scale(u, Math.min(0, tc) - size / 2)), b: add(o, scale(u, Math.max(0, tc) + size / 2)) };
}

/** The points of a cosmetic thread: a helix of 24 points per turn, 1.002 × the radius, along d from o. */
export function threadHelix(o: V3, d: V3, r: number, length: number): V3[] {
  const dir = normalize(d);
  const e: V3 = Math.abs(dir[2]) >= 0.9 ? [1, 0, 0] : [0, 0, 1];
  const u = normalize(cross(dir, e));
  const v = cross(dir, u);
  const turns = Math.min(200, length / (r * 0.25));
  if (!(r > 0) || !(length > 0)) return [];
  const n = Math.ceil(24 * turns);
  const out: V3[] = [];
  for (let i = 0; i <= n; i++) {
    const a = (2 * Math.PI * i) / 24;
    const along = Math.min(length, (length * i) / (24 * turns));
    out.push(add(add(o, scale(dir, along)), add(scale(u, Math.cos(a) * r * 1.002), scale(v, Math.sin(a) * r * 1.002))));
  }
  return out;
}

/** The three arrows of a coordinate system: x along d, y along d2, z = x × y. */
export function ucsAxes(d: V3, d2: V3): { dir: V3; color: number }[] {
  const x = normalize(d);
  const y = normalize(d2);
  const z = cross(x, y);
  return [
    { dir: x, color: 0xff453a },
    { dir: y, color: 0x34c759 },
    { dir: len(z) > 1e-12 ? normalize(z) : z, color: 0x4fb3ff },
  ];
}

/** The polylines the 3D-sketch picker works on: items of kind "poly" with an id and two points. */
export const pickablePolys = (items: readonly RefItem[]): { id: string; pts: V3[] }[] =>
  items.filter((i) => i.kind === 'poly' && i.id && (i.pts?.length ?? 0) >= 2).map((i) => ({ id: i.id!, pts: i.pts! }));
