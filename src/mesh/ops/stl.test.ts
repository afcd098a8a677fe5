// The binary STL writer, read back by three.js's STL reader and by hand.
import { describe, expect, it } from 'vitest';
import { STLLoader } from 'three/examples/jsm/loaders/STLLoader.js';
import { bbox, meshOf, type Mesh } from './mesh';
import { toStl } from './stl';
import { cube, sphere } from './testMeshes';

describe('toStl', () => {
  it('writes an empty mesh as 84 bytes with a count of 0', () => {
    const bytes = toStl(meshOf([], []));
    expect(bytes.length).toBe(84);
    expect(new DataView(bytes.buffer).getUint32(80, true)).toBe(0);
    expect(bytes.every((b) => b === 0)).toBe(true);
  });

  it.each<[string, Mesh]>([
    ['a cube', cube()],
    ['a sphere', sphere(12.5, 16, 9)],
  ])('writes %s that reads back with the same triangles and outward unit normals', (_what, m) => {
    const bytes = toStl(m);
    const triangles = m.indices.length / 3;
    expect(bytes.length).toBe(84 + 50 * triangles);
    const view = new DataView(bytes.buffer);
    expect(view.getUint32(80, true)).toBe(triangles);
    const geometry = new STLLoader().parse(bytes.buffer as ArrayBuffer);
    const read = geometry.getAttribute('position');
    const normals = geometry.getAttribute('normal');
    expect(read.count).toBe(triangles * 3);
    for (let t = 0; t < triangles; t++) {
      for (let k = 0; k < 3; k++) {
        const v = m.indices[t * 3 + k];
        expect([read.getX(t * 3 + k), read.getY(t * 3 + k), read.getZ(t * 3 + k)]).toEqual([
          ...m.positions.slice(v * 3, v * 3 + 3),
        ]);
      }
      const n = [normals.getX(t * 3), normals.getY(t * 3), normals.getZ(t * 3)];
      expect(Math.hypot(...n)).toBeCloseTo(1, 5);
      const centroid = [0, 1, 2].map(
        (k) => (read.getComponent(t * 3, k) + read.getComponent(t * 3 + 1, k) + read.getComponent(t * 3 + 2, k)) / 3,
      );
      const middle = centreOf(m);
      expect(
        n[0] * (centroid[0] - middle[0]) + n[1] * (centroid[1] - middle[1]) + n[2] * (centroid[2] - middle[2]),
      ).toBeGreaterThan(0);
      expect(view.getUint16(84 + 50 * t + 48, true)).toBe(0);
    }
  });

  it('gives a degenerate triangle a zero normal', () => {
    const bytes = toStl(meshOf([0, 0, 0, 1, 1, 1, 2, 2, 2], [0, 1, 2]));
    const view = new DataView(bytes.buffer);
    expect([0, 4, 8].map((at) => view.getFloat32(84 + at, true))).toEqual([0, 0, 0]);
  });
});

/** The middle of the mesh's bounding box: inside both test meshes, so outward normals point away from it. */
function centreOf(m: Mesh): number[] {
  const [x0, y0, z0, x1, y1, z1] = bbox(m);
  return [(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2];
}
