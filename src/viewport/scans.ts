// Scan meshes of the mesh environment as the view draws and picks them.
import { BufferAttribute, BufferGeometry, DoubleSide, Group, Mesh, MeshStandardMaterial, type Ray } from 'three';
import { MeshBVH } from 'three-mesh-bvh';
import type { V3 } from '../model/types';
import { clearGroup } from './grids';

/** One scan mesh to draw. */
export interface ScanMesh {
  id: string;
  positions: Float32Array;
  indices: Uint32Array;
  colors?: Float32Array | null;
  selected: boolean;
  visible: boolean;
}

/** Replaces the scan meshes under a group; hidden ones are left out. */
export function drawScans(group: Group, meshes: readonly ScanMesh[]): void {
  clearGroup(group);
  for (const m of meshes) {
    if (!m.visible || m.positions.length < 9) continue;
    const g = new BufferGeometry();
    g.setAttribute('position', new BufferAttribute(m.positions, 3));
    g.setIndex(new BufferAttribute(m.indices, 1));
    g.computeVertexNormals();
    g.computeBoundingSphere();
    const colored = !!m.colors && m.colors.length === m.positions.length;
    if (colored) g.setAttribute('color', new BufferAttribute(m.colors!, 3));
    const mat = colored
      ? new MeshStandardMaterial({
          vertexColors: true,
          roughness: 0.45,
          metalness: 0.1,
          emissive: m.selected ? 0x1a1440 : 0x000000,
          side: DoubleSide,
        })
      : new MeshStandardMaterial({
          color: 0xb9b2a4,
          roughness: 0.75,
          metalness: 0,
          emissive: m.selected ? 0x2a2066 : 0x000000,
          side: DoubleSide,
        });
    const mesh = new Mesh(g, mat);
    mesh.userData.meshId = m.id;
    group.add(mesh);
  }
}

/** The nearest scan mesh triangle along a ray (each mesh's triangle tree is built on its first pick). */
export function rayScans(group: Group, ray: Ray): { id: string; tri: number; point: V3 } | null {
  let best: { id: string; tri: number; point: V3; d: number } | null = null;
  for (const o of group.children) {
    const mesh = o as Mesh;
    const g = mesh.geometry;
    if (!mesh.visible || !g?.boundingSphere || !ray.intersectsSphere(g.boundingSphere)) continue;
    let tree = mesh.userData.tree as MeshBVH | undefined;
    if (!tree) mesh.userData.tree = tree = new MeshBVH(g, { indirect: true });
    const hit = tree.raycastFirst(ray, DoubleSide);
    if (hit && hit.faceIndex != null && (!best || hit.distance < best.d))
      best = {
        id: mesh.userData.meshId as string,
        tri: hit.faceIndex,
        point: [hit.point.x, hit.point.y, hit.point.z],
        d: hit.distance,
      };
  }
  return best ? { id: best.id, tri: best.tri, point: best.point } : null;
}
