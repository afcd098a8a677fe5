// What the form view picks: vertices, edges and faces under a screen point, the contents of a selection box,
// the loops a double-click selects, and the manipulator's axes. Pure: the view hands in its projection, its
// rays and the preview mesh, so every rule runs without WebGL.
import type { V3 } from '../../model/types';
import {
  add,
  cross,
  dot,
  ek,
  faceNormal,
  len,
  norm,
  sub,
  edgeLoop,
  faceLoop,
  allEdges,
  type Cage,
  type Selection,
} from '../cage';
import { noSel } from '../cage';
import type { SelFilter } from '../store';

/** A picked cage item. */
export type Pick = { kind: 'v'; v: number } | { kind: 'e'; k: string } | { kind: 'f'; f: number };

export interface Ray {
  origin: V3;
  /** Unit direction. */
  dir: V3;
}

/** The preview mesh as picking reads it. */
export interface PickMesh {
  positions: ArrayLike<number>;
  indices: ArrayLike<number>;
  tri2face: ArrayLike<number>;
}

/** The view's geometry in host pixels. */
export interface ViewGeom {
  toScreen(p: V3): { x: number; y: number };
  ray(x: number, y: number): Ray;
}

export const VERTEX_PX = 10;
export const EDGE_PX = 7;

/** The first hit of a ray on the mesh: its distance along the ray and the triangle; null on a miss. */
export function rayHit(mesh: PickMesh | null, ray: Ray): { t: number; tri: number } | null {
  if (!mesh) return null;
  const P = mesh.positions;
  const I = mesh.indices;
  const [ox, oy, oz] = ray.origin;
  const [dx, dy, dz] = ray.dir;
  let best: { t: number; tri: number } | null = null;
  for (let k = 0; k < I.length; k += 3) {
    const a = I[k] * 3;
    const b = I[k + 1] * 3;
    const c = I[k + 2] * 3;
    const e1x = P[b] - P[a];
    const e1y = P[b + 1] - P[a + 1];
    const e1z = P[b + 2] - P[a + 2];
    const e2x = P[c] - P[a];
    const e2y = P[c + 1] - P[a + 1];
    const e2z = P[c + 2] - P[a + 2];
    const px = dy * e2z - dz * e2y;
    const py = dz * e2x - dx * e2z;
    const pz = dx * e2y - dy * e2x;
    const det = e1x * px + e1y * py + e1z * pz;
    if (Math.abs(det) < 1e-12) continue;
    const inv = 1 / det;
    const tx = ox - P[a];
    const ty = oy - P[a + 1];
    const tz = oz - P[a + 2];
    const u = (tx * px + ty * py + tz * pz) * inv;
    if (u < 0 || u > 1) continue;
    const qx = ty * e1z - tz * e1y;
    const qy = tz * e1x - tx * e1z;
    const qz = tx * e1y - ty * e1x;
    const v = (dx * qx + dy * qy + dz * qz) * inv;
    if (v < 0 || u + v > 1) continue;
    const t = (e2x * qx + e2y * qy + e2z * qz) * inv;
    if (t > 0 && (!best || t < best.t)) best = { t, tri: k / 3 };
  }
  return best;
}

/** The diagonal of the mesh's bounding box; 100 without a mesh. */
export function meshDiagonal(mesh: PickMesh | null): number {
  const P = mesh?.positions;
  if (!P || !P.length) return 100;
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < P.length; i++) {
    lo[i % 3] = Math.min(lo[i % 3], P[i]);
    hi[i % 3] = Math.max(hi[i % 3], P[i]);
  }
  return Math.hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

/** The picking context of one redraw: the cage, its preview mesh and the view. */
export class CagePicker {
  private readonly slack: number;

  constructor(
    readonly cage: Cage,
    readonly mesh: PickMesh | null,
    readonly view: ViewGeom,
  ) {
    this.slack = 0.02 * meshDiagonal(mesh);
  }

  /** A point hidden behind the preview surface is not visible. */
  visible(p: V3): boolean {
    const s = this.view.toScreen(p);
    const ray = this.view.ray(s.x, s.y);
    const hit = rayHit(this.mesh, ray);
    return !hit || hit.t >= dot(sub(p, ray.origin), ray.dir) - this.slack;
  }

  /** The vertices some face uses. */
  usedVerts(): number[] {
    const used = new Set<number>();
    for (const f of this.cage.faces) for (const v of f) if (v >= 0 && v < this.cage.verts.length) used.add(v);
    return [...used].sort((a, b) => a - b);
  }

  /** The item under a screen point, by the filter's rules. */
  pickAt(x: number, y: number, filter: SelFilter): Pick | null {
    const c = this.cage;
    if (!c.faces.length) return null;
    if (filter === 'all' || filter === 'vertex') {
      let best: { v: number; d: number } | null = null;
      for (const v of this.usedVerts()) {
        const s = this.view.toScreen(c.verts[v]);
        const d = Math.hypot(s.x - x, s.y - y);
        if (d <= VERTEX_PX && (!best || d < best.d) && this.visible(c.verts[v])) best = { v, d };
      }
      if (best) return { kind: 'v', v: best.v };
      if (filter === 'vertex') return null;
    }
    if (filter === 'all' || filter === 'edge') {
      let best: { k: string; d: number } | null = null;
      for (const k of allEdges(c)) {
        const [a, b] = k.split(',').map(Number);
        const near = nearestOnSegment(this.view, c.verts[a], c.verts[b], x, y);
        if (near.d <= EDGE_PX && (!best || near.d < best.d) && this.visible(near.p)) best = { k, d: near.d };
      }
      if (best) return { kind: 'e', k: best.k };
      if (filter === 'edge') return null;
    }
    const hit = rayHit(this.mesh, this.view.ray(x, y));
    if (!hit) return null;
    return { kind: 'f', f: this.mesh!.tri2face[hit.tri] };
  }

  /** The selection a pick makes under a filter; the body filter takes every face. */
  selectionOf(p: Pick | null, filter: SelFilter): Selection {
    if (!p) return noSel();
    if (filter === 'body') return { ...noSel(), faces: this.cage.faces.map((_, i) => i) };
    if (p.kind === 'v') return { ...noSel(), verts: [p.v] };
    if (p.kind === 'e') return { ...noSel(), edges: [p.k] };
    return { ...noSel(), faces: [p.f] };
  }

  /** What a selection box holds: the visible used vertices inside it, as the filter reads them. */
  boxSelect(r: { x0: number; y0: number; x1: number; y1: number }, filter: SelFilter): Selection {
    const [xa, xb] = [Math.min(r.x0, r.x1), Math.max(r.x0, r.x1)];
    const [ya, yb] = [Math.min(r.y0, r.y1), Math.max(r.y0, r.y1)];
    const inside = new Set(
      this.usedVerts().filter((v) => {
        const s = this.view.toScreen(this.cage.verts[v]);
        return s.x >= xa && s.x <= xb && s.y >= ya && s.y <= yb && this.visible(this.cage.verts[v]);
      }),
    );
    if (filter === 'edge') {
      return {
        ...noSel(),
        edges: allEdges(this.cage).filter((k) => k.split(',').every((v) => inside.has(Number(v)))),
      };
    }
    if (filter === 'face' || filter === 'body') {
      const faces: number[] = [];
      this.cage.faces.forEach((f, i) => {
        if (f.every((v) => inside.has(v))) faces.push(i);
      });
      return { ...noSel(), faces };
    }
    return { ...noSel(), verts: [...inside] };
  }

  /** A double-click: an edge's loop, or the loop of faces through the face's side nearest the cursor. */
  loopAt(x: number, y: number, filter: SelFilter): Selection | null {
    const p = this.pickAt(x, y, filter);
    if (p?.kind === 'e') return { ...noSel(), edges: edgeLoop(this.cage, p.k) };
    if (p?.kind !== 'f') return null;
    const f = this.cage.faces[p.f];
    let near: { k: string; d: number } | null = null;
    f.forEach((a, i) => {
      const b = f[(i + 1) % f.length];
      const m = this.view.toScreen(mid(this.cage.verts[a], this.cage.verts[b]));
      const d = Math.hypot(m.x - x, m.y - y);
      if (!near || d < near.d) near = { k: ek(a, b), d };
    });
    return { ...noSel(), faces: faceLoop(this.cage, p.f, (near as { k: string } | null)?.k) };
  }
}

const mid = (a: V3, b: V3): V3 => [(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2];

/** The point of a segment nearest to a screen point, measured on screen. */
function nearestOnSegment(view: ViewGeom, a: V3, b: V3, x: number, y: number): { p: V3; d: number } {
  const sa = view.toScreen(a);
  const sb = view.toScreen(b);
  const dx = sb.x - sa.x;
  const dy = sb.y - sa.y;
  const l2 = dx * dx + dy * dy;
  const t = l2 < 1e-12 ? 0 : Math.min(1, Math.max(0, ((x - sa.x) * dx + (y - sa.y) * dy) / l2));
  const p = add(a, sub(b, a).map((c) => c * t) as V3);
  return { p, d: Math.hypot(sa.x + t * dx - x, sa.y + t * dy - y) };
}

const WORLD: [V3, V3, V3] = [
  [1, 0, 0],
  [0, 1, 0],
  [0, 0, 1],
];

/** The manipulator's axes: along the picked faces' normal with "auto", else the world's. */
export function manipAxes(cage: Cage, sel: Selection, space: 'auto' | 'world'): [V3, V3, V3] {
  if (space !== 'auto' || !sel.faces.length) return WORLD;
  const sum = sel.faces.reduce<V3>((s, f) => add(s, faceNormal(cage, f)), [0, 0, 0]);
  if (len(sum) <= 1e-9) return WORLD;
  const z = norm(sum);
  const x = norm(cross(Math.abs(z[2]) < 0.9 ? [0, 0, 1] : [0, 1, 0], z));
  return [x, cross(z, x), z];
}
