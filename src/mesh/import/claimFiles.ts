// Mesh files, made in memory, whose headers and accessors may claim far more than the files hold: the
// import tests' and benchmarks' hostile files.

export const text = (s: string) => new TextEncoder().encode(s);
const base64 = (a: ArrayBufferView) => Buffer.from(a.buffer, a.byteOffset, a.byteLength).toString('base64');

export interface GltfShape {
  /** the position accessor's count (3 vertices of data are always there) and whether it has the data */
  vertices?: number;
  positionData?: boolean;
  /** the index accessor's count, without data; none: not indexed */
  indices?: number;
  /** the nodes, each placing mesh 0 unless it says otherwise */
  nodes?: Record<string, unknown>[];
  /** accessors that no mesh uses */
  more?: Record<string, unknown>[];
}

/** A small glTF of one triangle's data whose JSON may claim far more than that. */
export function claimingGltf({
  vertices = 3,
  positionData = true,
  indices,
  nodes = [{ mesh: 0 }],
  more = [],
}: GltfShape) {
  const data = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]);
  const position = { componentType: 5126, count: vertices, type: 'VEC3', min: [0, 0, 0], max: [1, 1, 0] };
  const accessors: Record<string, unknown>[] = [positionData ? { bufferView: 0, ...position } : position];
  if (indices !== undefined) accessors.push({ componentType: 5125, count: indices, type: 'SCALAR' });
  accessors.push(...more);
  return text(
    JSON.stringify({
      asset: { version: '2.0' },
      scene: 0,
      scenes: [{ nodes: [0] }],
      nodes,
      meshes: [{ primitives: [{ attributes: { POSITION: 0 }, ...(indices !== undefined ? { indices: 1 } : {}) }] }],
      accessors,
      bufferViews: [{ buffer: 0, byteLength: 36 }],
      buffers: [{ byteLength: 36, uri: `data:application/octet-stream;base64,${base64(data)}` }],
    }),
  );
}

/** A PLY header of vertices (x, y, z floats) and faces with the given counts, and perhaps one line more. */
export const plyHeader = (format: string, vertices: number | bigint, faces: number | bigint, extra = '') =>
  [
    'ply',
    `format ${format} 1.0`,
    `element vertex ${vertices}`,
    'property float x',
    'property float y',
    'property float z',
    `element face ${faces}`,
    'property list uchar int vertex_indices',
    extra,
    'end_header',
    '',
  ]
    .filter((l, i, all) => l || i === all.length - 1)
    .join('\n');
