// STL files into triangle soups: binary ones read straight into the position array, text ones through
// three.js's STL loader.
import { tooManyTriangles, type ReadMesh } from './limits';

const HEADER = 84;
const RECORD = 50;

/** Binary unless the file is not the size its triangle count gives and starts as a text STL does. */
export function isBinaryStl(bytes: Uint8Array): boolean {
  if (bytes.length >= HEADER) {
    const count = new DataView(bytes.buffer, bytes.byteOffset, bytes.length).getUint32(80, true);
    if (HEADER + RECORD * count === bytes.length) return true;
  }
  let at = 0;
  while (at < bytes.length && at < 512 && /\s/.test(String.fromCharCode(bytes[at]))) at++;
  const head = String.fromCharCode(...bytes.subarray(at, at + 5)).toLowerCase();
  return head !== 'solid';
}

/** The positions of a binary STL; normals and attribute words are skipped. */
function binaryPositions(bytes: Uint8Array, count: number): Float32Array {
  const positions = new Float32Array(count * 9);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
  for (let t = 0; t < count; t++) {
    const at = HEADER + RECORD * t + 12;
    for (let k = 0; k < 9; k++) positions[t * 9 + k] = view.getFloat32(at + 4 * k, true);
  }
  return positions;
}

/** A binary or text STL as a soup (three vertices of its own per triangle); throws on a broken file. */
export async function readStl(bytes: Uint8Array, maxTriangles: number): Promise<ReadMesh> {
  if (isBinaryStl(bytes)) {
    if (bytes.length < HEADER) throw new Error(`the STL file is cut short (${bytes.length} bytes)`);
    const count = new DataView(bytes.buffer, bytes.byteOffset, bytes.length).getUint32(80, true);
    // checked before anything is allocated for it
    if (count > maxTriangles) throw new Error(tooManyTriangles(count, maxTriangles));
    if (bytes.length < HEADER + RECORD * count) {
      throw new Error(`the STL file is cut short: ${count} triangles need ${HEADER + RECORD * count} bytes`);
    }
    return { positions: binaryPositions(bytes, count) };
  }
  const { STLLoader } = await import('three/examples/jsm/loaders/STLLoader.js');
  const text = new TextDecoder().decode(bytes);
  const geometry = new STLLoader().parse(text);
  const positions = geometry.getAttribute('position')?.array;
  geometry.dispose();
  if (!(positions instanceof Float32Array)) throw new Error('no triangles in the STL file');
  return { positions };
}
