// Sketch corners: fillet arcs and chamfer lines between two curves meeting at a point.
import { add, cross, dist, dot, len, mul, sub, unit } from './geom2';
import type { SkArc, SkLine, V2 } from './types';
import { ORIGIN_ID } from './types';
import { type Corner, type SketchOpsCore, type Shape, meetOffsets } from './opsCore';

function corner(ops: SketchOpsCore, pointId: string): Corner | null {
  let lines = ops.sk.entities.filter((e): e is SkLine => e.kind === 'line' && (e.p1 === pointId || e.p2 === pointId));
  if (lines.length !== 2) lines = lines.filter((l) => !l.construction);
  if (lines.length !== 2) return null;
  const P = ops.P(pointId);
  const far = (l: SkLine) => ops.P(l.p1 === pointId ? l.p2 : l.p1);
  const [l1, l2] = lines;
  const L1 = dist(far(l1), P);
  const L2 = dist(far(l2), P);
  const u1 = unit(sub(far(l1), P));
  const u2 = unit(sub(far(l2), P));
  const theta = Math.acos(Math.max(-1, Math.min(1, dot(u1, u2))));
  if (theta < 1e-3 || Math.PI - theta < 1e-3) return null;
  return { P, l1, l2, u1, u2, theta, L1, L2 };
}

/** Replaces the corner of two lines by new ends at t1 and t2, keeping dimensions and anchors. */
function cutBack(ops: SketchOpsCore, k: Corner, cornerId: string, t1: V2, t2: V2): [string, string] {
  const { l1, l2, theta } = k;
  const sin = Math.sin(theta);
  const farId = (l: SkLine) => (l.p1 === cornerId ? l.p2 : l.p1);
  for (const c of ops.sk.constraints) {
    if (c.kind !== 'distance' || c.refs.length !== 1 || c.value === undefined || sin <= 0.05) continue;
    const [own, other] = c.refs[0] === l1.id ? [l1, l2] : c.refs[0] === l2.id ? [l2, l1] : [null, null];
    if (!own || !other) continue;
    c.refs = [farId(own), other.id];
    c.value *= sin;
    delete c.expr;
  }
  const n1 = ops.addPoint(t1);
  const n2 = ops.addPoint(t2);
  const ends: [SkLine, string, V2][] = [
    [l1, n1, k.u1],
    [l2, n2, k.u2],
  ];
  const position = (id: string): V2 | null => {
    const e = ops.ent(id);
    if (e && (e.kind === 'circle' || e.kind === 'arc')) return ops.P(e.c);
    return ops.sk.points.some((p) => p.id === id) ? ops.P(id) : null;
  };
  for (const c of ops.sk.constraints) {
    if (!(c.kind === 'distance' || c.kind === 'hDistance' || c.kind === 'vDistance') || c.value === undefined) continue;
    const at = c.refs.indexOf(cornerId);
    if (at < 0) continue;
    const otherId = c.refs[1 - at];
    const otherLine = ops.ent(otherId);
    let pick: [SkLine, string, V2];
    if (c.kind === 'hDistance') pick = Math.abs(k.u1[1]) >= Math.abs(k.u2[1]) ? ends[0] : ends[1];
    else if (c.kind === 'vDistance') pick = Math.abs(k.u1[0]) >= Math.abs(k.u2[0]) ? ends[0] : ends[1];
    else if (otherLine?.kind === 'line') {
      const d = unit(sub(ops.P(otherLine.p2), ops.P(otherLine.p1)));
      pick = Math.abs(dot(k.u1, d)) >= Math.abs(dot(k.u2, d)) ? ends[0] : ends[1];
    } else {
      const op = position(otherId);
      const d: V2 = op ? unit(sub(op, k.P)) : [1, 0];
      pick = Math.abs(dot(k.u1, d)) <= Math.abs(dot(k.u2, d)) ? ends[0] : ends[1];
    }
    const np = ops.P(pick[1]);
    c.refs[at] = pick[1];
    const s = c.s ?? 1;
    const first = at === 0 ? np : (position(c.refs[0]) ?? [0, 0]);
    const second = at === 1 ? np : (position(c.refs[1]) ?? [0, 0]);
    if (c.kind === 'hDistance') c.value = s * (second[0] - first[0]);
    else if (c.kind === 'vDistance') c.value = s * (second[1] - first[1]);
    else if (otherLine?.kind === 'line') {
      const a = ops.P(otherLine.p1);
      const b = ops.P(otherLine.p2);
      c.value = Math.abs(cross(sub(b, a), sub(np, a))) / (len(sub(b, a)) + 1e-12);
    } else c.value = dist(np, position(otherId) ?? [0, 0]);
    delete c.expr;
  }
  const corner = ops.sk.points.find((p) => p.id === cornerId);
  const anchors = new Set<string>();
  if (cornerId === ORIGIN_ID || corner?.fixed) anchors.add(cornerId);
  for (const c of ops.sk.constraints)
    if (c.kind === 'coincident' && c.refs.includes(cornerId))
      for (const r of c.refs) if (r !== cornerId) anchors.add(r);
  for (const [l, n] of ends) {
    if (l.p1 === cornerId) l.p1 = n;
    else l.p2 = n;
  }
  if (
    anchors.has(cornerId) &&
    cornerId !== ORIGIN_ID &&
    !ops.sk.entities.some((e) => e.kind === 'point' && e.p === cornerId)
  )
    ops.addEntity({ id: ops.ids('pt'), kind: 'point', p: cornerId, construction: true });
  for (const a of anchors) for (const l of [l1, l2]) ops.addConstraint('pointOnLine', [a, l.id]);
  return [n1, n2];
}

export function fillet(ops: SketchOpsCore, pointId: string, r: number): boolean {
  return ops.attempt(() => {
    if (!(r > 0)) return false;
    const k = corner(ops, pointId);
    if (k) {
      const dTan = r / Math.tan(k.theta / 2);
      if (dTan > k.L1 || dTan > k.L2) return false;
      const t1 = add(k.P, mul(k.u1, dTan));
      const t2 = add(k.P, mul(k.u2, dTan));
      const c = add(k.P, mul(unit(add(k.u1, k.u2)), r / Math.sin(k.theta / 2)));
      const [n1, n2] = cutBack(ops, k, pointId, t1, t2);
      const cid = ops.addPoint(c);
      const ccw = cross(sub(t1, c), sub(t2, c)) > 0;
      const arc: SkArc = { id: ops.ids('a'), kind: 'arc', c: cid, p1: ccw ? n1 : n2, p2: ccw ? n2 : n1 };
      ops.addEntity(arc);
      ops.addConstraint('tangent', [k.l1.id, arc.id]);
      ops.addConstraint('tangent', [k.l2.id, arc.id]);
      ops.addConstraint('radius', [arc.id], { value: r });
      ops.clean();
      return true;
    }
    return filletCurves(ops, pointId, r);
  });
}

function filletCurves(ops: SketchOpsCore, pointId: string, r: number): boolean {
  const P = ops.P(pointId);
  const endAt = (e: SkLine | SkArc): 'p1' | 'p2' | null =>
    e.p1 === pointId || dist(ops.P(e.p1), P) <= 1e-6
      ? 'p1'
      : e.p2 === pointId || dist(ops.P(e.p2), P) <= 1e-6
        ? 'p2'
        : null;
  let cs = ops.sk.entities.filter(
    (e): e is SkLine | SkArc => (e.kind === 'line' || e.kind === 'arc') && endAt(e) !== null,
  );
  if (cs.length !== 2) cs = cs.filter((e) => !e.construction);
  if (cs.length !== 2 || cs.every((e) => e.kind === 'line')) return false;
  for (const e of cs) e[endAt(e)!] = pointId;
  const offsets = (e: SkLine | SkArc): Shape[] => {
    if (e.kind === 'line') {
      const a = ops.P(e.p1);
      const b = ops.P(e.p2);
      const n = mul(unit([a[1] - b[1], b[0] - a[0]]), r);
      return [
        [add(a, n), add(b, n)],
        [sub(a, n), sub(b, n)],
      ].map((line) => ({ line: line as [V2, V2] }));
    }
    const c = ops.P(e.c);
    const R = ops.radius(e);
    return R - r > 1e-9
      ? [
          { c, R: R + r },
          { c, R: R - r },
        ]
      : [{ c, R: R + r }];
  };
  const touch = (e: SkLine | SkArc, X: V2): V2 | null => {
    if (e.kind === 'line') {
      const corner = ops.P(pointId);
      const farP = ops.P(e.p1 === pointId ? e.p2 : e.p1);
      const d = sub(farP, corner);
      const t = dot(sub(X, corner), d) / dot(d, d);
      return t > 1e-9 && t < 1 - 1e-9 ? add(corner, mul(d, t)) : null;
    }
    const c = ops.P(e.c);
    const p = add(c, mul(unit(sub(X, c)), ops.radius(e)));
    const t = ops.param(e, p);
    return t > 1e-9 && t < ops.span(e) - 1e-9 ? p : null;
  };
  let best: { X: V2; t: [V2, V2]; score: number } | null = null;
  for (const o1 of offsets(cs[0]))
    for (const o2 of offsets(cs[1]))
      for (const X of meetOffsets(o1, o2)) {
        const a = touch(cs[0], X);
        const b = touch(cs[1], X);
        if (!a || !b) continue;
        const score = dist(a, P) + dist(b, P);
        if (!best || score < best.score) best = { X, t: [a, b], score };
      }
  if (!best) return false;
  const { X, t } = best;
  const n = t.map((p) => ops.addPoint(p));
  const cid = ops.addPoint(X);
  cs.forEach((e, i) => (e[e.p1 === pointId ? 'p1' : 'p2'] = n[i]));
  for (const c of ops.sk.constraints)
    if (c.kind !== 'coincident') c.refs = c.refs.map((x) => (x === pointId ? n[0] : x));
  const ccw = cross(sub(t[0], X), sub(t[1], X)) > 0;
  const arc: SkArc = { id: ops.ids('a'), kind: 'arc', c: cid, p1: ccw ? n[0] : n[1], p2: ccw ? n[1] : n[0] };
  ops.addEntity(arc);
  for (const e of cs) {
    const extra = e.kind === 'arc' ? { s: Math.abs(dist(X, ops.P(e.c)) - (ops.radius(e) + r)) <= 1e-6 ? 1 : -1 } : {};
    ops.addConstraint('tangent', [e.id, arc.id], extra);
  }
  ops.addConstraint('radius', [arc.id], { value: r });
  ops.clean();
  return true;
}

export function chamfer(ops: SketchOpsCore, pointId: string, d1: number, d2 = d1, firstLine?: string): boolean {
  return ops.attempt(() => {
    let k = corner(ops, pointId);
    if (!k) return false;
    if (firstLine !== undefined && firstLine === k.l2.id)
      k = { ...k, l1: k.l2, l2: k.l1, u1: k.u2, u2: k.u1, L1: k.L2, L2: k.L1 };
    if (d1 <= 0 || d2 <= 0 || d1 > k.L1 + 1e-9 || d2 > k.L2 + 1e-9) return false;
    const [n1, n2] = cutBack(ops, k, pointId, add(k.P, mul(k.u1, d1)), add(k.P, mul(k.u2, d2)));
    ops.addEntity({ id: ops.ids('l'), kind: 'line', p1: n1, p2: n2 });
    ops.clean();
    return true;
  });
}
