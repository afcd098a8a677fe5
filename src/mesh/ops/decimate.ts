// Reduction by meshoptimizer's simplifier, loaded on first use; open rims stay where they are.
import { compact, triangleIndexCount, type Mesh } from './mesh';

/** The mesh reduced to about `ratio` of its triangles (more when the error bound is reached first). */
export async function decimate(mesh: Mesh, ratio: number): Promise<Mesh> {
  const { MeshoptSimplifier } = await import('meshoptimizer/simplifier');
  await MeshoptSimplifier.ready;
  const n = triangleIndexCount(mesh);
  const indices = n === mesh.indices.length ? mesh.indices : mesh.indices.slice(0, n);
  const share = Number.isFinite(ratio) ? Math.min(1, Math.max(0, ratio)) : 1;
  const target = Math.max(3, Math.floor((n * share) / 3) * 3);
  const positions =
    mesh.positions.length % 3
      ? mesh.positions.slice(0, mesh.positions.length - (mesh.positions.length % 3))
      : mesh.positions;
  if (n === 0) return compact({ positions, indices });
  const [reduced] = MeshoptSimplifier.simplify(indices, positions, 3, target, 0.05, ['LockBorder']);
  return compact({ positions, indices: reduced });
}
