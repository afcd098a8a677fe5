import { describe, expect, it } from 'vitest';
import { emptyMesh, parseMesh } from './meshBlob';
import { meshBlob } from './bundleFixture';

describe('parseMesh', () => {
  it('reads vertices, triangles, face records and edge polylines at an offset, as copies', () => {
    const blob = meshBlob([0, 0, 0, 1, 0, 0, 0, 1, 0], [0, 1, 2], [1], [[0, 0, 0, 1, 0, 0], []]);
    const buffer = new Uint8Array(blob.length + 4);
    buffer.set(blob, 4);
    const m = parseMesh(buffer.buffer, 4);
    expect(Array.from(m.positions)).toEqual([0, 0, 0, 1, 0, 0, 0, 1, 0]);
    expect(Array.from(m.indices)).toEqual([0, 1, 2]);
    expect(Array.from(m.triFace)).toEqual([1]);
    expect(m.faces.map((f) => f.type)).toEqual(['plane', 'plane']);
    expect(m.edges.map((e) => e.length)).toEqual([6, 0]);
    expect(m.positions.buffer).not.toBe(buffer.buffer);
  });

  it('reads each face record field by field and maps its type code', () => {
    const tri = [0, 0, 0, 1, 0, 0, 0, 1, 0];
    const blob = meshBlob(tri, [0, 1, 2, 0, 2, 1, 0, 1, 2, 0, 2, 1], [0, 1, 2, 3]);
    const view = new DataView(blob.buffer);
    const recordsAt = blob.length - 4 - 4 * 44; // the face records stand just before the edge count
    const codes = [0, 1, 2, 7];
    codes.forEach((code, f) => {
      const at = recordsAt + 44 * f;
      view.setUint32(at, code, true);
      for (let k = 0; k < 10; k++) view.setFloat32(at + 4 + 4 * k, 10 * f + k + 0.5, true);
    });
    const m = parseMesh(blob.buffer as ArrayBuffer, 0);
    expect(m.faces.map((f) => f.type)).toEqual(['plane', 'cylinder', 'other', 'other']);
    m.faces.forEach((f, i) => {
      const v = (k: number) => 10 * i + k + 0.5;
      expect(f.center).toEqual([v(0), v(1), v(2)]);
      expect(f.dir).toEqual([v(3), v(4), v(5)]);
      expect(f.radius).toBe(v(6));
      expect(f.axisPt).toEqual([v(7), v(8), v(9)]);
    });
    expect(Array.from(m.triFace)).toEqual([0, 1, 2, 3]);
    expect(m.edges).toEqual([]);
  });

  it('reads a body without faces as the empty mesh', () => {
    expect(parseMesh(meshBlob([], []).buffer as ArrayBuffer, 0)).toEqual(emptyMesh());
  });

  it.each([
    ['a vertex count past the end', (b: Uint8Array) => new DataView(b.buffer).setUint32(4, 1000, true)],
    ['an edge count past the end', (b: Uint8Array) => new DataView(b.buffer).setUint32(b.length - 4, 3, true)],
  ])('refuses a blob with %s rather than reading into the next one', (_n, spoil) => {
    const blob = meshBlob([0, 0, 0, 1, 0, 0, 0, 1, 0], [0, 1, 2]);
    spoil(blob);
    const withNeighbour = new Uint8Array(blob.length + 4000);
    withNeighbour.set(blob);
    expect(() => parseMesh(withNeighbour.buffer, 0, blob.length)).toThrow('truncated mesh blob');
  });

  it('refuses a blob without its magic', () => {
    const blob = meshBlob([], []);
    blob[0] ^= 1;
    expect(() => parseMesh(blob.buffer as ArrayBuffer, 0)).toThrow('bad mesh blob');
  });
});
