// Files whose headers or accessors name more than they hold, or more than an import takes: each refused
// with a text that names the counts, before anything is made for them. The typed arrays are capped while
// a file is read, so a reader that allocates for a count before checking it fails here, however fast the
// machine is at giving it the memory.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readMeshFile } from './read';
import { IMPORT_LIMITS, type ImportLimits } from './limits';
import { cube } from '../ops/testMeshes';
import { binaryStl, ply } from './testFiles';
import { claimingGltf as gltf, plyHeader, text } from './claimFiles';

const CAP = 1 << 20;

/** The typed arrays a reader may make, each refusing more than `CAP` bytes while a file is read. */
function capTypedArrays(): void {
  const kinds = { Float32Array, Float64Array, Uint32Array, Int32Array, Uint16Array, Uint8Array } as const;
  for (const [name, Base] of Object.entries(kinds)) {
    const Capped = class extends (Base as unknown as new (...args: unknown[]) => object) {
      constructor(...args: unknown[]) {
        const n = args[0];
        if (typeof n === 'number' && n * Base.BYTES_PER_ELEMENT > CAP)
          throw new Error(`made a ${name} of ${n} items before checking the count`);
        super(...args);
      }
    };
    vi.stubGlobal(name, Capped);
  }
}

afterEach(() => vi.unstubAllGlobals());

/** The file's refusal, read under the cap. */
async function refusal(name: string, file: Uint8Array, limits: ImportLimits = IMPORT_LIMITS): Promise<string> {
  capTypedArrays();
  try {
    await readMeshFile(name, file, limits);
  } catch (e) {
    return (e as Error).message;
  } finally {
    vi.unstubAllGlobals();
  }
  throw new Error(`${name} was read`);
}

/** A binary little-endian PLY of the unit cube, with the header's counts as given. */
function binaryPly(vertices: number | bigint = 8, faces: number | bigint = 12, extra = ''): Uint8Array {
  const c = cube();
  const head = text(plyHeader('binary_little_endian', vertices, faces, extra));
  const body = new Uint8Array(c.positions.byteLength + 13 * (c.indices.length / 3));
  body.set(new Uint8Array(c.positions.buffer, c.positions.byteOffset, c.positions.byteLength));
  const view = new DataView(body.buffer);
  for (let t = 0, at = c.positions.byteLength; t < c.indices.length / 3; t++, at += 13) {
    view.setUint8(at, 3);
    for (let k = 0; k < 3; k++) view.setInt32(at + 1 + 4 * k, c.indices[t * 3 + k], true);
  }
  const out = new Uint8Array(head.length + body.length);
  out.set(head);
  out.set(body, head.length);
  return out;
}

/** A text PLY's header with the given counts, followed by the rows of the unit cube. */
function textPly(vertices: number, faces: number): Uint8Array {
  const cubeFile = new TextDecoder().decode(ply(cube()));
  return text(plyHeader('ascii', vertices, faces) + cubeFile.slice(cubeFile.indexOf('end_header\n') + 11));
}

describe('glTF accessors that name more than the file holds or an import takes', () => {
  it.each<[string, () => Uint8Array, RegExp, ImportLimits?]>([
    [
      'an index accessor without data naming a billion indices',
      () => gltf({ indices: 1e9 }),
      /^333,333,333 triangles is more than the 5,000,000 a mesh import takes/,
    ],
    [
      'an index accessor without data naming 2^32 indices',
      () => gltf({ indices: 2 ** 32 }),
      /^1,431,655,765 triangles is more than the 5,000,000 a mesh import takes/,
    ],
    [
      'a position accessor without data naming a billion vertices',
      () => gltf({ vertices: 1e9, positionData: false, indices: 3 }),
      /^1,000,000,000 vertices would take 11,445 MB - a mesh import takes up to 256 MB$/,
    ],
    [
      'one mesh of 60,000 vertices placed by two nodes, past the vertices 1 MB holds',
      () =>
        gltf({ vertices: 60_000, positionData: false, indices: 3, nodes: [{ mesh: 0, children: [1] }, { mesh: 0 }] }),
      /^120,000 vertices would take 2 MB - a mesh import takes up to 1 MB$/,
      { bytes: 1 << 20, triangles: 1000 },
    ],
    [
      'an accessor no mesh uses, without data, naming a billion items',
      () => gltf({ more: [{ componentType: 5126, count: 1e9, type: 'VEC4' }] }),
      /^the glTF file's accessors without data would take 15,259 MB - a mesh import takes up to 256 MB$/,
    ],
    [
      'a node that lies inside itself',
      () => gltf({ nodes: [{ mesh: 0, children: [1] }, { children: [0] }] }),
      /^the glTF file's node 0 lies inside itself$/,
    ],
  ])('refuses %s', async (_what, file, expected, limits) => {
    expect(await refusal('hostile.gltf', file(), limits)).toMatch(expected);
  });

  it('still reads a mesh placed by several nodes, each once', async () => {
    const mesh = await readMeshFile('two.gltf', gltf({ nodes: [{ mesh: 0, children: [1] }, { mesh: 0 }] }));
    expect(mesh.indices).toHaveLength(6);
  });
});

describe('PLY headers that name more than the file holds or an import takes', () => {
  it.each<[string, () => Uint8Array, string | RegExp, ImportLimits?]>([
    [
      'a binary header naming 2^31 vertices and no data',
      () => text(plyHeader('binary_little_endian', 2 ** 31, 0)),
      "the PLY file's header names 2147483648 vertices, the file holds 0",
    ],
    [
      'a binary header naming 10^8 vertices and no data',
      () => text(plyHeader('binary_little_endian', 1e8, 0)),
      "the PLY file's header names 100000000 vertices, the file holds 0",
    ],
    [
      'a binary header naming 4,000,000,000 faces of a cube',
      () => binaryPly(8, 4_000_000_000),
      "the PLY file's header names 4000000000 faces, the file holds 12",
    ],
    [
      'a text header naming 10^8 vertices of a cube',
      () => textPly(1e8, 12),
      "the PLY file's header names 100000000 vertices, the file holds 8",
    ],
    [
      'a text file holding more vertices than 1 KB holds positions for',
      () => text(`${plyHeader('ascii', 100, 1)}${'0 0 0\n'.repeat(100)}3 0 1 2\n`),
      /^100 vertices would take 1 MB - a mesh import takes up to 1 MB$/,
      { bytes: 1000, triangles: 10 },
    ],
  ])('refuses %s', async (_what, file, expected, limits) => {
    expect(await refusal('hostile.ply', file(), limits)).toMatch(expected);
  });

  // Mended fault: an element without properties holds rows of no bytes, and a binary file's reader went
  // round its count of them for ever.
  it('reads past a binary element without properties whatever count it names', async () => {
    const mesh = await readMeshFile('cube.ply', binaryPly(8, 12, 'element nothing 1000000000000000'));
    expect(mesh.indices).toHaveLength(36);
  }, 5000);
});

describe('OBJ and STL counts', () => {
  it.each<[string, string, () => Uint8Array, string | RegExp, ImportLimits?]>([
    [
      'an OBJ with more vertices than the byte limit holds positions for',
      'many.obj',
      () => text(`${'v 0 0 0\n'.repeat(100)}f 1 2 3\n`),
      /^100 vertices would take 1 MB - a mesh import takes up to 1 MB$/,
      { bytes: 1000, triangles: 10 },
    ],
    [
      'an OBJ face of a million corners, counted before it is taken apart',
      'fan.obj',
      () => text(`v 0 0 0\nv 1 0 0\nv 0 1 0\nf${' 1'.repeat(1_000_000)}\n`),
      /^999,998 triangles is more than the 1,000 a mesh import takes/,
      { bytes: 1 << 22, triangles: 1000 },
    ],
    [
      'an OBJ face naming vertex 4294967297',
      'far.obj',
      () => text('v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4294967297\n'),
      'face 1 of the file names vertex 4294967297, which does not exist',
    ],
    [
      'a binary STL whose header names 4,000,000,000 triangles in a file of one',
      'liar.stl',
      () => {
        const stl = binaryStl(cube()).slice(0, 84 + 50);
        new DataView(stl.buffer).setUint32(80, 4_000_000_000, true);
        return stl;
      },
      'the file is cut short: 4000000000 triangles need 200000000084 bytes, it has 134',
    ],
  ])('refuses %s', async (_what, name, file, expected, limits) => {
    expect(await refusal(name, file(), limits)).toMatch(expected);
  });
});
