// Joint-origin snapping on a body's display mesh: the frames a face, an edge or a corner offers, in
// the part's own coordinates, and finding a snapped origin again after the part was rebuilt.
import type { BodyMesh, FaceInfo } from '../../kernel/meshBlob';
import type { V3 } from '../../model/types';
import { add, cross, dot, len, normalize, scale, sub } from '../../lib/vec3';
import type { JointOrigin, SnapPos, SnapRef } from '../types/records';
import { faceVertices, topology, triangleCentroid, triangleNormal, type EdgeInfo, type Topology } from './topology';

export interface SnapFrame {
  o: V3;
  z: V3;
  x: V3;
  snap: SnapRef;
  label: string;
}

/** What is under the cursor on the part: a face, an edge, and the point, in part coordinates. */
export interface SnapHit {
  face?: number | null;
  edge?: number | null;
  point: V3;
}

const AXES: V3[] = [
  [1, 0, 0],
  [0, 1, 0],
  [0, 0, 1],
];

const r6 = (v: number) => {
  const r = Math.round(v * 1e6) / 1e6;
  return r === 0 ? 0 : r;
};
const round = (p: readonly number[]): V3 => [r6(p[0]), r6(p[1]), r6(p[2])];
const dist = (a: readonly number[], b: readonly number[]) => len(sub(a, b));
const without = (v: V3, n: V3): V3 => sub(v, scale(n, dot(v, n)));

/** An X direction for a frame with this Z: the first part axis not within about 18° of it, made square to Z. */
export function defaultX(z: readonly number[]): V3 {
  const n = normalize(z);
  for (const a of AXES) if (Math.abs(dot(a, n)) < 0.95) return normalize(without(a, n));
  return [1, 0, 0];
}

function frame(o: V3, z: V3, x: V3, snap: SnapRef, label: string): SnapFrame {
  return { o: round(o), z: round(z), x: round(x), snap, label };
}

/**
 * The centre of a planar face: the exact centre of a circle that bounds it when the face is round
 * (a piston crown, a washer), else the middle of its extents, so a plate with a hole is centred on the plate.
 */
export function planeCenter(mesh: BodyMesh, face: number, Z: V3, topo: Topology = topology(mesh)): V3 {
  const verts = faceVertices(mesh, topo, face);
  if (!verts.length) return mesh.faces[face]?.center ?? [0, 0, 0];
  const X = defaultX(Z);
  const Y = cross(Z, X);
  const p0 = verts[0];
  let u0 = 0,
    u1 = 0,
    v0 = 0,
    v1 = 0;
  for (const p of verts) {
    const d = sub(p, p0);
    const u = dot(d, X),
      v = dot(d, Y);
    u0 = Math.min(u0, u);
    u1 = Math.max(u1, u);
    v0 = Math.min(v0, v);
    v1 = Math.max(v1, v);
  }
  const box = add(p0, add(scale(X, (u0 + u1) / 2), scale(Y, (v0 + v1) / 2)));
  const half = Math.max(u1 - u0, v1 - v0) / 2;
  const round = topo.edges.find(
    (e) =>
      e.kind === 'circle' &&
      Math.abs(dot(e.normal!, Z)) >= 0.999 &&
      Math.abs(dot(sub(e.center!, p0), Z)) <= 1e-3 &&
      Math.abs(e.radius! - half) <= Math.max(1e-3, 0.02 * half) &&
      dist(e.center!, box) <= 0.05 * half,
  );
  return round ? round.center! : box;
}

/** The axis of a cylindrical face from its lowest to its highest vertex along the axis; null for any other face. */
export function cylinderAxis(
  mesh: BodyMesh,
  face: number,
  topo: Topology = topology(mesh),
): { d: V3; bottom: V3; top: V3 } | null {
  const f = mesh.faces[face];
  if (!f || f.type !== 'cylinder') return null;
  const verts = faceVertices(mesh, topo, face);
  if (!verts.length) return null;
  const d = normalize(f.dir);
  let t0 = Infinity,
    t1 = -Infinity;
  for (const p of verts) {
    const t = dot(sub(p, f.axisPt), d);
    t0 = Math.min(t0, t);
    t1 = Math.max(t1, t);
  }
  return { d, bottom: add(f.axisPt, scale(d, t0)), top: add(f.axisPt, scale(d, t1)) };
}

const isPlane = (f: FaceInfo | undefined): f is FaceInfo => f?.type === 'plane';

/** The normal of the face's triangle whose centroid is nearest the point; null when the face has none. */
function nearestTriangleNormal(mesh: BodyMesh, topo: Topology, face: number, p: V3): V3 | null {
  let best: V3 | null = null;
  let bestD = Infinity;
  for (const t of topo.faceTris[face] ?? []) {
    const d = dist(triangleCentroid(mesh, t), p);
    if (d >= bestD) continue;
    const n = triangleNormal(mesh, t);
    if (!n) continue;
    best = n;
    bestD = d;
  }
  return best;
}

function circleFrames(mesh: BodyMesh, topo: Topology, body: number, e: EdgeInfo, face: FaceInfo | undefined) {
  const c = e.center!,
    n = e.normal!;
  let Z: V3;
  if (isPlane(face) && Math.abs(dot(normalize(face.dir), n)) > 0.999) {
    Z = normalize(face.dir);
  } else {
    const holder = mesh.faces.find(
      (f) =>
        isPlane(f) &&
        Math.abs(dot(normalize(f.dir), n)) > 0.999 &&
        Math.abs(dot(sub(c, f.center), normalize(f.dir))) <= 1e-3,
    );
    Z = holder ? normalize(holder.dir) : dot(sub(c, topo.centroid), n) < -1e-9 ? scale(n, -1) : n;
  }
  const snap: SnapRef = { kind: 'circle', body, radius: e.radius };
  return [frame(c, Z, defaultX(Z), snap, `Circle centre Ø${(2 * e.radius!).toFixed(2)}`)];
}

function edgeFrames(topo: Topology, body: number, e: EdgeInfo, face: FaceInfo | undefined) {
  const d = normalize(sub(e.b, e.a));
  let Z: V3;
  if (isPlane(face) && Math.abs(dot(normalize(face.dir), d)) < 1e-3) {
    Z = normalize(face.dir);
  } else {
    Z = normalize(without(sub(e.mid, topo.centroid), d));
    if (len(Z) < 0.5) Z = defaultX(d);
  }
  const X = e.kind === 'line' ? d : defaultX(Z);
  const at: [V3, SnapPos, string][] = [
    [e.a, 'start', 'Edge end'],
    [e.mid, 'mid', 'Edge middle'],
    [e.b, 'end', 'Edge end'],
  ];
  return at.map(([o, pos, label]) => frame(o, Z, X, { kind: 'edgePoint', body, pos }, label));
}

/** The snap frames of the edge under the cursor, else of the face under it. */
export function candidates(mesh: BodyMesh, body: number, hit: SnapHit): SnapFrame[] {
  const topo = topology(mesh);
  const face = hit.face != null ? mesh.faces[hit.face] : undefined;
  const edge = hit.edge != null ? topo.edges[hit.edge] : undefined;
  if (edge && edge.points.length >= 2) {
    return edge.kind === 'circle' ? circleFrames(mesh, topo, body, edge, face) : edgeFrames(topo, body, edge, face);
  }
  if (!face || hit.face == null) return [];
  if (face.type === 'plane') {
    const Z = normalize(face.dir);
    return [frame(planeCenter(mesh, hit.face, Z, topo), Z, defaultX(Z), { kind: 'planeCenter', body }, 'Face centre')];
  }
  if (face.type === 'cylinder') {
    const axis = cylinderAxis(mesh, hit.face, topo);
    if (!axis) return [];
    const { d, bottom, top } = axis;
    const snap = (pos: SnapPos): SnapRef => ({ kind: 'cylAxis', body, pos, radius: face.radius });
    const down = scale(d, -1);
    return [
      frame(bottom, down, defaultX(down), snap('bottom'), 'Axis · end'),
      frame(scale(add(bottom, top), 0.5), d, defaultX(d), snap('middle'), 'Axis · middle'),
      frame(top, d, defaultX(d), snap('top'), 'Axis · end'),
    ];
  }
  const Z = nearestTriangleNormal(mesh, topo, hit.face, hit.point) ?? [0, 0, 1];
  return [
    frame(hit.point, Z, defaultX(Z), { kind: 'point', body }, 'Point on face'),
    frame(face.center, Z, defaultX(Z), { kind: 'faceCenter', body }, 'Face centre'),
  ];
}

/** A corner as a frame; its Z is the normal of the face under the cursor. */
export function vertexFrame(mesh: BodyMesh, body: number, corner: V3, face?: number | null): SnapFrame {
  const f = face != null ? mesh.faces[face] : undefined;
  let Z: V3 | null = null;
  if (isPlane(f)) Z = normalize(f.dir);
  else if (face != null) Z = nearestTriangleNormal(mesh, topology(mesh), face, corner);
  Z ??= [0, 0, 1];
  return frame(corner, Z, defaultX(Z), { kind: 'vertex', body }, 'Vertex');
}

interface Candidate {
  o: V3;
  z: V3;
  score: number;
}

function resnapCandidates(mesh: BodyMesh, topo: Topology, origin: JointOrigin, reach: number): Candidate[] {
  const snap = origin.snap!;
  const oldZ = normalize(origin.z);
  const oldX = normalize(origin.x);
  const from = (o: V3) => dist(o, origin.o);
  const radiusPenalty = (r: number | undefined) =>
    snap.radius != null && r != null && Math.abs(snap.radius - r) <= 1e-3 ? 0 : 0.25 * reach;
  const out: Candidate[] = [];
  switch (snap.kind) {
    case 'planeCenter':
      mesh.faces.forEach((f, i) => {
        const z = normalize(f.dir);
        if (f.type !== 'plane' || dot(z, oldZ) < 0.999) return;
        const o = planeCenter(mesh, i, z, topo);
        out.push({ o, z, score: from(o) });
      });
      break;
    case 'cylAxis':
      mesh.faces.forEach((f, i) => {
        const axis = f.type === 'cylinder' ? cylinderAxis(mesh, i, topo) : null;
        if (!axis || Math.abs(dot(axis.d, oldZ)) < 0.999) return;
        // "top" is the end that the old Z pointed to; a bottom origin's Z pointed to the other end
        const towards = snap.pos === 'bottom' ? -1 : 1;
        let { d, bottom, top } = axis;
        if (dot(d, oldZ) * towards < 0) [d, bottom, top] = [scale(d, -1), top, bottom];
        const o = snap.pos === 'bottom' ? bottom : snap.pos === 'top' ? top : scale(add(bottom, top), 0.5);
        out.push({ o, z: snap.pos === 'bottom' ? scale(d, -1) : d, score: from(o) + radiusPenalty(f.radius) });
      });
      break;
    case 'circle':
      for (const e of topo.edges) {
        if (e.kind !== 'circle' || Math.abs(dot(e.normal!, oldZ)) < 0.999) continue;
        const z = dot(e.normal!, oldZ) < 0 ? scale(e.normal!, -1) : e.normal!;
        out.push({ o: e.center!, z, score: from(e.center!) + radiusPenalty(e.radius) });
      }
      break;
    case 'edgePoint':
      for (const e of topo.edges) {
        if (e.kind !== 'line') continue;
        const d = normalize(sub(e.b, e.a));
        const along = dot(d, oldX);
        if (Math.abs(along) < 0.999) continue;
        const [a, b] = along < 0 ? [e.b, e.a] : [e.a, e.b];
        const o = snap.pos === 'start' ? a : snap.pos === 'end' ? b : scale(add(a, b), 0.5);
        out.push({ o, z: oldZ, score: from(o) });
      }
      break;
    case 'vertex':
      for (const e of topo.edges) for (const o of [e.a, e.b]) out.push({ o, z: oldZ, score: from(o) });
      break;
    case 'faceCenter':
      for (const f of mesh.faces) out.push({ o: f.center, z: oldZ, score: from(f.center) });
      break;
  }
  return out;
}

/**
 * The same kind of snap point on the rebuilt body, nearest the old origin within reach; null when
 * there is none (the origin then stays as it was) or the origin was a free point on a face.
 */
export function resnap(mesh: BodyMesh, origin: JointOrigin): JointOrigin | null {
  if (!origin.snap || origin.snap.kind === 'point') return null;
  const topo = topology(mesh);
  const reach = Math.max(25, topo.size);
  let best: Candidate | null = null;
  for (const c of resnapCandidates(mesh, topo, origin, reach)) {
    if (c.score < reach && (!best || c.score < best.score)) best = c;
  }
  if (!best) return null;
  const z = normalize(best.z);
  const kept = without(origin.x, z);
  const x = dot(kept, kept) < 1e-8 ? defaultX(z) : normalize(kept);
  return { ...origin, o: round(best.o), z: round(z), x: round(x) };
}
