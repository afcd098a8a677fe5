// Welding a triangle soup into a connected mesh and removing the small loose parts of scan noise.
import { bbox, compact, triangleIndexCount, type Mesh } from './mesh';
import { TripleTable } from './tripleTable';

/**
 * Vertices whose positions round to the same multiple of `tolerance` become one (the first keeps its
 * exact position); triangles left with a repeated vertex and repeats of an earlier triangle's vertex set
 * (a reversed twin included) are dropped; unused vertices go.
 */
export function weld(mesh: Mesh, tolerance = 1e-5): Mesh {
  const p = mesh.positions;
  const vertices = Math.floor(p.length / 3);
  // an STL soup repeats each position about six times; an indexed mesh hardly at all
  const cells = new TripleTable(vertices / 6);
  const remap = new Uint32Array(vertices);
  for (let v = 0; v < vertices; v++) {
    const first = cells.getOrSet(
      Math.round(p[v * 3] / tolerance),
      Math.round(p[v * 3 + 1] / tolerance),
      Math.round(p[v * 3 + 2] / tolerance),
      v,
    );
    remap[v] = first < 0 ? v : first;
  }
  const n = triangleIndexCount(mesh);
  const seen = new TripleTable(n / 3);
  const indices = new Uint32Array(n);
  let kept = 0;
  for (let t = 0; t < n; t += 3) {
    const a = remap[mesh.indices[t]];
    const b = remap[mesh.indices[t + 1]];
    const c = remap[mesh.indices[t + 2]];
    if (a === b || b === c || a === c) continue;
    const lo = Math.min(a, b, c);
    const hi = Math.max(a, b, c);
    if (seen.getOrSet(lo, a + b + c - lo - hi, hi, t) >= 0) continue;
    indices[kept++] = a;
    indices[kept++] = b;
    indices[kept++] = c;
  }
  return compact({ positions: p, indices: indices.subarray(0, kept) });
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

/** The repair of an imported scan: a weld scaled to the model's size, then parts under 0.2 % removed. */
export function repair(mesh: Mesh): Mesh {
  const [x0, y0, z0, x1, y1, z1] = bbox(mesh);
  const diagonal = Math.hypot(x1 - x0, y1 - y0, z1 - z0);
  const d = Number.isFinite(diagonal) && diagonal > 0 ? diagonal : 1;
  return removeSmallParts(weld(mesh, d * 1e-6), 0.002);
}
