// Reduction by meshoptimizer's simplifier, loaded on first use; open rims stay where they are, and a closed
// mesh stays closed.
import { compact, triangleIndexCount, type Mesh } from './mesh';
import { fanCount, vertexTriangles } from './topology';

type Simplifier = (typeof import('meshoptimizer/simplifier'))['MeshoptSimplifier'];

// Each round locks the vertices around the edges the last one broke; a few rounds settle every scan tried.
const MAX_ROUNDS = 32;

/**
 * The mesh reduced to about `ratio` of its triangles (more when the error bound is reached first, or where
 * vertices had to stay to keep the mesh as closed as it was). Throws rather than answer a mesh with an edge
 * that lost its second triangle, gained a third or turned against its neighbour, or with a vertex pinched
 * between fans of triangles that were one surface there.
 */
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
  const input: Mesh = { positions, indices };
  const seen = separatePositions(MeshoptSimplifier, positions);
  // the input's edges are looked at only where the reduced mesh has edges that are not run once each way
  let aroundInput: Around | null = null;
  const around = () => (aroundInput ??= vertexTriangles(input));
  const lock = new Uint8Array(positions.length / 3);
  for (let round = 0; round < MAX_ROUNDS; round++) {
    const [reduced] = MeshoptSimplifier.simplifyWithAttributes(
      indices,
      seen,
      3,
      new Float32Array(0),
      0,
      [],
      lock,
      target,
      0.05,
      ['LockBorder'],
    );
    const broken = brokenVertices(input, around, { positions, indices: reduced });
    if (!broken.length) return compact({ positions, indices: reduced });
    // the collapses that broke an edge or pinched a vertex moved it or a neighbour of it
    const { start, list } = around();
    for (const v of broken) {
      lock[v] = 1;
      for (let i = start[v]; i < start[v + 1]; i++) {
        const t = list[i] * 3;
        lock[indices[t]] = lock[indices[t + 1]] = lock[indices[t + 2]] = 1;
      }
    }
  }
  throw new Error('the mesh could not be reduced without opening it; nothing was changed');
}

/**
 * The positions as the simplifier is to see them. It joins vertices that share a position, but a mended scan
 * keeps the sheets of an edge of three or more triangles apart on copies of its vertices: each copy's x moves
 * by a unit in the last place, so the simplifier sees the mesh's own connections. Its answer names vertices
 * only, so the true positions stay.
 */
function separatePositions(simplifier: Simplifier, positions: Float32Array): Float32Array {
  const remap = simplifier.generatePositionRemap(positions, 3);
  let copy: Float32Array | null = null;
  const copies = new Map<number, number>();
  for (let v = 0; v < remap.length; v++) {
    if (remap[v] === v) continue;
    copy ??= positions.slice();
    const k = (copies.get(remap[v]) ?? 0) + 1;
    copies.set(remap[v], k);
    new Uint32Array(copy.buffer, copy.byteOffset, copy.length)[v * 3] += k;
  }
  return copy ?? positions;
}

type Around = ReturnType<typeof vertexTriangles>;

/** How many triangles run the edge a → b, and how many b → a. */
function edgeRuns(idx: ArrayLike<number>, around: Around, a: number, b: number) {
  let ab = 0;
  let ba = 0;
  for (let i = around.start[a]; i < around.start[a + 1]; i++) {
    const t = around.list[i] * 3;
    for (let k = 0; k < 3; k++) {
      if (idx[t + k] !== a) continue;
      if (idx[t + ((k + 1) % 3)] === b) ab++;
      if (idx[t + ((k + 2) % 3)] === b) ba++;
    }
  }
  return { ab, ba };
}

/**
 * The ends of the reduced mesh's edges that are not run once each way (an open edge, an edge of three or more
 * triangles, two neighbours wound against each other) and were not so in the mesh before, and the vertices where
 * more fans of triangles meet than before: every edge can be sound while two sheets touch at one point, which
 * no solid can be made of.
 */
function brokenVertices(before: Mesh, beforeAround: () => Around, after: Mesh): number[] {
  const idx = after.indices;
  const around = vertexTriangles(after);
  const broken = new Set<number>();
  for (let t = 0; t < idx.length; t += 3) {
    for (let k = 0; k < 3; k++) {
      const a = idx[t + k];
      const b = idx[t + ((k + 1) % 3)];
      const now = edgeRuns(idx, around, a, b);
      if (now.ab === 1 && now.ba === 1) continue;
      const was = edgeRuns(before.indices, beforeAround(), a, b);
      if (was.ab !== now.ab || was.ba !== now.ba) broken.add(a).add(b);
    }
  }
  for (let v = 0; v + 1 < around.start.length; v++) {
    if (broken.has(v) || fanCount(idx, around, v) < 2) continue;
    if (fanCount(idx, around, v) > fanCount(before.indices, beforeAround(), v)) broken.add(v);
  }
  return [...broken];
}
