// Read-outs of a triangle mesh that the mesh panel shows: its size and the holes in its surface.
import type { MeshArrays } from './codec';

/** A triangle mesh: x, y, z per vertex in mm; three indices per triangle, counter-clockwise from outside. */
export type Mesh = MeshArrays;

export function meshStats(mesh: Mesh): { vertices: number; triangles: number } {
  return { vertices: Math.floor(mesh.positions.length / 3), triangles: Math.floor(mesh.indices.length / 3) };
}

/**
 * The number of boundary loops: closed chains of edges used by one triangle only. Each boundary edge a → b
 * of a triangle links b back to a, so a chain walks against the triangles around the hole.
 */
export function holeCount(mesh: Mesh): number {
  const idx = mesh.indices;
  const n = idx.length - (idx.length % 3);
  const uses = new Map<number, number>();
  let span = 1;
  for (let i = 0; i < n; i++) span = Math.max(span, idx[i] + 1);
  // an undirected edge as one number, smaller index first
  const key = (a: number, b: number) => (a < b ? a * span + b : b * span + a);
  for (let t = 0; t < n; t += 3) {
    for (let k = 0; k < 3; k++) {
      const e = key(idx[t + k], idx[t + ((k + 1) % 3)]);
      uses.set(e, (uses.get(e) ?? 0) + 1);
    }
  }
  const next = new Map<number, number>();
  for (let t = 0; t < n; t += 3) {
    for (let k = 0; k < 3; k++) {
      const a = idx[t + k];
      const b = idx[t + ((k + 1) % 3)];
      if (uses.get(key(a, b)) === 1) next.set(b, a);
    }
  }
  const seen = new Set<number>();
  let loops = 0;
  for (const start of next.keys()) {
    if (seen.has(start)) continue;
    let length = 0;
    for (let v: number | undefined = start; v !== undefined && !seen.has(v); v = next.get(v)) {
      seen.add(v);
      length++;
    }
    if (length >= 3) loops++;
  }
  return loops;
}
