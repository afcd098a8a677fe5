import { describe, expect, it } from 'vitest';
import { encodeBase64, wordsBase64 } from './base64';

/** The little-endian bytes of 32-bit values, written one by one. */
function bytesOf(values: Float32Array | Uint32Array): Uint8Array {
  const out = new Uint8Array(values.length * 4);
  const view = new DataView(out.buffer);
  values.forEach((v, i) =>
    values instanceof Float32Array ? view.setFloat32(4 * i, v, true) : view.setUint32(4 * i, v, true),
  );
  return out;
}

describe('the Base64 text of 32-bit arrays, piece by piece', () => {
  // a piece is 3 MiB: 786,432 words
  const piece = (3 << 20) / 4;
  it.each([0, 1, 2, piece - 1, piece, piece + 1, 2 * piece + 5])(
    'is one text of all their bytes, each piece told: %i words',
    (n) => {
      for (const values of [
        new Float32Array(n).map((_, i) => Math.sin(i) * 1e3),
        new Uint32Array(n).map((_, i) => (i * 2654435761) >>> 0),
        // a view into the middle of a larger buffer
        new Uint32Array(n + 3).map((_, i) => i).subarray(2, 2 + n),
      ]) {
        const told: number[] = [];
        expect(wordsBase64(values, (b) => told.push(b))).toBe(encodeBase64(bytesOf(values)));
        expect(told.reduce((a, b) => a + b, 0)).toBe(4 * n);
        expect(told.length).toBe(Math.ceil((4 * n) / (3 << 20)));
      }
    },
  );
});
