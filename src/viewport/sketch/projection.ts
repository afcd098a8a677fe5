// Bringing the part's edges and faces into a sketch: an edge's polyline in sketch coordinates, whether it is
// a circle (and its centre), the link that finds it again after a rebuild, and the edges bounding a face.
import { Triangle, Vector3 } from 'three';
import type { BodyMesh } from '../../kernel/meshBlob';
import type { PlaneDef } from '../../model/types';
import type { ModelSrc, V2, V3 } from '../../sketch/types';
import { planeFrame } from '../geom/planeFrame';
import { cross, dot, len, sub } from '../../lib/vec3';

/** The points of an edge polyline (x, y, z in a row). */
export function edgePoints(flat: ArrayLike<number>): V3[] {
  const out: V3[] = [];
  for (let i = 0; i + 2 < flat.length; i += 3) out.push([flat[i], flat[i + 1], flat[i + 2]]);
  return out;
}

/** A point of the model in the plane's 2D coordinates (its height above the plane dropped). */
export function toSketch(plane: PlaneDef, p: V3): V2 {
  const f = planeFrame(plane);
  const d = sub(p, f.o);
  return [dot(d, f.x), dot(d, f.y)];
}

/** The circle through the points, when they lie on one: centre, radius and normal; null otherwise. */
export function circle3(pts: readonly V3[]): { c: V3; r: number; n: V3 } | null {
  const n = pts.length;
  if (n < 4) return null;
  const a = pts[0];
  const b = pts[Math.floor(n / 3)];
  const c = pts[Math.floor((2 * n) / 3)];
  const ab = sub(b, a);
  const ac = sub(c, a);
  const w = cross(ab, ac);
  const w2 = dot(w, w);
  if (w2 < 1e-12) return null;
  // circumcentre of a, b, c
  const t1 = cross(w, ab);
  const t2 = cross(ac, w);
  const k1 = dot(ac, ac) / (2 * w2);
  const k2 = dot(ab, ab) / (2 * w2);
  const centre: V3 = [a[0] + t1[0] * k1 + t2[0] * k2, a[1] + t1[1] * k1 + t2[1] * k2, a[2] + t1[2] * k1 + t2[2] * k2];
  const r = len(sub(a, centre));
  const unitN: V3 = [w[0] / Math.sqrt(w2), w[1] / Math.sqrt(w2), w[2] / Math.sqrt(w2)];
  const tol = Math.max(1e-3, r * 1e-3);
  for (const p of pts) {
    const d = sub(p, centre);
    if (Math.abs(len(d) - r) > tol || Math.abs(dot(d, unitN)) > tol) return null;
  }
  return { c: centre, r, n: unitN };
}

/** The link of a projected edge: its point halfway along, and its direction (or a round edge's normal). */
export function edgeSource(body: number, pts: readonly V3[]): ModelSrc {
  let total = 0;
  for (let i = 1; i < pts.length; i++) total += len(sub(pts[i], pts[i - 1]));
  let half = total / 2;
  let p: V3 = pts[0];
  for (let i = 1; i < pts.length; i++) {
    const seg = len(sub(pts[i], pts[i - 1]));
    if (half <= seg && seg > 0) {
      const t = half / seg;
      const a = pts[i - 1];
      const b = pts[i];
      p = [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
      break;
    }
    half -= seg;
    p = pts[i];
  }
  const round = circle3(pts);
  let d: V3;
  if (round) {
    const n = pts.length;
    d = cross(sub(pts[Math.floor(n / 3)], round.c), sub(pts[Math.floor((2 * n) / 3)], round.c));
  } else d = sub(pts[pts.length - 1], pts[0]);
  const l = len(d);
  return l > 0 ? { el: 'edge', body, p, d: [d[0] / l, d[1] / l, d[2] / l] } : { el: 'edge', body, p };
}

/** What one edge hands to the sketch's projection: its 2D polyline, a circle's centre and a closed circle's radius. */
export function edgeInSketch(
  plane: PlaneDef,
  pts: readonly V3[],
): { pts: V2[]; centre: V2 | null; radius: number | null } {
  const round = circle3(pts);
  const closed = pts.length > 3 && len(sub(pts[0], pts[pts.length - 1])) <= 1e-4;
  return {
    pts: pts.map((p) => toSketch(plane, p)),
    centre: round ? toSketch(plane, round.c) : null,
    radius: round && closed ? round.r : null,
  };
}

/**
 * The edges bounding face `face` of a body: those whose first, middle and last points each lie within the
 * tolerance of one of the face's triangles. The tolerance grows with the drawn bodies, since round edges lie
 * up to the tessellation's deflection off the flat triangles.
 */
export function faceEdges(meshes: readonly BodyMesh[], body: number, face: number): number[] {
  const m = meshes[body];
  if (!m) return [];
  const lo: V3 = [Infinity, Infinity, Infinity];
  const hi: V3 = [-Infinity, -Infinity, -Infinity];
  for (const b of meshes)
    for (let i = 0; i + 2 < b.positions.length; i += 3)
      for (let k = 0; k < 3; k++) {
        lo[k] = Math.min(lo[k], b.positions[i + k]);
        hi[k] = Math.max(hi[k], b.positions[i + k]);
      }
  const tol = Math.max(0.02, 0.002 * (Number.isFinite(lo[0]) ? len(sub(hi, lo)) : 0));
  const vert = (i: number) => new Vector3(m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]);
  const tris: Triangle[] = [];
  for (let t = 0; t < m.triFace.length; t++)
    if (m.triFace[t] === face)
      tris.push(new Triangle(vert(m.indices[3 * t]), vert(m.indices[3 * t + 1]), vert(m.indices[3 * t + 2])));
  const at = new Vector3();
  const nearest = new Vector3();
  const near = (p: V3) => {
    at.set(p[0], p[1], p[2]);
    return tris.some((t) => t.closestPointToPoint(at, nearest).distanceTo(at) <= tol);
  };
  const out: number[] = [];
  m.edges.forEach((flat, i) => {
    const pts = edgePoints(flat);
    if (pts.length < 2) return;
    if (near(pts[0]) && near(pts[Math.floor(pts.length / 2)]) && near(pts[pts.length - 1])) out.push(i);
  });
  return out;
}
