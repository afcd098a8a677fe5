// A mesh file's bytes into one checked mesh, by the file's extension: STL, PLY and OBJ repaired (positions
// only), glTF and GLB with their colours. Every failure throws with its text before anything is kept.
import { repair, type Mesh } from '../ops';
import { NOISE_SHARE, removeSmallParts, repairTolerance, weldCells } from '../ops/repair';
import { IMPORT_LIMITS, tooLarge, tooManyTriangles, triangleCount, type ImportLimits, type ReadMesh } from './limits';
import { readGltf } from './gltf';
import { readObj } from './obj';
import { readPly } from './ply';
import { readStl } from './stl';

export const MESH_EXTENSIONS = ['stl', 'obj', 'ply', 'glb', 'gltf'] as const;

/** The lower-cased text after the last dot ("" without one). */
export function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

/** Finite coordinates and every index below the vertex count, or the fault's text naming the file. */
function check(name: string, read: ReadMesh, maxTriangles: number): ReadMesh {
  const triangles = triangleCount(read);
  if (triangles > maxTriangles) throw new Error(tooManyTriangles(triangles, maxTriangles));
  if (triangles === 0) throw new Error(`${name} has no triangles`);
  const p = read.positions;
  for (let i = 0; i < p.length; i++) {
    if (!Number.isFinite(p[i])) throw new Error('the file has a vertex coordinate that is not a finite number');
  }
  const vertices = Math.floor(p.length / 3);
  const indices = read.indices ?? [];
  for (let i = 0; i < indices.length; i++) {
    if (indices[i] >= vertices) throw new Error(`a face of the file names vertex ${indices[i]} of ${vertices}`);
  }
  return read;
}

/**
 * `repair` of what a file held, with both halves of the weld's key search done by meshoptimizer: the exact
 * repeats of a soup's positions are merged first, then the rounded positions of what is left are matched.
 * The result is the same as `repair`'s: equal positions share a weld key, and the first vertex of each key,
 * which the weld keeps, is the one left.
 */
export async function repairSoup(read: ReadMesh): Promise<Mesh> {
  const vertices = Math.floor(read.positions.length / 3);
  const src = read.positions.length === vertices * 3 ? read.positions : read.positions.slice(0, vertices * 3);
  const whole = read.indices ? read.indices.length - (read.indices.length % 3) : vertices - (vertices % 3);
  if (vertices === 0) return repair({ positions: src, indices: new Uint32Array(0) });
  const { MeshoptSimplifier } = await import('meshoptimizer/simplifier');
  await MeshoptSimplifier.ready;
  // each vertex maps to the first with its position; walked in order, that one already has its new number
  const renumber = MeshoptSimplifier.generatePositionRemap(src, 3);
  let kept = 0;
  for (let v = 0; v < vertices; v++) {
    const first = renumber[v];
    if (first !== v) renumber[v] = renumber[first];
    else {
      if (kept !== v) src.copyWithin(kept * 3, v * 3, v * 3 + 3);
      renumber[v] = kept++;
    }
  }
  const positions = src.subarray(0, kept * 3);
  const from = read.indices;
  let indices: Uint32Array;
  if (from) {
    indices = new Uint32Array(whole);
    for (let i = 0; i < whole; i++) indices[i] = renumber[from[i]];
  } else indices = renumber.subarray(0, whole);
  const mesh = { positions, indices };
  const cells = cellsOf(positions, repairTolerance(mesh), MeshoptSimplifier.generatePositionRemap);
  return cells ? removeSmallParts(weldCells(mesh, cells), NOISE_SHARE) : repair(mesh, kept);
}

// the largest integer a 32-bit float holds exactly, with every integer below it
const EXACT_FLOAT = 2 ** 24;

/**
 * The weld's cells found by meshoptimizer: the positions rounded to multiples of the tolerance, as floats,
 * remapped to the first vertex with an equal rounded position. Null when a rounded coordinate is too large
 * for a float to hold exactly (a model far from the origin for its size): then the weld's own table does it.
 */
function cellsOf(
  positions: Float32Array,
  tolerance: number,
  remap: (p: Float32Array, stride: number) => Uint32Array,
): Uint32Array | null {
  const rounded = new Float32Array(positions.length);
  for (let i = 0; i < positions.length; i++) {
    const k = Math.round(positions[i] / tolerance);
    if (!(Math.abs(k) < EXACT_FLOAT)) return null;
    // + 0 makes -0 a plain 0: the remap compares the floats' bits
    rounded[i] = k + 0;
  }
  return remap(rounded, 3);
}

/**
 * The mesh of a file's bytes, named by its file name; throws with the reason when it cannot be read. `progress`
 * is told the share done of a long read (a glTF scene's placements).
 */
export async function readMeshFile(
  name: string,
  bytes: Uint8Array,
  limits: ImportLimits = IMPORT_LIMITS,
  progress?: (done: number) => void,
): Promise<Mesh> {
  if (bytes.length > limits.bytes) throw new Error(tooLarge(bytes.length, limits.bytes));
  const ext = extensionOf(name);
  switch (ext) {
    case 'stl':
      return repairSoup(check(name, await readStl(bytes, limits.triangles), limits.triangles));
    case 'ply':
      return repairSoup(check(name, readPly(bytes, limits), limits.triangles));
    case 'obj':
      return repairSoup(check(name, readObj(bytes, limits), limits.triangles));
    case 'glb':
    case 'gltf':
      return check(
        name,
        await readGltf(bytes, ext === 'glb', limits, progress),
        limits.triangles,
      ) as Required<ReadMesh>;
    default:
      throw new Error(`unsupported format .${ext}`);
  }
}
