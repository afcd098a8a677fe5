// What the snaps read off a body's display mesh, computed once per mesh: the triangles of each face,
// every edge polyline classified as a circle, a line or other, the centroid and the size.
import type { BodyMesh } from '../../kernel/meshBlob';
import type { V3 } from '../../model/types';
import { add, cross, dot, len, normalize, scale, sub } from '../../lib/vec3';

export type EdgeKind = 'circle' | 'line' | 'other';

export interface EdgeInfo {
  kind: EdgeKind;
  points: V3[];
  a: V3;
  b: V3;
  /** The midpoint of a and b for a line, else the polyline point at index ⌊n / 2⌋. */
  mid: V3;
  center?: V3;
  normal?: V3;
  radius?: number;
}

export interface Topology {
  faceTris: number[][];
  edges: EdgeInfo[];
  centroid: V3;
  size: number;
}

const point = (a: ArrayLike<number>, i: number): V3 => [a[3 * i], a[3 * i + 1], a[3 * i + 2]];

/** The circle through three points: its centre and unit normal; null when they lie on a line. */
export function circumcircle(a: V3, b: V3, c: V3): { center: V3; normal: V3 } | null {
  const ab = sub(b, a),
    ac = sub(c, a);
  const n = cross(ab, ac);
  const nn = dot(n, n);
  if (nn < 1e-12) return null;
  // centre = a + (|ac|² (n × ab) + |ab|² (ac × n)) / 2|n|²
  const t = add(scale(cross(n, ab), dot(ac, ac)), scale(cross(ac, n), dot(ab, ab)));
  return { center: add(a, scale(t, 1 / (2 * nn))), normal: scale(n, 1 / Math.sqrt(nn)) };
}

/** Classifies an edge polyline as a circle, a straight line or something else. */
export function classifyEdge(points: V3[]): EdgeInfo {
  const n = points.length;
  const a = points[0] ?? [0, 0, 0];
  const b = points[n - 1] ?? a;
  const base = { points, a, b };
  if (n >= 4) {
    const fit = circumcircle(a, points[Math.floor(n / 3)], points[Math.floor((2 * n) / 3)]);
    if (fit) {
      const radius = len(sub(a, fit.center));
      if (Number.isFinite(radius) && radius >= 1e-6) {
        const tol = Math.max(1e-3, 2e-3 * radius);
        const onCircle = points.every((p) => {
          const d = sub(p, fit.center);
          return Math.abs(len(d) - radius) <= tol && Math.abs(dot(d, fit.normal)) <= tol;
        });
        if (onCircle) return { ...base, kind: 'circle', mid: points[Math.floor(n / 2)], ...fit, radius };
      }
    }
  }
  const chord = sub(b, a);
  const cl = len(chord);
  if (cl > 1e-9) {
    const u = scale(chord, 1 / cl);
    const tol = Math.max(1e-3, 1e-4 * cl);
    const straight = points.slice(1, -1).every((p) => {
      const d = sub(p, a);
      return len(sub(d, scale(u, dot(d, u)))) <= tol;
    });
    if (straight) return { ...base, kind: 'line', mid: scale(add(a, b), 0.5) };
  }
  return { ...base, kind: 'other', mid: points[Math.floor(n / 2)] ?? a };
}

const cache = new WeakMap<BodyMesh, Topology>();

/** The mesh's topology, computed on first use and kept with the mesh object. */
export function topology(mesh: BodyMesh): Topology {
  const known = cache.get(mesh);
  if (known) return known;
  const faceTris: number[][] = mesh.faces.map(() => []);
  mesh.triFace.forEach((f, t) => faceTris[f]?.push(t));
  const edges = mesh.edges.map((e) => classifyEdge(Array.from({ length: e.length / 3 }, (_, i) => point(e, i))));
  const nv = mesh.positions.length / 3;
  const sum: V3 = [0, 0, 0];
  const lo: V3 = [Infinity, Infinity, Infinity],
    hi: V3 = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < nv; i++) {
    for (let k = 0; k < 3; k++) {
      const v = mesh.positions[3 * i + k];
      sum[k] += v;
      lo[k] = Math.min(lo[k], v);
      hi[k] = Math.max(hi[k], v);
    }
  }
  const topo: Topology = {
    faceTris,
    edges,
    centroid: nv ? scale(sum, 1 / nv) : [0, 0, 0],
    size: nv ? len(sub(hi, lo)) : 100,
  };
  cache.set(mesh, topo);
  return topo;
}

/** The distinct vertex positions of a face's triangles. */
export function faceVertices(mesh: BodyMesh, topo: Topology, face: number): V3[] {
  const seen = new Set<number>();
  const out: V3[] = [];
  for (const t of topo.faceTris[face] ?? []) {
    for (let k = 0; k < 3; k++) {
      const v = mesh.indices[3 * t + k];
      if (seen.has(v)) continue;
      seen.add(v);
      out.push(point(mesh.positions, v));
    }
  }
  return out;
}

/** The unit normal of triangle t; null for a degenerate one. */
export function triangleNormal(mesh: BodyMesh, t: number): V3 | null {
  const [i, j, k] = [mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]];
  const p = point(mesh.positions, i);
  const n = cross(sub(point(mesh.positions, j), p), sub(point(mesh.positions, k), p));
  return len(n) > 0 ? normalize(n) : null;
}

export function triangleCentroid(mesh: BodyMesh, t: number): V3 {
  const s = [0, 1, 2].map((k) => point(mesh.positions, mesh.indices[3 * t + k]));
  return scale(add(add(s[0], s[1]), s[2]), 1 / 3);
}
