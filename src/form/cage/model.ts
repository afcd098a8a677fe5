// The editable control cage of a form feature: its record, the vector helpers, frames, selections and appending.
import type { PlaneDef, V3 } from '../../model/types';
import { add as add3, cross as cross3, dot as dot3, len as len3, normalize, scale, sub as sub3 } from '../../lib/vec3';

export type { V3 } from '../../model/types';

/** Faces are vertex loops wound counter-clockwise seen from outside; creases are the vertex pairs of sharp edges. */
export interface Cage {
  verts: V3[];
  faces: number[][];
  creases: [number, number][];
}

/** An orthonormal frame: origin and the three axes in world coordinates. */
export interface Frame {
  o: V3;
  x: V3;
  y: V3;
  z: V3;
}

/** What is picked in a cage: vertex indices, edge keys ("a,b", smaller first) and face indices. */
export interface Selection {
  verts: number[];
  edges: string[];
  faces: number[];
}

export const add = add3;
export const sub = sub3;
export const mul = scale;
export const dot = dot3;
export const cross = cross3;
export const len = len3;
/** The unit vector along a; a zero vector normalises to itself. */
export const norm = normalize;

export const emptyCage = (): Cage => ({ verts: [], faces: [], creases: [] });

export const cloneCage = (c: Cage): Cage => ({
  verts: c.verts.map((v) => [v[0], v[1], v[2]]),
  faces: c.faces.map((f) => [...f]),
  creases: c.creases.map(([a, b]) => [a, b]),
});

export const noSel = (): Selection => ({ verts: [], edges: [], faces: [] });

export const selCount = (s: Selection): number => s.verts.length + s.edges.length + s.faces.length;

export function frameOf(plane: PlaneDef): Frame {
  const z = norm(plane.normal);
  const x = norm(plane.xDir);
  return { o: [...plane.origin], x, y: cross(z, x), z };
}

export const toWorld = (f: Frame, q: readonly number[]): V3 =>
  add(f.o, add(mul(f.x, q[0]), add(mul(f.y, q[1]), mul(f.z, q[2]))));

export function toLocal(f: Frame, p: readonly number[]): V3 {
  const d = sub(p, f.o);
  return [dot(d, f.x), dot(d, f.y), dot(d, f.z)];
}

/** The cage with every vertex taken from the frame's local coordinates to world coordinates. */
export const placeCage = (c: Cage, f: Frame): Cage => ({ ...cloneCage(c), verts: c.verts.map((v) => toWorld(f, v)) });

/** a followed by b; b's indices are shifted past a's vertices. */
export function merge(a: Cage, b: Cage): Cage {
  const n = a.verts.length;
  const out = cloneCage(a);
  const bb = cloneCage(b);
  out.verts.push(...bb.verts);
  out.faces.push(...bb.faces.map((f) => f.map((v) => v + n)));
  out.creases.push(...bb.creases.map(([p, q]): [number, number] => [p + n, q + n]));
  return out;
}
