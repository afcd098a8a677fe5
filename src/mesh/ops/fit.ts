// Picking a smooth patch of a scan by region growing, and fitting a plane or a cylinder to it.
import type { V3 } from '../../sketch/types';
import { triangleIndexCount, type Mesh } from './mesh';
import { vertexTriangles } from './topology';

type Sym3 = [number, number, number, number, number, number, number, number, number];

/**
 * Eigenvalues (ascending) and unit eigenvectors of a symmetric 3 × 3 matrix (row-major), by cyclic
 * Jacobi rotations.
 */
export function eigenSymmetric3(matrix: readonly number[]): { values: V3; vectors: [V3, V3, V3] } {
  const a = [
    [matrix[0], matrix[1], matrix[2]],
    [matrix[3], matrix[4], matrix[5]],
    [matrix[6], matrix[7], matrix[8]],
  ];
  const v = [
    [1, 0, 0],
    [0, 1, 0],
    [0, 0, 1],
  ];
  for (let sweep = 0; sweep < 50; sweep++) {
    if (a[0][1] ** 2 + a[0][2] ** 2 + a[1][2] ** 2 < 1e-18) break;
    for (let p = 0; p < 2; p++) {
      for (let q = p + 1; q < 3; q++) {
        if (Math.abs(a[p][q]) < 1e-30) continue;
        const theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const t = Math.sign(theta || 1) / (Math.abs(theta) + Math.sqrt(theta * theta + 1));
        const c = 1 / Math.sqrt(t * t + 1);
        const s = t * c;
        for (let k = 0; k < 3; k++) {
          const akp = a[k][p];
          const akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (let k = 0; k < 3; k++) {
          const apk = a[p][k];
          const aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (let k = 0; k < 3; k++) {
          const vkp = v[k][p];
          const vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
  const order = [0, 1, 2].sort((i, j) => a[i][i] - a[j][j]);
  return {
    values: order.map((i) => a[i][i]) as V3,
    vectors: order.map((i) => [v[0][i], v[1][i], v[2][i]]) as [V3, V3, V3],
  };
}

const cross = (a: V3, b: V3): V3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const dot = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const normalize = (a: V3): V3 => {
  const l = Math.hypot(a[0], a[1], a[2]);
  return l > 0 ? [a[0] / l, a[1] / l, a[2] / l] : [0, 0, 0];
};

function vertex(mesh: Mesh, v: number): V3 {
  return [mesh.positions[v * 3], mesh.positions[v * 3 + 1], mesh.positions[v * 3 + 2]];
}

/** The unit normal of triangle `t` from the cross product of two edges; zero for a degenerate one. */
function triangleNormal(mesh: Mesh, t: number): V3 {
  const a = vertex(mesh, mesh.indices[t * 3]);
  const b = vertex(mesh, mesh.indices[t * 3 + 1]);
  const c = vertex(mesh, mesh.indices[t * 3 + 2]);
  return normalize(cross([b[0] - a[0], b[1] - a[1], b[2] - a[2]], [c[0] - a[0], c[1] - a[1], c[2] - a[2]]));
}

/**
 * The triangles of the smooth patch around `seed`: depth-first across shared edges, a neighbour joins when
 * its normal is within `maxAngleDeg` of the triangle it is reached from, so the patch follows gradual
 * curvature and stops at creases. At most `maxTris` triangles; none for a seed outside the mesh.
 */
export function growRegion(mesh: Mesh, seed: number, maxAngleDeg: number, maxTris = 200000): number[] {
  const triangles = triangleIndexCount(mesh) / 3;
  if (!Number.isInteger(seed) || seed < 0 || seed >= triangles || maxTris < 1) return [];
  const { start, list } = vertexTriangles(mesh);
  const idx = mesh.indices;
  const cosMax = Math.cos((maxAngleDeg * Math.PI) / 180);
  const reached = new Uint8Array(triangles);
  const region: number[] = [seed];
  reached[seed] = 1;
  const stack = [seed];
  while (stack.length && region.length < maxTris) {
    const t = stack.pop()!;
    const normal = triangleNormal(mesh, t);
    for (let k = 0; k < 3 && region.length < maxTris; k++) {
      const a = idx[t * 3 + k];
      const b = idx[t * 3 + ((k + 1) % 3)];
      for (let i = start[a]; i < start[a + 1] && region.length < maxTris; i++) {
        const u = list[i];
        if (reached[u]) continue;
        if (idx[u * 3] !== b && idx[u * 3 + 1] !== b && idx[u * 3 + 2] !== b) continue;
        if (dot(triangleNormal(mesh, u), normal) < cosMax) continue;
        reached[u] = 1;
        region.push(u);
        stack.push(u);
      }
    }
  }
  return region;
}

/**
 * Whether the surface goes on past a region's edge within `maxAngleDeg` of the region: a region that stopped
 * there stopped because the surface curves (it is not flat), not because a crease ends a flat face.
 */
export function curvesOnward(mesh: Mesh, region: readonly number[], maxAngleDeg: number): boolean {
  const triangles = triangleIndexCount(mesh) / 3;
  const inside = new Set(region.filter((t) => t >= 0 && t < triangles));
  const { start, list } = vertexTriangles(mesh);
  const idx = mesh.indices;
  const cosMax = Math.cos((maxAngleDeg * Math.PI) / 180);
  for (const t of inside) {
    const normal = triangleNormal(mesh, t);
    for (let k = 0; k < 3; k++) {
      const a = idx[t * 3 + k];
      const b = idx[t * 3 + ((k + 1) % 3)];
      for (let i = start[a]; i < start[a + 1]; i++) {
        const u = list[i];
        if (inside.has(u) || (idx[u * 3] !== b && idx[u * 3 + 1] !== b && idx[u * 3 + 2] !== b)) continue;
        if (dot(triangleNormal(mesh, u), normal) >= cosMax) return true;
      }
    }
  }
  return false;
}

/** The distinct vertices of the given triangles (those inside the mesh). */
function regionPoints(mesh: Mesh, triangles: readonly number[]): V3[] {
  const count = triangleIndexCount(mesh) / 3;
  const seen = new Set<number>();
  const points: V3[] = [];
  for (const t of triangles) {
    if (!(t >= 0 && t < count)) continue;
    for (let k = 0; k < 3; k++) {
      const v = mesh.indices[t * 3 + k];
      if (seen.has(v)) continue;
      seen.add(v);
      points.push(vertex(mesh, v));
    }
  }
  return points;
}

/** The least-squares plane through the triangles' vertices; rms is their distance to it. */
export function fitPlane(mesh: Mesh, triangles: readonly number[]): { origin: V3; normal: V3; rms: number } {
  const points = regionPoints(mesh, triangles);
  const origin: V3 = [0, 1, 2].map((k) => points.reduce((s, p) => s + p[k], 0) / points.length) as V3;
  const scatter: Sym3 = [0, 0, 0, 0, 0, 0, 0, 0, 0];
  for (const p of points) {
    const d = [p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]];
    for (let i = 0; i < 3; i++) for (let j = 0; j < 3; j++) scatter[i * 3 + j] += d[i] * d[j];
  }
  const { values, vectors } = eigenSymmetric3(scatter);
  return { origin, normal: vectors[0], rms: Math.sqrt(Math.max(0, values[0]) / points.length) };
}

/** [a, b, c] solving the 3 × 3 system by Gauss–Jordan elimination with partial pivoting (NaN when singular). */
function solve3(m: number[][], r: number[]): V3 {
  const rows = m.map((row, i) => [...row, r[i]]);
  for (let col = 0; col < 3; col++) {
    let pivot = col;
    for (let i = col + 1; i < 3; i++) if (Math.abs(rows[i][col]) > Math.abs(rows[pivot][col])) pivot = i;
    [rows[col], rows[pivot]] = [rows[pivot], rows[col]];
    const p = rows[col][col];
    if (p === 0) return [NaN, NaN, NaN];
    for (let j = col; j < 4; j++) rows[col][j] /= p;
    for (let i = 0; i < 3; i++) {
      if (i === col) continue;
      const f = rows[i][col];
      for (let j = col; j < 4; j++) rows[i][j] -= f * rows[col][j];
    }
  }
  return [rows[0][3], rows[1][3], rows[2][3]];
}

/**
 * A cylinder through the triangles: the axis is the direction the triangles' normals vary least in, the
 * circle a least-squares (Kåsa) fit across it; origin is on the axis at the middle of the points.
 */
export function fitCylinder(
  mesh: Mesh,
  triangles: readonly number[],
): { origin: V3; axis: V3; radius: number; rms: number } {
  const count = triangleIndexCount(mesh) / 3;
  const normals: Sym3 = [0, 0, 0, 0, 0, 0, 0, 0, 0];
  for (const t of triangles) {
    if (!(t >= 0 && t < count)) continue;
    const n = triangleNormal(mesh, t);
    for (let i = 0; i < 3; i++) for (let j = 0; j < 3; j++) normals[i * 3 + j] += n[i] * n[j];
  }
  const axis = eigenSymmetric3(normals).vectors[0];
  const e: V3 = Math.abs(axis[2]) >= 0.9 ? [1, 0, 0] : [0, 0, 1];
  const u = normalize(cross(axis, e));
  const w = cross(axis, u);
  const points = regionPoints(mesh, triangles);
  const flat = points.map((p) => [dot(p, u), dot(p, w)]);
  let [sxx, sxy, sx, syy, sy, sxz, syz, sz] = [0, 0, 0, 0, 0, 0, 0, 0];
  for (const [x, y] of flat) {
    const z = x * x + y * y;
    sxx += x * x;
    sxy += x * y;
    sx += x;
    syy += y * y;
    sy += y;
    sxz += x * z;
    syz += y * z;
    sz += z;
  }
  const [a, b, c] = solve3(
    [
      [sxx, sxy, sx],
      [sxy, syy, sy],
      [sx, sy, flat.length],
    ],
    [sxz, syz, sz],
  );
  const cx = a / 2;
  const cy = b / 2;
  const radius = Math.sqrt(c + cx * cx + cy * cy);
  const rms = Math.sqrt(flat.reduce((s, [x, y]) => s + (Math.hypot(x - cx, y - cy) - radius) ** 2, 0) / flat.length);
  const along = points.reduce((s, p) => s + dot(p, axis), 0) / points.length;
  const origin: V3 = [0, 1, 2].map((k) => u[k] * cx + w[k] * cy + axis[k] * along) as V3;
  return { origin, axis, radius, rms };
}
