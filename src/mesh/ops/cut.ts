// Cutting a mesh by a plane, and the plane's section through it as polylines (with their Douglas–Peucker
// simplification in the sketch plane).
import type { V2, V3 } from '../../sketch/types';
import { compact, triangleIndexCount, type Mesh } from './mesh';

/** Signed distances (p − origin) · normal of every vertex. */
function distances(mesh: Mesh, origin: V3, normal: V3): Float64Array {
  const p = mesh.positions;
  const d = new Float64Array(Math.floor(p.length / 3));
  for (let v = 0; v < d.length; v++) {
    d[v] =
      (p[v * 3] - origin[0]) * normal[0] +
      (p[v * 3 + 1] - origin[1]) * normal[1] +
      (p[v * 3 + 2] - origin[2]) * normal[2];
  }
  return d;
}

/**
 * The part of the mesh on the normal's side of the plane (distance ≥ 0), cut open along the plane. A
 * crossing that falls on a vertex is that vertex, so a vertex lying on the plane leaves no sliver.
 */
export function planeCut(mesh: Mesh, origin: V3, normal: V3): Mesh {
  const d = distances(mesh, origin, normal);
  const src = mesh.positions;
  // the crossing vertices, numbered after the mesh's own
  const added: number[] = [];
  const crossings = new Map<number, number>();
  const crossing = (a: number, b: number): number => {
    const t = d[a] / (d[a] - d[b]);
    if (!(t > 0)) return a;
    if (t >= 1) return b;
    const key = a < b ? a * d.length + b : b * d.length + a;
    const known = crossings.get(key);
    if (known !== undefined) return known;
    const v = d.length + added.length / 3;
    for (let k = 0; k < 3; k++) added.push(src[a * 3 + k] + t * (src[b * 3 + k] - src[a * 3 + k]));
    crossings.set(key, v);
    return v;
  };
  const n = triangleIndexCount(mesh);
  // at most two triangles come out of each one
  const out = new Uint32Array(2 * n);
  let kept = 0;
  const emit = (a: number, b: number, c: number) => {
    if (a === b || b === c || a === c) return;
    out[kept++] = a;
    out[kept++] = b;
    out[kept++] = c;
  };
  const idx = mesh.indices;
  for (let t = 0; t < n; t += 3) {
    const i0 = d[idx[t]] >= 0;
    const i1 = d[idx[t + 1]] >= 0;
    const i2 = d[idx[t + 2]] >= 0;
    const count = +i0 + +i1 + +i2;
    if (count === 3) emit(idx[t], idx[t + 1], idx[t + 2]);
    if (count === 0 || count === 3) continue;
    // rotate so that the vertex alone on its side comes first, keeping the winding
    const alone = count === 1;
    const odd = i0 === alone ? 0 : i1 === alone ? 1 : 2;
    const a = idx[t + odd];
    const b = idx[t + ((odd + 1) % 3)];
    const c = idx[t + ((odd + 2) % 3)];
    const ab = crossing(a, b);
    const ac = crossing(a, c);
    if (alone) emit(a, ab, ac);
    else {
      emit(ab, b, c);
      emit(ab, c, ac);
    }
  }
  const positions = new Float32Array(d.length * 3 + added.length);
  positions.set(src.subarray(0, d.length * 3));
  positions.set(added, d.length * 3);
  return compact({ positions, indices: out.subarray(0, kept) });
}

/**
 * The polylines where the plane cuts the mesh. Segments are chained through the edges they share; a chain
 * grows from both ends, so an open section comes back whole wherever its first segment lies. A closed
 * section ends with its first point. Lone segments are dropped.
 */
export function section(mesh: Mesh, origin: V3, normal: V3): V3[][] {
  const d = distances(mesh, origin, normal);
  const p = mesh.positions;
  const points = new Map<number, V3>();
  const edgeKey = (a: number, b: number): number => {
    const lo = Math.min(a, b);
    const hi = Math.max(a, b);
    const key = lo * d.length + hi;
    if (!points.has(key)) {
      const t = d[lo] / (d[lo] - d[hi]);
      points.set(key, [0, 1, 2].map((k) => p[lo * 3 + k] + t * (p[hi * 3 + k] - p[lo * 3 + k])) as V3);
    }
    return key;
  };
  const segments: [number, number][] = [];
  const byEdge = new Map<number, number[]>();
  const idx = mesh.indices;
  const n = triangleIndexCount(mesh);
  for (let t = 0; t < n; t += 3) {
    const cut: number[] = [];
    for (let k = 0; k < 3; k++) {
      const a = idx[t + k];
      const b = idx[t + ((k + 1) % 3)];
      if (d[a] >= 0 !== d[b] >= 0) cut.push(edgeKey(a, b));
    }
    if (cut.length !== 2) continue;
    const s = segments.length;
    segments.push([cut[0], cut[1]]);
    for (const e of cut) {
      const list = byEdge.get(e);
      if (list) list.push(s);
      else byEdge.set(e, [s]);
    }
  }
  const used = new Uint8Array(segments.length);
  /** The edge across the next unused segment at `edge`, or undefined. */
  const follow = (edge: number): number | undefined => {
    for (const s of byEdge.get(edge) ?? []) {
      if (used[s]) continue;
      used[s] = 1;
      return segments[s][0] === edge ? segments[s][1] : segments[s][0];
    }
    return undefined;
  };
  const polylines: V3[][] = [];
  for (let s = 0; s < segments.length; s++) {
    if (used[s]) continue;
    used[s] = 1;
    const chain = [segments[s][0], segments[s][1]];
    for (let e = follow(chain[1]); e !== undefined; e = follow(e)) chain.push(e);
    if (chain[chain.length - 1] !== chain[0]) {
      const before: number[] = [];
      for (let e = follow(chain[0]); e !== undefined; e = follow(e)) before.push(e);
      chain.unshift(...before.reverse());
    }
    if (chain.length > 2) polylines.push(chain.map((e) => [...points.get(e)!] as V3));
  }
  return polylines;
}

/** Douglas–Peucker: the points farther than `tolerance` from the simplified line stay. */
export function simplify2(points: readonly V2[], tolerance: number): V2[] {
  if (points.length < 3) return points.map((q) => [q[0], q[1]]);
  const keep = new Uint8Array(points.length);
  keep[0] = keep[points.length - 1] = 1;
  // an explicit stack: a long, finely curved section would overflow a recursive one
  const stack: [number, number][] = [[0, points.length - 1]];
  while (stack.length) {
    const [i, j] = stack.pop()!;
    if (j - i < 2) continue;
    const [ax, ay] = points[i];
    const dx = points[j][0] - ax;
    const dy = points[j][1] - ay;
    const length = Math.hypot(dx, dy);
    let far = -1;
    let farthest = -1;
    for (let k = i + 1; k < j; k++) {
      const qx = points[k][0] - ax;
      const qy = points[k][1] - ay;
      const dist = length < 1e-12 ? Math.hypot(qx, qy) : Math.abs(qx * dy - qy * dx) / length;
      if (dist > farthest) {
        farthest = dist;
        far = k;
      }
    }
    if (farthest <= tolerance) continue;
    keep[far] = 1;
    stack.push([i, far], [far, j]);
  }
  return points.filter((_, k) => keep[k]).map((q) => [q[0], q[1]]);
}
