// Mesh files into meshes: every format welded or coloured as it should be, the size caps, broken files and
// glTF files that name outside files refused with their reasons, and STL files written by other programs
// (admesh's example, OpenCASCADE's sample data) read as admesh reads them.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { holeCount, meshOf, meshStats, repair, transform, type Mesh } from '../ops';
import { cube, cubeSoup, signedVolume, sphere } from '../ops/testMeshes';
import { extensionOf, readMeshFile, repairSoup } from './read';
import { lastPathComponent } from '../../lib/paths';
import { binaryStl, glb, gltf, obj, ply, textStl } from './testFiles';
import { readStl } from './stl';
import { materialColor } from './gltf';
import { MeshStandardMaterial, Texture, type Material } from 'three';

const moved = (m: Mesh, dx: number): Mesh => transform(m, ([x, y, z]) => [x + dx, y, z]);

describe('reading mesh files', () => {
  it.each<[string, () => Uint8Array]>([
    ['cube.stl', () => binaryStl(cubeSoup())],
    ['cube.STL', () => textStl(cube())],
    ['cube.ply', () => ply(cube())],
    ['cube.obj', () => obj(cube())],
  ])('%s comes in welded and closed', async (name, file) => {
    const mesh = await readMeshFile(name, file());
    expect(meshStats(mesh)).toEqual({ vertices: 8, triangles: 12 });
    expect(holeCount(mesh)).toBe(0);
    expect(signedVolume(mesh)).toBeCloseTo(1, 5);
    expect(mesh.colors).toBeUndefined();
  });

  it('merges every part of an OBJ', async () => {
    const mesh = await readMeshFile('two.obj', obj(cube(), moved(cube(), 3)));
    expect(meshStats(mesh)).toEqual({ vertices: 16, triangles: 24 });
  });

  it('reports the open rims of a half scan as holes', async () => {
    const half = meshOf(cube().positions, cube().indices.slice(0, 30));
    expect(holeCount(await readMeshFile('half.stl', binaryStl(half)))).toBe(1);
  });

  it.each<[string, number]>([
    ['near the origin', 0],
    ['far from the origin for its size', 1e6],
  ])('welds a soup %s exactly as the repair of the same soup does', async (_where, away) => {
    // every third copy of a corner moved by a fraction of the weld tolerance: equal only after rounding
    let copy = 0;
    const soup = transform(soupOf(binaryStl(sphere(10, 24, 13))), ([x, y, z]) => [
      x + away + (copy++ % 3 === 0 ? 2e-6 : 0),
      y,
      z,
    ]);
    const fast = await repairSoup({ positions: soup.positions.slice() });
    const direct = repair(soup);
    expect(meshStats(fast).triangles).toBeGreaterThan(500);
    expect([...fast.indices]).toEqual([...direct.indices]);
    expect([...fast.positions]).toEqual([...direct.positions]);
  });
});

/** The positions of a binary STL as a soup mesh. */
function soupOf(stl: Uint8Array): Mesh {
  const view = new DataView(stl.buffer, stl.byteOffset, stl.length);
  const count = view.getUint32(80, true);
  const positions = new Float32Array(count * 9);
  for (let t = 0; t < count; t++) {
    for (let k = 0; k < 9; k++) positions[t * 9 + k] = view.getFloat32(96 + 50 * t + 4 * k, true);
  }
  return { positions, indices: Uint32Array.from(positions.subarray(0, count * 3).keys()) };
}

describe('refused files', () => {
  const small = { bytes: 10_000, triangles: 20 };
  it.each<[string, string, () => Uint8Array, RegExp]>([
    [
      'over the size cap',
      'big.stl',
      () => new Uint8Array(10_001),
      /the file is 1 MB - mesh imports take files up to 1 MB/,
    ],
    [
      'a binary STL counting more triangles than the cap',
      'many.stl',
      () => binaryStl(sphere(10, 8, 5)),
      /^64 triangles is more than the 20 a mesh import takes/,
    ],
    [
      'an OBJ with more triangles than the cap',
      'many.obj',
      () => obj(sphere(10, 8, 5)),
      /^64 triangles is more than the 20/,
    ],
    [
      'a glTF with more triangles than the cap',
      'many.glb',
      () => glb([{ mesh: sphere(10, 8, 5) }]),
      /^64 triangles is more than the 20/,
    ],
    ['a binary STL cut short', 'short.stl', () => binaryStl(cube()).slice(0, 200), /cut short/],
    [
      'a PLY face naming a missing vertex',
      'bad.ply',
      () =>
        ply(cube(), [
          [0, 1, 2],
          [0, 2, 99],
        ]),
      /^face 2 of the file names vertex 99, which does not exist$/,
    ],
    ['a PLY with more triangles than the cap', 'many.ply', () => ply(sphere(10, 8, 5)), /^64 triangles/],
    ['an unknown extension', 'scan.xyz', () => binaryStl(cube()), /^unsupported format \.xyz$/],
    ['a file without an extension', 'scan', () => binaryStl(cube()), /^unsupported format \.$/],
    [
      'a glTF naming an outside buffer',
      'model.gltf',
      () => gltf([{ mesh: cube() }], 'model.bin'),
      /refers to the outside file "model\.bin"/,
    ],
    [
      'a glTF naming a file by its path',
      'model.gltf',
      () => gltf([{ mesh: cube() }], '../../etc/passwd'),
      /outside file "\.\.\/\.\.\/etc\/passwd"/,
    ],
    [
      'a glTF naming a web address',
      'model.gltf',
      () => gltf([{ mesh: cube() }], 'http://127.0.0.1:9/x.bin'),
      /outside file "http:/,
    ],
    [
      'a GLB whose image names an outside file',
      'model.glb',
      () => glb([{ mesh: cube() }], 'texture.png'),
      /outside file "texture\.png"/,
    ],
    ['a glTF that is not JSON', 'model.gltf', () => new TextEncoder().encode('{ nope'), /JSON does not read/],
    [
      'an empty glTF',
      'empty.gltf',
      () => new TextEncoder().encode('{"asset":{"version":"2.0"},"scenes":[{"nodes":[]}],"scene":0}'),
      /^no meshes in the glTF file$/,
    ],
  ])('refuses %s', async (_what, name, file, text) => {
    await expect(readMeshFile(name, file(), small)).rejects.toThrow(text);
  });
});

const FIXTURES = join(__dirname, '../../../fixtures/mesh');
const BAD = join(FIXTURES, 'bad');

describe('broken files of every format, each with the text it gets', () => {
  const files = readdirSync(BAD).filter((f) => !f.endsWith('.expected.txt'));
  it('has a fixture of each format', () => {
    expect(new Set(files.map(extensionOf))).toEqual(new Set(['stl', 'ply', 'obj', 'glb', 'gltf']));
  });
  it.each(files)('%s', async (file) => {
    const expected = readFileSync(join(BAD, file.replace(/\.[^.]+$/, '.expected.txt')), 'utf8').trimEnd();
    await expect(readMeshFile(file, readFileSync(join(BAD, file)))).rejects.toThrow(expected);
    await expect(readMeshFile(file, readFileSync(join(BAD, file))).catch((e: Error) => e.message)).resolves.toBe(
      expected,
    );
  });
});

// Mended fault: a text STL in capitals was taken for binary and refused (or read as billions of triangles).
describe('text STL files in any letter case', () => {
  it('reads a cube written in capitals with CRLF line ends', async () => {
    const mesh = await readMeshFile('cube-upper-case.stl', readFileSync(join(FIXTURES, 'cube-upper-case.stl')));
    expect(meshStats(mesh)).toEqual({ vertices: 8, triangles: 12 });
    expect(holeCount(mesh)).toBe(0);
    expect(signedVolume(mesh)).toBeCloseTo(1, 6);
  });

  const block = '/usr/share/doc/admesh/examples/block.stl';
  it.skipIf(!existsSync(block))("reads admesh's example block as 12 triangles of volume 61.024", async () => {
    const mesh = await readMeshFile('block.stl', readFileSync(block));
    expect(meshStats(mesh).triangles).toBe(12);
    expect(holeCount(mesh)).toBe(0);
    expect(signedVolume(mesh)).toBeCloseTo(61.024, 3);
  });

  it('reads a short text STL as text, never as a binary header', async () => {
    const one = 'solid t\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endloop endfacet\n';
    expect(one.length).toBeLessThan(100);
    const read = await readStl(new TextEncoder().encode(one), 10);
    expect([...read.positions]).toEqual([0, 0, 0, 1, 0, 0, 0, 1, 0]);
  });

  // Mended fault: a degenerate triangle's normal written as "nan" refused the whole file; only vertices count.
  it.each(['-nan -nan -nan', 'nan nan nan', 'NaN 0 1e400'])('reads a facet whose normal is "%s"', async (normal) => {
    const one = `solid t\nfacet normal ${normal}\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n`;
    const read = await readStl(new TextEncoder().encode(one), 10);
    expect([...read.positions]).toEqual([0, 0, 0, 1, 0, 0, 0, 1, 0]);
  });

  // Mended fault: a text STL padded with zero bytes (or ended with Ctrl-Z) was taken for binary and
  // refused as a file of a billion triangles.
  it.each([
    ['zero bytes', '\0\0\0\0'],
    ['Ctrl-Z', '\x1a'],
  ])('reads a text STL ending in %s as text', async (_what, tail) => {
    const one =
      'solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n';
    const read = await readStl(new TextEncoder().encode(one + tail), 10);
    expect([...read.positions]).toEqual([0, 0, 0, 1, 0, 0, 0, 1, 0]);
  });

  it('counts every triangle of a text STL over the cap before refusing it', async () => {
    await expect(readStl(textStl(sphere(10, 8, 5)), 20)).rejects.toThrow(/^64 triangles is more than the 20/);
  });

  it.each([
    ['a name', 'solid made by a writer that says so'],
    ['the start of a facet', 'solid x\nfacet normal 0 0 1\nouter loop\n'],
  ])('reads a binary STL whose free header starts with "solid" and %s', async (_what, header) => {
    const stl = binaryStl(cubeSoup());
    stl.set(new TextEncoder().encode(header));
    // one byte past its records: its size no longer tells, and it does not read as text
    const padded = new Uint8Array(stl.length + 1);
    padded.set(stl);
    expect((await readStl(padded, 100)).positions).toHaveLength(12 * 9);
  });
});

// OpenCASCADE's sample STL files (Debian's occt-misc), binary and text, read with as many triangles as
// admesh counts in them.
describe('STL files of other programs', () => {
  const dir = '/usr/share/opencascade/data/stl';
  const files = existsSync(dir) ? readdirSync(dir).filter((f) => f.endsWith('.stl')) : [];
  const admesh = existsSync('/usr/bin/admesh');
  it.skipIf(!files.length || !admesh).each(files)('%s', async (file) => {
    const path = join(dir, file);
    const report = execFileSync('/usr/bin/admesh', [path], { encoding: 'utf8' });
    const facets = Number(/Number of facets\s*:\s*(\d+)/.exec(report)![1]);
    const type = /File type\s*:\s*(\w+)/.exec(report)![1];
    const read = await readStl(readFileSync(path), 5_000_000);
    expect(read.positions.length / 9).toBe(facets);
    expect(type).toBe(
      read.positions.length && readFileSync(path).subarray(0, 5).toString() === 'solid' ? 'ASCII' : 'Binary',
    );
  });
});

describe('glTF and GLB', () => {
  const red: [number, number, number] = [1, 0, 0];
  const blue: [number, number, number] = [0, 0, 1];

  it.each<[string, (parts: Parameters<typeof glb>[0]) => Uint8Array]>([
    ['a.glb', (p) => glb(p)],
    ['a.gltf', (p) => gltf(p)],
  ])('%s keeps the colour of each part and places the parts by their nodes', async (name, file) => {
    const mesh = await readMeshFile(
      name,
      file([
        { mesh: cube(), color: red },
        { mesh: cube(), color: blue, translation: [5, 0, 0] },
      ]),
    );
    expect(meshStats(mesh)).toEqual({ vertices: 16, triangles: 24 });
    const colours = new Set<string>();
    for (let v = 0; v < 16; v++)
      colours.add(`${[...mesh.colors!.slice(v * 3, v * 3 + 3)]}@${mesh.positions[v * 3] >= 5}`);
    // red on the first cube, blue on the moved one, the dark floor of each channel raised
    const f = (rgb: number[], far: boolean) => `${rgb.map(Math.fround)}@${far}`;
    expect([...colours].sort()).toEqual([f([0.008, 0.008, 1], true), f([1, 0.008, 0.009], false)]);
  });

  it('keeps a mirrored part facing outwards', async () => {
    const mesh = await readMeshFile('m.glb', glb([{ mesh: cube(), scale: [-1, 1, 1] }]));
    expect(signedVolume(mesh)).toBeCloseTo(1, 5);
  });

  it.each<[string, Material | undefined, number[]]>([
    ['no material', undefined, [0.3, 0.3, 0.3]],
    ['glass', new MeshStandardMaterial({ color: 0xffffff, transparent: true, opacity: 0.3 }), [0.012, 0.014, 0.018]],
    [
      'a faint see-through colour',
      new MeshStandardMaterial({ color: 0x0000ff, transparent: true, opacity: 0.8 }),
      [0.008, 0.008, 1],
    ],
    ['white under a texture', new MeshStandardMaterial({ color: 0xffffff, map: new Texture() }), [0.25, 0.25, 0.26]],
    ['black', new MeshStandardMaterial({ color: 0x000000 }), [0.008, 0.008, 0.009]],
  ])('colours %s as the mesh keeps it', (_what, material, rgb) => {
    materialColor(material).forEach((c, i) => expect(c).toBeCloseTo(rgb[i], 6));
  });
});

/**
 * A glTF of one tetrahedron corner (4 vertices, 2 triangles) whose index accessor may hold its items only
 * through a sparse part: `base` is the accessor's own items (none: no buffer view), `sparse` the items
 * replaced, as [item, value] pairs.
 */
function sparseGltf(base: number[] | null, sparse: [number, number][]): Uint8Array {
  const runs = [
    new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]),
    new Uint16Array(base ?? []),
    new Uint16Array(sparse.map(([k]) => k)),
    new Uint16Array(sparse.map(([, v]) => v)),
  ].map((r) => new Uint8Array(r.buffer));
  const bin = new Uint8Array(runs.reduce((n, r) => n + r.length, 0));
  let offset = 0;
  const bufferViews = runs.map((r) => {
    bin.set(r, offset);
    offset += r.length;
    return { buffer: 0, byteOffset: offset - r.length, byteLength: Math.max(r.length, 1) };
  });
  const json = {
    asset: { version: '2.0' },
    scene: 0,
    scenes: [{ nodes: [0] }],
    nodes: [{ mesh: 0 }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1 }] }],
    accessors: [
      { bufferView: 0, componentType: 5126, count: 4, type: 'VEC3', min: [0, 0, 0], max: [1, 1, 1] },
      {
        ...(base ? { bufferView: 1 } : {}),
        componentType: 5123,
        count: 6,
        type: 'SCALAR',
        sparse: {
          count: sparse.length,
          indices: { bufferView: 2, componentType: 5123 },
          values: { bufferView: 3 },
        },
      },
    ],
    bufferViews,
    buffers: [{ byteLength: bin.length + 1, uri: `data:;base64,${Buffer.from([...bin, 0]).toString('base64')}` }],
  };
  return new TextEncoder().encode(JSON.stringify(json));
}

// Mended fault: an index accessor was checked by its own items alone, so a sparse part that replaces a bad
// item was refused, and a bad sparse value slipped past to a vaguer text.
describe('glTF index accessors with a sparse part', () => {
  it.each<[string, number[] | null, [number, number][]]>([
    ['an item the sparse part replaces', [0, 7, 2, 0, 2, 3], [[1, 1]]],
    [
      'no items of its own',
      null,
      [
        [1, 1],
        [2, 2],
        [4, 2],
        [5, 3],
      ],
    ],
  ])('reads %s as the sparse values give', async (_what, base, sparse) => {
    const mesh = await readMeshFile('sparse.gltf', sparseGltf(base, sparse));
    expect(meshStats(mesh)).toEqual({ vertices: 4, triangles: 2 });
  });

  it('refuses a sparse value naming a missing vertex', async () => {
    await expect(readMeshFile('sparse.gltf', sparseGltf([0, 1, 2, 0, 2, 3], [[4, 9]]))).rejects.toThrow(
      /^accessor 1 names vertex 9 of 4$/,
    );
  });
});

describe('file names', () => {
  it.each<[string, string, string]>([
    ['C:\\scans\\Part.One.STL', 'Part.One.STL', 'stl'],
    ['/home/me/model.glTF', 'model.glTF', 'gltf'],
    ['noext', 'noext', ''],
  ])('%s is %s of kind %s', (path, name, ext) => {
    expect(lastPathComponent(path)).toBe(name);
    expect(extensionOf(lastPathComponent(path))).toBe(ext);
  });
});
