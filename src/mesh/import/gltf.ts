// glTF and GLB scenes into one coloured mesh. A file may only carry its data inside itself (the GLB's
// binary chunk or data URIs): one that names another file is refused before it is parsed, and the loader
// is given no way to fetch anything else. Its buffers and accessors are checked before the loader reads
// them, so a file cut short or an index naming a missing vertex is told as such.
import type { BufferAttribute, Material, Matrix4, Mesh as ThreeMesh, Object3D, Texture } from 'three';
import type { GLTFParser } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { checkGltfData, gltfBuffers, isRecord, list } from './gltfData';
import { checkGltfCounts } from './gltfCounts';
import { CUT_SHORT, tooManyTriangles, type ImportLimits, type ReadMesh } from './limits';

const GLB_MAGIC = 0x46546c67; // "glTF"
const JSON_CHUNK = 0x4e4f534a; // "JSON"
const BIN_CHUNK = 0x004e4942; // "BIN"

/** A GLB's JSON chunk and its binary chunk (if it has one), each checked to lie inside the file. */
function glbChunks(bytes: Uint8Array): { json: Uint8Array; bin?: Uint8Array } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  if (bytes.length < 12 || view.getUint32(0, true) !== GLB_MAGIC) throw new Error('not a GLB file');
  if (view.getUint32(8, true) > bytes.length || bytes.length < 20) throw new Error(CUT_SHORT);
  const chunk = (at: number) => {
    const length = view.getUint32(at, true);
    if (at + 8 + length > bytes.length) throw new Error(CUT_SHORT);
    return { type: view.getUint32(at + 4, true), data: bytes.subarray(at + 8, at + 8 + length) };
  };
  const json = chunk(12);
  if (json.type !== JSON_CHUNK) throw new Error('the GLB file has no readable JSON chunk');
  const next = 20 + json.data.length;
  const bin = next + 8 <= bytes.length ? chunk(next) : undefined;
  return { json: json.data, bin: bin?.type === BIN_CHUNK ? bin.data : undefined };
}

/** The JSON part of a glTF: the whole text, or a GLB's first chunk. */
export function gltfJson(bytes: Uint8Array, binary: boolean): unknown {
  const text = binary ? glbChunks(bytes).json : bytes;
  try {
    return JSON.parse(new TextDecoder().decode(text));
  } catch (e) {
    throw new Error(`the glTF file's JSON does not read: ${(e as Error).message}`, { cause: e });
  }
}

/** The URIs of buffers and images that point outside the file (anything but a data URI). */
export function outsideReferences(json: unknown): string[] {
  if (!isRecord(json)) return [];
  const out: string[] = [];
  for (const key of ['buffers', 'images']) {
    const list = json[key];
    if (!Array.isArray(list)) continue;
    for (const item of list) {
      const uri = isRecord(item) ? item.uri : undefined;
      if (uri === undefined) continue;
      if (typeof uri !== 'string' || !/^data:/i.test(uri)) out.push(String(uri));
    }
  }
  return out;
}

/** Throws when the file's JSON names an outside file. */
function checkSelfContained(json: unknown): void {
  const outside = outsideReferences(json);
  if (outside.length) {
    throw new Error(
      `the glTF file refers to the outside file "${outside[0]}" - only files that carry their own data ` +
        '(GLB, or glTF with data URIs) are read',
    );
  }
}

type Rgb = [number, number, number];

/** A material's colour as the mesh keeps it (linear): glass turns dark, a white textured surface grey. */
export function materialColor(material: Material | undefined): Rgb {
  const m = material as (Material & { color?: { r: number; g: number; b: number }; map?: unknown }) | undefined;
  if (!m?.color) return [0.3, 0.3, 0.3];
  if (m.transparent && m.opacity < 0.6) return [0.012, 0.014, 0.018];
  const { r, g, b } = m.color;
  if (m.map && r > 0.95 && g > 0.95 && b > 0.95) return [0.25, 0.25, 0.26];
  return [Math.max(r, 0.008), Math.max(g, 0.008), Math.max(b, 0.009)];
}

const NO_MESHES = 'no meshes in the glTF file';

/** One mesh of the file as the loader made it, in the mesh's own frame: what each node that places it copies. */
interface MeshTemplate {
  positions: Float32Array;
  /** three corners a triangle, numbered within the template */
  indices: Uint32Array;
  colors: Float32Array;
}

/** The triangles of the loader's meshes under `root` (a mesh's primitives), with the colours of their materials. */
function templateOf(root: Object3D, Matrix: typeof Matrix4): MeshTemplate {
  root.updateMatrixWorld(true);
  const parts: ThreeMesh[] = [];
  // a mesh's primitives sit one level under it: walked without recursion all the same
  const stack: Object3D[] = [root];
  while (stack.length) {
    const o = stack.pop()!;
    const mesh = o as ThreeMesh;
    if (mesh.isMesh && mesh.geometry?.getAttribute('position')?.count) parts.push(mesh);
    for (let i = o.children.length - 1; i >= 0; i--) stack.push(o.children[i]);
  }
  const vertexCount = parts.reduce((n, m) => n + m.geometry.getAttribute('position').count, 0);
  const cornerCount = parts.reduce(
    (n, m) => n + (m.geometry.index ? m.geometry.index.count : m.geometry.getAttribute('position').count),
    0,
  );
  const positions = new Float32Array(vertexCount * 3);
  const colors = new Float32Array(vertexCount * 3);
  const indices = new Uint32Array(cornerCount - (cornerCount % 3));
  const toRoot = new Matrix();
  const rootInverse = new Matrix().copy(root.matrixWorld).invert();
  let base = 0;
  let at = 0;
  for (const mesh of parts) {
    const { geometry } = mesh;
    const position = geometry.getAttribute('position');
    const e = toRoot.multiplyMatrices(rootInverse, mesh.matrixWorld).elements;
    for (let v = 0; v < position.count; v++) {
      const x = position.getX(v);
      const y = position.getY(v);
      const z = position.getZ(v);
      positions[(base + v) * 3] = e[0] * x + e[4] * y + e[8] * z + e[12];
      positions[(base + v) * 3 + 1] = e[1] * x + e[5] * y + e[9] * z + e[13];
      positions[(base + v) * 3 + 2] = e[2] * x + e[6] * y + e[10] * z + e[14];
    }
    const materials = Array.isArray(mesh.material) ? mesh.material : [mesh.material];
    const first = materialColor(materials[0]);
    for (let v = 0; v < position.count; v++) colors.set(first, (base + v) * 3);
    const index = geometry.index;
    const corners = index ? index.count : position.count;
    const groups = geometry.groups.length ? geometry.groups : [{ start: 0, count: corners, materialIndex: 0 }];
    const mirrored = toRoot.determinant() < 0;
    for (const group of groups) {
      const colour = materialColor(materials[group.materialIndex ?? 0]);
      const end = Math.min(corners, group.start + group.count);
      for (let c = group.start; c + 2 < end && at < indices.length; c += 3) {
        const corner = (k: number) => {
          const v = index ? index.getX(c + k) : c + k;
          // the file's indices were checked before; this guards the colours against any that slip through
          if (v >= position.count) throw new Error(`the glTF file's triangles name vertex ${v} of ${position.count}`);
          return base + v;
        };
        const a = corner(0);
        const b = corner(mirrored ? 2 : 1);
        const d = corner(mirrored ? 1 : 2);
        indices[at++] = a;
        indices[at++] = b;
        indices[at++] = d;
        for (const v of [a, b, d]) colors.set(colour, v * 3);
      }
    }
    base += position.count;
  }
  return { positions, indices: indices.slice(0, at), colors };
}

/** Where the scene's nodes place a mesh: the mesh's number and the matrix from its frame to the scene's. */
interface Placement {
  mesh: number;
  matrix: Matrix4;
}

type Three = typeof import('three');

/** A node's own matrix: its `matrix`, else its translation, rotation and scale. */
function nodeMatrix(node: Record<string, unknown>, three: Three): Matrix4 {
  const m = new three.Matrix4();
  if (Array.isArray(node.matrix) && node.matrix.length === 16) return m.fromArray(node.matrix as number[]);
  const t = Array.isArray(node.translation) ? (node.translation as number[]) : [0, 0, 0];
  const r = Array.isArray(node.rotation) ? (node.rotation as number[]) : [0, 0, 0, 1];
  const s = Array.isArray(node.scale) ? (node.scale as number[]) : [1, 1, 1];
  return m.compose(
    new three.Vector3(t[0], t[1], t[2]),
    new three.Quaternion(r[0], r[1], r[2], r[3]),
    new three.Vector3(s[0], s[1], s[2]),
  );
}

/**
 * The matrices of a node's GPU instances (EXT_mesh_gpu_instancing), each under the node's own; none for a node
 * without them. Their counts were held against the limits before.
 */
async function instanceMatrices(node: Record<string, unknown>, parser: GLTFParser, three: Three): Promise<Matrix4[]> {
  const ext = isRecord(node.extensions) ? node.extensions.EXT_mesh_gpu_instancing : undefined;
  const attributes = isRecord(ext) && isRecord(ext.attributes) ? ext.attributes : undefined;
  if (!attributes) return [];
  const read = async (key: string) =>
    typeof attributes[key] === 'number'
      ? ((await parser.getDependency('accessor', attributes[key] as number)) as BufferAttribute)
      : undefined;
  const [t, r, s] = await Promise.all([read('TRANSLATION'), read('ROTATION'), read('SCALE')]);
  const count = t?.count ?? r?.count ?? s?.count ?? 0;
  const out: Matrix4[] = [];
  for (let i = 0; i < count; i++) {
    out.push(
      new three.Matrix4().compose(
        t ? new three.Vector3(t.getX(i), t.getY(i), t.getZ(i)) : new three.Vector3(),
        r ? new three.Quaternion(r.getX(i), r.getY(i), r.getZ(i), r.getW(i)) : new three.Quaternion(),
        s ? new three.Vector3(s.getX(i), s.getY(i), s.getZ(i)) : new three.Vector3(1, 1, 1),
      ),
    );
  }
  return out;
}

/**
 * Every mesh the default scene places, with its matrix: the node tree walked without recursion, each node once
 * (the loader puts a node placed twice in one place too), a node's GPU instances each one placement.
 */
async function placements(json: Record<string, unknown>, parser: GLTFParser, three: Three): Promise<Placement[]> {
  const nodes = list(json.nodes);
  const scenes = list(json.scenes);
  const scene = scenes[typeof json.scene === 'number' ? json.scene : 0];
  const roots = list(isRecord(scene) ? scene.nodes : undefined);
  const seen = new Uint8Array(nodes.length);
  const out: Placement[] = [];
  const stack: [unknown, Matrix4][] = roots.map((n) => [n, new three.Matrix4()]);
  stack.reverse();
  while (stack.length) {
    const [n, parent] = stack.pop()!;
    if (!Number.isInteger(n) || (n as number) < 0 || (n as number) >= nodes.length || seen[n as number]) continue;
    seen[n as number] = 1;
    const node = isRecord(nodes[n as number]) ? (nodes[n as number] as Record<string, unknown>) : {};
    const matrix = new three.Matrix4().multiplyMatrices(parent, nodeMatrix(node, three));
    if (typeof node.mesh === 'number') {
      const instances = await instanceMatrices(node, parser, three);
      if (instances.length)
        for (const m of instances)
          out.push({ mesh: node.mesh, matrix: new three.Matrix4().multiplyMatrices(matrix, m) });
      else out.push({ mesh: node.mesh, matrix });
    }
    const children = list(node.children);
    for (let i = children.length - 1; i >= 0; i--) stack.push([children[i], matrix]);
  }
  return out;
}

/** The placed meshes in scene space, merged, with a colour per vertex from their materials. */
function mergePlacements(
  placed: Placement[],
  templates: (MeshTemplate | undefined)[],
  maxTriangles: number,
  progress: (done: number) => void,
): Required<ReadMesh> {
  let vertexCount = 0;
  let triangles = 0;
  for (const p of placed) {
    const t = templates[p.mesh];
    if (!t) continue;
    vertexCount += t.positions.length / 3;
    triangles += t.indices.length / 3;
  }
  if (triangles > maxTriangles) throw new Error(tooManyTriangles(triangles, maxTriangles));
  if (vertexCount === 0) throw new Error(NO_MESHES);
  const positions = new Float32Array(vertexCount * 3);
  const colors = new Float32Array(vertexCount * 3);
  const indices = new Uint32Array(triangles * 3);
  let base = 0;
  let at = 0;
  placed.forEach(({ mesh, matrix }, k) => {
    const t = templates[mesh];
    if (!t) return;
    const e = matrix.elements;
    const src = t.positions;
    const n = src.length / 3;
    for (let v = 0; v < n; v++) {
      const x = src[v * 3];
      const y = src[v * 3 + 1];
      const z = src[v * 3 + 2];
      positions[(base + v) * 3] = e[0] * x + e[4] * y + e[8] * z + e[12];
      positions[(base + v) * 3 + 1] = e[1] * x + e[5] * y + e[9] * z + e[13];
      positions[(base + v) * 3 + 2] = e[2] * x + e[6] * y + e[10] * z + e[14];
    }
    colors.set(t.colors, base * 3);
    const mirrored = matrix.determinant() < 0;
    const from = t.indices;
    for (let c = 0; c < from.length; c += 3) {
      indices[at++] = base + from[c];
      indices[at++] = base + from[mirrored ? c + 2 : c + 1];
      indices[at++] = base + from[mirrored ? c + 1 : c + 2];
    }
    base += n;
    if ((k & 0xfff) === 0) progress(k / placed.length);
  });
  return { positions, indices, colors };
}

/**
 * The JSON the loader is given: one node for each mesh and a scene of them, so it makes each mesh once, however
 * many nodes place it; the file's own nodes are walked here (without recursion, and without an object each).
 * What names nodes (animations, skins) goes with them.
 */
function meshesOnly(json: Record<string, unknown>): Record<string, unknown> {
  const meshes = list(json.meshes);
  const { animations: _a, skins: _s, ...rest } = json;
  return {
    ...rest,
    scene: 0,
    scenes: [{ nodes: meshes.map((_, i) => i) }],
    nodes: meshes.map((_, i) => ({ mesh: i, extras: { korvelMesh: i } })),
  };
}

interface ViewDef {
  buffer: number;
  byteOffset?: number;
  byteLength: number;
}

/**
 * The loader's reading of buffer views and textures, taken over: buffer views are cut from the buffers read
 * and checked beforehand, and a texture is an empty stand-in (only whether a material has one matters), so
 * the loader never fetches or decodes anything.
 */
function embeddedOnly(parser: GLTFParser, buffers: Uint8Array[], blank: () => Texture) {
  const json = parser.json as { bufferViews?: ViewDef[] };
  return {
    name: 'korvel_embedded_only',
    loadBufferView: (index: number) => {
      const view = json.bufferViews?.[index];
      if (!view) return Promise.reject(new Error(`the glTF file has no buffer view ${index}`));
      const from = view.byteOffset ?? 0;
      return Promise.resolve(buffers[view.buffer].slice(from, from + view.byteLength).buffer);
    },
    loadTexture: () => Promise.resolve(blank()),
  };
}

/**
 * A GLB or glTF file as one mesh with vertex colours; throws on a file that names outside files, one whose
 * JSON asks for more than the limits take, one cut short and one whose triangles name vertices it does not have.
 * `progress` is told the share of the scene merged so far.
 */
export async function readGltf(
  bytes: Uint8Array,
  binary: boolean,
  limits: ImportLimits,
  progress: (done: number) => void = () => {},
): Promise<ReadMesh> {
  const json = gltfJson(bytes, binary);
  checkSelfContained(json);
  checkGltfCounts(json, limits);
  const buffers = gltfBuffers(json, binary ? glbChunks(bytes).bin : undefined);
  checkGltfData(json, buffers);
  if (!isRecord(json)) throw new Error(NO_MESHES);
  // the readers are loaded on the first import
  const three = await import('three');
  const { GLTFLoader } = await import('three/examples/jsm/loaders/GLTFLoader.js');
  const manager = new three.LoadingManager();
  // whatever slips past the check and the reading above still fetches nothing
  manager.setURLModifier((url) => (/^(data|blob):/i.test(url) ? url : 'data:,'));
  const loader = new GLTFLoader(manager);
  loader.register((parser) => embeddedOnly(parser, buffers, () => new three.Texture()));
  // the buffers are handed to the loader above, so the JSON alone goes in, as text
  const gltf = await loader.parseAsync(JSON.stringify(meshesOnly(json)), '');
  const templates: (MeshTemplate | undefined)[] = [];
  for (const root of (gltf.scene as Object3D | undefined)?.children ?? []) {
    const at = root.userData.korvelMesh;
    if (typeof at === 'number') templates[at] = templateOf(root, three.Matrix4);
  }
  // a file without scenes places nothing
  const placed = await placements(json, gltf.parser, three);
  return mergePlacements(placed, templates, limits.triangles, progress);
}
