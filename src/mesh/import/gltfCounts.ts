// The size of what a glTF file's JSON asks the loader to build, counted from the JSON alone before anything
// is read or allocated: the triangles and vertices of every node's mesh against the import limits, and the
// zeros of accessors that carry no data of their own against the byte limit. A few hundred bytes of JSON
// that name a billion indices are refused here, at once, rather than by the loader after gigabytes.
import { isRecord, itemBytes, list, whole } from './gltfData';
import {
  GLTF_MAX_DEPTH,
  GLTF_MAX_NODES,
  maxVertices,
  nestedTooDeep,
  tooManyBytes,
  tooManyNodes,
  tooManyTriangles,
  tooManyVertices,
  type ImportLimits,
} from './limits';

// the primitive modes that make triangles: a list, a strip and a fan
const TRIANGLES = 4;
const STRIP = 5;
const FAN = 6;

interface Size {
  triangles: number;
  vertices: number;
}

/** The triangles a primitive's corners make in its mode (points and lines make none). */
function trianglesOf(mode: number, corners: number): number {
  if (mode === TRIANGLES) return Math.floor(corners / 3);
  if (mode === STRIP || mode === FAN) return Math.max(0, corners - 2);
  return 0;
}

/** The triangles and vertices of each mesh of the file, its primitives added up. */
function meshSizes(json: Record<string, unknown>): Size[] {
  const accessors = list(json.accessors);
  const countOf = (at: unknown): number => {
    const accessor = typeof at === 'number' ? accessors[at] : undefined;
    return isRecord(accessor) ? whole(accessor.count, `accessor ${at as number}'s count`) : 0;
  };
  return list(json.meshes).map((mesh) => {
    const size = { triangles: 0, vertices: 0 };
    for (const p of list(isRecord(mesh) ? mesh.primitives : undefined)) {
      if (!isRecord(p) || !isRecord(p.attributes)) continue;
      const vertices = countOf(p.attributes.POSITION);
      const corners = p.indices === undefined ? vertices : countOf(p.indices);
      size.triangles += trianglesOf(typeof p.mode === 'number' ? p.mode : TRIANGLES, corners);
      size.vertices += vertices;
    }
    return size;
  });
}

/** A node the scenes place, and the GPU instances of its mesh (0: placed once, without instancing). */
interface PlacedNode {
  node: number;
  instances: number;
}

/**
 * The nodes that the scenes place, each once (a node placed twice is one object in the loaded scene).
 * Walked without recursion, so a deep hierarchy cannot overflow the stack; a node that lies inside itself
 * is a broken file, which the loader would chase until the stack runs out, and a chain deeper than the
 * limit is refused before anything is placed.
 */
function placedNodes(json: Record<string, unknown>, limits: ImportLimits): PlacedNode[] {
  const nodes = list(json.nodes);
  const maxNodes = limits.nodes ?? GLTF_MAX_NODES;
  const maxDepth = limits.depth ?? GLTF_MAX_DEPTH;
  if (nodes.length > maxNodes) throw new Error(tooManyNodes(nodes.length, maxNodes));
  const accessors = list(json.accessors);
  const state = new Uint8Array(nodes.length); // 0 not met, 1 on the path walked, 2 done
  const placed: PlacedNode[] = [];
  const childrenOf = (n: number) => list(isRecord(nodes[n]) ? (nodes[n] as Record<string, unknown>).children : []);
  const valid = (n: unknown): n is number => Number.isInteger(n) && (n as number) >= 0 && (n as number) < nodes.length;
  for (const scene of list(json.scenes)) {
    for (const root of list(isRecord(scene) ? scene.nodes : undefined)) {
      if (!valid(root) || state[root] === 2) continue;
      // each entry is a node and the number of its children walked so far
      const path: [number, number][] = [[root, 0]];
      state[root] = 1;
      while (path.length) {
        const top = path[path.length - 1];
        const children = childrenOf(top[0]);
        if (top[1] >= children.length) {
          state[top[0]] = 2;
          placed.push({ node: top[0], instances: instancesOf(nodes[top[0]], accessors) });
          path.pop();
          continue;
        }
        const child = children[top[1]++];
        if (!valid(child) || state[child] === 2) continue;
        if (state[child] === 1) throw new Error(`the glTF file's node ${child} lies inside itself`);
        if (path.length >= maxDepth) throw new Error(nestedTooDeep(depthUnder(nodes, path[0][0]), maxDepth));
        state[child] = 1;
        path.push([child, 0]);
      }
    }
  }
  return placed;
}

/** How deep the nodes under `root` go, for the refusal's text: walked again, without recursion. */
function depthUnder(nodes: unknown[], root: number): number {
  let deepest = 0;
  const seen = new Uint8Array(nodes.length);
  const stack: [number, number][] = [[root, 1]];
  while (stack.length) {
    const [n, depth] = stack.pop()!;
    if (seen[n]) continue;
    seen[n] = 1;
    deepest = Math.max(deepest, depth);
    for (const c of list(isRecord(nodes[n]) ? (nodes[n] as Record<string, unknown>).children : []))
      if (Number.isInteger(c) && (c as number) >= 0 && (c as number) < nodes.length)
        stack.push([c as number, depth + 1]);
  }
  return deepest;
}

/** The GPU instances a node places its mesh at (EXT_mesh_gpu_instancing): its attributes' count; 0 without. */
function instancesOf(node: unknown, accessors: unknown[]): number {
  const ext = isRecord(node) && isRecord(node.extensions) ? node.extensions.EXT_mesh_gpu_instancing : undefined;
  const attributes = isRecord(ext) && isRecord(ext.attributes) ? ext.attributes : undefined;
  if (!attributes) return 0;
  let count = 0;
  for (const key of ['TRANSLATION', 'ROTATION', 'SCALE']) {
    const at = attributes[key];
    const accessor = typeof at === 'number' ? accessors[at] : undefined;
    if (isRecord(accessor)) count = Math.max(count, whole(accessor.count, `accessor ${at as number}'s count`));
  }
  return count;
}

/** Throws when the meshes the file places, or the zeros of its accessors without data, pass the limits. */
export function checkGltfCounts(json: unknown, limits: ImportLimits): void {
  if (!isRecord(json)) return;
  const sizes = meshSizes(json);
  // a mesh no node places is still read by the data check: each on its own must fit
  for (const size of sizes)
    if (size.triangles > limits.triangles) throw new Error(tooManyTriangles(size.triangles, limits.triangles));
  const nodes = list(json.nodes);
  const total = { triangles: 0, vertices: 0 };
  for (const { node: n, instances } of placedNodes(json, limits)) {
    const node = nodes[n];
    const mesh = isRecord(node) && typeof node.mesh === 'number' ? sizes[node.mesh] : undefined;
    if (!mesh) continue;
    // instanced, a mesh places its triangles once for each instance
    const copies = Math.max(1, instances);
    total.triangles += mesh.triangles * copies;
    total.vertices += mesh.vertices * copies;
  }
  if (total.triangles > limits.triangles) throw new Error(tooManyTriangles(total.triangles, limits.triangles));
  if (total.vertices > maxVertices(limits)) throw new Error(tooManyVertices(total.vertices, limits));
  let zeros = 0;
  list(json.accessors).forEach((a, n) => {
    if (!isRecord(a) || a.bufferView !== undefined) return;
    zeros += whole(a.count, `accessor ${n}'s count`) * itemBytes(a, n).item;
  });
  if (zeros > limits.bytes)
    throw new Error(tooManyBytes("the glTF file's accessors without data", zeros, limits.bytes));
}
