// Scan meshes as the view draws them: a low-poly model shaded flat at its creases, colours and picks kept.
import { describe, expect, it } from 'vitest';
import { Group, Mesh, Ray, Vector3, type BufferGeometry } from 'three';
import { cube } from '../mesh/ops/testMeshes';
import { drawScans, rayScans } from './scans';

describe('drawScans', () => {
  it('shades a cube of 8 shared corners with the normals of its faces, colours and picked triangles kept', () => {
    const m = cube();
    const colors = new Float32Array(24).map((_, i) => (i % 3) / 2);
    const group = new Group();
    drawScans(group, [{ id: 'c', ...m, colors, selected: false, visible: true }]);
    const g = (group.children[0] as Mesh).geometry as BufferGeometry;
    const normal = g.getAttribute('normal');
    const index = g.getIndex()!;
    // every corner's normal is one of the six axis directions: no rounding across the edges
    for (let i = 0; i < index.count; i++) {
      const n = [normal.getX(index.getX(i)), normal.getY(index.getX(i)), normal.getZ(index.getX(i))];
      expect(n.map(Math.abs).sort()).toEqual([0, 0, 1]);
    }
    const color = g.getAttribute('color');
    expect(color.count).toBe(g.getAttribute('position').count);
    for (let v = 0; v < color.count; v++) expect(color.getY(v)).toBe(0.5);
    // the top face (y = 1) seen from above is its own triangles, numbered as in the mesh
    const hit = rayScans(group, new Ray(new Vector3(0.3, 5, 0.6), new Vector3(0, -1, 0)));
    expect(hit?.id).toBe('c');
    const tri = [...m.indices.subarray(hit!.tri * 3, hit!.tri * 3 + 3)];
    expect(tri.every((v) => m.positions[v * 3 + 1] === 1)).toBe(true);
  });
});
