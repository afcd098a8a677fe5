// Reads one body's display mesh blob ("KRM1") out of a rebuild bundle into copied typed arrays.
import type { V3 } from '../model/types';

export interface FaceInfo {
  type: 'plane' | 'cylinder' | 'other';
  center: V3;
  dir: V3;
  radius: number;
  axisPt: V3;
}

export interface BodyMesh {
  positions: Float32Array;
  normals: Float32Array;
  indices: Uint32Array;
  triFace: Uint32Array;
  faces: FaceInfo[];
  edges: Float32Array[];
}

const MAGIC = 0x314d524b;
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const FACE_TYPES = ['plane', 'cylinder'] as const;

export function emptyMesh(): BodyMesh {
  return {
    positions: new Float32Array(0),
    normals: new Float32Array(0),
    indices: new Uint32Array(0),
    triFace: new Uint32Array(0),
    faces: [],
    edges: [],
  };
}

const TRUNCATED = 'truncated mesh blob';

/**
 * Reads the blob at an offset; every array is a copy, so the bundle's buffer can be released. A blob
 * whose counts reach past `end` (its length in the bundle) is refused rather than read into its neighbour.
 */
export function parseMesh(buffer: ArrayBuffer, offset: number, end = buffer.byteLength): BodyMesh {
  const view = new DataView(buffer);
  let at = offset;
  const room = (bytes: number) => {
    if (at + bytes > end) throw new Error(TRUNCATED);
  };
  const u32 = () => {
    room(4);
    const v = view.getUint32(at, true);
    at += 4;
    return v;
  };
  const f32 = () => {
    room(4);
    const v = view.getFloat32(at, true);
    at += 4;
    return v;
  };
  // On little-endian machines a copied slice is the array itself; elsewhere each value is swapped in.
  function block<T extends Float32Array | Uint32Array>(
    Make: new (from: ArrayBuffer | number) => T,
    read: () => number,
    n: number,
  ): T {
    room(4 * n);
    if (LITTLE_ENDIAN) {
      const out = new Make(buffer.slice(at, at + 4 * n));
      at += 4 * n;
      return out;
    }
    const out = new Make(n);
    for (let i = 0; i < n; i++) out[i] = read();
    return out;
  }
  const floats = (n: number) => block(Float32Array, f32, n);
  const uints = (n: number) => block(Uint32Array, u32, n);
  if (u32() !== MAGIC) throw new Error('bad mesh blob');
  const nv = u32();
  const positions = floats(3 * nv);
  const normals = floats(3 * nv);
  const nt = u32();
  const indices = uints(3 * nt);
  const triFace = uints(nt);
  const faces: FaceInfo[] = [];
  for (let i = u32(); i > 0; i--) {
    const type = FACE_TYPES[u32()] ?? 'other';
    const v = floats(10);
    faces.push({ type, center: [v[0], v[1], v[2]], dir: [v[3], v[4], v[5]], radius: v[6], axisPt: [v[7], v[8], v[9]] });
  }
  const edges: Float32Array[] = [];
  for (let i = u32(); i > 0; i--) edges.push(floats(3 * u32()));
  return { positions, normals, indices, triFace, faces, edges };
}
