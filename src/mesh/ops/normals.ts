// Vertex normals for shading a mesh: smooth across gentle bends, split where the surface creases, so a
// low-poly model keeps its sharp edges and a scan stays smooth.
import { triangleIndexCount, type Mesh } from './mesh';
import { vertexTriangles } from './topology';

/** Where shading splits: neighbouring triangles more than this many degrees apart meet at a crease. */
export const CREASE_DEG = 30;

/**
 * From how many triangles a mesh's shading (and its count of holes) is worked out off the page's thread: each
 * takes the page's thread for seconds on a scan of millions of triangles.
 */
export const OFF_THREAD_TRIANGLES = 100_000;

export interface ShadedMesh {
  /** The mesh's positions followed by those of the vertices copied at creases. */
  positions: Float32Array;
  normals: Float32Array;
  /** The triangles in the same order, their corners on the copies where a crease runs. */
  indices: Uint32Array;
  /** For each copied vertex (numbered from the mesh's vertex count on), the vertex it copies. */
  source: Uint32Array;
}

/** A mesh's shading worked out ahead (off the page's thread), for exactly the arrays `from` and `of`. */
export type ShadingOf = ShadedMesh & { from: Float32Array; of: Uint32Array };

/**
 * Area-weighted vertex normals that a corner takes only from the triangles around its vertex within
 * `creaseDeg` of its own triangle; corners with the same normal share a vertex, others get a copy. A vertex
 * whose triangles all lie within half the angle of their mean keeps one normal, as on any smooth surface.
 */
export function creasedNormals(mesh: Mesh, creaseDeg = CREASE_DEG): ShadedMesh {
  const idx = mesh.indices;
  const p = mesh.positions;
  const count = triangleIndexCount(mesh) / 3;
  const vertices = Math.floor(p.length / 3);
  // area-weighted (twice the area) and unit normal of every triangle
  const area = new Float64Array(count * 3);
  const unit = new Float64Array(count * 3);
  for (let t = 0; t < count; t++) {
    const [a, b, c] = [idx[t * 3] * 3, idx[t * 3 + 1] * 3, idx[t * 3 + 2] * 3];
    const ux = p[b] - p[a],
      uy = p[b + 1] - p[a + 1],
      uz = p[b + 2] - p[a + 2];
    const vx = p[c] - p[a],
      vy = p[c + 1] - p[a + 1],
      vz = p[c + 2] - p[a + 2];
    const nx = uy * vz - uz * vy,
      ny = uz * vx - ux * vz,
      nz = ux * vy - uy * vx;
    const l = Math.hypot(nx, ny, nz);
    area[t * 3] = nx;
    area[t * 3 + 1] = ny;
    area[t * 3 + 2] = nz;
    if (l > 0) {
      unit[t * 3] = nx / l;
      unit[t * 3 + 1] = ny / l;
      unit[t * 3 + 2] = nz / l;
    }
  }
  const dot = (s: number, t: number) =>
    unit[s * 3] * unit[t * 3] + unit[s * 3 + 1] * unit[t * 3 + 1] + unit[s * 3 + 2] * unit[t * 3 + 2];
  const cosCrease = Math.cos((creaseDeg * Math.PI) / 180);
  const cosHalf = Math.cos((creaseDeg * Math.PI) / 360);
  const { start, list } = vertexTriangles(mesh);
  const normals = new Float32Array(vertices * 3);
  const extraNormals: number[] = [];
  const source: number[] = [];
  const indices = idx.slice(0, count * 3);
  const put = (out: number[] | Float32Array, at: number, x: number, y: number, z: number) => {
    const l = Math.hypot(x, y, z);
    if (l > 0) [out[at], out[at + 1], out[at + 2]] = [x / l, y / l, z / l];
  };
  for (let v = 0; v < vertices; v++) {
    let sx = 0,
      sy = 0,
      sz = 0;
    for (let i = start[v]; i < start[v + 1]; i++) {
      const t = list[i] * 3;
      sx += area[t];
      sy += area[t + 1];
      sz += area[t + 2];
    }
    const sl = Math.hypot(sx, sy, sz);
    let smooth = sl > 0;
    for (let i = start[v]; i < start[v + 1] && smooth; i++) {
      const t = list[i] * 3;
      const flat = unit[t] === 0 && unit[t + 1] === 0 && unit[t + 2] === 0;
      if (!flat && (unit[t] * sx + unit[t + 1] * sy + unit[t + 2] * sz) / sl < cosHalf) smooth = false;
    }
    if (smooth) {
      put(normals, v * 3, sx, sy, sz);
      continue;
    }
    // each corner's normal from its neighbours within the crease angle; equal normals share a vertex
    // the sums found so far at this vertex and the vertex each went to (a handful per vertex)
    const sums: number[] = [];
    const went: number[] = [];
    for (let i = start[v]; i < start[v + 1]; i++) {
      const t = list[i];
      let nx = 0,
        ny = 0,
        nz = 0;
      for (let j = start[v]; j < start[v + 1]; j++) {
        const u = list[j];
        if (u !== t && dot(t, u) < cosCrease) continue;
        nx += area[u * 3];
        ny += area[u * 3 + 1];
        nz += area[u * 3 + 2];
      }
      let w: number | undefined;
      for (let k = 0; k < went.length && w === undefined; k++)
        if (sums[k * 3] === nx && sums[k * 3 + 1] === ny && sums[k * 3 + 2] === nz) w = went[k];
      if (w === undefined) {
        if (went.length === 0) {
          w = v;
          put(normals, v * 3, nx, ny, nz);
        } else {
          w = vertices + source.length;
          source.push(v);
          extraNormals.push(0, 0, 0);
          put(extraNormals, extraNormals.length - 3, nx, ny, nz);
        }
        sums.push(nx, ny, nz);
        went.push(w);
      }
      for (let k = 0; k < 3; k++) if (indices[t * 3 + k] === v) indices[t * 3 + k] = w;
    }
  }
  let positions = p.subarray(0, vertices * 3);
  if (source.length) {
    positions = new Float32Array((vertices + source.length) * 3);
    positions.set(p.subarray(0, vertices * 3));
    source.forEach((v, i) => positions.set(p.subarray(v * 3, v * 3 + 3), (vertices + i) * 3));
  }
  let allNormals = normals;
  if (source.length) {
    allNormals = new Float32Array((vertices + source.length) * 3);
    allNormals.set(normals);
    allNormals.set(extraNormals, vertices * 3);
  }
  return {
    positions,
    normals: allNormals,
    indices,
    source: Uint32Array.from(source),
  };
}
