// Where a click or the cursor lands in the open sketch: object snaps, points on curves, the part's edges in
// the plane, ortho, alignment and the grid; the constraints a snapped point carries; tangent inference.
import { add, circleCircle, cross, dist, dot, lineCircle, lineLine, mid, mul, sub, unit } from '../../sketch/geom2';
import { circum, fitCircle, SketchOps, tidy } from '../../sketch/ops';
import type { SketchData, SkEntity, V2, V3 } from '../../sketch/types';
import type { SnapOptions } from '../../model/store/state';
import type { Draft, MEdge, SnapRes, ToolPoint } from './framework';
import { entityDist, nearestEntity, pos, segDist } from './hits';
import { edgeSource } from './projection';

export interface SnapContext {
  tol: number;
  opts: SnapOptions;
  /** The point the cursor is measured from (ortho). */
  anchor?: V2 | null;
  edges?: readonly MEdge[];
  /** The grid step in sketch units. */
  gridStep?: number;
}

type Round = { c: V2; r: number };

/** A circle's or an arc's centre and radius. */
export function roundOf(sk: SketchData, e: SkEntity | undefined): Round | null {
  if (e?.kind === 'circle') return { c: pos(sk, e.c), r: Math.abs(e.r) };
  if (e?.kind === 'arc') return { c: pos(sk, e.c), r: dist(pos(sk, e.c), pos(sk, e.p1)) };
  return null;
}

/** The crossings of two lines, circles or arcs that lie on both actual curves (within 1e-6). */
export function crossings(sk: SketchData, a: SkEntity, b: SkEntity): V2[] {
  let cand: V2[] = [];
  const ra = roundOf(sk, a);
  const rb = roundOf(sk, b);
  if (a.kind === 'line' && b.kind === 'line') {
    const p1 = pos(sk, a.p1);
    const q1 = pos(sk, b.p1);
    const p = lineLine(p1, sub(pos(sk, a.p2), p1), q1, sub(pos(sk, b.p2), q1));
    if (p) cand = [p];
  } else if ((a.kind === 'line' && rb) || (b.kind === 'line' && ra)) {
    const L = (a.kind === 'line' ? a : b) as Extract<SkEntity, { kind: 'line' }>;
    const R = (ra ?? rb)!;
    const p1 = pos(sk, L.p1);
    const d = sub(pos(sk, L.p2), p1);
    if (dot(d, d) >= 1e-12) cand = lineCircle(p1, d, R.c, R.r);
  } else if (ra && rb) {
    if (dist(ra.c, rb.c) >= 1e-9) cand = circleCircle(ra.c, ra.r, rb.c, rb.r);
  }
  return cand.filter((p) => entityDist(sk, a, p) <= 1e-6 && entityDist(sk, b, p) <= 1e-6);
}

/** Snaps the cursor p: the first rule that finds something wins; null leaves the raw cursor. */
export function snapAt(sk: SketchData, p: V2, ctx: SnapContext): SnapRes | null {
  const { tol, opts } = ctx;
  const edges = ctx.edges ?? [];
  // 1. an existing point
  if (opts.endpoint) {
    let best: { id: string; d: number } | null = null;
    for (const q of sk.points) {
      const d = Math.hypot(q.x - p[0], q.y - p[1]);
      if (d <= tol && (!best || d < best.d)) best = { id: q.id, d };
    }
    if (best) return { p: pos(sk, best.id), id: best.id, kind: 'point' };
  }
  // 2. the nearest special point: a later candidate must be strictly nearer
  let best: { res: SnapRes; d: number } | null = null;
  const offer = (res: SnapRes) => {
    const d = dist(res.p, p);
    if (d <= tol && (!best || d < best.d)) best = { res, d };
  };
  for (const e of sk.entities) {
    if (opts.mid && e.kind === 'line') offer({ p: mid(pos(sk, e.p1), pos(sk, e.p2)), kind: 'mid', ents: [e.id] });
    if (opts.quad && e.kind === 'circle') {
      const c = pos(sk, e.c);
      const r = Math.abs(e.r);
      for (const q of [
        [c[0] + r, c[1]],
        [c[0], c[1] + r],
        [c[0] - r, c[1]],
        [c[0], c[1] - r],
      ] as V2[])
        offer({ p: q, kind: 'quad', ents: [e.id] });
    }
  }
  edges.forEach((m, i) => {
    if (!m.closed && opts.endpoint) {
      offer({ p: m.pts[0], kind: 'point', model: i });
      offer({ p: m.pts[m.pts.length - 1], kind: 'point', model: i });
    }
    if (m.centre) offer({ p: m.centre, kind: 'center', model: i });
    if (m.straight && opts.mid) offer({ p: mid(m.pts[0], m.pts[m.pts.length - 1]), kind: 'mid', model: i });
    if (m.closed && m.centre && m.r != null && opts.quad) {
      const c = m.centre;
      for (const q of [
        [c[0] + m.r, c[1]],
        [c[0], c[1] + m.r],
        [c[0] - m.r, c[1]],
        [c[0], c[1] - m.r],
      ] as V2[])
        offer({ p: q, kind: 'quad', model: i });
    }
  });
  if (opts.int) {
    const near = sk.entities.filter(
      (e) => (e.kind === 'line' || e.kind === 'circle' || e.kind === 'arc') && entityDist(sk, e, p) <= 2 * tol,
    );
    for (let i = 0; i < near.length; i++)
      for (let j = i + 1; j < near.length; j++)
        for (const q of crossings(sk, near[i], near[j])) offer({ p: q, kind: 'int', ents: [near[i].id, near[j].id] });
  }
  if (best) return (best as { res: SnapRes }).res;
  // 3. on a curve
  const on = nearestEntity(sk, p, tol, ['circle', 'arc']);
  if (on && on.d <= 0.8 * tol) {
    const R = roundOf(
      sk,
      sk.entities.find((e) => e.id === on.id),
    )!;
    const u = unit(sub(p, R.c));
    return { p: add(R.c, mul(u, R.r)), kind: 'on', ents: [on.id] };
  }
  let edgeBest: { res: SnapRes; d: number } | null = null;
  edges.forEach((m, i) => {
    let q: V2;
    if (m.closed && m.centre && m.r != null) q = add(m.centre, mul(unit(sub(p, m.centre)), m.r));
    else q = nearestOnPoly(p, m.pts);
    const d = dist(p, q);
    if (d <= 0.8 * tol && (!edgeBest || d < edgeBest.d)) edgeBest = { res: { p: q, kind: 'on', model: i }, d };
  });
  if (edgeBest) return (edgeBest as { res: SnapRes }).res;
  // 4. a free point held by ortho, alignment or the grid
  const q: V2 = [p[0], p[1]];
  let kind: SnapRes['kind'] | null = null;
  let fx = false;
  let fy = false;
  const guides: [V2, V2][] = [];
  if (opts.ortho && ctx.anchor) {
    const a = ctx.anchor;
    if (Math.abs(p[0] - a[0]) >= Math.abs(p[1] - a[1])) {
      q[1] = a[1];
      fy = true;
    } else {
      q[0] = a[0];
      fx = true;
    }
    kind = 'ortho';
  }
  if (opts.align) {
    let bx: { v: V2; d: number } | null = null;
    let by: { v: V2; d: number } | null = null;
    for (const s of sk.points) {
      const dx = Math.abs(s.x - q[0]);
      const dy = Math.abs(s.y - q[1]);
      if (!fx && dx <= 0.75 * tol && (!bx || dx < bx.d)) bx = { v: [s.x, s.y], d: dx };
      if (!fy && dy <= 0.75 * tol && (!by || dy < by.d)) by = { v: [s.x, s.y], d: dy };
    }
    if (bx) {
      q[0] = bx.v[0];
      fx = true;
    }
    if (by) {
      q[1] = by.v[1];
      fy = true;
    }
    if (bx) guides.push([bx.v, q]);
    if (by) guides.push([by.v, q]);
    if ((bx || by) && !kind) kind = 'align';
  }
  if (opts.grid && ctx.gridStep && ctx.gridStep > 0) {
    const g = ctx.gridStep;
    if (!fx) q[0] = Math.round(q[0] / g) * g;
    if (!fy) q[1] = Math.round(q[1] / g) * g;
    if (!kind) kind = 'grid';
  }
  if (!kind) return null;
  // guides end at the final position
  for (const gd of guides) gd[1] = [q[0], q[1]];
  return guides.length ? { p: q, kind, guides } : { p: q, kind };
}

export function nearestOnPoly(p: V2, pts: readonly V2[]): V2 {
  let best: V2 = pts[0];
  let bd = Infinity;
  for (let i = 0; i + 1 < pts.length; i++) {
    const a = pts[i];
    const d = sub(pts[i + 1], a);
    const l2 = dot(d, d);
    const t = l2 > 0 ? Math.max(0, Math.min(1, dot(sub(p, a), d) / l2)) : 0;
    const q = add(a, mul(d, t));
    const dd = dist(p, q);
    if (dd < bd) {
      bd = dd;
      best = q;
    }
  }
  return best;
}

// ---- the part's edges --------------------------------------------------------------------------

/**
 * The part's edge polylines that lie in the sketch plane, in sketch coordinates. `toSketch` maps a world
 * point into the plane's frame (x, y in the plane, z off it).
 */
export function modelEdges(
  bodies: readonly { edges: readonly V3[][]; hidden?: boolean }[],
  toSketch: (p: V3) => V3,
): MEdge[] {
  const out: MEdge[] = [];
  bodies.forEach((b, body) => {
    if (b.hidden) return;
    for (const poly of b.edges) {
      if (poly.length < 2) continue;
      const local = poly.map(toSketch);
      if (local.some((q) => Math.abs(q[2]) > 2e-3)) continue;
      const pts = local.map((q): V2 => [q[0], q[1]]);
      const n = pts.length;
      const closed = n > 3 && dist(pts[0], pts[n - 1]) <= 1e-4;
      const chordDir = unit(sub(pts[n - 1], pts[0]));
      const straight =
        !closed && dist(pts[0], pts[n - 1]) > 0 && pts.every((q) => Math.abs(cross(chordDir, sub(q, pts[0]))) <= 1e-4);
      const edge: MEdge = { pts, closed, straight, src: edgeSource(body, poly), ends3: [poly[0], poly[n - 1]] };
      if (!straight && n >= 4) {
        const c0 = circum(pts[0], pts[Math.floor(n / 3)], pts[Math.floor((2 * n) / 3)]);
        if (c0) {
          const c = fitCircle(pts, c0);
          const r = pts.reduce((s, q) => s + dist(q, c), 0) / n;
          if (pts.every((q) => Math.abs(dist(q, c) - r) <= Math.max(1e-3, r * 1e-3))) {
            edge.centre = [tidy(c[0]), tidy(c[1])];
            edge.r = tidy(r);
          }
        }
      }
      out.push(edge);
    }
  });
  return out;
}

// ---- the point of a click ----------------------------------------------------------------------

/**
 * The part's point at a snap on a part edge: a corner, centre or middle becomes a fixed point with a
 * linked point entity; a snap on the edge projects the edge once and puts a free point on it. Null when
 * the projection fails.
 */
export function modelPoint(d: Draft, snap: SnapRes, edges: readonly MEdge[]): string | null {
  const m = snap.model != null ? edges[snap.model] : undefined;
  if (!m) return null;
  const sk = d.sk;
  if (snap.kind !== 'on') {
    const p: V2 = [tidy(snap.p[0]), tidy(snap.p[1])];
    const near = sk.points.find((q) => Math.hypot(q.x - p[0], q.y - p[1]) <= 1e-5);
    if (near) return near.id;
    const id = d.addPoint(p, true);
    if (snap.kind === 'point') {
      const end = dist(p, m.pts[0]) <= dist(p, m.pts[m.pts.length - 1]) ? m.ends3[0] : m.ends3[1];
      d.add({ kind: 'point', p: id, srcM: { el: 'vertex', body: m.src.body, p: end } }, 'pt');
    } else if (snap.kind === 'center') {
      d.add({ kind: 'point', p: id, center: true, srcM: { ...m.src, at: 'center' } }, 'pt');
    } else if (snap.kind === 'mid') {
      d.add({ kind: 'point', p: id, srcM: { ...m.src, at: 'mid' } }, 'pt');
    } else {
      d.add({ kind: 'point', p: id }, 'pt');
    }
    return id;
  }
  const curve = projectedCurve(d, m);
  if (!curve) return null;
  const id = d.addPoint(snap.p);
  const e = sk.entities.find((x) => x.id === curve)!;
  d.con(e.kind === 'line' ? 'pointOnLine' : 'pointOnCircle', [id, curve]);
  return id;
}

/** The sketch curve standing for a part edge: an earlier projection of it, else a new one. */
function projectedCurve(d: Draft, m: MEdge): string | null {
  const sk = d.sk;
  const P = (id: string) => pos(sk, id);
  const a = m.pts[0];
  const b = m.pts[m.pts.length - 1];
  const same = (p: V2, q: V2) => dist(p, q) <= 1e-4;
  for (const e of sk.entities) {
    if (m.straight && e.kind === 'line') {
      const p = P(e.p1);
      const q = P(e.p2);
      if ((same(p, a) && same(q, b)) || (same(p, b) && same(q, a))) return e.id;
    }
    if (m.centre && m.r != null && m.closed && e.kind === 'circle') {
      if (same(P(e.c), m.centre) && Math.abs(Math.abs(e.r) - m.r) <= 1e-4) return e.id;
    }
    if (m.centre && !m.closed && e.kind === 'arc') {
      const p = P(e.p1);
      const q = P(e.p2);
      if (same(P(e.c), m.centre) && ((same(p, a) && same(q, b)) || (same(p, b) && same(q, a)))) return e.id;
    }
  }
  const ops = new SketchOps(sk, (prefix) => d.id(prefix));
  if (!ops.project(m.pts, m.centre ?? null, m.closed ? (m.r ?? null) : null)) return null;
  const made = ops.added.map((id) => ops.ent(id)!).filter((e) => e.kind !== 'point');
  if (!made.length) return null;
  // take the projection's records into the draft, each new curve linked to the edge
  const known = new Set(sk.points.map((p) => p.id));
  for (const p of ops.sk.points) if (!known.has(p.id)) sk.points.push(p);
  const have = new Set(sk.entities.map((e) => e.id));
  for (const e of ops.sk.entities) {
    if (have.has(e.id)) continue;
    const linked = e.kind === 'point' ? { ...e, srcM: { ...m.src, at: 'center' as const } } : { ...e, srcM: m.src };
    sk.entities.push(linked as SkEntity);
    d.created.push(e.id);
  }
  return made[0].id;
}

/**
 * A corner, centre or straight edge's middle of the part lying exactly at p, as the snap that would have
 * found it: a position reached by the grid, a typed value or another snap still takes the part's point.
 */
function partPointAt(p: V2, edges: readonly MEdge[]): SnapRes | null {
  const at = (q: V2) => Math.abs(tidy(q[0]) - p[0]) <= 1e-9 && Math.abs(tidy(q[1]) - p[1]) <= 1e-9;
  for (let i = 0; i < edges.length; i++) {
    const m = edges[i];
    const ends = m.closed ? [] : [m.pts[0], m.pts[m.pts.length - 1]];
    for (const q of ends) if (at(q)) return { p: q, kind: 'point', model: i };
    if (m.centre && at(m.centre)) return { p: m.centre, kind: 'center', model: i };
    const middle = m.straight ? mid(m.pts[0], m.pts[m.pts.length - 1]) : null;
    if (middle && at(middle)) return { p: middle, kind: 'mid', model: i };
  }
  return null;
}

/** The resolved point of a click into a draft: see `Draft.point`. */
export function resolvePoint(d: Draft, at: ToolPoint, edges: readonly MEdge[], tol: number): string {
  const snap = at.snap;
  const sk = d.sk;
  if (snap?.id && sk.points.some((q) => q.id === snap.id)) return snap.id;
  const part = snap && snap.model != null && dist(snap.p, at.p) <= 1e-9 ? snap : partPointAt(at.p, edges);
  if (part) {
    const id = modelPoint(d, part, edges);
    if (id) return id;
  }
  const id = d.addPoint(at.p);
  if (snap?.ents?.length && dist(snap.p, at.p) <= 1e-9) {
    if (snap.kind === 'mid') d.con('midpoint', [id, snap.ents[0]]);
    else
      for (const eid of snap.ents) {
        const e = sk.entities.find((x) => x.id === eid);
        if (e?.kind === 'line') d.con('pointOnLine', [id, eid]);
        else if (e?.kind === 'circle' || e?.kind === 'arc') d.con('pointOnCircle', [id, eid]);
      }
    return id;
  }
  const under = nearestEntity(sk, at.p, tol, ['line', 'circle', 'arc']);
  if (under) {
    const e = sk.entities.find((x) => x.id === under.id)!;
    // the new point itself is not on anything yet; only curves it really lies near count
    d.con(e.kind === 'line' ? 'pointOnLine' : 'pointOnCircle', [id, e.id]);
  }
  return id;
}

// ---- tangent inference -------------------------------------------------------------------------

export interface TangentEnd {
  end: V2;
  curve: string;
  at: 'start' | 'end';
}

/** The line tool's tangent inference from the chain's end a towards the cursor. */
export function lineTangent(sk: SketchData, aId: string, cursor: V2, tol: number): TangentEnd | null {
  const a = pos(sk, aId);
  // ending on a circle or arc where the line from a touches it
  const near = nearestEntity(sk, cursor, tol, ['circle', 'arc']);
  if (near) {
    const R = roundOf(
      sk,
      sk.entities.find((e) => e.id === near.id),
    )!;
    const d = dist(a, R.c);
    if (d > 1.0001 * R.r) {
      const base = Math.atan2(a[1] - R.c[1], a[0] - R.c[0]);
      const off = Math.acos(R.r / d);
      const touches = [base + off, base - off].map((t): V2 => [R.c[0] + R.r * Math.cos(t), R.c[1] + R.r * Math.sin(t)]);
      const t = dist(touches[0], cursor) <= dist(touches[1], cursor) ? touches[0] : touches[1];
      if (
        dist(t, cursor) <= 1.2 * tol &&
        entityDist(
          sk,
          sk.entities.find((e) => e.id === near.id)!,
          t,
        ) <= 1e-6
      )
        return { end: t, curve: near.id, at: 'end' };
    }
  }
  // leaving a circle or arc that a lies on, along its tangent
  let best: { end: V2; curve: string; off: number } | null = null;
  for (const e of sk.entities) {
    if (e.kind !== 'circle' && e.kind !== 'arc') continue;
    const onIt =
      (e.kind === 'arc' && (e.p1 === aId || e.p2 === aId)) ||
      sk.constraints.some((c) => c.kind === 'pointOnCircle' && c.refs[0] === aId && c.refs[1] === e.id);
    if (!onIt) continue;
    const R = roundOf(sk, e)!;
    if (Math.abs(dist(a, R.c) - R.r) > Math.max(1e-3, R.r * 1e-3)) continue;
    const radial = unit(sub(a, R.c));
    const t: V2 = [-radial[1], radial[0]];
    const v = sub(cursor, a);
    const s = dot(v, t);
    const off = Math.abs(dot(v, radial));
    if (Math.abs(s) >= 2 * tol && off < 0.9 * tol && off <= Math.abs(s) * Math.tan((8 * Math.PI) / 180)) {
      if (!best || off < best.off) best = { end: add(a, mul(t, s)), curve: e.id, off };
    }
  }
  return best ? { end: best.end, curve: best.curve, at: 'start' } : null;
}

/** The common tangent of two circles whose touch points lie nearest the press and release points. */
export function commonTangent(c1: Round, c2: Round, press: V2, release: V2): [V2, V2] | null {
  const D = sub(c2.c, c1.c);
  const d2 = dot(D, D);
  if (d2 < 1e-12) return null;
  let best: { pair: [V2, V2]; s: number } | null = null;
  for (const r2 of [c2.r, -c2.r]) {
    const dr = c1.r - r2;
    const q = d2 - dr * dr;
    if (q < 0) continue;
    const sq = Math.sqrt(q);
    for (const h of [1, -1]) {
      const n: V2 = [(dr * D[0] - h * D[1] * sq) / d2, (dr * D[1] + h * D[0] * sq) / d2];
      const pair: [V2, V2] = [add(c1.c, mul(n, c1.r)), add(c2.c, mul(n, r2))];
      const s = dist(press, pair[0]) + dist(release, pair[1]);
      if (!best || s < best.s) best = { pair, s };
    }
  }
  return best?.pair ?? null;
}

/** The touch points of the tangents from p to a circle (none from inside). */
export function tangentPoints(R: Round, p: V2): V2[] {
  const d = dist(p, R.c);
  if (d <= 1.0001 * R.r) return [];
  const base = Math.atan2(p[1] - R.c[1], p[0] - R.c[0]);
  const off = Math.acos(R.r / d);
  return [base + off, base - off].map((t): V2 => [R.c[0] + R.r * Math.cos(t), R.c[1] + R.r * Math.sin(t)]);
}

export { segDist };
