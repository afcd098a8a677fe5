// Small fixtures for the viewport's tests: a box and a cylinder (shaft or bore) as the core sends their
// display meshes, and plain sketch features.
import type { BodyMesh, FaceInfo } from '../../kernel/meshBlob';
import type { SketchFeature, V3 } from '../../model/types';

const face = (type: FaceInfo['type'], dir: V3, extra: Partial<FaceInfo> = {}): FaceInfo => ({
  type,
  center: [0, 0, 0],
  dir,
  radius: 0,
  axisPt: [0, 0, 0],
  ...extra,
});

/**
 * An axis-aligned box from `lo` to `hi`: faces −X, +X, −Y, +Y, −Z, +Z (two triangles each, own vertices)
 * and its twelve edges as two-point polylines, in the order of `order` (to imitate renumbered edges).
 */
export function boxMesh(lo: V3 = [0, 0, 0], hi: V3 = [10, 10, 10], order?: number[]): BodyMesh {
  const positions: number[] = [];
  const normals: number[] = [];
  const indices: number[] = [];
  const triFace: number[] = [];
  const faces: FaceInfo[] = [];
  const corner = (x: number, y: number, z: number): V3 => [x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]];
  for (let axis = 0; axis < 3; axis++) {
    for (const side of [0, 1]) {
      const n: V3 = [0, 0, 0];
      n[axis] = side ? 1 : -1;
      const u = (axis + 1) % 3;
      const v = (axis + 2) % 3;
      const quad: V3[] = [];
      for (const [a, b] of [
        [0, 0],
        [1, 0],
        [1, 1],
        [0, 1],
      ]) {
        const bits = [0, 0, 0];
        bits[axis] = side;
        bits[u] = a;
        bits[v] = b;
        quad.push(corner(bits[0], bits[1], bits[2]));
      }
      const base = positions.length / 3;
      for (const q of quad) {
        positions.push(...q);
        normals.push(...n);
      }
      // wind so that the right-hand normal points out
      const tris = side ? [0, 1, 2, 0, 2, 3] : [0, 2, 1, 0, 3, 2];
      indices.push(...tris.map((t) => base + t));
      triFace.push(faces.length, faces.length);
      const c = quad.reduce<V3>((s, q) => [s[0] + q[0] / 4, s[1] + q[1] / 4, s[2] + q[2] / 4], [0, 0, 0]);
      faces.push(face('plane', n, { center: c }));
    }
  }
  const edges: Float32Array[] = [];
  for (let axis = 0; axis < 3; axis++) {
    const u = (axis + 1) % 3;
    const v = (axis + 2) % 3;
    for (const [a, b] of [
      [0, 0],
      [1, 0],
      [0, 1],
      [1, 1],
    ]) {
      const p0 = [0, 0, 0];
      const p1 = [0, 0, 0];
      p1[axis] = 1;
      p0[u] = p1[u] = a;
      p0[v] = p1[v] = b;
      edges.push(new Float32Array([...corner(p0[0], p0[1], p0[2]), ...corner(p1[0], p1[1], p1[2])]));
    }
  }
  return {
    positions: new Float32Array(positions),
    normals: new Float32Array(normals),
    indices: new Uint32Array(indices),
    triFace: new Uint32Array(triFace),
    faces,
    edges: order ? order.map((i) => edges[i]) : edges,
  };
}

/** A circle of n + 1 points (closed: the last repeats the first) about `c` in the XZ plane at height y. */
export function circle(c: V3, r: number, n = 32): Float32Array {
  const out: number[] = [];
  for (let i = 0; i <= n; i++) {
    const a = (2 * Math.PI * (i % n)) / n;
    out.push(c[0] + r * Math.cos(a), c[1], c[2] + r * Math.sin(a));
  }
  return new Float32Array(out);
}

/**
 * A cylinder of radius r about the Y axis from y0 to y1: one side face (normals outward for a shaft,
 * inward for a bore) and its two circular edges.
 */
export function cylinderMesh(r: number, y0: number, y1: number, bore = false, n = 32): BodyMesh {
  const positions: number[] = [];
  const normals: number[] = [];
  const indices: number[] = [];
  for (let i = 0; i < n; i++) {
    const a = (2 * Math.PI * i) / n;
    const x = Math.cos(a);
    const z = Math.sin(a);
    const s = bore ? -1 : 1;
    positions.push(r * x, y0, r * z, r * x, y1, r * z);
    normals.push(s * x, 0, s * z, s * x, 0, s * z);
  }
  for (let i = 0; i < n; i++) {
    const a = 2 * i;
    const b = 2 * ((i + 1) % n);
    indices.push(a, a + 1, b, b, a + 1, b + 1);
  }
  return {
    positions: new Float32Array(positions),
    normals: new Float32Array(normals),
    indices: new Uint32Array(indices),
    triFace: new Uint32Array(indices.length / 3),
    faces: [face('cylinder', [0, 2, 0], { radius: r, axisPt: [0, 0, 0], center: [0, (y0 + y1) / 2, 0] })],
    edges: [circle([0, y0, 0], r, n), circle([0, y1, 0], r, n)],
  };
}

/** A sketch feature on the XY plane with the given curves, regions and other fields. */
export function sketchWith(id: string, extra: Partial<SketchFeature> = {}): SketchFeature {
  return {
    id,
    name: id,
    type: 'sketch',
    plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] },
    sketch: { points: [], entities: [], constraints: [] },
    geom: [],
    regions: [],
    ...extra,
  };
}
