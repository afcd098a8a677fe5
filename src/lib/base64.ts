// Base64 text of bytes, and of 32-bit arrays as their little-endian bytes (the part file's mesh arrays), in
// pieces, so that a writer of a large file can tell how far it has come.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const CODES = new Uint8Array(64);
for (let i = 0; i < 64; i++) CODES[i] = ALPHABET.charCodeAt(i);
const ASCII = new TextDecoder();

/** Base64 with padding and no line breaks. */
export function encodeBase64(bytes: Uint8Array): string {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[o++] = CODES[v >> 18];
    out[o++] = CODES[(v >> 12) & 63];
    out[o++] = CODES[(v >> 6) & 63];
    out[o++] = CODES[v & 63];
  }
  if (i < n) {
    const two = i + 1 < n;
    const v = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
    out[o++] = CODES[v >> 18];
    out[o++] = CODES[(v >> 12) & 63];
    out[o++] = two ? CODES[(v >> 6) & 63] : 61;
    out[o] = 61;
  }
  return ASCII.decode(out);
}

const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/** The bytes of 32-bit values in little-endian order: the array's own where the machine's order is that. */
function littleEndianBytes(values: Float32Array | Uint32Array): Uint8Array {
  if (LITTLE_ENDIAN) return new Uint8Array(values.buffer, values.byteOffset, values.byteLength);
  const bytes = new Uint8Array(values.length * 4);
  const view = new DataView(bytes.buffer);
  if (Object.prototype.toString.call(values) === '[object Float32Array]')
    for (let i = 0; i < values.length; i++) view.setFloat32(i * 4, values[i], true);
  else for (let i = 0; i < values.length; i++) view.setUint32(i * 4, values[i], true);
  return bytes;
}

/** How many bytes a piece of `wordsBase64` encodes at a time: whole groups of three, about three megabytes. */
const PIECE = 3 << 20;

/**
 * The Base64 text of 32-bit values as little-endian bytes, piece by piece (each about four megabytes of text):
 * joined, the same text as one `encodeBase64` of them. `encoded` is told the bytes of each piece once it is done.
 */
export function* wordsBase64Pieces(
  values: Float32Array | Uint32Array,
  encoded?: (bytes: number) => void,
): Generator<string> {
  const bytes = littleEndianBytes(values);
  for (let at = 0; at < bytes.length; at += PIECE) {
    const piece = bytes.subarray(at, Math.min(at + PIECE, bytes.length));
    const text = encodeBase64(piece);
    encoded?.(piece.length);
    yield text;
  }
}

/**
 * The Base64 text of 32-bit values as little-endian bytes, the same text as one `encodeBase64` of them; `encoded`
 * is told the bytes of each piece once it is done.
 */
export function wordsBase64(values: Float32Array | Uint32Array, encoded?: (bytes: number) => void): string {
  return [...wordsBase64Pieces(values, encoded)].join('');
}
