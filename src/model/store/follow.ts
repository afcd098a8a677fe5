// Dependants that follow their references: sketch and work geometry on commit, model geometry after a rebuild.
import type {
  AxisRef,
  Feature,
  GeoSrc,
  HoleFeature,
  PlaneDef,
  SketchFeature,
  SubRef,
  V2,
  V3,
  WorkAxisFeature,
  WorkPlaneFeature,
} from '../types';
import type { SkEntity, SketchData } from '../../sketch/types';
import type { FeatureStatus, FollowedPick, RefGeometry } from '../../kernel/bundle';
import { finalizeSketch } from './finalize';
import { subRefsOf, withSubRefs } from '../storedPicks';
import { anglePlane, axisFromRefs, hingeError, offsetPlane, rebasePlane } from '../planes';
import { add, cross, dot, len, normalize, scale, sub } from '../../lib/vec3';

interface Line {
  origin: V3;
  dir: V3;
}

const MODEL_EL = new Set(['edge', 'face', 'vertex']);
export const isModelSrc = (src: GeoSrc | undefined): src is Extract<GeoSrc, { el: 'edge' | 'face' | 'vertex' }> =>
  !!src && MODEL_EL.has(src.el);

const dist = (a: V3, b: V3) => len(sub(a, b));

/** Picks come from float32 display meshes: only moves beyond these count. */
const SAME_DIR = 1e-8;
const SAME_POS = 1e-4;
const POINT_MOVE = 1e-9;
const AXIS_EQUAL = 1e-12;

export function sameLine(a: Line, b: Line): boolean {
  const da = normalize(a.dir);
  const db = normalize(b.dir);
  if (Math.abs(Math.abs(dot(da, db)) - 1) > SAME_DIR) return false;
  const off = sub(b.origin, a.origin);
  return len(sub(off, scale(da, dot(off, da)))) < SAME_POS;
}

export function samePlane(a: PlaneDef, b: PlaneDef): boolean {
  const na = normalize(a.normal);
  if (Math.abs(dot(na, normalize(b.normal)) - 1) > SAME_DIR) return false;
  return Math.abs(dot(sub(b.origin, a.origin), na)) < SAME_POS;
}

/** The new line, its direction turned to agree with the old one. */
function agree(old: Line, next: Line): Line {
  const d = normalize(next.dir);
  return { origin: next.origin, dir: dot(d, old.dir) < 0 ? scale(d, -1) : d };
}

/**
 * Re-solves a sketch whose points followed their sources. When its profiles cannot be found it keeps
 * the moved points with its old curves and profiles, as finishing it would: a commit or a rebuild
 * result must never be lost to a sketch that follows.
 */
function refinalize(f: SketchFeature, sk: SketchData): SketchFeature {
  try {
    return finalizeSketch(f, sk);
  } catch {
    return { ...f, sketch: sk };
  }
}

const differs = (a: V3, b: V3, tol: number) => a.some((v, i) => Math.abs(v - b[i]) > tol);

// ---------------------------------------------------------------- sketch planes

const yAxis = (p: PlaneDef): V3 => cross(p.normal, p.xDir);
const toSpace = (p: PlaneDef, q: V2): V3 => add(p.origin, add(scale(p.xDir, q[0]), scale(yAxis(p), q[1])));
const toPlane = (p: PlaneDef, q: V3): V2 => {
  const d = sub(q, p.origin);
  return [dot(d, p.xDir), dot(d, yAxis(p))];
};
const dist2 = (a: V2, b: V2) => Math.hypot(a[0] - b[0], a[1] - b[1]);

// ---------------------------------------------------------------- relink

type Geometry = { point: V3 } | { line: Line } | null;

function sourceGeometry(src: GeoSrc, byId: Map<string, Feature>): Geometry {
  if (src.el === 'sk3') {
    const f = byId.get(src.sketch);
    if (f?.type !== 'sketch3d') return null;
    if (src.vertex != null) return f.points[src.vertex] ? { point: f.points[src.vertex] } : null;
    if (src.seg != null) {
      const a = f.points[src.seg];
      const b = f.points[src.seg + 1];
      return a && b ? { line: { origin: a, dir: sub(b, a) } } : null;
    }
    return null;
  }
  if (src.el === 'sketchLine') {
    const f = byId.get(src.sketch);
    if (f?.type !== 'sketch') return null;
    const g = f.geom.find((c) => c.id === src.geom);
    if (!g?.a || !g.b) return null;
    const a = toSpace(f.plane, g.a);
    return { line: { origin: a, dir: sub(toSpace(f.plane, g.b), a) } };
  }
  if (src.el === 'workAxis') {
    const f = byId.get(src.id);
    return f?.type === 'workAxis' ? { line: { origin: f.origin, dir: f.dir } } : null;
  }
  if (src.el === 'workPoint') {
    const f = byId.get(src.id);
    return f?.type === 'workPoint' ? { point: f.point } : null;
  }
  return null;
}

function relinkAxis(f: WorkAxisFeature, byId: Map<string, Feature>): WorkAxisFeature {
  if (!f.refs?.length) return f;
  let moved = false;
  const refs = f.refs.map((r): AxisRef => {
    if (!r.src || isModelSrc(r.src)) return r;
    const g = sourceGeometry(r.src, byId);
    if (!g) return r;
    if (r.kind === 'point' && 'point' in g && dist(r.p, g.point) > POINT_MOVE) {
      moved = true;
      return { ...r, p: g.point };
    }
    if (r.kind === 'line' && 'line' in g && !sameLine(r, g.line)) {
      moved = true;
      return { ...r, ...agree(r, g.line) };
    }
    return r;
  });
  if (!moved) return f;
  const axis = axisFromRefs(refs);
  if (!axis || 'error' in axis) return f;
  return { ...f, refs, origin: axis.origin, dir: axis.dir };
}

function rebuildAngled(f: WorkPlaneFeature, axis: Line): WorkPlaneFeature | null {
  if (hingeError(f.base, axis)) return null;
  return { ...f, axis, plane: anglePlane(f.base, axis, f.angle ?? 45, f.offset) };
}

function relinkPlane(f: WorkPlaneFeature, byId: Map<string, Feature>): WorkPlaneFeature {
  if (f.method !== 'angle' || !f.axis) return f;
  if (f.axisSrc && !isModelSrc(f.axisSrc)) {
    const g = sourceGeometry(f.axisSrc, byId);
    if (g && 'line' in g && !sameLine(f.axis, g.line)) return rebuildAngled(f, agree(f.axis, g.line)) ?? f;
  }
  if (f.axisFrom) {
    const a = byId.get(f.axisFrom);
    if (
      a?.type === 'workAxis' &&
      (differs(a.origin, f.axis.origin, AXIS_EQUAL) || differs(a.dir, f.axis.dir, AXIS_EQUAL))
    ) {
      return rebuildAngled(f, { origin: a.origin, dir: a.dir }) ?? f;
    }
  }
  return f;
}

/** Moves projected 3D-sketch points and lines onto their source; null when nothing moved. */
function followSketch3d(f: SketchFeature, byId: Map<string, Feature>): SketchData | null {
  const targets = new Map<string, V2>();
  const at = (sketch: string, i: number): V3 | undefined => {
    const s = byId.get(sketch);
    return s?.type === 'sketch3d' ? s.points[i] : undefined;
  };
  for (const e of f.sketch.entities) {
    if (e.kind === 'line' && e.src3 && 'seg' in e.src3) {
      const a = at(e.src3.sketch, e.src3.seg);
      const b = at(e.src3.sketch, e.src3.seg + 1);
      if (a && b) {
        targets.set(e.p1, toPlane(f.plane, a));
        targets.set(e.p2, toPlane(f.plane, b));
      }
    } else if (e.kind === 'point' && e.src3 && 'vertex' in e.src3) {
      const p = at(e.src3.sketch, e.src3.vertex);
      if (p) targets.set(e.p, toPlane(f.plane, p));
    }
  }
  return movePoints(f.sketch, targets, new Map(), POINT_MOVE);
}

/** Writes new point positions and radii; null when none moved beyond the tolerance. */
function movePoints(
  sk: SketchData,
  targets: Map<string, V2>,
  radii: Map<string, number>,
  tol: number,
): SketchData | null {
  let moved = false;
  const points = sk.points.map((p) => {
    const t = targets.get(p.id);
    if (!t || p.id === 'o' || dist2([p.x, p.y], t) <= tol) return p;
    moved = true;
    return { ...p, x: t[0], y: t[1] };
  });
  const entities = sk.entities.map((e) => {
    const r = radii.get(e.id);
    if (e.kind !== 'circle' || r == null || Math.abs(e.r - r) <= tol) return e;
    moved = true;
    return { ...e, r };
  });
  return moved ? { ...sk, points, entities } : null;
}

/** The list with dependants moved onto their sketch and work sources, in one pass in list order. */
export function relink(features: Feature[]): Feature[] {
  const byId = new Map<string, Feature>();
  let changed = false;
  const out = features.map((f0) => {
    let f = f0;
    if (f.type === 'workAxis') f = relinkAxis(f, byId);
    else if (f.type === 'workPlane') f = relinkPlane(f, byId);
    else if (f.type === 'sketch') {
      if (f.onPlane) {
        const wp = byId.get(f.onPlane);
        if (wp?.type === 'workPlane') {
          const p = wp.plane;
          if (
            differs(p.origin, f.plane.origin, AXIS_EQUAL) ||
            differs(p.normal, f.plane.normal, AXIS_EQUAL) ||
            differs(p.xDir, f.plane.xDir, AXIS_EQUAL)
          ) {
            f = { ...f, plane: { origin: [...p.origin], xDir: [...p.xDir], normal: [...p.normal] } };
          }
        }
      }
      const sk = followSketch3d(f as SketchFeature, byId);
      if (sk) f = refinalize(f as SketchFeature, sk);
    }
    if (f !== f0) changed = true;
    byId.set(f.id, f);
    return f;
  });
  return changed ? out : features;
}

// ---------------------------------------------------------------- following the model

/** Pairs two ends with two new ends, keeping the pairing unless swapping is strictly shorter. */
function pairEnds(a: V2, b: V2, na: V2, nb: V2): [V2, V2] {
  return dist2(a, na) + dist2(b, nb) <= dist2(a, nb) + dist2(b, na) ? [na, nb] : [nb, na];
}

function followSketchModel(f: SketchFeature, refs: RefGeometry[]): SketchFeature {
  const pos = new Map(f.sketch.points.map((p) => [p.id, [p.x, p.y] as V2]));
  const targets = new Map<string, V2>();
  const radii = new Map<string, number>();
  const sources = new Map<string, V3>();
  const flat = (p: V3) => toPlane(f.plane, p);
  /** The curve's two ends, paired with the entity's end points as they were. */
  const ends = (e: { p1: string; p2: string }, from: V3, to: V3) => {
    const [na, nb] = [flat(from), flat(to)];
    const [ta, tb] = pairEnds(pos.get(e.p1) ?? na, pos.get(e.p2) ?? nb, na, nb);
    targets.set(e.p1, ta);
    targets.set(e.p2, tb);
  };
  let k = 0;
  for (const e of f.sketch.entities) {
    if (!('srcM' in e) || !e.srcM) continue;
    const r = refs[k++];
    if (!r) continue;
    if (e.kind === 'point') {
      if (e.srcM.at === 'center' && r.kind === 'circle') targets.set(e.p, flat(r.center));
      else if (e.srcM.at === 'mid' && r.kind === 'line') targets.set(e.p, flat(scale(add(r.from, r.to), 0.5)));
      else if (e.srcM.el === 'vertex' && r.kind === 'point') {
        targets.set(e.p, flat(r.point));
        sources.set(e.id, r.point);
      }
    } else if (e.kind === 'line' && r.kind === 'line') {
      ends(e, r.from, r.to);
      sources.set(e.id, scale(add(r.from, r.to), 0.5));
    } else if (e.kind === 'circle' && r.kind === 'circle') {
      targets.set(e.c, flat(r.center));
      radii.set(e.id, r.radius);
    } else if (e.kind === 'arc' && r.kind === 'circle') {
      targets.set(e.c, flat(r.center));
      ends(e, r.from, r.to);
    }
  }
  const moved = movePoints(f.sketch, targets, radii, SAME_POS);
  if (!moved) return f;
  const entities = moved.entities.map((e): SkEntity => {
    const p = sources.get(e.id);
    return p && 'srcM' in e && e.srcM ? ({ ...e, srcM: { ...e.srcM, p } } as SkEntity) : e;
  });
  return refinalize(f, { ...moved, entities });
}

function followAxisModel(f: WorkAxisFeature, refs: RefGeometry[]): WorkAxisFeature {
  if (!f.refs?.length) return f;
  let moved = false;
  const next = f.refs.map((ref, i): AxisRef => {
    const r = refs[i];
    if (!r || !isModelSrc(ref.src)) return ref;
    const src = ref.src;
    if (ref.kind === 'point' && r.kind === 'point') {
      const p = r.point;
      if (dist(ref.p, p) <= SAME_POS) return ref;
      moved = true;
      return { ...ref, p, src: { ...src, p } };
    }
    if (ref.kind === 'line' && (r.kind === 'line' || r.kind === 'circle' || r.kind === 'axis')) {
      // a straight edge, a circle's axis or a round face's axis
      const line = r.kind === 'circle' ? { origin: r.center, dir: r.axis } : { origin: r.origin, dir: r.dir };
      if (sameLine(ref, line)) return ref;
      moved = true;
      const turned = agree(ref, line);
      let s: GeoSrc = src;
      if (r.kind === 'line') {
        const d = normalize(turned.dir);
        const foot = add(turned.origin, scale(d, dot(sub(src.p, turned.origin), d)));
        s = { ...src, p: foot, d };
      }
      return { ...ref, ...turned, src: s };
    }
    if (ref.kind === 'plane' && r.kind === 'plane') {
      const target: PlaneDef = { origin: r.point, xDir: ref.plane.xDir, normal: r.normal };
      if (samePlane(ref.plane, target)) return ref;
      moved = true;
      const plane = rebasePlane(ref.plane, target.normal, target.origin);
      const onto = (q: V3) => sub(q, scale(plane.normal, dot(sub(q, plane.origin), plane.normal)));
      return { ...ref, plane, at: onto(ref.at), src: { ...src, p: onto(src.p) } };
    }
    return ref;
  });
  if (!moved) return f;
  const axis = axisFromRefs(next);
  if (!axis || 'error' in axis) return f;
  return { ...f, refs: next, origin: axis.origin, dir: axis.dir };
}

function followPlaneModel(f: WorkPlaneFeature, refs: RefGeometry[]): WorkPlaneFeature {
  let base = f.base;
  let baseSrc = f.baseSrc;
  let axis = f.axis;
  let axisSrc = f.axisSrc;
  let moved = false;
  const b = refs[0];
  if (b?.kind === 'plane' && isModelSrc(f.baseSrc)) {
    const target: PlaneDef = { origin: b.point, xDir: base.xDir, normal: b.normal };
    if (!samePlane(base, target)) {
      base = rebasePlane(base, target.normal, target.origin);
      const src = f.baseSrc;
      baseSrc = { ...src, p: sub(src.p, scale(base.normal, dot(sub(src.p, base.origin), base.normal))) };
      moved = true;
    }
  }
  const a = refs[1];
  if (a?.kind === 'line' && isModelSrc(f.axisSrc) && axis) {
    const line = { origin: a.origin, dir: a.dir };
    if (!sameLine(axis, line)) {
      axis = agree(axis, line);
      axisSrc = f.axisSrc;
      moved = true;
    }
  }
  if (!moved) return f;
  const next: WorkPlaneFeature = { ...f, base, baseSrc, axis, axisSrc };
  if (f.method === 'angle' && axis) {
    if (hingeError(base, axis)) return f;
    next.plane = anglePlane(base, axis, f.angle ?? 45, f.offset);
  } else if (f.method !== '3points') {
    next.plane = offsetPlane(base, f.offset);
  }
  return next;
}

/**
 * The name a pick keeps after an answer: the name of the element it resolved to, none when that element has none
 * (an empty text), and the stored one when the answer gives no name at all (an older kernel).
 */
const answeredName = (old: string | undefined, pick: FollowedPick) => (pick.name === undefined ? old : pick.name);

/** The body a pick lies on as the kernel answered: its place now and its key (the stored ones where it gave none). */
const answeredBody = (old: { body: number; bodyKey?: string }, pick: FollowedPick) => ({
  body: pick.body ?? old.body,
  bodyKey: pick.bodyKey ?? old.bodyKey,
});

/** A pick as the kernel resolved it: the name and the body, and the place and direction where they differ. */
function resolvedRef(old: SubRef, pick: FollowedPick): SubRef {
  const p = differs(old.p, pick.p, 0) ? pick.p : old.p;
  const d = pick.d && (!old.d || differs(old.d, pick.d, 0)) ? pick.d : old.d;
  const name = answeredName(old.name, pick) || undefined;
  const { body, bodyKey } = answeredBody(old, pick);
  if (p === old.p && d === old.d && name === old.name && body === old.body && bodyKey === old.bodyKey) return old;
  const { name: _stale, bodyKey: _key, ...rest } = old;
  const next: SubRef = { ...rest, body, p };
  if (bodyKey) next.bodyKey = bodyKey;
  if (d) next.d = d;
  if (name) next.name = name;
  return next;
}

function resolvedRefs(f: Feature, refs: readonly SubRef[], picks: FollowedPick[]): Feature {
  const next = [...refs];
  for (const pick of picks) if (pick.i < next.length) next[pick.i] = resolvedRef(next[pick.i], pick);
  return next.every((r, i) => r === refs[i]) ? f : withSubRefs(f, next);
}

function resolvedCentres(f: HoleFeature, picks: FollowedPick[]): HoleFeature {
  const positions = [...f.positions];
  const names = positions.map((_, i) => f.positionNames?.[i] ?? '');
  let changed = false;
  for (const pick of picks) {
    const { i, p } = pick;
    if (i >= positions.length) continue;
    if (differs(positions[i], p, 0)) {
      positions[i] = p;
      changed = true;
    }
    const name = answeredName(names[i], pick) ?? '';
    if (names[i] !== name) {
      names[i] = name;
      changed = true;
    }
  }
  if (!changed) return f;
  const { positionNames: _stale, ...rest } = f;
  return names.some((n) => n) ? { ...rest, positions, positionNames: names } : { ...rest, positions };
}

/**
 * A model source with the name of the element the kernel found it on (none where that element has none), and
 * its body's place and key.
 */
function named<T extends { name?: string; body: number; bodyKey?: string }>(src: T, pick: FollowedPick): T {
  const name = answeredName(src.name, pick) || undefined;
  const { body, bodyKey } = answeredBody(src, pick);
  if (name === src.name && body === src.body && bodyKey === src.bodyKey) return src;
  const { name: _stale, bodyKey: _key, ...rest } = src;
  return { ...rest, body, ...(bodyKey ? { bodyKey } : {}), ...(name ? { name } : {}) } as T;
}

/** A work reference with the name of the element the kernel found it on. */
function namedSrc(src: GeoSrc | undefined, pick: FollowedPick | undefined): GeoSrc | undefined {
  return pick && isModelSrc(src) ? named(src, pick) : src;
}

/**
 * A sketch's projected entities with the names of the edges they were found on: pick i is the i-th entity with a
 * model source, as the i-th of the sketch's `refs`.
 */
function resolvedSketchLinks(f: SketchFeature, picks: FollowedPick[]): SketchFeature {
  let k = 0;
  let changed = false;
  const entities = f.sketch.entities.map((e): SkEntity => {
    if (!('srcM' in e) || !e.srcM) return e;
    const pick = picks.find((p) => p.i === k);
    k++;
    const srcM = pick ? named(e.srcM, pick) : e.srcM;
    if (srcM === e.srcM) return e;
    changed = true;
    return { ...e, srcM } as SkEntity;
  });
  return changed ? { ...f, sketch: { ...f.sketch, entities } } : f;
}

/** A work plane's base and hinge (picks 0 and 1), or a work axis' references, with the names they resolved to. */
function resolvedWorkRefs(f: WorkPlaneFeature | WorkAxisFeature, picks: FollowedPick[]): Feature {
  const at = (i: number) => picks.find((p) => p.i === i);
  if (f.type === 'workPlane') {
    const baseSrc = namedSrc(f.baseSrc, at(0));
    const axisSrc = namedSrc(f.axisSrc, at(1));
    if (baseSrc === f.baseSrc && axisSrc === f.axisSrc) return f;
    return { ...f, ...(baseSrc ? { baseSrc } : {}), ...(axisSrc ? { axisSrc } : {}) };
  }
  const refs = f.refs?.map((r, i) => {
    const src = namedSrc(r.src, at(i));
    return src === r.src ? r : { ...r, src };
  });
  return refs && refs.some((r, i) => r !== f.refs![i]) ? { ...f, refs } : f;
}

/**
 * The features with each pick that the kernel resolved taking the name of the element it lies on (none where
 * that element has none), and its new place where the element moved, so the part opens the same on any kernel. Only ok features are touched:
 * a failed feature, and any pick without an entry, keep exactly what they stored, so undoing the change
 * that broke them brings them back. `skip` is a feature whose stored record is not what was rebuilt (the
 * draft of a command editing it). Null when nothing changed.
 */
export function followPicks(
  features: Feature[],
  statuses: readonly FeatureStatus[],
  skip?: string | null,
): Feature[] | null {
  const picksOf = new Map(
    statuses.filter((s) => s.ok && s.picks?.length && s.id !== skip).map((s) => [s.id, s.picks!]),
  );
  if (!picksOf.size) return null;
  let changed = false;
  const next = features.map((f): Feature => {
    const picks = picksOf.get(f.id);
    if (!picks) return f;
    const refs = subRefsOf(f);
    const g = refs
      ? resolvedRefs(f, refs, picks)
      : f.type === 'hole'
        ? resolvedCentres(f, picks)
        : f.type === 'workPlane' || f.type === 'workAxis'
          ? resolvedWorkRefs(f, picks)
          : f.type === 'sketch'
            ? resolvedSketchLinks(f, picks)
            : f;
    if (g !== f) changed = true;
    return g;
  });
  return changed ? next : null;
}

/**
 * Whether `after` holds what `before` holds, but for what a rebuild's answer (`statuses`, with the `skip` of
 * followPicks) resolved the picks to: their names, and their places where the elements moved. Storing those is
 * bookkeeping, not an edit, so a part that took nothing else still holds what was saved or opened.
 */
export function onlyPicksResolved(
  before: Feature[],
  after: Feature[],
  statuses: readonly FeatureStatus[] | undefined,
  skip?: string | null,
): boolean {
  const same = (a: Feature[], b: Feature[]) => a === b || JSON.stringify(a) === JSON.stringify(b);
  if (same(before, after)) return true;
  const resolved = statuses ? followPicks(before, statuses, skip) : null;
  return resolved !== null && same(resolved, after);
}

/** The list with dependants moved onto the kernel's re-found references, relinked; null when nothing moved. */
export function followModel(features: Feature[], statuses: FeatureStatus[]): Feature[] | null {
  const refsOf = new Map(statuses.filter((s) => s.refs).map((s) => [s.id, s.refs!]));
  if (!refsOf.size) return null;
  let changed = false;
  const next = features.map((f) => {
    const refs = refsOf.get(f.id);
    if (!refs) return f;
    const g =
      f.type === 'sketch'
        ? followSketchModel(f, refs)
        : f.type === 'workAxis'
          ? followAxisModel(f, refs)
          : f.type === 'workPlane'
            ? followPlaneModel(f, refs)
            : f;
    if (g !== f) changed = true;
    return g;
  });
  return changed ? relink(next) : null;
}
