import { describe, expect, it } from 'vitest';
import { parseRebuild, type MeshReader } from './bundle';
import { emptyMesh, parseMesh } from './meshBlob';
import { bundle, meshBlob } from './bundleFixture';

/** A reader that checks the magic at the offset and returns the vertex count it finds. */
const countingReader: MeshReader = (buffer, offset) => {
  const view = new DataView(buffer);
  if (view.getUint32(offset, true) !== 0x314d524b) throw new Error('bad mesh blob');
  return { nv: view.getUint32(offset + 4, true) } as never;
};

const status = { id: 'f1', ok: false, error: 'sketch not found' };
const body = { volume: 1000, area: 600, cog: [5, 5, 5], bbox: [0, 0, 0, 10, 10, 10], surface: false, key: 'f1' };
const triangle = meshBlob([0, 0, 0, 1, 0, 0, 0, 1, 0], [0, 1, 2]);

describe('parseRebuild', () => {
  it.each([
    ['header of length 0 mod 4', { features: [], bodies: [] }],
    ['header needing padding', { features: [status], bodies: [body, body] }],
    [
      'header with a flat pattern',
      { features: [status], bodies: [body], flat: { outline: [], bends: [], thickness: 2 } },
    ],
  ])('reads statuses, bodies and each blob at its offset (%s)', (_name, header) => {
    const blobs = header.bodies.map((_, i) => (i === 0 ? triangle : new Uint8Array(0)));
    const r = parseRebuild(bundle(header, blobs), countingReader);
    expect(r.features).toEqual(header.features);
    expect(r.bodies).toEqual(header.bodies);
    expect(r.flat).toEqual((header as { flat?: unknown }).flat);
    expect(r.meshes.length).toBe(header.bodies.length);
    if (header.bodies.length) expect(r.meshes[0]).toEqual({ nv: 3 });
    if (header.bodies.length > 1) expect(r.meshes[1]).toEqual(emptyMesh());
  });

  it('reads a bundle that sits inside a larger buffer', () => {
    const inner = new Uint8Array(bundle({ features: [], bodies: [body] }, [triangle]));
    const outer = new Uint8Array(inner.length + 8);
    outer.set(inner, 8);
    const r = parseRebuild(outer.subarray(8), countingReader);
    expect(r.meshes).toEqual([{ nv: 3 }]);
  });

  it('reads each blob with the mesh reader by default', () => {
    const r = parseRebuild(bundle({ features: [], bodies: [body, body] }, [triangle, triangle]));
    expect(r.meshes.map((m) => Array.from(m.indices))).toEqual([
      [0, 1, 2],
      [0, 1, 2],
    ]);
    expect(r.meshes[1]).toEqual(parseMesh(triangle.buffer as ArrayBuffer, 0));
  });

  it('leaves flat out when the header has none', () => {
    expect('flat' in parseRebuild(bundle({ features: [], bodies: [] }, []), countingReader)).toBe(false);
  });

  it('carries why the sheet could not be developed flat, and only a text', () => {
    const failed = parseRebuild(bundle({ features: [], bodies: [], flatError: 'empty sheet' }, []), countingReader);
    expect(failed.flatError).toBe('empty sheet');
    expect('flat' in failed).toBe(false);
    const odd = parseRebuild(bundle({ features: [], bodies: [], flatError: 3 }, []), countingReader);
    expect('flatError' in odd).toBe(false);
  });

  it.each([
    ['cut inside the header', (b: Uint8Array) => b.subarray(0, 10)],
    ['cut before the body count', (b: Uint8Array) => b.subarray(0, b.length - triangle.length - 8)],
    ['cut inside a blob', (b: Uint8Array) => b.subarray(0, b.length - 5)],
  ])('refuses a truncated bundle (%s)', (_name, cut) => {
    const whole = new Uint8Array(bundle({ features: [], bodies: [body] }, [triangle]));
    expect(() => parseRebuild(cut(whole), countingReader)).toThrow('truncated rebuild bundle');
  });

  it('passes a refused blob on as the whole parse failing', () => {
    const bad = triangle.slice();
    bad[0] = 0;
    expect(() => parseRebuild(bundle({ features: [], bodies: [body] }, [bad]), countingReader)).toThrow(
      'bad mesh blob',
    );
  });

  it('reads the followed picks of a status, with their names', () => {
    const picks = [
      { i: 0, p: [1, 2, 3], d: [0, 0, 1], name: 'e1:side:c3', body: 1, bodyKey: 'e2' },
      { i: 2, p: [4, 5, 6], name: 'e1:end' },
    ];
    const r = parseRebuild(bundle({ features: [{ id: 'f1', ok: true, picks }], bodies: [] }, []), countingReader);
    expect(r.features[0].picks).toEqual(picks);
  });

  it.each([
    ['an index with a fraction', { i: 0.5, p: [1, 2, 3], name: 'a' }],
    ['a negative index', { i: -1, p: [1, 2, 3], name: 'a' }],
    ['a point of two numbers', { i: 0, p: [1, 2], name: 'a' }],
    ['a direction of texts', { i: 0, p: [1, 2, 3], d: ['x', 'y', 'z'], name: 'a' }],
    ['a name that is a number', { i: 0, p: [1, 2, 3], name: 4 }],
    ['a body that is no index', { i: 0, p: [1, 2, 3], name: 'a', body: 1.5 }],
    ['a body key that is empty', { i: 0, p: [1, 2, 3], name: 'a', bodyKey: '' }],
    ['no entry at all', null],
  ])('refuses a followed pick with %s rather than store it', (_n, entry) => {
    const header = { features: [{ id: 'f1', ok: true, picks: [entry] }], bodies: [] };
    expect(() => parseRebuild(bundle(header, []), countingReader)).toThrow(
      /^bad rebuild header: a followed pick of f1 is not an index, a point and a name/,
    );
  });

  it('refuses a header that is not JSON', () => {
    const b = new Uint8Array(bundle({ features: [] }, []));
    b[4] = 0x7b + 1;
    expect(() => parseRebuild(b, countingReader)).toThrow(/bad rebuild header/);
  });
});
