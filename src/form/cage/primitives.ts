// The six primitive cages a form starts from, and the parameters each starts with.
import type { Cage, V3 } from './model';
import { mul, norm } from './model';

export type PrimKind = 'box' | 'plane' | 'cylinder' | 'sphere' | 'torus' | 'quadball';

/**
 * size: box X, Y, Z; plane X, Y; cylinder diameter, height; sphere and quadball diameter; torus ring and tube
 * diameters. faces: the face counts per direction (box and plane X, Y, Z; cylinder and sphere around, along;
 * torus around the ring, around the tube; quadball per side of the cube). caps: the cylinder's closed ends.
 */
export interface PrimParams {
  kind: PrimKind;
  size: V3;
  faces: V3;
  caps: boolean;
}

export const PRIM_DEFAULTS: Readonly<Record<PrimKind, Readonly<PrimParams>>> = {
  box: { kind: 'box', size: [40, 40, 40], faces: [2, 2, 2], caps: true },
  plane: { kind: 'plane', size: [60, 60, 0], faces: [4, 4, 1], caps: true },
  cylinder: { kind: 'cylinder', size: [40, 50, 0], faces: [8, 2, 1], caps: true },
  sphere: { kind: 'sphere', size: [40, 40, 0], faces: [8, 4, 1], caps: true },
  torus: { kind: 'torus', size: [60, 15, 0], faces: [8, 4, 1], caps: true },
  quadball: { kind: 'quadball', size: [40, 40, 0], faces: [2, 2, 2], caps: true },
};

/** The most faces a primitive makes in one direction: far past any useful cage, short of one that stalls the page. */
export const PRIM_MAX_FACES = 256;

/** A face count as a whole number from one to the most; what is not a finite number counts as one. */
const count = (n: number): number => (Number.isFinite(n) ? Math.min(PRIM_MAX_FACES, Math.max(1, Math.round(n))) : 1);

/** The primitive's cage in its local frame: centred on the origin, Z up, no creases. */
export function primitive(p: PrimParams): Cage {
  const n = p.faces.map(count) as V3;
  switch (p.kind) {
    case 'box':
      return cubeGrid(n, (c) => [c[0] * p.size[0], c[1] * p.size[1], c[2] * p.size[2]]);
    case 'quadball':
      return cubeGrid([n[0], n[0], n[0]], (c) => mul(norm(c.map((x) => Math.tan((x * Math.PI) / 2))), p.size[0] / 2));
    case 'plane':
      return plane(p.size[0], p.size[1], n[0], n[1]);
    case 'cylinder':
      return cylinder(p.size[0] / 2, p.size[1], Math.max(3, n[0]), n[1], p.caps);
    case 'sphere':
      return sphere(p.size[0] / 2, Math.max(4, n[0] + (n[0] % 2)), Math.max(2, n[1]));
    case 'torus':
      return torus(p.size[0] / 2, p.size[1] / 2, Math.max(3, n[0]), Math.max(3, n[1]));
  }
}

/**
 * The surface of a grid of n cells per axis; `place` takes a grid point's coordinates, each in −0.5..0.5, to a
 * position. Points shared by several cube faces are one vertex.
 */
function cubeGrid(n: V3, place: (c: V3) => V3): Cage {
  const cage: Cage = { verts: [], faces: [], creases: [] };
  const index = new Map<string, number>();
  const vertex = (q: V3): number => {
    const key = q.join(',');
    let v = index.get(key);
    if (v === undefined) {
      v = cage.verts.length;
      index.set(key, v);
      cage.verts.push(place([q[0] / n[0] - 0.5, q[1] / n[1] - 0.5, q[2] / n[2] - 0.5]));
    }
    return v;
  };
  for (let axis = 0; axis < 3; axis++) {
    const ua = (axis + 1) % 3;
    const va = (axis + 2) % 3;
    for (const side of [0, 1]) {
      const at = (i: number, j: number): number => {
        const q: V3 = [0, 0, 0];
        q[axis] = side * n[axis];
        q[ua] = i;
        q[va] = j;
        return vertex(q);
      };
      for (let i = 0; i < n[ua]; i++) {
        for (let j = 0; j < n[va]; j++) {
          const quad = [at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)];
          cage.faces.push(side === 1 ? quad : quad.reverse());
        }
      }
    }
  }
  return cage;
}

function plane(length: number, width: number, nx: number, ny: number): Cage {
  const cage: Cage = { verts: [], faces: [], creases: [] };
  for (let j = 0; j <= ny; j++) {
    for (let i = 0; i <= nx; i++) cage.verts.push([(i / nx - 0.5) * length, (j / ny - 0.5) * width, 0]);
  }
  for (let j = 0; j < ny; j++) {
    for (let i = 0; i < nx; i++) {
      const v = j * (nx + 1) + i;
      cage.faces.push([v, v + 1, v + nx + 2, v + nx + 1]);
    }
  }
  return cage;
}

/** Rings of `around` vertices, ring k starting at vertex k·around, joined by quads facing away from the Z axis. */
function ringBand(cage: Cage, rings: V3[][]): void {
  const around = rings[0].length;
  const base = cage.verts.length;
  for (const ring of rings) cage.verts.push(...ring);
  for (let k = 0; k + 1 < rings.length; k++) {
    for (let i = 0; i < around; i++) {
      const a = base + k * around;
      const b = a + around;
      const i1 = (i + 1) % around;
      cage.faces.push([a + i, a + i1, b + i1, b + i]);
    }
  }
}

/** Closes the ring of vertices `ring` round a new centre vertex with quads, and one triangle when it is odd. */
function cap(cage: Cage, ring: number[], centre: V3, up: boolean): void {
  const c = cage.verts.length;
  cage.verts.push(centre);
  const n = ring.length;
  const r = (i: number) => ring[i % n];
  for (let i = 0; i < n; i += 2) {
    const face = i + 1 < n ? [c, r(i + 2), r(i + 1), r(i)] : [c, r(i + 1), r(i)];
    cage.faces.push(up ? face.reverse() : face);
  }
}

const circle = (r: number, around: number, z: number): V3[] =>
  Array.from({ length: around }, (_, i): V3 => {
    const a = (2 * Math.PI * i) / around;
    return [r * Math.cos(a), r * Math.sin(a), z];
  });

const ringOf = (k: number, around: number): number[] => Array.from({ length: around }, (_, i) => k * around + i);

function cylinder(r: number, height: number, around: number, along: number, caps: boolean): Cage {
  const cage: Cage = { verts: [], faces: [], creases: [] };
  ringBand(
    cage,
    Array.from({ length: along + 1 }, (_, k) => circle(r, around, (k / along - 0.5) * height)),
  );
  if (caps) {
    cap(cage, ringOf(0, around), [0, 0, -height / 2], false);
    cap(cage, ringOf(along, around), [0, 0, height / 2], true);
  }
  return cage;
}

function sphere(r: number, around: number, along: number): Cage {
  const cage: Cage = { verts: [], faces: [], creases: [] };
  ringBand(
    cage,
    Array.from({ length: along - 1 }, (_, k) => {
      const phi = -Math.PI / 2 + (Math.PI * (k + 1)) / along;
      return circle(r * Math.cos(phi), around, r * Math.sin(phi));
    }),
  );
  cap(cage, ringOf(0, around), [0, 0, -r], false);
  cap(cage, ringOf(along - 2, around), [0, 0, r], true);
  return cage;
}

function torus(R: number, r: number, na: number, nb: number): Cage {
  const cage: Cage = { verts: [], faces: [], creases: [] };
  for (let i = 0; i < na; i++) {
    const a = (2 * Math.PI * i) / na;
    for (let j = 0; j < nb; j++) {
      const t = (2 * Math.PI * j) / nb;
      cage.verts.push([(R + r * Math.cos(t)) * Math.cos(a), (R + r * Math.cos(t)) * Math.sin(a), r * Math.sin(t)]);
    }
  }
  const v = (i: number, j: number) => (i % na) * nb + (j % nb);
  for (let i = 0; i < na; i++) {
    for (let j = 0; j < nb; j++) cage.faces.push([v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1)]);
  }
  return cage;
}
