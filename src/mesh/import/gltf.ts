// glTF and GLB scenes into one coloured mesh. A file may only carry its data inside itself (the GLB's
// binary chunk or data URIs): one that names another file is refused before it is parsed, and the loader
// is given no way to fetch anything else.
import type { BufferGeometry, Material, Mesh as ThreeMesh, Object3D, Texture } from 'three';
import type { GLTFParser } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { decodeBase64 } from '../codec';
import { tooManyTriangles, type ReadMesh } from './limits';

const GLB_MAGIC = 0x46546c67; // "glTF"
const JSON_CHUNK = 0x4e4f534a; // "JSON"

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null;

/** The JSON part of a glTF: the whole text, or a GLB's first chunk. */
export function gltfJson(bytes: Uint8Array, binary: boolean): unknown {
  let text: Uint8Array = bytes;
  if (binary) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
    if (bytes.length < 20 || view.getUint32(0, true) !== GLB_MAGIC) throw new Error('not a GLB file');
    const length = view.getUint32(12, true);
    if (view.getUint32(16, true) !== JSON_CHUNK || 20 + length > bytes.length) {
      throw new Error('the GLB file has no readable JSON chunk');
    }
    text = bytes.subarray(20, 20 + length);
  }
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

/** Throws when the file names an outside file. */
export function checkSelfContained(bytes: Uint8Array, binary: boolean): void {
  const outside = outsideReferences(gltfJson(bytes, binary));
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
function mergeScene(root: Object3D, maxTriangles: number): Required<ReadMesh> {
  root.updateMatrixWorld(true);
  const parts = visibleMeshes(root);
  const triangles = parts.reduce((n, p) => n + p.triangles, 0);
  if (triangles > maxTriangles) throw new Error(tooManyTriangles(triangles, maxTriangles));
  const vertexCount = parts.reduce((n, p) => n + p.geometry.getAttribute('position').count, 0);
  if (vertexCount === 0) throw new Error('no meshes in the glTF file');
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
        const corner = (k: number) => base + (index ? index.getX(c + k) : c + k);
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
  const out = indices.subarray(0, at);
  const bad = out.findIndex((i) => i >= vertexCount);
  if (bad >= 0) throw new Error(`the glTF file's triangles name vertex ${out[bad]} of ${vertexCount}`);
  return { positions, indices: out.slice(), colors };
}

/** The bytes of a data URI (Base64 or percent-encoded). */
export function dataUriBytes(uri: string): ArrayBuffer {
  const comma = uri.indexOf(',');
  if (!/^data:/i.test(uri) || comma < 0) throw new Error('the glTF file has a buffer that is not a data URI');
  const head = uri.slice(5, comma);
  const body = uri.slice(comma + 1);
  const bytes = /;base64$/i.test(head) ? decodeBase64(body) : new TextEncoder().encode(decodeURIComponent(body));
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) as ArrayBuffer;
}

interface ViewDef {
  buffer: number;
  byteOffset?: number;
  byteLength: number;
}

/**
 * The loader's reading of buffer views and textures, taken over: buffers come from the GLB's own chunk or
 * are decoded from their data URIs here, and a texture is an empty stand-in (only whether a material has
 * one matters), so the loader never fetches or decodes anything.
 */
function embeddedOnly(parser: GLTFParser, blank: () => Texture) {
  const json = parser.json as { bufferViews?: ViewDef[]; buffers?: { uri?: string }[] };
  const buffers = new Map<number, Promise<ArrayBuffer>>();
  const buffer = (i: number): Promise<ArrayBuffer> => {
    let known = buffers.get(i);
    if (!known) {
      const uri = json.buffers?.[i]?.uri;
      known =
        uri === undefined
          ? (parser.getDependency('buffer', i) as Promise<ArrayBuffer>)
          : Promise.resolve().then(() => dataUriBytes(uri));
      buffers.set(i, known);
    }
    return known;
  };
  return {
    name: 'korvel_embedded_only',
    loadBufferView: async (index: number) => {
      const view = json.bufferViews?.[index];
      if (!view) throw new Error(`the glTF file has no buffer view ${index}`);
      const data = await buffer(view.buffer);
      const from = view.byteOffset ?? 0;
      if (from + view.byteLength > data.byteLength)
        throw new Error(`the glTF file's buffer view ${index} runs past its buffer`);
      return data.slice(from, from + view.byteLength);
    },
    loadTexture: () => Promise.resolve(blank()),
  };
}

/** A GLB or glTF file as one mesh with vertex colours; throws on a file that names outside files. */
export async function readGltf(bytes: Uint8Array, binary: boolean, maxTriangles: number): Promise<ReadMesh> {
  checkSelfContained(bytes, binary);
  // the readers are loaded on the first import
  const { LoadingManager, Texture } = await import('three');
  const { GLTFLoader } = await import('three/examples/jsm/loaders/GLTFLoader.js');
  const manager = new LoadingManager();
  // whatever slips past the check and the reading above still fetches nothing
  manager.setURLModifier((url) => (/^(data|blob):/i.test(url) ? url : 'data:,'));
  const loader = new GLTFLoader(manager);
  loader.register((parser) => embeddedOnly(parser, () => new Texture()));
  const data = binary
    ? bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length)
    : new TextDecoder().decode(bytes);
  const gltf = await loader.parseAsync(data as ArrayBuffer | string, '');
  return mergeScene(gltf.scene, maxTriangles);
}
