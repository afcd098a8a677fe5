// Body edges as line segments: their reference points, a bounding-volume tree over them, and ray tests.
import type { V3 } from '../../model/types';

/** A point exactly on an edge: the middle of a two-point polyline, else its point number floor(n / 2). */
export function edgeRefPoint(poly: ArrayLike<number>): V3 {
  const n = Math.floor(poly.length / 3);
  if (n === 2) return [(poly[0] + poly[3]) / 2, (poly[1] + poly[4]) / 2, (poly[2] + poly[5]) / 2];
  const i = 3 * Math.floor(n / 2);
  return [poly[i], poly[i + 1], poly[i + 2]];
}

export interface EdgeSegments {
  /** Two points (six numbers) per segment. */
  positions: Float32Array;
  /** The body edge each segment belongs to. */
  segEdge: Uint32Array;
}

/** Every pair of consecutive points of every edge polyline as one segment. */
export function edgeSegments(edges: readonly ArrayLike<number>[]): EdgeSegments {
  let count = 0;
  for (const e of edges) count += Math.max(0, Math.floor(e.length / 3) - 1);
  const positions = new Float32Array(count * 6);
  const segEdge = new Uint32Array(count);
  let s = 0;
  edges.forEach((e, ei) => {
    const n = Math.floor(e.length / 3);
    for (let i = 0; i + 1 < n; i++, s++) {
      for (let k = 0; k < 6; k++) positions[s * 6 + k] = e[i * 3 + k];
      segEdge[s] = ei;
    }
  });
  return { positions, segEdge };
}

/** Closest approach of a ray (unit direction) and a segment: ray parameter, segment parameter, distance. */
export function raySegment(
  o: V3,
  d: V3,
  ax: number,
  ay: number,
  az: number,
  bx: number,
  by: number,
  bz: number,
): { t: number; s: number; dist: number } {
  const ux = bx - ax;
  const uy = by - ay;
  const uz = bz - az;
  const wx = o[0] - ax;
  const wy = o[1] - ay;
  const wz = o[2] - az;
  const b = d[0] * ux + d[1] * uy + d[2] * uz;
  const c = ux * ux + uy * uy + uz * uz;
  const dd = d[0] * wx + d[1] * wy + d[2] * wz;
  const e = ux * wx + uy * wy + uz * wz;
  const den = c - b * b; // |d| = 1
  let s: number;
  if (c < 1e-30) s = 0;
  else if (den < 1e-12 * c) s = Math.min(1, Math.max(0, e / c));
  else s = Math.min(1, Math.max(0, (e - b * dd) / den));
  // best ray parameter for that segment point, not behind the origin
  const px = ax + ux * s;
  const py = ay + uy * s;
  const pz = az + uz * s;
  let t = (px - o[0]) * d[0] + (py - o[1]) * d[1] + (pz - o[2]) * d[2];
  if (t < 0) t = 0;
  // with t fixed, the segment point nearest the ray point may move again
  if (c >= 1e-30) {
    const qx = o[0] + d[0] * t - ax;
    const qy = o[1] + d[1] * t - ay;
    const qz = o[2] + d[2] * t - az;
    s = Math.min(1, Math.max(0, (qx * ux + qy * uy + qz * uz) / c));
  }
  const rx = o[0] + d[0] * t - (ax + ux * s);
  const ry = o[1] + d[1] * t - (ay + uy * s);
  const rz = o[2] + d[2] * t - (az + uz * s);
  return { t, s, dist: Math.hypot(rx, ry, rz) };
}

const LEAF = 8;

/** A bounding-volume tree over line segments, for picking among many edges in a few microseconds. */
export class SegmentTree {
  readonly positions: Float32Array;
  /** Segment indices, grouped so that every node covers a contiguous run. */
  private readonly order: Uint32Array;
  /** Per node: min xyz, max xyz. */
  private readonly bounds: Float32Array;
  /** Per node: first index into order and count (leaf), or -1 and the right child (inner; left is next). */
  private readonly nodes: Int32Array;
  private nodeCount = 0;

  constructor(positions: Float32Array) {
    this.positions = positions;
    const n = Math.floor(positions.length / 6);
    this.order = new Uint32Array(n);
    for (let i = 0; i < n; i++) this.order[i] = i;
    const maxNodes = Math.max(1, 2 * Math.ceil(n / (LEAF / 2)) + 1);
    this.bounds = new Float32Array(maxNodes * 6);
    this.nodes = new Int32Array(maxNodes * 2);
    if (n > 0) this.build(0, n);
  }

  get size(): number {
    return this.order.length;
  }

  private build(from: number, to: number): number {
    const node = this.nodeCount++;
    const p = this.positions;
    const o = this.order;
    let x0 = Infinity;
    let y0 = Infinity;
    let z0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    let z1 = -Infinity;
    for (let i = from; i < to; i++) {
      const s = o[i] * 6;
      for (let k = 0; k < 6; k += 3) {
        const x = p[s + k];
        const y = p[s + k + 1];
        const z = p[s + k + 2];
        if (x < x0) x0 = x;
        if (y < y0) y0 = y;
        if (z < z0) z0 = z;
        if (x > x1) x1 = x;
        if (y > y1) y1 = y;
        if (z > z1) z1 = z;
      }
    }
    const b = node * 6;
    this.bounds.set([x0, y0, z0, x1, y1, z1], b);
    if (to - from <= LEAF) {
      this.nodes[node * 2] = from;
      this.nodes[node * 2 + 1] = to - from;
      return node;
    }
    const ex = [x1 - x0, y1 - y0, z1 - z0];
    const axis = ex[0] >= ex[1] && ex[0] >= ex[2] ? 0 : ex[1] >= ex[2] ? 1 : 2;
    const mid = (from + to) >> 1;
    const key = (i: number) => p[o[i] * 6 + axis] + p[o[i] * 6 + 3 + axis];
    this.select(from, to - 1, mid, key);
    this.nodes[node * 2] = -1;
    this.build(from, mid);
    this.nodes[node * 2 + 1] = this.build(mid, to);
    return node;
  }

  /** Quickselect: order[k] gets the element of rank k by key, smaller ones before it. */
  private select(lo: number, hi: number, k: number, key: (i: number) => number): void {
    const o = this.order;
    while (hi > lo) {
      const pivot = key((lo + hi) >> 1);
      let i = lo;
      let j = hi;
      while (i <= j) {
        while (key(i) < pivot) i++;
        while (key(j) > pivot) j--;
        if (i <= j) {
          const t = o[i];
          o[i] = o[j];
          o[j] = t;
          i++;
          j--;
        }
      }
      if (k <= j) hi = j;
      else if (k >= i) lo = i;
      else return;
    }
  }

  /**
   * The segment nearest along the ray among those that pass within `tol` of it and lie at ray parameters
   * up to `maxT`: its index, the ray parameter and the point on the segment; null when none does.
   */
  nearest(o: V3, d: V3, tol: number, maxT = Infinity): { seg: number; t: number; point: V3 } | null {
    if (this.order.length === 0) return null;
    let best: { seg: number; t: number; point: V3 } | null = null;
    let bestT = maxT;
    const stack = [0];
    const inv = [1 / d[0], 1 / d[1], 1 / d[2]];
    const p = this.positions;
    while (stack.length) {
      const node = stack.pop()!;
      const b = node * 6;
      // slab test against the box grown by the tolerance
      let tmin = 0;
      let tmax = bestT + tol;
      let miss = false;
      for (let k = 0; k < 3 && !miss; k++) {
        const lo = this.bounds[b + k] - tol;
        const hi = this.bounds[b + 3 + k] + tol;
        if (Math.abs(d[k]) < 1e-15) {
          if (o[k] < lo || o[k] > hi) miss = true;
          continue;
        }
        let t1 = (lo - o[k]) * inv[k];
        let t2 = (hi - o[k]) * inv[k];
        if (t1 > t2) [t1, t2] = [t2, t1];
        if (t1 > tmin) tmin = t1;
        if (t2 < tmax) tmax = t2;
        if (tmin > tmax) miss = true;
      }
      if (miss) continue;
      const first = this.nodes[node * 2];
      const second = this.nodes[node * 2 + 1];
      if (first >= 0) {
        for (let i = first; i < first + second; i++) {
          const s = this.order[i];
          const a = s * 6;
          const r = raySegment(o, d, p[a], p[a + 1], p[a + 2], p[a + 3], p[a + 4], p[a + 5]);
          if (r.dist <= tol && r.t <= bestT) {
            bestT = r.t;
            const u = r.s;
            best = {
              seg: s,
              t: r.t,
              point: [
                p[a] + (p[a + 3] - p[a]) * u,
                p[a + 1] + (p[a + 4] - p[a + 1]) * u,
                p[a + 2] + (p[a + 5] - p[a + 2]) * u,
              ],
            };
          }
        }
      } else {
        stack.push(second, node + 1);
      }
    }
    return best;
  }
}
