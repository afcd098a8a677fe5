// Reduce to half of a closed 128,000-triangle ball and of two closed boxes on one edge (the case where the
// simplifier alone gives edges of four triangles): the checked reduction against meshoptimizer's simplifier
// called directly, the same call without the check.
import { bench, describe } from 'vitest';
import { decimate } from './decimate';
import { boxesOnAnEdge, sphere } from './testMeshes';
import type { Mesh } from './mesh';

const { MeshoptSimplifier } = await import('meshoptimizer/simplifier');
await MeshoptSimplifier.ready;

const direct = (m: Mesh) => {
  const target = Math.floor(m.indices.length / 6) * 3;
  MeshoptSimplifier.simplify(m.indices, m.positions, 3, target, 0.05, ['LockBorder']);
};

for (const [name, mesh] of [
  ['a 128,000-triangle ball', sphere(50, 400, 161)],
  ['two dented boxes on one edge', boxesOnAnEdge(64, 1)],
] as const) {
  describe(`reduce ${name} to half`, () => {
    bench('decimate', async () => void (await decimate(mesh, 0.5)), { iterations: 5 });
    bench('meshoptimizer simplify', () => direct(mesh), { iterations: 5 });
  });
}
