// The hostile files of the mesh import, each answered with a plain text that names the fault, or read as the
// mesh it is: values that are not finite numbers in every spelling C libraries print, text STL saved as UTF-16,
// glTF sparse parts, node chains, node counts and GPU instances that name more than the file or an import holds.
import { describe, expect, it } from 'vitest';
import { readMeshFile } from './read';
import { claimingGltf as gltf, plyHeader, text } from './claimFiles';
import { GLTF_MAX_DEPTH, IMPORT_LIMITS, type ImportLimits } from './limits';

const failure = async (name: string, file: Uint8Array, limits: ImportLimits = IMPORT_LIMITS) =>
  readMeshFile(name, file, limits).then(
    () => 'read',
    (e: unknown) => (e as Error).message,
  );

// Mended fault: "nan(ind)", "inf" and "1.#QNAN" were not taken for values, so the row was not a row and the
// refusal said "the PLY file's header names 3 vertices, the file holds 1" of a file that holds 3.
describe('a text PLY with a coordinate that is not a finite number', () => {
  it.each([
    'nan',
    '-nan',
    'NaN',
    'nan(ind)',
    '-nan(ind)',
    'inf',
    '-infinity',
    '1.#QNAN',
    '-1.#IND00',
    '1.#INF',
    '1e400',
  ])('refuses "%s" as a coordinate that is not a finite number', async (word) => {
    const file = `${plyHeader('ascii', 3, 1)}0 0 0\n${word} 0 0\n0 1 0\n3 0 1 2\n`;
    expect(await failure('bad.ply', text(file))).toBe('the file has a vertex coordinate that is not a finite number');
  });
});

// Mended fault: a text STL saved as UTF-16 was read as a binary one: "7471205 triangles need 373560334 bytes".
describe('a text STL saved as UTF-16', () => {
  const ascii =
    'solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid t\n';
  const utf16 = (little: boolean, bom: boolean) => {
    const out = new Uint8Array((ascii.length + (bom ? 1 : 0)) * 2);
    const view = new DataView(out.buffer);
    [...(bom ? '\ufeff' : ''), ...ascii].forEach((c, i) => view.setUint16(2 * i, c.charCodeAt(0), little));
    return out;
  };
  it.each([
    ['little-endian with its byte-order mark', true, true],
    ['little-endian without one', true, false],
    ['big-endian with its byte-order mark', false, true],
    ['big-endian without one', false, false],
  ])('reads one %s as the text it is', async (_what, little, bom) => {
    const mesh = await readMeshFile('t.stl', utf16(little, bom));
    expect(mesh.indices).toHaveLength(3);
  });

  it('refuses one with letters that are not ASCII, saying so', async () => {
    const file = utf16(true, true);
    new DataView(file.buffer).setUint16(2 * 7, 0x00e9, true); // "solid é"
    expect(await failure('t.stl', file)).toBe(
      'the STL file is UTF-16 text with letters that are not ASCII - save it as ASCII text',
    );
  });
});

describe('glTF scenes that ask for more work than the file holds', () => {
  const chain = (n: number) =>
    Array.from({ length: n }, (_, i) => ({ mesh: 0, ...(i + 1 < n ? { children: [i + 1] } : {}) }));
  it.each<[string, () => Uint8Array, string | RegExp, ImportLimits?]>([
    [
      // Mended fault: the loader made an array of the sparse count first: "RangeError: Invalid typed array length"
      'a position accessor whose sparse part names a billion items',
      () => sparsePositions(1e9),
      "the glTF file's accessor 0's sparse count is 1000000000, more than the accessor's 3 items",
    ],
    [
      // Mended fault: the loader walked the chain by recursion: "Maximum call stack size exceeded"
      'a node chain 5,000 deep',
      () => gltf({ nodes: chain(5000) }),
      `the glTF file's nodes are nested 5,000 deep - a mesh import takes nodes nested up to 1,000 deep`,
    ],
    [
      'more nodes than an import takes',
      () => gltf({ nodes: [{ mesh: 0 }, ...Array.from({ length: 1000 }, () => ({}))] }),
      `the glTF file has 1,001 nodes - a mesh import takes up to 1,000`,
      { ...IMPORT_LIMITS, nodes: 1000 },
    ],
    [
      'a mesh placed ten million times by GPU instancing, counted as the triangles it places',
      () => gltf({ nodes: [instanced(1)], more: [{ componentType: 5126, count: 10_000_000, type: 'VEC3' }] }),
      /^10,000,000 triangles is more than the 5,000,000 a mesh import takes/,
    ],
  ])('refuses %s', async (_what, file, expected, limits) => {
    expect(await failure('hostile.gltf', file(), limits)).toMatch(expected);
  });

  it('reads a chain as deep as the limit, walked without recursion', async () => {
    const mesh = await readMeshFile('deep.gltf', gltf({ nodes: chain(GLTF_MAX_DEPTH) }));
    expect(mesh.indices).toHaveLength(3 * GLTF_MAX_DEPTH);
  });

  it('places a mesh at each of its GPU instances', async () => {
    const mesh = await readMeshFile('inst.gltf', instancedFile());
    expect(mesh.indices).toHaveLength(6);
    const xs = new Set<number>();
    for (let v = 0; v < mesh.positions.length / 3; v++) xs.add(mesh.positions[3 * v]);
    expect([...xs].sort((a, b) => a - b)).toEqual([0, 1, 10, 11]);
  });

  it('reads 100,000 nodes placing one triangle each, telling its progress', async () => {
    const n = 100_000;
    const nodes = [
      { children: Array.from({ length: n }, (_, i) => i + 1) },
      ...Array.from({ length: n }, (_, i) => ({ mesh: 0, translation: [i * 2, 0, 0] })),
    ];
    const told: number[] = [];
    const mesh = await readMeshFile('many.gltf', gltf({ nodes }), IMPORT_LIMITS, (d) => told.push(d));
    expect(mesh.indices).toHaveLength(3 * n);
    expect(mesh.positions[3 * (3 * n - 3)]).toBe((n - 1) * 2);
    expect(told.length).toBeGreaterThan(10);
    expect(told.every((d, i) => d >= 0 && d < 1 && (i === 0 || d > told[i - 1]))).toBe(true);
  });
});

/** A node placing mesh 0 at the GPU instances whose translations are accessor `accessor`. */
function instanced(accessor: number): Record<string, unknown> {
  return { mesh: 0, extensions: { EXT_mesh_gpu_instancing: { attributes: { TRANSLATION: accessor } } } };
}

/** One triangle placed at two GPU instances, 10 apart along x. */
function instancedFile(): Uint8Array {
  const data = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 10, 0, 0]);
  const b64 = Buffer.from(data.buffer).toString('base64');
  return text(
    JSON.stringify({
      asset: { version: '2.0' },
      extensionsUsed: ['EXT_mesh_gpu_instancing'],
      scene: 0,
      scenes: [{ nodes: [0] }],
      nodes: [{ mesh: 0, extensions: { EXT_mesh_gpu_instancing: { attributes: { TRANSLATION: 1 } } } }],
      meshes: [{ primitives: [{ attributes: { POSITION: 0 } }] }],
      accessors: [
        { bufferView: 0, componentType: 5126, count: 3, type: 'VEC3', min: [0, 0, 0], max: [1, 1, 0] },
        { bufferView: 1, componentType: 5126, count: 2, type: 'VEC3' },
      ],
      bufferViews: [
        { buffer: 0, byteLength: 36 },
        { buffer: 0, byteOffset: 36, byteLength: 24 },
      ],
      buffers: [{ byteLength: 60, uri: `data:application/octet-stream;base64,${b64}` }],
    }),
  );
}

/** One triangle whose position accessor has a sparse part naming `count` items in a few bytes. */
function sparsePositions(count: number): Uint8Array {
  const data = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0]);
  const b64 = Buffer.from(data.buffer).toString('base64');
  return text(
    JSON.stringify({
      asset: { version: '2.0' },
      scene: 0,
      scenes: [{ nodes: [0] }],
      nodes: [{ mesh: 0 }],
      meshes: [{ primitives: [{ attributes: { POSITION: 0 } }] }],
      accessors: [
        {
          bufferView: 0,
          componentType: 5126,
          count: 3,
          type: 'VEC3',
          min: [0, 0, 0],
          max: [1, 1, 0],
          sparse: {
            count,
            indices: { bufferView: 1, componentType: 5125 },
            values: { bufferView: 1 },
          },
        },
      ],
      bufferViews: [
        { buffer: 0, byteLength: 36 },
        { buffer: 0, byteOffset: 36, byteLength: 12 },
      ],
      buffers: [{ byteLength: 48, uri: `data:application/octet-stream;base64,${b64}` }],
    }),
  );
}
