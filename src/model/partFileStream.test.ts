// The part file in pieces: joined they are the text `partFileText` writes, made one at a time, never cutting a
// character in two.
import { describe, expect, it } from 'vitest';
import { partFileText } from './partFile';
import { partFilePieces } from './partFileStream';
import { DEFAULT_SHEET, type DocumentData } from './types';

const doc = (name = 'Part1'): DocumentData => ({
  format: 'korvel',
  version: 1,
  name,
  units: 'mm',
  material: 'Steel S235',
  features: [],
  appearances: {},
  sheet: { ...DEFAULT_SHEET },
});

const ramp = (n: number, scale = 1) => Float32Array.from({ length: n }, (_, i) => i * scale - n / 3);
const indices = (n: number) => Uint32Array.from({ length: n }, (_, i) => (i * 2654435761) >>> 0);

const mesh = (id: string, n: number, name = 'scan.stl') => ({
  id,
  name,
  visible: true,
  positions: ramp(n * 3, 0.1),
  indices: indices(n * 3),
});

const CASES: { name: string; data: DocumentData; shares: Record<string, unknown> }[] = [
  { name: 'no arrays at all', data: doc(), shares: { drawings: [], meshes: [] } },
  { name: 'one mesh', data: doc(), shares: { drawings: [], meshes: [mesh('m1', 700)] } },
  {
    name: 'several meshes, one of them empty, and colours',
    data: doc(),
    shares: {
      drawings: [],
      meshes: [
        mesh('m1', 300),
        { ...mesh('m2', 0), colors: new Float32Array(0) },
        { ...mesh('m3', 5), colors: ramp(15) },
      ],
    },
  },
  {
    name: 'names with quotes, back slashes, control characters, emoji and lone halves of characters',
    data: doc('"quoted" \\ back\u0001slash 🧩'),
    shares: { drawings: [{ note: 'a\ud800b\udc00c😀' }], meshes: [mesh('m1', 40, 'é😀"\n.stl')] },
  },
  {
    // a string that begins as the writer's marks do stays a string
    name: 'a name that looks like a mark',
    data: doc('\u0000words-000000000000000000000000-0'),
    shares: { meshes: [mesh('\u0000words-', 20)], drawings: [] },
  },
];

const SIZES = [2, 3, 7, 64, 1000, 1 << 20];

describe('a part file in pieces', () => {
  it.each(CASES)('joined, is the text partFileText writes: $name', ({ data, shares }) => {
    const whole = partFileText(data, shares);
    for (const size of SIZES) {
      const pieces = [...partFilePieces(data, shares, undefined, size)];
      expect(pieces.join(''), `pieces of ${size}`).toBe(whole);
      expect(
        pieces.every((p) => p.length > 0 && p.length <= size),
        `pieces of ${size}`,
      ).toBe(true);
      // every piece but the last is full, or one short where it would have cut a character in two
      expect(
        pieces.slice(0, -1).every((p) => p.length >= size - 1),
        `pieces of ${size}`,
      ).toBe(true);
    }
  });

  it.each(CASES)(
    'each piece is whole characters, so its UTF-8 bytes joined are the text’s: $name',
    ({ data, shares }) => {
      const utf8 = new TextEncoder();
      const whole = utf8.encode(partFileText(data, shares));
      for (const size of SIZES) {
        const bytes = [...partFilePieces(data, shares, undefined, size)].map((p) => utf8.encode(p));
        const joined = new Uint8Array(bytes.reduce((n, b) => n + b.length, 0));
        let at = 0;
        for (const b of bytes) {
          joined.set(b, at);
          at += b.length;
        }
        expect(Buffer.from(joined).equals(Buffer.from(whole)), `pieces of ${size}`).toBe(true);
      }
    },
  );

  it('makes each piece when it is asked for, telling the bytes of the arrays encoded so far', () => {
    const shares = { drawings: [], meshes: [mesh('m1', 1 << 14), mesh('m2', 1 << 14)] };
    const told: number[] = [];
    const pieces = partFilePieces(doc(), shares, (bytes) => told.push(bytes), 1 << 16);
    expect(told).toEqual([]);
    pieces.next();
    // the first mesh's positions, and nothing after them
    expect(told).toEqual([3 * (1 << 14) * 4]);
    for (let p = pieces.next(); !p.done; p = pieces.next());
    // two meshes of 2^14 triangles: positions and indices of 3 × 2^14 four-byte values each
    expect(told.reduce((n, b) => n + b, 0)).toBe(4 * 3 * (1 << 14) * 4);
  });

  it('refuses a number that is not finite before the first piece, as partFileText does', () => {
    const data = { ...doc(), sheet: { ...DEFAULT_SHEET, thickness: Number.NaN } };
    expect(() => partFileText(data, {})).toThrow('is not a finite number');
    expect(() => partFilePieces(data, {})).toThrow('is not a finite number');
  });
});
