// Welding a triangle soup into a connected mesh and removing the small loose parts of scan noise.
import { bbox, compact, isCompact, triangleIndexCount, type Mesh } from './mesh';
import { TripleTable } from './tripleTable';

/**
 * Vertices whose positions round to the same multiple of `tolerance` become one (the first keeps its
 * exact position); triangles left with a repeated vertex and repeats of an earlier triangle's vertex set
 * (a reversed twin included) are dropped; unused vertices go.
 */
export function weld(mesh: Mesh, tolerance = 1e-5, distinct?: number): Mesh {
  const p = mesh.positions;
  const vertices = Math.floor(p.length / 3);
  // `distinct` guesses the number of cells: an STL soup repeats each position about six times, so that is
  // the guess without one; a mesh whose exact repeats are merged already has about as many as vertices
  const cells = new TripleTable(distinct ?? vertices / 6);
  const first = new Uint32Array(vertices);
  for (let v = 0; v < vertices; v++) {
    const known = cells.getOrSet(
      Math.round(p[v * 3] / tolerance),
      Math.round(p[v * 3 + 1] / tolerance),
      Math.round(p[v * 3 + 2] / tolerance),
      v,
    );
    first[v] = known < 0 ? v : known;
  }
  return weldCells(mesh, first);
}

/**
 * The second half of `weld`, once each vertex knows the first vertex of its cell (`first[v]`, at most v):
 * the triangles remapped, the degenerate ones and the repeats dropped, the mesh compacted.
 */
export function weldCells(mesh: Mesh, first: Uint32Array): Mesh {
  const vertices = Math.floor(mesh.positions.length / 3);
  return compact({
    positions: mesh.positions,
    indices: withoutRepeats(mesh.indices, triangleIndexCount(mesh), first, vertices),
  });
}

// a bucket of triangles sharing their smallest vertex up to this size is searched pair by pair; a larger
// one (the centre of a big fan) is sorted instead, so no input makes the search quadratic
const SMALL_BUCKET = 24;

/**
 * The triangles remapped, without those with a repeated vertex and without repeats of an earlier
 * triangle's vertex set. The triangles are bucketed by their smallest vertex (a counting sort that keeps
 * their order), so a repeat is looked for among the few triangles of one bucket rather than in a hash
 * table of all of them.
 */
function withoutRepeats(src: Uint32Array, n: number, remap: Uint32Array, vertices: number): Uint32Array {
  const tri = new Uint32Array(n);
  let m = 0;
  for (let t = 0; t < n; t += 3) {
    const a = remap[src[t]];
    const b = remap[src[t + 1]];
    const c = remap[src[t + 2]];
    if (a === b || b === c || a === c) continue;
    tri[m++] = a;
    tri[m++] = b;
    tri[m++] = c;
  }
  const count = m / 3;
  // in a bucket every triangle has the same smallest vertex, so the sum and the largest name the other two
  const lo = (k: number) => Math.min(tri[k * 3], tri[k * 3 + 1], tri[k * 3 + 2]);
  const hi = (k: number) => Math.max(tri[k * 3], tri[k * 3 + 1], tri[k * 3 + 2]);
  const sum = (k: number) => tri[k * 3] + tri[k * 3 + 1] + tri[k * 3 + 2];
  const same = (e: number, k: number) => sum(e) === sum(k) && hi(e) === hi(k);
  const start = new Int32Array(vertices + 1);
  for (let k = 0; k < count; k++) start[lo(k) + 1]++;
  for (let v = 0; v < vertices; v++) start[v + 1] += start[v];
  const fill = start.slice(0, vertices);
  const order = new Int32Array(count);
  for (let k = 0; k < count; k++) order[fill[lo(k)]++] = k;
  const repeat = new Uint8Array(count);
  for (let v = 0; v < vertices; v++) {
    const from = start[v];
    const to = start[v + 1];
    if (to - from < 2) continue;
    if (to - from <= SMALL_BUCKET) {
      for (let i = from + 1; i < to; i++) {
        const k = order[i];
        for (let j = from; j < i; j++) {
          if (same(order[j], k)) {
            repeat[k] = 1;
            break;
          }
        }
      }
      continue;
    }
    // the bucket is in input order, so after a stable sort the first of each run of equals is the earliest
    const bucket = Array.from(order.subarray(from, to)).sort((x, y) => sum(x) - sum(y) || hi(x) - hi(y) || x - y);
    for (let i = 1; i < bucket.length; i++) if (same(bucket[i - 1], bucket[i])) repeat[bucket[i]] = 1;
  }
  // kept triangles move down in place: a new list this long costs more than the filtering
  let kept = 0;
  for (let k = 0; k < count; k++) {
    if (repeat[k]) continue;
    tri[kept++] = tri[k * 3];
    tri[kept++] = tri[k * 3 + 1];
    tri[kept++] = tri[k * 3 + 2];
  }
  return tri.subarray(0, kept);
}

/** Connected parts (by shared vertices) with fewer than `minShare` of all triangles are removed. */
export function removeSmallParts(mesh: Mesh, minShare = 0.01): Mesh {
  const n = triangleIndexCount(mesh);
  const idx = mesh.indices;
  const parent = new Int32Array(Math.floor(mesh.positions.length / 3));
  for (let i = 0; i < parent.length; i++) parent[i] = i;
  const root = (v: number): number => {
    let r = v;
    while (parent[r] !== r) r = parent[r];
    while (parent[v] !== r) {
      const next = parent[v];
      parent[v] = r;
      v = next;
    }
    return r;
  };
  for (let t = 0; t < n; t += 3) {
    const a = root(idx[t]);
    parent[root(idx[t + 1])] = a;
    parent[root(idx[t + 2])] = a;
  }
  const count = new Int32Array(parent.length);
  for (let t = 0; t < n; t += 3) count[root(idx[t])]++;
  const least = minShare * (n / 3);
  if (isCompact(mesh) && count.every((c) => c === 0 || c >= least)) {
    return { positions: mesh.positions, indices: n === idx.length ? idx : idx.subarray(0, n) };
  }
  const indices = new Uint32Array(n);
  let kept = 0;
  for (let t = 0; t < n; t += 3) {
    if (count[root(idx[t])] < least) continue;
    indices[kept++] = idx[t];
    indices[kept++] = idx[t + 1];
    indices[kept++] = idx[t + 2];
  }
  return compact({ positions: mesh.positions, indices: indices.subarray(0, kept) });
}

/** Loose parts with fewer than this share of the triangles are scan noise. */
export const NOISE_SHARE = 0.002;

/** The weld tolerance of a repair: a millionth of the bounding box's diagonal (of 1 for a point or nothing). */
export function repairTolerance(mesh: Mesh): number {
  const [x0, y0, z0, x1, y1, z1] = bbox(mesh);
  const diagonal = Math.hypot(x1 - x0, y1 - y0, z1 - z0);
  return (Number.isFinite(diagonal) && diagonal > 0 ? diagonal : 1) * 1e-6;
}

/**
 * The repair of an imported scan: a weld scaled to the model's size, then parts under 0.2 % removed;
 * `distinct` is the weld's guess at the number of distinct positions.
 */
export function repair(mesh: Mesh, distinct?: number): Mesh {
  return removeSmallParts(weld(mesh, repairTolerance(mesh), distinct), NOISE_SHARE);
}
