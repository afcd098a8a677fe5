// Mesh bodies in the part file: 32-bit arrays as Base64 text of their little-endian bytes, and the
// checked way back (a body that does not decode into a sound mesh is refused, never half-loaded).
import type { MeshBody } from '../model/types';
import { encodeBase64, wordsBase64 } from '../lib/base64';

export { encodeBase64 };

/** The arrays of a triangle mesh: x, y, z per vertex; three indices per triangle; r, g, b per vertex. */
export interface MeshArrays {
  positions: Float32Array;
  indices: Uint32Array;
  colors?: Float32Array;
}

/** A mesh body of the mesh environment. */
export interface MeshEntryLike {
  id: string;
  name: string;
  visible: boolean;
  mesh: MeshArrays;
}

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const LOOKUP = new Int16Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) LOOKUP[ALPHABET.charCodeAt(i)] = i;

function sextet(text: string, at: number, pad: number): number {
  const c = text.charCodeAt(at);
  const v = c < 128 ? LOOKUP[c] : -1;
  if (v >= 0) return v;
  if (c === 61 /* = */ && at >= text.length - pad) return 0;
  throw new Error(`not Base64: unexpected character at ${at}`);
}

/** The texts `decodeBase64` takes: whole groups of four of the alphabet, the last perhaps padded. */
const STRICT_BASE64 = /^[A-Za-z0-9+/]*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

type NativeBase64 = (text: string) => Uint8Array;
const nativeBase64 = (Uint8Array as unknown as { fromBase64?: NativeBase64 }).fromBase64;

/**
 * Strict Base64: the standard alphabet, a length that is a multiple of 4, "=" only as final padding. The
 * engine's own decoder does it where the engine has one (a large mesh body decodes many times faster); it
 * is given only texts this decoder takes, on which both give the same bytes, and a text it would refuse
 * goes to this decoder for the refusal's words.
 */
export function decodeBase64(text: string): Uint8Array {
  if (nativeBase64 && text.length % 4 === 0 && STRICT_BASE64.test(text)) return nativeBase64(text);
  return decodeBase64Here(text);
}

/** `decodeBase64` in plain code. */
export function decodeBase64Here(text: string): Uint8Array {
  if (text.length % 4 !== 0) throw new Error('not Base64: the length is not a multiple of 4');
  const pad = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const out = new Uint8Array((text.length / 4) * 3 - pad);
  const full = pad ? text.length - 4 : text.length;
  let o = 0;
  for (let i = 0; i < full; i += 4) {
    const n =
      (sextet(text, i, 0) << 18) |
      (sextet(text, i + 1, 0) << 12) |
      (sextet(text, i + 2, 0) << 6) |
      sextet(text, i + 3, 0);
    out[o++] = n >> 16;
    out[o++] = (n >> 8) & 255;
    out[o++] = n & 255;
  }
  if (pad) {
    const i = full;
    const n =
      (sextet(text, i, pad) << 18) |
      (sextet(text, i + 1, pad) << 12) |
      (sextet(text, i + 2, pad) << 6) |
      sextet(text, i + 3, pad);
    out[o++] = n >> 16;
    if (o < out.length) out[o] = (n >> 8) & 255;
  }
  return out;
}

function wordsOf(text: string, what: string): DataView {
  let bytes: Uint8Array;
  try {
    bytes = decodeBase64(text);
  } catch (e) {
    throw new Error(`${what}: ${(e as Error).message}`, { cause: e });
  }
  if (bytes.length % 4 !== 0) throw new Error(`${what}: ${bytes.length} bytes is not a multiple of 4`);
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

// the file's words are little-endian, as this machine's are (almost always): then they are taken as they are
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/** The words of a decoded array read in place when the machine's order is the file's, else one by one. */
function wordArray<T extends Float32Array | Uint32Array>(
  view: DataView,
  Kind: new (buffer: ArrayBufferLike, offset: number, length: number) => T,
  make: (length: number) => T,
  get: (view: DataView, at: number) => number,
): T {
  const n = view.byteLength / 4;
  if (LITTLE_ENDIAN && view.byteOffset % 4 === 0) return new Kind(view.buffer, view.byteOffset, n);
  const out = make(n);
  for (let i = 0; i < n; i++) out[i] = get(view, i * 4);
  return out;
}

function floatsOf(text: string, what: string): Float32Array {
  const out = wordArray(
    wordsOf(text, what),
    Float32Array,
    (n) => new Float32Array(n),
    (v, at) => v.getFloat32(at, true),
  );
  for (let i = 0; i < out.length; i++) {
    if (!Number.isFinite(out[i])) throw new Error(`${what}: value ${i} is not a finite number`);
  }
  return out;
}

function uintsOf(text: string, what: string): Uint32Array {
  return wordArray(
    wordsOf(text, what),
    Uint32Array,
    (n) => new Uint32Array(n),
    (v, at) => v.getUint32(at, true),
  );
}

/** The bodies of the mesh environment as saved: {id, name, visible, positions, indices, colors?}. */
export function serializeMeshes(entries: readonly MeshEntryLike[]): MeshBody[] {
  return entries.map(({ id, name, visible, mesh }) => {
    const body: MeshBody = {
      id,
      name,
      visible,
      positions: wordsBase64(mesh.positions),
      indices: wordsBase64(mesh.indices),
    };
    if (mesh.colors) body.colors = wordsBase64(mesh.colors);
    return body;
  });
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** One saved body back into arrays, checked: whole vertices and triangles, indices in range, finite values. */
export function decodeMeshBody(body: unknown, at = 0): MeshEntryLike {
  if (!isRecord(body)) throw new Error(`mesh ${at} is not an object`);
  const label = `mesh ${typeof body.name === 'string' ? JSON.stringify(body.name) : at}`;
  for (const key of ['id', 'name', 'positions', 'indices'] as const) {
    if (typeof body[key] !== 'string') throw new Error(`${label}: ${key} is missing or not a text`);
  }
  if (body.colors !== undefined && typeof body.colors !== 'string') throw new Error(`${label}: colors is not a text`);
  if (body.visible !== undefined && typeof body.visible !== 'boolean')
    throw new Error(`${label}: visible is not true or false`);
  const positions = floatsOf(body.positions as string, `${label} positions`);
  if (positions.length % 3 !== 0)
    throw new Error(`${label} positions: ${positions.length * 4} bytes is not a whole number of vertices`);
  const indices = uintsOf(body.indices as string, `${label} indices`);
  if (indices.length % 3 !== 0)
    throw new Error(`${label} indices: ${indices.length * 4} bytes is not a whole number of triangles`);
  const vertices = positions.length / 3;
  let bad = -1;
  for (let i = 0; i < indices.length && bad < 0; i++) if (indices[i] >= vertices) bad = i;
  if (bad >= 0) throw new Error(`${label} indices: index ${indices[bad]} is not below the vertex count ${vertices}`);
  const mesh: MeshArrays = { positions, indices };
  if (typeof body.colors === 'string') {
    const colors = floatsOf(body.colors, `${label} colors`);
    if (colors.length !== positions.length)
      throw new Error(`${label} colors: ${colors.length / 3} colours for ${vertices} vertices`);
    mesh.colors = colors;
  }
  return { id: body.id as string, name: body.name as string, visible: body.visible !== false, mesh };
}

/** A saved mesh list (absent = none) back into bodies; the first fault throws with its text. */
export function decodeMeshes(list: unknown): MeshEntryLike[] {
  if (list === undefined || list === null) return [];
  if (!Array.isArray(list)) throw new Error('meshes is not a list');
  return list.map((b, i) => decodeMeshBody(b, i));
}

/** A body's triangles as the kernel document carries them for Mesh to Solid: plain number lists. */
export function meshData(entry: Pick<MeshEntryLike, 'id' | 'mesh'>): {
  id: string;
  positions: number[];
  indices: number[];
} {
  return { id: entry.id, positions: Array.from(entry.mesh.positions), indices: Array.from(entry.mesh.indices) };
}
