// Display meshes for the snap tests, built as the core lays them out: faces as triangle fans over
// their outlines, face records, and edge polylines (a closed circle repeats its first point).
import type { BodyMesh, FaceInfo } from '../../kernel/meshBlob';
import type { V3 } from '../../model/types';

export interface FaceSpec {
  info: Partial<FaceInfo> & Pick<FaceInfo, 'type' | 'dir'>;
  /** Outlines, each fanned into triangles from its first point. */
  polys: V3[][];
}

export function meshOf(faces: FaceSpec[], edges: V3[][]): BodyMesh {
  const positions: number[] = [];
  const indices: number[] = [];
  const triFace: number[] = [];
  faces.forEach((f, fi) => {
    for (const poly of f.polys) {
      const base = positions.length / 3;
      for (const p of poly) positions.push(...p);
      for (let k = 1; k + 1 < poly.length; k++) {
        indices.push(base, base + k, base + k + 1);
        triFace.push(fi);
      }
    }
  });
  const center = (f: FaceSpec): V3 => {
    const all = f.polys.flat();
    return [0, 1, 2].map((k) => all.reduce((s, p) => s + p[k], 0) / Math.max(1, all.length)) as V3;
  };
  return {
    positions: new Float32Array(positions),
    normals: new Float32Array(positions.length),
    indices: new Uint32Array(indices),
    triFace: new Uint32Array(triFace),
    faces: faces.map((f) => ({ center: center(f), radius: 0, axisPt: [0, 0, 0], ...f.info })),
    edges: edges.map((e) => new Float32Array(e.flat())),
  };
}

/** n points of a circle about a z-parallel axis, starting at angle 0; closed repeats the first. */
export function circle(c: V3, r: number, n: number, closed = false): V3[] {
  const pts = Array.from({ length: n }, (_, i): V3 => {
    const a = (2 * Math.PI * i) / n;
    return [c[0] + r * Math.cos(a), c[1] + r * Math.sin(a), c[2]];
  });
  return closed ? [...pts, pts[0]] : pts;
}

export interface Hole {
  x: number;
  y: number;
  r: number;
}

/** A plate from (0, 0, 0) to (w, d, t) with round holes through it. */
export function plate(w: number, d: number, t: number, holes: Hole[]): BodyMesh {
  const c = (x: number, y: number, z: number): V3 => [x, y, z];
  const top = [c(0, 0, t), c(w, 0, t), c(w, d, t), c(0, d, t)];
  const bottom = top.map((p) => c(p[0], p[1], 0));
  const faces: FaceSpec[] = [
    { info: { type: 'plane', dir: [0, 0, 1] }, polys: [top, ...holes.map((h) => circle([h.x, h.y, t], h.r, 16))] },
    { info: { type: 'plane', dir: [0, 0, -1] }, polys: [bottom, ...holes.map((h) => circle([h.x, h.y, 0], h.r, 16))] },
    { info: { type: 'plane', dir: [0, -1, 0] }, polys: [[bottom[0], bottom[1], top[1], top[0]]] },
    { info: { type: 'plane', dir: [1, 0, 0] }, polys: [[bottom[1], bottom[2], top[2], top[1]]] },
    { info: { type: 'plane', dir: [0, 1, 0] }, polys: [[bottom[2], bottom[3], top[3], top[2]]] },
    { info: { type: 'plane', dir: [-1, 0, 0] }, polys: [[bottom[3], bottom[0], top[0], top[3]]] },
    ...holes.map((h): FaceSpec => ({
      info: { type: 'cylinder', dir: [0, 0, 1], radius: h.r, axisPt: [h.x, h.y, 0] },
      polys: [circle([h.x, h.y, 0], h.r, 16), circle([h.x, h.y, t], h.r, 16)],
    })),
  ];
  const ring = (z: number) =>
    [0, 1, 2, 3].map((i) => [z ? top[i] : bottom[i], z ? top[(i + 1) % 4] : bottom[(i + 1) % 4]]);
  const edges: V3[][] = [
    ...ring(t),
    ...ring(0),
    ...[0, 1, 2, 3].map((i) => [bottom[i], top[i]]),
    ...holes.flatMap((h) => [circle([h.x, h.y, t], h.r, 16, true), circle([h.x, h.y, 0], h.r, 16, true)]),
  ];
  return meshOf(faces, edges);
}

/** A round bar of radius r from z = 0 to z = h with n facets; axisDir may point either way. */
export function rod(r: number, h: number, n: number, axisDir: V3 = [0, 0, 1]): BodyMesh {
  const top = circle([0, 0, h], r, n),
    bottom = circle([0, 0, 0], r, n);
  return meshOf(
    [
      { info: { type: 'cylinder', dir: axisDir, radius: r, axisPt: [0, 0, h / 2] }, polys: [bottom, top] },
      { info: { type: 'plane', dir: [0, 0, 1], center: [0, 0, h] }, polys: [top] },
      { info: { type: 'plane', dir: [0, 0, -1], center: [0, 0, 0] }, polys: [bottom] },
    ],
    [circle([0, 0, h], r, n, true), circle([0, 0, 0], r, n, true), [bottom[0], top[0]]],
  );
}
