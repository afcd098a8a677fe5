// Offsetting a chain of sketch curves at an even distance, with the copies joined at their corners.
import { add, dist, dot, lineLine, mid, mul, sub, unit } from './geom2';
import { arcPoints, signedArea } from './sampling';
import type { SkArc, SkLine, V2 } from './types';
import { isCurve, type SketchOpsCore } from './opsCore';

/**
 * Offset copies at distance d, positive away from the selection. For a selection that closes into a loop the
 * side comes from the loop's turning sense, so concave corners move the same way as the rest of the outline.
 */
export function offset(ops: SketchOpsCore, ids: string[], d: number): boolean {
  return ops.attempt(() => {
    const curves = ids.map((i) => ops.ent(i)).filter(isCurve);
    if (!curves.length) return false;
    const centres: V2[] = [];
    for (const e of curves)
      if (e.kind === 'line') centres.push(ops.P(e.p1), ops.P(e.p2));
      else centres.push(ops.P(e.c));
    const cen = mul(centres.reduce(add, [0, 0] as V2), 1 / centres.length);
    const loopSide = loopSides(
      ops,
      curves.filter((e): e is SkLine | SkArc => e.kind !== 'circle'),
    );
    const proposals = new Map<string, { p: V2; line?: [V2, V2] }[]>();
    const propose = (id: string, p: V2, line?: [V2, V2]) => {
      if (!proposals.has(id)) proposals.set(id, []);
      proposals.get(id)!.push({ p, line });
    };
    const radii = new Map<string, number>();
    for (const e of curves) {
      if (e.kind === 'line') {
        const a = ops.P(e.p1);
        const b = ops.P(e.p2);
        let n = unit([a[1] - b[1], b[0] - a[0]]);
        const side = loopSide.get(e.id);
        if (side !== undefined ? side < 0 : dot(n, sub(mid(a, b), cen)) < 0) n = mul(n, -1);
        const a2 = add(a, mul(n, d));
        const b2 = add(b, mul(n, d));
        propose(e.p1, a2, [a2, b2]);
        propose(e.p2, b2, [a2, b2]);
      } else {
        const c = ops.P(e.c);
        const side = loopSide.get(e.id);
        const grows =
          side !== undefined
            ? side > 0
            : e.kind === 'circle' ||
              dist(c, cen) <= 1e-9 ||
              dot(sub(mid(ops.P(e.p1), ops.P(e.p2)), c), sub(c, cen)) >= -1e-9;
        const r = ops.radius(e) + (grows ? d : -d);
        if (r <= 0) return false;
        radii.set(e.id, r);
        if (e.kind === 'arc') for (const id of [e.p1, e.p2]) propose(id, add(c, mul(unit(sub(ops.P(id), c)), r)));
      }
    }
    const moved = new Map<string, string>();
    for (const [id, ps] of proposals) {
      let p = mul(
        ps.reduce((s, q) => add(s, q.p), [0, 0] as V2),
        1 / ps.length,
      );
      if (ps.length === 2 && ps[0].line && ps[1].line) {
        const [a, b] = ps[0].line;
        const [c, e] = ps[1].line;
        p = lineLine(a, sub(b, a), c, sub(e, c)) ?? p;
      }
      moved.set(id, ops.addPoint(p));
    }
    for (const e of curves) {
      const construction = e.construction ? { construction: true } : {};
      if (e.kind === 'line')
        ops.addEntity({
          id: ops.ids('l'),
          kind: 'line',
          p1: moved.get(e.p1)!,
          p2: moved.get(e.p2)!,
          ...construction,
        });
      else if (e.kind === 'arc')
        ops.addEntity({
          id: ops.ids('a'),
          kind: 'arc',
          c: e.c,
          p1: moved.get(e.p1)!,
          p2: moved.get(e.p2)!,
          ...construction,
        });
      else ops.addEntity({ id: ops.ids('ci'), kind: 'circle', c: e.c, r: radii.get(e.id)!, ...construction });
    }
    return true;
  });
}

/**
 * For lines and arcs that form closed loops through shared points: +1 when a positive offset moves the curve
 * to the left of its own direction (line) or away from its centre (arc), −1 for the other side.
 */
function loopSides(ops: SketchOpsCore, curves: (SkLine | SkArc)[]): Map<string, number> {
  const out = new Map<string, number>();
  const at = new Map<string, (SkLine | SkArc)[]>();
  for (const e of curves) for (const p of [e.p1, e.p2]) at.set(p, [...(at.get(p) ?? []), e]);
  const done = new Set<string>();
  for (const start of curves) {
    if (done.has(start.id)) continue;
    // Walk the chain from start; it is a loop only when every point on it joins exactly two curves.
    const walk: { e: SkLine | SkArc; fwd: boolean }[] = [];
    let cur: SkLine | SkArc = start;
    let fwd = true;
    let closed = false;
    for (;;) {
      walk.push({ e: cur, fwd });
      done.add(cur.id);
      const endPt: string = fwd ? cur.p2 : cur.p1;
      const there: (SkLine | SkArc)[] = at.get(endPt)!;
      if (there.length !== 2) break;
      const next: SkLine | SkArc = there[0] === cur ? there[1] : there[0];
      if (next === start) {
        closed = endPt === (walk[0].fwd ? start.p1 : start.p2);
        break;
      }
      if (done.has(next.id)) break;
      fwd = next.p1 === endPt;
      cur = next;
    }
    if (!closed || walk.length < 2) continue;
    const poly: V2[] = [];
    for (const { e, fwd: f } of walk) {
      const pts = e.kind === 'line' ? [ops.P(e.p1), ops.P(e.p2)] : arcPoints(ops.P(e.c), ops.P(e.p1), ops.P(e.p2), 24);
      poly.push(...(f ? pts : pts.reverse()).slice(0, -1));
    }
    const o = Math.sign(signedArea(poly)) || 1;
    for (const { e, fwd: f } of walk) {
      const s = o * (f ? 1 : -1);
      // Outward is to the right of a counter-clockwise walk: for a line that is the left of p1→p2 when s < 0,
      // for an arc it is away from the centre when s > 0.
      out.set(e.id, e.kind === 'line' ? -s : s);
    }
  }
  return out;
}
