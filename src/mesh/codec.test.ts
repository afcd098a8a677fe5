import { describe, expect, it, vi } from 'vitest';
import {
  decodeBase64,
  decodeMeshBody,
  decodeMeshes,
  encodeBase64,
  meshData,
  serializeMeshes,
  type MeshEntryLike,
} from './codec';

const b64 = (bytes: number[]) => Buffer.from(bytes).toString('base64');

const tetra = (colors = false): MeshEntryLike => ({
  id: 'm1',
  name: 'scan.stl',
  visible: true,
  mesh: {
    positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.5]),
    indices: new Uint32Array([0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2]),
    ...(colors ? { colors: new Float32Array([1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0.5, 0.5]) } : {}),
  },
});

describe('Base64', () => {
  it.each([[[]], [[0]], [[1, 2]], [[255, 254, 253]], [Array.from({ length: 10000 }, (_, i) => (i * 7919) & 255)]])(
    'encodes %# like the standard alphabet with padding and decodes it back',
    (bytes) => {
      const text = encodeBase64(new Uint8Array(bytes));
      expect(text).toBe(b64(bytes));
      expect(Array.from(decodeBase64(text))).toEqual(bytes);
    },
  );

  it.each(['A', 'AB=C', 'A===', 'AB\nCD==', 'AB-_', 'ABC€'])('refuses %j', (text) => {
    expect(() => decodeBase64(text)).toThrow(/not Base64/);
  });

  // An engine's own decoder is lenient (white space, missing padding, stray bits): it must see only the
  // texts the strict decoder takes, and a text the strict one refuses must still be refused in its words.
  it('gives the same bytes and the same refusals through an engine decoder as without one', async () => {
    const lenient = (text: string) => new Uint8Array(Buffer.from(text, 'base64'));
    const asked: string[] = [];
    vi.stubGlobal(
      'Uint8Array',
      Object.assign(class extends Uint8Array {}, {
        fromBase64: (text: string) => (asked.push(text), lenient(text)),
      }),
    );
    vi.resetModules();
    const withEngine = await import('./codec');
    vi.unstubAllGlobals();
    for (const bytes of [[], [0], [1, 2], [255, 254, 253], [9, 8, 7, 6, 5]]) {
      const text = b64(bytes);
      expect(Array.from(withEngine.decodeBase64(text))).toEqual(bytes);
    }
    expect(asked).toHaveLength(5);
    for (const text of ['A', 'AB=C', 'A===', 'AB\nCD==', 'AB-_', 'ABC€', 'AB CD==='])
      expect(() => withEngine.decodeBase64(text)).toThrow(/not Base64/);
    expect(asked).toHaveLength(5);
  });
});

describe('serializeMeshes', () => {
  it('writes the arrays as little-endian bytes, keys in file order, colours only when there are any', () => {
    const [body] = serializeMeshes([
      {
        id: 'a',
        name: 'n',
        visible: false,
        mesh: { positions: new Float32Array([1, -2, 0.5]), indices: new Uint32Array([0, 0, 258]) },
      },
    ]);
    expect(Object.keys(body)).toEqual(['id', 'name', 'visible', 'positions', 'indices']);
    expect(body.positions).toBe(b64([0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0, 0, 0, 0, 0x3f]));
    expect(body.indices).toBe(b64([0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0]));
    expect(Object.keys(serializeMeshes([tetra(true)])[0])).toEqual([
      'id',
      'name',
      'visible',
      'positions',
      'indices',
      'colors',
    ]);
  });

  it.each([false, true])('reads back what it wrote (colours %j)', (colors) => {
    const entry = tetra(colors);
    const [back] = decodeMeshes(JSON.parse(JSON.stringify(serializeMeshes([entry]))));
    expect(back).toEqual(entry);
    expect('colors' in back.mesh).toBe(colors);
  });
});

describe('decoding a saved mesh', () => {
  const good = serializeMeshes([tetra(true)])[0];
  const floats = (v: number[]) => encodeBase64(new Uint8Array(new Float32Array(v).buffer));
  const uints = (v: number[]) => encodeBase64(new Uint8Array(new Uint32Array(v).buffer));

  it.each<[string, Record<string, unknown>, RegExp]>([
    ['positions that are not Base64', { positions: 'AAA*' }, /positions: not Base64/],
    [
      'indices whose bytes are no whole words',
      { indices: b64([1, 2, 3, 4, 5, 6]) },
      /indices: 6 bytes is not a multiple of 4/,
    ],
    ['positions of a partial vertex', { positions: floats([0, 0, 0, 1]) }, /not a whole number of vertices/],
    ['indices of a partial triangle', { indices: uints([0, 1]) }, /not a whole number of triangles/],
    ['an index at the vertex count', { indices: uints([0, 1, 4]) }, /index 4 is not below the vertex count 4/],
    [
      'a position that is not a number',
      { positions: floats([0, 0, 0, 1, 0, 0, 0, NaN, 0, 0, 0, 1]) },
      /value 7 is not a finite number/,
    ],
    ['colours for other vertices', { colors: floats([1, 1, 1]) }, /1 colours for 4 vertices/],
    ['a missing index list', { indices: undefined }, /indices is missing or not a text/],
    ['a visible flag that is a text', { visible: 'yes' }, /visible is not true or false/],
  ])('refuses %s', (_, patch, message) => {
    expect(() => decodeMeshes([{ ...good, ...patch }])).toThrow(message);
  });

  it('names the body in its errors and refuses a list that is not one', () => {
    expect(() => decodeMeshBody({ ...good, indices: uints([9, 9, 9]) })).toThrow(/^mesh "scan.stl" indices/);
    expect(() => decodeMeshes({})).toThrow('meshes is not a list');
    expect(() => decodeMeshes(['x'])).toThrow('mesh 0 is not an object');
    expect(decodeMeshes(undefined)).toEqual([]);
  });

  it('hands the core plain number lists', () => {
    expect(meshData(tetra())).toEqual({
      id: 'm1',
      positions: [0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1.5],
      indices: [0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2],
    });
  });
});
