// glTF and GLB scenes into one coloured mesh. A file may only carry its data inside itself (the GLB's
// binary chunk or data URIs): one that names another file is refused before it is parsed, and the loader
// is given no way to fetch anything else. Its buffers and accessors are checked before the loader reads
// them, so a file cut short or an index naming a missing vertex is told as such.
import type { BufferGeometry, Material, Mesh as ThreeMesh, Object3D, Texture } from 'three';
import type { GLTFParser } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { checkGltfData, gltfBuffers, isRecord } from './gltfData';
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

interface Part {
  mesh: ThreeMesh;
  geometry: BufferGeometry;
  triangles: number;
}

function visibleMeshes(root: Object3D): Part[] {
  const parts: Part[] = [];
  root.traverseVisible((o) => {
    const mesh = o as ThreeMesh;
    const geometry = mesh.isMesh ? mesh.geometry : undefined;
    const position = geometry?.getAttribute('position');
    if (!geometry || !position || position.count === 0) return;
    const corners = geometry.index ? geometry.index.count : position.count;
    parts.push({ mesh, geometry, triangles: Math.floor(corners / 3) });
  });
  return parts;
}

/** The scene's visible meshes in world space, merged, with a colour per vertex from their materials. */
function mergeScene(root: Object3D | undefined, maxTriangles: number): Required<ReadMesh> {
  // a file without scenes loads as none
  if (!root) throw new Error(NO_MESHES);
  root.updateMatrixWorld(true);
  const parts = visibleMeshes(root);
  const triangles = parts.reduce((n, p) => n + p.triangles, 0);
  if (triangles > maxTriangles) throw new Error(tooManyTriangles(triangles, maxTriangles));
  const vertexCount = parts.reduce((n, p) => n + p.geometry.getAttribute('position').count, 0);
  if (vertexCount === 0) throw new Error(NO_MESHES);
  const positions = new Float32Array(vertexCount * 3);
  const colors = new Float32Array(vertexCount * 3);
  const indices = new Uint32Array(triangles * 3);
  let base = 0;
  let at = 0;
  for (const { mesh, geometry } of parts) {
    const position = geometry.getAttribute('position');
    const e = mesh.matrixWorld.elements;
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
    const mirrored = mesh.matrixWorld.determinant() < 0;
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
 */
export async function readGltf(bytes: Uint8Array, binary: boolean, limits: ImportLimits): Promise<ReadMesh> {
  const json = gltfJson(bytes, binary);
  checkSelfContained(json);
  checkGltfCounts(json, limits);
  const buffers = gltfBuffers(json, binary ? glbChunks(bytes).bin : undefined);
  checkGltfData(json, buffers);
  // the readers are loaded on the first import
  const { LoadingManager, Texture } = await import('three');
  const { GLTFLoader } = await import('three/examples/jsm/loaders/GLTFLoader.js');
  const manager = new LoadingManager();
  // whatever slips past the check and the reading above still fetches nothing
  manager.setURLModifier((url) => (/^(data|blob):/i.test(url) ? url : 'data:,'));
  const loader = new GLTFLoader(manager);
  loader.register((parser) => embeddedOnly(parser, buffers, () => new Texture()));
  const data = binary
    ? bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length)
    : new TextDecoder().decode(bytes);
  const gltf = await loader.parseAsync(data as ArrayBuffer | string, '');
  return mergeScene(gltf.scene as Object3D | undefined, limits.triangles);
}
