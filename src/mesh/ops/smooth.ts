// Taubin smoothing: a shrinking step and an inflating step per iteration, so the surface loses its
// noise without losing its size; open rims stay where the scan put them.
import { triangleIndexCount, type Mesh } from './mesh';
import { boundaryEdges } from './topology';

/** Each vertex's distinct neighbours (vertices sharing a triangle with it), as offsets into one list. */
function neighbours(mesh: Mesh, vertices: number): { start: Int32Array; list: Int32Array } {
  const idx = mesh.indices;
  const n = triangleIndexCount(mesh);
  const start = new Int32Array(vertices + 1);
  for (let i = 0; i < n; i++) start[idx[i] + 1] += 2;
  for (let v = 0; v < vertices; v++) start[v + 1] += start[v];
  const fill = start.slice(0, vertices);
  const list = new Int32Array(start[vertices]);
  for (let t = 0; t < n; t += 3) {
    for (let k = 0; k < 3; k++) {
      const v = idx[t + k];
      list[fill[v]++] = idx[t + ((k + 1) % 3)];
      list[fill[v]++] = idx[t + ((k + 2) % 3)];
    }
  }
  // each neighbour once: sort a vertex's slice and squeeze out repeats
  const packed = new Int32Array(vertices + 1);
  let out = 0;
  for (let v = 0; v < vertices; v++) {
    const slice = list.subarray(start[v], start[v + 1]).sort();
    packed[v] = out;
    for (let i = 0; i < slice.length; i++) if (i === 0 || slice[i] !== slice[i - 1]) list[out++] = slice[i];
  }
  packed[vertices] = out;
  return { start: packed, list: list.subarray(0, out) };
}

export function smooth(mesh: Mesh, iterations = 5, lambda = 0.5, mu = -0.53): Mesh {
  const vertices = Math.floor(mesh.positions.length / 3);
  const { start, list } = neighbours(mesh, vertices);
  const fixed = new Uint8Array(vertices);
  const boundary = boundaryEdges(mesh);
  const idx = mesh.indices;
  const n = triangleIndexCount(mesh);
  for (let t = 0; t < n; t += 3) {
    for (let k = 0; k < 3; k++) if (boundary[t + k]) fixed[idx[t + k]] = fixed[idx[t + ((k + 1) % 3)]] = 1;
  }
  for (let v = 0; v < vertices; v++) if (start[v] === start[v + 1]) fixed[v] = 1;
  let cur = Float64Array.from(mesh.positions.subarray(0, vertices * 3));
  let nextPos = new Float64Array(cur.length);
  const step = (factor: number) => {
    nextPos.set(cur);
    for (let v = 0; v < vertices; v++) {
      if (fixed[v]) continue;
      const count = start[v + 1] - start[v];
      for (let k = 0; k < 3; k++) {
        let sum = 0;
        for (let i = start[v]; i < start[v + 1]; i++) sum += cur[list[i] * 3 + k];
        nextPos[v * 3 + k] = cur[v * 3 + k] + factor * (sum / count - cur[v * 3 + k]);
      }
    }
    [cur, nextPos] = [nextPos, cur];
  };
  for (let i = 0; i < iterations; i++) {
    step(lambda);
    step(mu);
  }
  return { positions: Float32Array.from(cur), indices: mesh.indices.slice(0, n) };
}
