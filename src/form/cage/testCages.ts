// Structural measures of cages for the cage module's tests: volume, winding, Euler characteristic, small cages.
import { ek } from '../acc/key';
import type { Cage, V3 } from './model';
import { cross, dot } from './model';
import { PRIM_DEFAULTS, primitive, type PrimKind, type PrimParams } from './primitives';
import { allEdges } from './topology';

/** The volume a closed cage encloses, positive when its faces are wound outward (each face fanned from its first corner). */
export function signedVolume(c: Cage): number {
  let v = 0;
  for (const f of c.faces) {
    for (let i = 1; i + 1 < f.length; i++) v += dot(c.verts[f[0]], cross(c.verts[f[i]], c.verts[f[i + 1]])) / 6;
  }
  return v;
}

/** Whether no directed side is used twice, so that neighbouring faces are wound the same way. */
export function consistentlyWound(c: Cage): boolean {
  const seen = new Set<string>();
  for (const f of c.faces) {
    for (let i = 0; i < f.length; i++) {
      const side = `${f[i]}>${f[(i + 1) % f.length]}`;
      if (seen.has(side)) return false;
      seen.add(side);
    }
  }
  return true;
}

/** V − E + F over the vertices that faces use. */
export function euler(c: Cage): number {
  return new Set(c.faces.flat()).size - allEdges(c).length + c.faces.length;
}

/** The cage's faces as sets of positions, so two cages can be compared whatever their numbering. */
export const faceShapes = (c: Cage): string[] =>
  c.faces
    .map((f) =>
      f
        .map((v) => c.verts[v].map((x) => x.toFixed(6)).join(' '))
        .sort()
        .join(' | '),
    )
    .sort();

/** A strip of n unit quads along X in the plane z = 0: vertices 0..n on y = 0, n+1..2n+1 on y = 1. */
export function strip(n: number): Cage {
  const verts: V3[] = [];
  for (let j = 0; j < 2; j++) for (let i = 0; i <= n; i++) verts.push([i, j, 0]);
  const faces = Array.from({ length: n }, (_, i) => [i, i + 1, i + n + 2, i + n + 1]);
  return { verts, faces, creases: [] };
}

export const hasEdge = (c: Cage, a: number, b: number): boolean => allEdges(c).includes(ek(a, b));

/** A primitive from its defaults with some parameters changed. */
export const prim = (kind: PrimKind, over: Partial<PrimParams> = {}): Cage =>
  primitive({ ...PRIM_DEFAULTS[kind], ...over });
