// The assembly overlay keeps its tints' materials and the geometries of meshes still tinted between drawings.
import { describe, expect, it } from 'vitest';
import { Mesh, Scene } from 'three';
import type { BodyMesh } from '../../kernel/meshBlob';
import { AsmOverlayGroup } from './draw';
import type { OverlayPlan } from './overlayPlan';

const mesh = (): BodyMesh => ({
  positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]),
  normals: new Float32Array(9),
  indices: new Uint32Array([0, 1, 2]),
  triFace: new Uint32Array([0]),
  faces: [],
  edges: [],
});

const plan = (occs: string[]): OverlayPlan => ({
  tints: occs.map((occ) => ({ occ, color: 0x6e5bf4, opacity: 0.3 })),
  glyphs: [],
  dots: [],
  manipulator: null,
});

describe('the assembly overlay', () => {
  it('redraws tints with the kept material and the geometry of an unchanged mesh; a mesh gone is freed', () => {
    const meshes: Record<string, BodyMesh> = { a: mesh(), b: mesh() };
    const src = { meshesOf: (occ: string) => [meshes[occ]], worldPerPixel: () => 1 };
    const o = new AsmOverlayGroup(new Scene());
    o.draw(plan(['a', 'b']), src);
    const [ta, tb] = o.group.children as Mesh[];
    let freed = 0;
    tb.geometry.addEventListener('dispose', () => freed++);
    let matFreed = 0;
    (ta.material as Mesh['material'] & { addEventListener: Mesh['addEventListener'] }).addEventListener(
      'dispose',
      () => matFreed++,
    );
    // b moved: its mesh is new
    meshes.b = mesh();
    o.draw(plan(['a', 'b']), src);
    const [na, nb] = o.group.children as Mesh[];
    expect(na.geometry).toBe(ta.geometry);
    expect(na.material).toBe(ta.material);
    expect(nb.material).toBe(ta.material);
    expect(nb.geometry).not.toBe(tb.geometry);
    expect([freed, matFreed]).toEqual([1, 0]);
    o.dispose();
    expect(matFreed).toBe(1);
  });
});
