// Scan meshes as the view draws them: a low-poly model shaded flat at its creases, colours and picks kept.
import { describe, expect, it } from 'vitest';
import { Group, Mesh, Ray, Vector3, type BufferGeometry, type MeshStandardMaterial } from 'three';
import { creasedNormals, OFF_THREAD_TRIANGLES } from '../mesh/ops';
import { cube, wavySheet } from '../mesh/ops/testMeshes';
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

  it('gives each copied corner its own vertex colour and the sphere three.js would work out', () => {
    const m = cube();
    const positions = m.positions.map((v, i) => v * (i % 3 === 1 ? 3 : 1) + (i % 3 === 0 ? 2.5 : 0));
    // a colour a vertex, told apart: a copy that takes another vertex's colour shows
    const colors = new Float32Array(24).map((_, i) => Math.floor(i / 3) / 8 + (i % 3) / 64);
    const group = new Group();
    drawScans(group, [{ id: 'c', positions, indices: m.indices, colors, selected: false, visible: true }]);
    const g = (group.children[0] as Mesh).geometry as BufferGeometry;
    const drawn = g.getAttribute('position');
    const color = g.getAttribute('color');
    expect(drawn.count).toBeGreaterThan(8);
    for (let v = 0; v < drawn.count; v++) {
      const at = [drawn.getX(v), drawn.getY(v), drawn.getZ(v)];
      const source = [0, 1, 2, 3, 4, 5, 6, 7].find((s) => at.every((x, k) => positions[s * 3 + k] === x))!;
      expect([color.getX(v), color.getY(v), color.getZ(v)]).toEqual([...colors.subarray(source * 3, source * 3 + 3)]);
    }
    const three = g.clone();
    three.computeBoundingSphere();
    expect(g.boundingSphere!.equals(three.boundingSphere!)).toBe(true);
  });
  // working out a large scan's shading holds the page for seconds: it is drawn flat until it comes, then smooth
  it('draws a large scan flat from its own arrays until its shading comes, and smooth with it', () => {
    const m = wavySheet(Math.ceil(Math.sqrt(OFF_THREAD_TRIANGLES / 2)) + 1);
    expect(m.indices.length / 3).toBeGreaterThanOrEqual(OFF_THREAD_TRIANGLES);
    const group = new Group();
    drawScans(group, [{ id: 's', ...m, selected: false, visible: true }]);
    const flat = group.children[0] as Mesh;
    const g = flat.geometry as BufferGeometry;
    expect(g.getAttribute('normal')).toBeUndefined();
    expect(g.getAttribute('position').array).toBe(m.positions);
    expect(g.getIndex()!.array).toBe(m.indices);
    expect((flat.material as MeshStandardMaterial).flatShading).toBe(true);
    // a shading for other arrays is not this scan's
    const shaded = creasedNormals(m);
    drawScans(group, [
      {
        id: 's',
        ...m,
        shaded: { ...shaded, from: m.positions.slice(), of: m.indices },
        selected: false,
        visible: true,
      },
    ]);
    expect(((group.children[0] as Mesh).material as MeshStandardMaterial).flatShading).toBe(true);
    drawScans(group, [
      { id: 's', ...m, shaded: { ...shaded, from: m.positions, of: m.indices }, selected: false, visible: true },
    ]);
    const smooth = group.children[0] as Mesh;
    expect((smooth.material as MeshStandardMaterial).flatShading).toBe(false);
    expect((smooth.geometry as BufferGeometry).getAttribute('normal').array).toBe(shaded.normals);
    expect(g.boundingSphere!.equals((smooth.geometry as BufferGeometry).boundingSphere!)).toBe(true);
  });
});
