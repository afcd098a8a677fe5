// Scan meshes of the mesh environment as the view draws and picks them.
import {
  BufferAttribute,
  BufferGeometry,
  DoubleSide,
  Group,
  Mesh,
  MeshStandardMaterial,
  type Object3D,
  Sphere,
  Vector3,
  type Ray,
} from 'three';
import { MeshBVH } from 'three-mesh-bvh';
import { creasedNormals, OFF_THREAD_TRIANGLES, type ShadedMesh, type ShadingOf } from '../mesh/ops';
import type { V3 } from '../model/types';
import { isStaged, stageMesh } from './scene/stagedUpload';

/** One scan mesh to draw. */
export interface ScanMesh {
  id: string;
  positions: Float32Array;
  indices: Uint32Array;
  colors?: Float32Array | null;
  selected: boolean;
  visible: boolean;
  /** Its shading worked out ahead, taken when it is for these very arrays. */
  shaded?: ShadingOf;
}

/** Vertex colours with those of the vertices copied at creases appended. */
function copiedColors(colors: Float32Array, source: Uint32Array): Float32Array {
  if (!source.length) return colors;
  const out = new Float32Array(colors.length + source.length * 3);
  out.set(colors);
  // a plain loop: a view per copied vertex held the page for a third of a second on a million of them
  for (let i = 0, at = colors.length; i < source.length; i++, at += 3) {
    const from = source[i] * 3;
    out[at] = colors[from];
    out[at + 1] = colors[from + 1];
    out[at + 2] = colors[from + 2];
  }
  return out;
}

/**
 * The sphere around a geometry's positions as three.js works it out (the box's centre, the farthest position
 * from it), read straight off the array: three's own reading, a vector a position, takes a large scan's
 * longest stall.
 */
function boundingSphereOf(p: Float32Array): Sphere {
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i + 2 < p.length; i += 3)
    for (let k = 0; k < 3; k++) {
      const v = p[i + k];
      if (v < lo[k]) lo[k] = v;
      if (v > hi[k]) hi[k] = v;
    }
  const c = new Vector3((lo[0] + hi[0]) * 0.5, (lo[1] + hi[1]) * 0.5, (lo[2] + hi[2]) * 0.5);
  let most = 0;
  for (let i = 0; i + 2 < p.length; i += 3) {
    const dx = p[i] - c.x;
    const dy = p[i + 1] - c.y;
    const dz = p[i + 2] - c.z;
    most = Math.max(most, dx * dx + dy * dy + dz * dz);
  }
  return new Sphere(c, Math.sqrt(most));
}

/**
 * The shading of a scan, kept on the group for as long as the scan's arrays stay the same: selecting or showing
 * a mesh redraws the group without working its normals out again. Null for a large scan whose shading is still
 * being worked out off the page's thread: seconds of work here.
 */
function shadedOf(group: Group, m: ScanMesh): ShadedMesh | null {
  const cache = (group.userData.shaded ??= new WeakMap()) as WeakMap<Uint32Array, ShadedMesh & { from: Float32Array }>;
  const known = cache.get(m.indices);
  if (known && known.from === m.positions) return known;
  if (m.shaded && m.shaded.of === m.indices && m.shaded.from === m.positions) {
    cache.set(m.indices, m.shaded);
    return m.shaded;
  }
  if (m.indices.length / 3 >= OFF_THREAD_TRIANGLES) return null;
  const shaded = { ...creasedNormals({ positions: m.positions, indices: m.indices }), from: m.positions };
  cache.set(m.indices, shaded);
  return shaded;
}

/** What a scan's mesh was made of: a redraw from the very same arrays keeps the mesh and its buffers. */
interface MadeOf {
  positions: Float32Array;
  indices: Uint32Array;
  colors: Float32Array | null;
  shaded: ShadedMesh | null;
}

function madeOf(m: ScanMesh, shaded: ShadedMesh | null): MadeOf {
  return { positions: m.positions, indices: m.indices, colors: m.colors ?? null, shaded };
}

function sameMaking(a: MadeOf | undefined, b: MadeOf): boolean {
  return (
    !!a && a.positions === b.positions && a.indices === b.indices && a.colors === b.colors && a.shaded === b.shaded
  );
}

/** Shows a scan mesh selected or not: a value of its material, its program and buffers left as they are. */
function showSelected(mesh: Mesh, selected: boolean): void {
  const colored = !!mesh.geometry.getAttribute('color');
  (mesh.material as MeshStandardMaterial).emissive.setHex(!selected ? 0 : colored ? 0x1a1440 : 0x2a2066);
}

/** A scan's mesh as the view draws it (its buffers not made yet). */
function scanMesh(m: ScanMesh, shaded: ShadedMesh | null): Mesh {
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(shaded?.positions ?? m.positions, 3));
  if (shaded) g.setAttribute('normal', new BufferAttribute(shaded.normals, 3));
  g.setIndex(new BufferAttribute(shaded?.indices ?? m.indices, 1));
  g.boundingSphere = boundingSphereOf(m.positions);
  const colored = !!m.colors && m.colors.length === m.positions.length;
  if (colored)
    g.setAttribute('color', new BufferAttribute(shaded ? copiedColors(m.colors!, shaded.source) : m.colors!, 3));
  const mat = colored
    ? new MeshStandardMaterial({
        vertexColors: true,
        roughness: 0.45,
        metalness: 0.1,
        side: DoubleSide,
        flatShading: !shaded,
      })
    : new MeshStandardMaterial({
        color: 0xb9b2a4,
        roughness: 0.75,
        metalness: 0,
        side: DoubleSide,
        flatShading: !shaded,
      });
  const mesh = new Mesh(g, mat);
  mesh.userData.meshId = m.id;
  mesh.userData.madeOf = madeOf(m, shaded);
  showSelected(mesh, m.selected);
  return mesh;
}

/**
 * Small meshes drawn as a scan without colours is, flat (before its shading comes) and smooth: the view links
 * their programs ahead, so opening a large scan links nothing (a link takes a third of a second and more in
 * software GL).
 */
export function scanSamples(): Mesh[] {
  const m: ScanMesh = {
    id: '',
    positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]),
    indices: new Uint32Array([0, 1, 2]),
    selected: false,
    visible: true,
  };
  return [scanMesh(m, null), scanMesh(m, creasedNormals({ positions: m.positions, indices: m.indices }))];
}

function dispose(mesh: Mesh): void {
  mesh.removeFromParent();
  mesh.geometry.dispose();
  (mesh.material as MeshStandardMaterial).dispose();
}

/** A mesh kept on screen for a scan whose new mesh is still on its way to the graphics. */
export function isStandIn(o: Object3D): boolean {
  return !!o.userData.standIn;
}

/**
 * Draws the scan meshes under a group; hidden ones are left out. A large scan whose shading is not known yet is
 * drawn flat-shaded by the graphics from its own arrays, and drawn again smooth once its shading comes. A scan
 * redrawn from the same arrays (selected, shown again) keeps its mesh, whose buffers the graphics already hold;
 * a large one drawn from new arrays keeps what the screen shows of it until the new mesh is all there, so it
 * never vanishes while its new arrays travel.
 */
export function drawScans(group: Group, meshes: readonly ScanMesh[]): void {
  const before = new Map<string, Mesh>();
  for (const o of group.children)
    if ((o as Mesh).isMesh && !isStandIn(o)) before.set(o.userData.meshId as string, o as Mesh);
  const standIns = (group.userData.standIns ??= new Map()) as Map<string, Mesh>;
  const kept = new Set<Object3D>();
  for (const m of meshes) {
    if (!m.visible || m.positions.length < 9) continue;
    // smooth across gentle bends, split at creases: a low-poly model keeps its sharp edges; triangles keep their
    // order, so a pick's triangle is the mesh's
    const shaded = shadedOf(group, m);
    const was = before.get(m.id);
    if (was && sameMaking(was.userData.madeOf as MadeOf | undefined, madeOf(m, shaded))) {
      // and what stands in for it while it travels stays too
      for (const o of [was, standIns.get(m.id)])
        if (o) {
          showSelected(o, m.selected);
          kept.add(o);
        }
      continue;
    }
    const mesh = scanMesh(m, shaded);
    const shown = standIns.get(m.id) ?? (was && !isStaged(was) ? was : undefined);
    const staged = stageMesh(
      mesh,
      shown &&
        (() => {
          if (standIns.get(m.id) !== shown) return;
          standIns.delete(m.id);
          dispose(shown);
        }),
    );
    group.add(mesh);
    kept.add(mesh);
    if (staged && shown) {
      shown.userData.standIn = true;
      showSelected(shown, m.selected);
      standIns.set(m.id, shown);
      kept.add(shown);
    }
  }
  for (const o of [...group.children]) {
    if (kept.has(o)) continue;
    if (standIns.get(o.userData.meshId as string) === o) standIns.delete(o.userData.meshId as string);
    dispose(o as Mesh);
  }
}

/** The nearest scan mesh triangle along a ray (each mesh's triangle tree is built on its first pick). */
export function rayScans(group: Group, ray: Ray): { id: string; tri: number; point: V3 } | null {
  let best: { id: string; tri: number; point: V3; d: number } | null = null;
  for (const o of group.children) {
    const mesh = o as Mesh;
    const g = mesh.geometry;
    // a stand-in shows what was: picks go to the scan as it is now
    if (isStandIn(mesh) || !mesh.visible || !g?.boundingSphere || !ray.intersectsSphere(g.boundingSphere)) continue;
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
