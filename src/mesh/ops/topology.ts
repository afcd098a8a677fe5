// Which triangles meet at each vertex, and which triangle edges lie on the boundary: typed lists
// rather than a map of edges, so a scan of millions of triangles is walked in a fraction of a second.
import { triangleIndexCount, type Mesh } from './mesh';

/** Each vertex's triangles: triangle numbers list[start[v]] … list[start[v + 1] − 1]. */
export function vertexTriangles(mesh: Mesh): { start: Int32Array; list: Int32Array } {
  const n = triangleIndexCount(mesh);
  const vertices = Math.floor(mesh.positions.length / 3);
  const start = new Int32Array(vertices + 1);
  for (let i = 0; i < n; i++) start[mesh.indices[i] + 1]++;
  for (let v = 0; v < vertices; v++) start[v + 1] += start[v];
  const fill = start.slice(0, vertices);
  const list = new Int32Array(n);
  for (let i = 0; i < n; i++) list[fill[mesh.indices[i]]++] = Math.floor(i / 3);
  return { start, list };
}

/**
 * One flag per triangle corner k (at index 3t + k): whether the edge from corner k to corner k + 1 is
 * used by this triangle only.
 */
export function boundaryEdges(mesh: Mesh): Uint8Array {
  const idx = mesh.indices;
  const n = triangleIndexCount(mesh);
  const { start, list } = vertexTriangles(mesh);
  const flags = new Uint8Array(n);
  for (let t = 0; t < n; t += 3) {
    for (let k = 0; k < 3; k++) {
      const a = idx[t + k];
      const b = idx[t + ((k + 1) % 3)];
      let uses = 0;
      for (let i = start[a]; i < start[a + 1] && uses < 2; i++) {
        const u = list[i] * 3;
        if (idx[u] === b || idx[u + 1] === b || idx[u + 2] === b) uses++;
      }
      flags[t + k] = uses === 1 ? 1 : 0;
    }
  }
  return flags;
}

/**
 * How many fans of triangles meet at vertex v: its triangles joined wherever two of them share an edge out of v.
 * One on a sound surface; two or more where the surface is pinched to a point there.
 */
export function fanCount(idx: ArrayLike<number>, around: { start: Int32Array; list: Int32Array }, v: number): number {
  const first = around.start[v];
  const n = around.start[v + 1] - first;
  if (n < 2) return n;
  // the other two corners of each triangle, and one root per triangle (a vertex keeps few triangles)
  const parent = new Int32Array(n);
  for (let i = 0; i < n; i++) parent[i] = i;
  const root = (i: number): number => {
    while (parent[i] !== i) i = parent[i] = parent[parent[i]];
    return i;
  };
  const other = (i: number, k: number) => {
    const t = around.list[first + i] * 3;
    const c = idx[t] === v ? 0 : idx[t + 1] === v ? 1 : 2;
    return idx[t + ((c + 1 + k) % 3)];
  };
  let fans = n;
  for (let i = 0; i < n; i++) {
    for (let j = i + 1; j < n; j++) {
      const [a0, a1, b0, b1] = [other(i, 0), other(i, 1), other(j, 0), other(j, 1)];
      if (a0 !== b0 && a0 !== b1 && a1 !== b0 && a1 !== b1) continue;
      const [ri, rj] = [root(i), root(j)];
      if (ri === rj) continue;
      parent[ri] = rj;
      fans--;
    }
  }
  return fans;
}
