// Picks turned into references by point and direction, the lookups that find them again on the display
// meshes, and the display-mesh tests behind them (straight edge, circular edge, the thread of a cylinder).
import type { BodyMesh } from '../../kernel/meshBlob';
import type { AxisRef, Feature, GeoSrc, SketchFeature, SubRef, V3, LenUnit } from '../../model/types';
import { planeFromFace } from '../../model/planes';
import { add, cross, dot, len, normalize, scale, sub } from '../../lib/vec3';
import { defaultStandard, designation, nearestThread, seriesKey, threadClasses } from '../../model/threads';
import type { ThreadStandard } from '../../model/threads';
import type { Hit } from '../geom/pickRules';
import { closestOnTriangle } from '../geom/faces';

/** A straight line: a point on it and its direction (not necessarily unit). */
export interface Line {
  origin: V3;
  dir: V3;
}

/** What the reference functions read: the pick bodies and the features above the end-of-part marker. */
export interface RefContext {
  bodies: readonly BodyMesh[];
  features: readonly Feature[];
}

const pointAt = (poly: ArrayLike<number>, i: number): V3 => [poly[3 * i], poly[3 * i + 1], poly[3 * i + 2]];
const count = (poly: ArrayLike<number>): number => Math.floor(poly.length / 3);

/** Normalised, except that a zero vector stays as it is. */
const unit = (v: V3): V3 => (len(v) > 0 ? normalize(v) : v);

/** The polyline as a straight line from its first to its last point, or null when it bends or closes. */
export function straightLine(poly: ArrayLike<number>): Line | null {
  const n = count(poly);
  if (n < 2) return null;
  const a = pointAt(poly, 0);
  const dir = sub(pointAt(poly, n - 1), a);
  const l = len(dir);
  if (l < 1e-9) return null;
  const u = scale(dir, 1 / l);
  for (let i = 1; i < n - 1; i++) {
    const ap = sub(pointAt(poly, i), a);
    if (len(sub(ap, scale(u, dot(ap, u)))) > 1e-3) return null;
  }
  return { origin: a, dir };
}

/** The circle through a polyline's points (centre and unit normal), or null when they are not on one. */
export function circleOfEdge(poly: ArrayLike<number>): { c: V3; n: V3 } | null {
  const n = count(poly);
  if (n < 4) return null;
  const a = pointAt(poly, 0);
  const u = sub(pointAt(poly, Math.floor(n / 3)), a);
  const v = sub(pointAt(poly, Math.floor((2 * n) / 3)), a);
  const w = cross(u, v);
  const w2 = dot(w, w);
  if (w2 < 1e-12) return null;
  const c = add(a, scale(add(scale(cross(w, u), dot(v, v)), scale(cross(v, w), dot(u, u))), 1 / (2 * w2)));
  const r = len(sub(c, a));
  const tol = Math.max(1e-3, 2e-3 * r);
  for (let i = 0; i < n; i++) if (Math.abs(len(sub(pointAt(poly, i), c)) - r) > tol) return null;
  return { c, n: normalize(w) };
}

const sketchOf = (features: readonly Feature[], id: string | undefined) =>
  features.find((f): f is SketchFeature => f.type === 'sketch' && f.id === id);

const sketch3dOf = (features: readonly Feature[], id: string | undefined) =>
  features.find((f) => f.type === 'sketch3d' && f.id === id) as Extract<Feature, { type: 'sketch3d' }> | undefined;

/** A point of a sketch plane's 2D frame in model coordinates. */
export function fromSketch(sk: SketchFeature, p: readonly [number, number]): V3 {
  const { origin, xDir, normal } = sk.plane;
  return add(origin, add(scale(xDir, p[0]), scale(cross(normal, xDir), p[1])));
}

/** A 3D sketch hit on a point (not on a segment) carries the point's index in its label. */
export function sketch3dVertex(hit: Hit): number | null {
  const m = hit.kind === 'sketch3d' ? /^vertex:(\d+)$/.exec(hit.label ?? '') : null;
  return m ? Number(m[1]) : null;
}

function edgeOf(bodies: readonly BodyMesh[], hit: Hit): Float32Array | undefined {
  return hit.body == null || hit.index == null ? undefined : bodies[hit.body]?.edges[hit.index];
}

function faceOf(bodies: readonly BodyMesh[], hit: Hit) {
  return hit.body == null || hit.index == null ? undefined : bodies[hit.body]?.faces[hit.index];
}

/** The straight line a hit stands for: a work axis, a 3D sketch segment, a straight edge or a sketch line. */
export function lineOfHit(hit: Hit, ctx: RefContext): Line | null {
  switch (hit.kind) {
    case 'workAxis':
      return hit.axis ?? null;
    case 'sketch3d': {
      if (sketch3dVertex(hit) != null || hit.index == null) return null;
      const pts = sketch3dOf(ctx.features, hit.sketch)?.points;
      if (!pts || hit.index + 1 >= pts.length) return null;
      return { origin: pts[hit.index], dir: sub(pts[hit.index + 1], pts[hit.index]) };
    }
    case 'edge': {
      const poly = edgeOf(ctx.bodies, hit);
      return poly ? straightLine(poly) : null;
    }
    case 'sketchLine': {
      const sk = sketchOf(ctx.features, hit.sketch);
      const g = sk?.geom.find((x) => x.id === hit.geom);
      if (!sk || !g || g.k !== 'line' || !g.a || !g.b) return null;
      const a = fromSketch(sk, g.a);
      return { origin: a, dir: sub(fromSketch(sk, g.b), a) };
    }
    default:
      return null;
  }
}

/** Where a line hit came from, so the core (or the store) can find it again. */
export function lineSrc(hit: Hit, ctx: RefContext): GeoSrc | undefined {
  if (hit.kind === 'workAxis' && hit.sketch) return { el: 'workAxis', id: hit.sketch };
  if (hit.kind === 'sketchLine' && hit.sketch && hit.geom)
    return { el: 'sketchLine', sketch: hit.sketch, geom: hit.geom };
  if (hit.kind === 'sketch3d' && hit.sketch && hit.index != null)
    return { el: 'sk3', sketch: hit.sketch, seg: hit.index };
  if (hit.kind === 'edge' && hit.body != null) {
    const line = lineOfHit(hit, ctx);
    return { el: 'edge', body: hit.body, p: hit.point, ...(line ? { d: unit(line.dir) } : {}) };
  }
  return undefined;
}

/** The reference a feature keeps of a picked edge or face: the point, and a direction that tells it apart. */
export function refOf(hit: Hit, bodies: readonly BodyMesh[]): SubRef {
  const ref: SubRef = { body: hit.body ?? 0, p: hit.point };
  if (hit.kind === 'edge') {
    const poly = edgeOf(bodies, hit);
    const line = poly ? straightLine(poly) : null;
    if (line) return { ...ref, d: unit(line.dir) };
    const circle = poly ? circleOfEdge(poly) : null;
    if (circle) return { ...ref, d: circle.n };
    return ref;
  }
  if (hit.kind === 'face') {
    const face = faceOf(bodies, hit);
    if (face?.type === 'cylinder') return { ...ref, d: unit(face.dir) };
    if (face?.type === 'plane' || hit.normal) return { ...ref, d: unit(hit.normal ?? face!.dir) };
  }
  return ref;
}

const SAME_POINT = 1e-5;
const near = (a: V3, b: V3) => len(sub(a, b)) <= SAME_POINT;

/** Where a picked point came from: a work point, a 3D sketch point or a body's vertex. */
export function pointSrc(v: V3, ctx: RefContext): GeoSrc | undefined {
  for (const f of ctx.features) if (f.type === 'workPoint' && near(f.point, v)) return { el: 'workPoint', id: f.id };
  for (const f of ctx.features) {
    if (f.type !== 'sketch3d') continue;
    const i = f.points.findIndex((p) => near(p, v));
    if (i >= 0) return { el: 'sk3', sketch: f.id, vertex: i };
  }
  for (let b = 0; b < ctx.bodies.length; b++) {
    for (const poly of ctx.bodies[b].edges) {
      const n = count(poly);
      if (n >= 2 && (near(pointAt(poly, 0), v) || near(pointAt(poly, n - 1), v)))
        return { el: 'vertex', body: b, p: v };
    }
  }
  return undefined;
}

/** What a pick means for a work axis: a point, a line or a plane, with where it came from; null when nothing. */
export function axisRefOfHit(hit: Hit, ctx: RefContext): AxisRef | null {
  const withSrc = <T extends AxisRef>(r: T, src: GeoSrc | undefined): T => (src ? { ...r, src } : r);
  if (hit.kind === 'point') return withSrc({ kind: 'point', p: hit.point }, pointSrc(hit.point, ctx));
  const vertex = sketch3dVertex(hit);
  if (vertex != null) return { kind: 'point', p: hit.point, src: { el: 'sk3', sketch: hit.sketch!, vertex } };
  if (hit.kind === 'plane' && hit.plane) return { kind: 'plane', plane: hit.plane, at: hit.point };
  if (hit.kind === 'face') {
    const face = faceOf(ctx.bodies, hit);
    const body = hit.body ?? 0;
    if (face?.type === 'cylinder') {
      const dir = unit(face.dir);
      return {
        kind: 'line',
        origin: face.axisPt,
        dir,
        what: 'axis of the round face',
        src: { el: 'face', body, p: hit.point, d: dir },
      };
    }
    const normal = hit.normal ?? (face?.type === 'plane' ? face.dir : undefined);
    if (!normal) return null;
    const d = unit(normal);
    return {
      kind: 'plane',
      plane: planeFromFace(hit.point, d),
      at: hit.point,
      src: { el: 'face', body, p: hit.point, d },
    };
  }
  if (hit.kind === 'edge') {
    const poly = edgeOf(ctx.bodies, hit);
    const body = hit.body ?? 0;
    const line = poly ? straightLine(poly) : null;
    if (line) {
      const d = unit(line.dir);
      return { kind: 'line', ...line, what: 'on the edge', src: { el: 'edge', body, p: hit.point, d } };
    }
    const circle = poly ? circleOfEdge(poly) : null;
    if (circle) {
      return {
        kind: 'line',
        origin: circle.c,
        dir: circle.n,
        what: "through the circle's centre",
        src: { el: 'edge', body, p: hit.point, d: circle.n },
      };
    }
    return null;
  }
  if (hit.kind === 'workAxis' || hit.kind === 'sketch3d' || hit.kind === 'sketchLine') {
    const line = lineOfHit(hit, ctx);
    if (!line) return null;
    const what = hit.kind === 'workAxis' ? 'along the work axis' : 'on the line';
    return withSrc({ kind: 'line', ...line, what }, lineSrc(hit, ctx));
  }
  return null;
}

/** Within this distance a stored reference point still finds its edge or face. */
export const FIND_AGAIN = 0.5;

/** The edge of the reference's body nearest its point, or -1 when none lies within half a millimetre. */
export function nearestEdge(bodies: readonly BodyMesh[], ref: SubRef): number {
  const body = bodies[ref.body];
  if (!body) return -1;
  const [px, py, pz] = ref.p;
  let best = -1;
  let bestD = FIND_AGAIN * FIND_AGAIN;
  body.edges.forEach((poly, e) => {
    for (let i = 0; i + 5 < poly.length; i += 3) {
      const ax = poly[i];
      const ay = poly[i + 1];
      const az = poly[i + 2];
      const ux = poly[i + 3] - ax;
      const uy = poly[i + 4] - ay;
      const uz = poly[i + 5] - az;
      const uu = ux * ux + uy * uy + uz * uz;
      let t = uu > 0 ? ((px - ax) * ux + (py - ay) * uy + (pz - az) * uz) / uu : 0;
      t = Math.min(1, Math.max(0, t));
      const dx = ax + ux * t - px;
      const dy = ay + uy * t - py;
      const dz = az + uz * t - pz;
      const d = dx * dx + dy * dy + dz * dz;
      if (d < bestD) {
        bestD = d;
        best = e;
      }
    }
  });
  return best;
}

/** The face of the reference's body nearest its point, or -1 when none lies within half a millimetre. */
export function nearestFace(bodies: readonly BodyMesh[], ref: SubRef): number {
  const body = bodies[ref.body];
  if (!body) return -1;
  const { positions: pos, indices, triFace } = body;
  const p = ref.p;
  let best = -1;
  let bestD = FIND_AGAIN * FIND_AGAIN;
  for (let t = 0; 3 * t + 2 < indices.length; t++) {
    const a = 3 * indices[3 * t];
    const b = 3 * indices[3 * t + 1];
    const c = 3 * indices[3 * t + 2];
    // a triangle whose box lies farther than the best distance cannot be nearer: skip the exact test
    const r = Math.sqrt(bestD);
    let skip = false;
    for (let k = 0; k < 3 && !skip; k++) {
      const lo = Math.min(pos[a + k], pos[b + k], pos[c + k]);
      const hi = Math.max(pos[a + k], pos[b + k], pos[c + k]);
      skip = p[k] < lo - r || p[k] > hi + r;
    }
    if (skip) continue;
    const q = closestOnTriangle(
      p,
      [pos[a], pos[a + 1], pos[a + 2]],
      [pos[b], pos[b + 1], pos[b + 2]],
      [pos[c], pos[c + 1], pos[c + 2]],
    );
    const d = (q[0] - p[0]) ** 2 + (q[1] - p[1]) ** 2 + (q[2] - p[2]) ** 2;
    if (d < bestD) {
      bestD = d;
      best = triFace[t];
    }
  }
  return best;
}

/** A thread picked on a cylindrical face: where it starts, its axis and size, and the nearest standard thread. */
export interface PickedThread {
  origin: V3;
  axis: V3;
  radius: number;
  length: number;
  external: boolean;
  pitch: number;
  standard: ThreadStandard;
  size: string;
  series: string;
  cls: string;
  designation: string;
}

/** The thread of a cylindrical face, sized from the document unit's standard; null for another face. */
export function threadFromFace(
  bodies: readonly BodyMesh[],
  body: number,
  face: number,
  unitOrStandard: LenUnit | ThreadStandard,
): PickedThread | null {
  const mesh = bodies[body];
  const info = mesh?.faces[face];
  if (!mesh || !info || info.type !== 'cylinder') return null;
  const standard: ThreadStandard =
    unitOrStandard === 'mm' || unitOrStandard === 'in' ? defaultStandard(unitOrStandard) : unitOrStandard;
  const o = info.axisPt;
  const d = unit(info.dir);
  const { positions: pos, indices, triFace } = mesh;
  let lo = Infinity;
  let hi = -Infinity;
  let first = -1;
  for (let t = 0; 3 * t + 2 < indices.length; t++) {
    if (triFace[t] !== face) continue;
    if (first < 0) first = indices[3 * t];
    for (let k = 0; k < 3; k++) {
      const v = 3 * indices[3 * t + k];
      const s = (pos[v] - o[0]) * d[0] + (pos[v + 1] - o[1]) * d[1] + (pos[v + 2] - o[2]) * d[2];
      if (s < lo) lo = s;
      if (s > hi) hi = s;
    }
  }
  if (first < 0) return null;
  const v: V3 = [pos[3 * first], pos[3 * first + 1], pos[3 * first + 2]];
  const n: V3 = [mesh.normals[3 * first], mesh.normals[3 * first + 1], mesh.normals[3 * first + 2]];
  const ov = sub(v, o);
  const radial = sub(ov, scale(d, dot(ov, d)));
  const external = dot(n, radial) > 0;
  const radius = info.radius;
  const spec = nearestThread(standard, 2 * radius, external);
  const cls = threadClasses(standard, external)[0];
  return {
    origin: add(o, scale(d, lo)),
    axis: d,
    radius,
    length: hi - lo,
    external,
    pitch: spec.pitch,
    standard,
    size: spec.size,
    series: seriesKey(spec),
    cls,
    designation: designation(spec, cls),
  };
}
