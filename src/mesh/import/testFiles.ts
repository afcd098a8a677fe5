// Mesh files the import tests share, made in memory: STL (binary and text), OBJ, PLY, glTF and GLB.
import { toStl, type Mesh } from '../ops';

/** A binary STL of the mesh (the program's own writer). */
export const binaryStl = (mesh: Mesh): Uint8Array => toStl(mesh);

const corner = (mesh: Mesh, v: number) => [...mesh.positions.slice(v * 3, v * 3 + 3)].join(' ');

export function textStl(mesh: Mesh): Uint8Array {
  const lines = ['solid test'];
  for (let t = 0; t < mesh.indices.length; t += 3) {
    lines.push('facet normal 0 0 0', 'outer loop');
    for (let k = 0; k < 3; k++) lines.push(`vertex ${corner(mesh, mesh.indices[t + k])}`);
    lines.push('endloop', 'endfacet');
  }
  lines.push('endsolid test');
  return new TextEncoder().encode(lines.join('\n'));
}

/** An OBJ of the meshes, each as an object of its own. */
export function obj(...meshes: Mesh[]): Uint8Array {
  const lines: string[] = [];
  let base = 1;
  meshes.forEach((mesh, i) => {
    lines.push(`o part${i}`);
    for (let v = 0; v < mesh.positions.length / 3; v++) lines.push(`v ${corner(mesh, v)}`);
    for (let t = 0; t < mesh.indices.length; t += 3) {
      lines.push(`f ${mesh.indices[t] + base} ${mesh.indices[t + 1] + base} ${mesh.indices[t + 2] + base}`);
    }
    base += mesh.positions.length / 3;
  });
  return new TextEncoder().encode(lines.join('\n'));
}

/** A text PLY of the mesh; `faces` replaces its triangles (to name missing vertices). */
export function ply(mesh: Mesh, faces: number[][] = []): Uint8Array {
  const tris = faces.length
    ? faces
    : Array.from({ length: mesh.indices.length / 3 }, (_, t) => [...mesh.indices.slice(t * 3, t * 3 + 3)]);
  const vertices = mesh.positions.length / 3;
  const lines = [
    'ply',
    'format ascii 1.0',
    `element vertex ${vertices}`,
    'property float x',
    'property float y',
    'property float z',
    `element face ${tris.length}`,
    'property list uchar int vertex_indices',
    'end_header',
  ];
  for (let v = 0; v < vertices; v++) lines.push(corner(mesh, v));
  for (const f of tris) lines.push(`3 ${f.join(' ')}`);
  return new TextEncoder().encode(lines.join('\n') + '\n');
}

export interface GltfPart {
  mesh: Mesh;
  /** Linear base colour. */
  color?: [number, number, number];
  /** Node scale (a negative one mirrors the part). */
  scale?: [number, number, number];
  translation?: [number, number, number];
}

/** The glTF JSON of the parts and its one binary buffer (positions then indices of each part). */
function gltfParts(parts: GltfPart[]): { json: Record<string, unknown>; bin: Uint8Array } {
  const chunks: Uint8Array[] = [];
  let offset = 0;
  const bufferViews: unknown[] = [];
  const accessors: unknown[] = [];
  const add = (bytes: Uint8Array) => {
    bufferViews.push({ buffer: 0, byteOffset: offset, byteLength: bytes.length });
    chunks.push(bytes);
    offset += bytes.length;
    return bufferViews.length - 1;
  };
  const meshes = parts.map((p, i) => {
    const pos = add(new Uint8Array(p.mesh.positions.slice().buffer));
    accessors.push({ bufferView: pos, componentType: 5126, count: p.mesh.positions.length / 3, type: 'VEC3' });
    const idx = add(new Uint8Array(p.mesh.indices.slice().buffer));
    accessors.push({ bufferView: idx, componentType: 5125, count: p.mesh.indices.length, type: 'SCALAR' });
    return { primitives: [{ attributes: { POSITION: 2 * i }, indices: 2 * i + 1, material: i }] };
  });
  const bin = new Uint8Array(offset);
  let at = 0;
  for (const c of chunks) {
    bin.set(c, at);
    at += c.length;
  }
  const json = {
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: parts.map((_, i) => i) }],
    nodes: parts.map((p, i) => ({
      mesh: i,
      ...(p.scale ? { scale: p.scale } : {}),
      ...(p.translation ? { translation: p.translation } : {}),
    })),
    meshes,
    materials: parts.map((p) => (p.color ? { pbrMetallicRoughness: { baseColorFactor: [...p.color, 1] } } : {})),
    accessors,
    bufferViews,
    buffers: [{ byteLength: bin.length }],
  };
  return { json, bin };
}

/** A glTF whose buffer is a data URI, or the given outside file name. */
export function gltf(parts: GltfPart[], outside?: string): Uint8Array {
  const { json, bin } = gltfParts(parts);
  const uri = outside ?? `data:application/octet-stream;base64,${Buffer.from(bin).toString('base64')}`;
  (json.buffers as Record<string, unknown>[])[0].uri = uri;
  return new TextEncoder().encode(JSON.stringify(json));
}

const pad4 = (bytes: Uint8Array, fill: number) => {
  const out = new Uint8Array(Math.ceil(bytes.length / 4) * 4).fill(fill);
  out.set(bytes);
  return out;
};

/** A GLB of the parts; `outsideImage` adds an image that names an outside file. */
export function glb(parts: GltfPart[], outsideImage?: string): Uint8Array {
  const { json, bin } = gltfParts(parts);
  if (outsideImage) json.images = [{ uri: outsideImage }];
  const text = pad4(new TextEncoder().encode(JSON.stringify(json)), 0x20);
  const data = pad4(bin, 0);
  const out = new Uint8Array(12 + 8 + text.length + 8 + data.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, 0x46546c67, true);
  view.setUint32(4, 2, true);
  view.setUint32(8, out.length, true);
  view.setUint32(12, text.length, true);
  view.setUint32(16, 0x4e4f534a, true);
  out.set(text, 20);
  view.setUint32(20 + text.length, data.length, true);
  view.setUint32(24 + text.length, 0x004e4942, true);
  out.set(data, 28 + text.length);
  return out;
}
