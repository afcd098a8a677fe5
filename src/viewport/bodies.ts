// The bodies as the scene holds them: triangles, edges and their faint hidden copy, with lazily built
// search trees for picking (a BVH over the triangles, a segment tree over the edges).
import {
  BufferAttribute,
  BufferGeometry,
  DoubleSide,
  LineBasicMaterial,
  LineSegments,
  Mesh,
  MeshBasicMaterial,
  Ray,
  type Material,
} from 'three';
import { MeshBVH } from 'three-mesh-bvh';
import type { BodyMesh } from '../kernel/meshBlob';
import type { V3 } from '../model/types';
import { computeNormals, faceTriangles, hasZeroNormal, trianglesOf, type FaceTriangles } from './geom/faces';
import { edgeSegments, SegmentTree } from './geom/segments';
import { viewColors } from './colors';

/** One body as the scene holds it. */
export class BodyObj {
  readonly mesh: Mesh;
  readonly edges: LineSegments;
  readonly hidden: LineSegments;
  readonly segEdge: Uint32Array;
  readonly data: BodyMesh;
  /** The material of the body's appearance (the style may draw the faces with another). */
  look: Material;
  private faceTris: FaceTriangles | null = null;
  private bvh: MeshBVH | null = null;
  private segTree: SegmentTree | null = null;

  constructor(data: BodyMesh, faceMaterial: Material) {
    this.data = data;
    this.look = faceMaterial;
    const g = new BufferGeometry();
    g.setAttribute('position', new BufferAttribute(data.positions, 3));
    const normals = hasZeroNormal(data.normals) ? computeNormals(data.positions, data.indices) : data.normals;
    g.setAttribute('normal', new BufferAttribute(normals, 3));
    g.setIndex(new BufferAttribute(data.indices, 1));
    g.computeBoundingSphere();
    g.computeBoundingBox();
    this.mesh = new Mesh(g, faceMaterial);
    const segs = edgeSegments(data.edges);
    this.segEdge = segs.segEdge;
    const eg = new BufferGeometry();
    eg.setAttribute('position', new BufferAttribute(segs.positions, 3));
    eg.computeBoundingSphere();
    this.edges = new LineSegments(eg, new LineBasicMaterial({ color: viewColors.edge, toneMapped: false }));
    this.edges.renderOrder = 2;
    this.hidden = new LineSegments(
      eg,
      new LineBasicMaterial({
        color: viewColors.edge,
        toneMapped: false,
        transparent: true,
        opacity: 0.3,
        depthTest: false,
        depthWrite: false,
      }),
    );
    this.hidden.renderOrder = 1;
    this.hidden.visible = false;
    // the scene's own matrices: bodies are placed in model coordinates unless a drive moves them
    for (const o of [this.mesh, this.edges, this.hidden]) o.matrixAutoUpdate = false;
  }

  get triangleCount(): number {
    return this.data.indices.length / 3;
  }

  /** The triangles of each face, grouped on first use. */
  faces(): FaceTriangles {
    if (!this.faceTris) this.faceTris = faceTriangles(this.data.triFace, this.data.faces.length);
    return this.faceTris;
  }

  trianglesOf(face: number): Uint32Array {
    return trianglesOf(this.faces(), face);
  }

  /** The triangle tree; built on first use, keeping the index buffer's order (triangle numbers stay valid). */
  tree(): MeshBVH {
    if (!this.bvh) this.bvh = new MeshBVH(this.mesh.geometry, { indirect: true, targetLeafSize: 10 });
    return this.bvh;
  }

  get hasTree(): boolean {
    return this.bvh != null;
  }

  edgeTree(): SegmentTree {
    if (!this.segTree)
      this.segTree = new SegmentTree(this.edges.geometry.getAttribute('position').array as Float32Array);
    return this.segTree;
  }

  /** The nearest triangle hit by a ray in model coordinates: triangle, distance and point. */
  rayFace(ray: Ray): { tri: number; distance: number; point: V3 } | null {
    const g = this.mesh.geometry;
    if (this.triangleCount === 0 || !g.boundingSphere || !ray.intersectsSphere(g.boundingSphere)) return null;
    const hit = this.tree().raycastFirst(ray, DoubleSide);
    if (!hit || hit.faceIndex == null) return null;
    return { tri: hit.faceIndex, distance: hit.distance, point: [hit.point.x, hit.point.y, hit.point.z] };
  }

  /** The nearest edge segment within tol of a ray, up to a distance along it. */
  rayEdge(ray: Ray, tol: number, maxT: number): { edge: number; distance: number; point: V3 } | null {
    const s = this.edges.geometry.boundingSphere;
    if (this.segEdge.length === 0 || !s) return null;
    if (ray.distanceSqToPoint(s.center) > (s.radius + tol) ** 2) return null;
    const o: V3 = [ray.origin.x, ray.origin.y, ray.origin.z];
    const d: V3 = [ray.direction.x, ray.direction.y, ray.direction.z];
    const hit = this.edgeTree().nearest(o, d, tol, maxT);
    return hit ? { edge: this.segEdge[hit.seg], distance: hit.t, point: hit.point } : null;
  }

  dispose(): void {
    this.mesh.geometry.dispose();
    this.edges.geometry.dispose();
    (this.edges.material as Material).dispose();
    (this.hidden.material as Material).dispose();
    this.bvh = null;
    this.segTree = null;
  }
}

/** A material for pick bodies, which are never drawn. */
export const pickMaterial = (): MeshBasicMaterial => new MeshBasicMaterial({ side: DoubleSide });

/**
 * The body's highlight geometry: the body's own vertices and an index with every face's triangles in one
 * run, so that highlighted faces are draw groups of one persistent geometry (changing the highlight uploads
 * nothing).
 */
export function highlightGeometry(body: BodyObj): BufferGeometry {
  const src = body.mesh.geometry;
  const g = new BufferGeometry();
  g.setAttribute('position', src.getAttribute('position'));
  g.setAttribute('normal', src.getAttribute('normal'));
  const ft = body.faces();
  if (ft.contiguous) g.setIndex(src.getIndex());
  else {
    const idx = new Uint32Array(ft.order.length * 3);
    const all = body.data.indices;
    ft.order.forEach((t, i) => idx.set(all.subarray(t * 3, t * 3 + 3), i * 3));
    g.setIndex(new BufferAttribute(idx, 1));
  }
  g.boundingSphere = src.boundingSphere;
  return g;
}

/** The draw range of one face in the highlight geometry (index offset and count), or null. */
export function faceRange(body: BodyObj, face: number): { start: number; count: number } | null {
  const ft = body.faces();
  if (!(Number.isInteger(face) && face >= 0 && face < body.data.faces.length)) return null;
  const from = ft.start[face];
  const to = ft.start[face + 1];
  return to > from ? { start: from * 3, count: (to - from) * 3 } : null;
}
