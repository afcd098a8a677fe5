// Cutting sketch curves: trim the piece between the nearest crossings, split at a crossing, extend an end to
// the next curve.
import { dist } from './geom2';
import type { SkArc, SkLine, V2 } from './types';
import { type Hit, isCurve, type SketchOpsCore } from './opsCore';

export function trim(ops: SketchOpsCore, id: string, click: V2): boolean {
  return ops.attempt(() => {
    const e = ops.ent(id);
    if (!isCurve(e)) return false;
    const tc = ops.param(e, ops.closest(e, click));
    let xs: Hit[];
    if (e.kind === 'circle') {
      xs = [];
      for (const h of ops
        .hits(id)
        .map((h) => (h.t >= 2 * Math.PI - 1e-9 ? { ...h, t: 0 } : h))
        .sort((a, b) => a.t - b.t))
        if (!xs.length || h.t - xs[xs.length - 1].t > 1e-9) xs.push(h);
    } else xs = ops.innerHits(e);
    const lo = [...xs].reverse().find((h) => h.t < tc);
    const hi = xs.find((h) => h.t > tc);
    if (e.kind === 'circle') {
      if (xs.length < 2) {
        ops.removeEntity(id);
      } else {
        const from = hi ?? xs[0];
        const to = lo ?? xs[xs.length - 1];
        const arc: SkArc = {
          id: ops.ids('a'),
          kind: 'arc',
          c: e.c,
          p1: ops.cutAt(from.p, from.other),
          p2: ops.cutAt(to.p, to.other),
        };
        if (e.construction) arc.construction = true;
        ops.sk.entities[ops.sk.entities.indexOf(e)] = arc;
        ops.added.push(arc.id);
        for (const c of ops.sk.constraints) {
          c.refs = c.refs.map((r) => (r === id ? arc.id : r));
          if (c.kind === 'diameter' && c.refs[0] === arc.id) {
            c.kind = 'radius';
            if (c.value !== undefined) c.value /= 2;
            delete c.expr;
          }
        }
        ops.dropMeasures(arc.id);
      }
    } else if (!lo && !hi) {
      ops.removeEntity(id);
    } else if (!lo) {
      e.p1 = ops.cutAt(hi!.p, hi!.other);
    } else if (!hi) {
      e.p2 = ops.cutAt(lo.p, lo.other);
    } else {
      const end = ops.cutAt(lo.p, lo.other);
      cutInTwo(ops, e, end, ops.cutAt(hi.p, hi.other));
    }
    return finishCut(ops, id);
  });
}

/** The curve ends at `end`; a new piece runs from `start` to its old end. */
function cutInTwo(ops: SketchOpsCore, e: SkLine | SkArc, end: string, start: string): void {
  const oldEnd = e.p2;
  e.p2 = end;
  ops.newPiece(e, start, oldEnd);
}

function finishCut(ops: SketchOpsCore, id: string): true {
  ops.dropMeasures(id);
  ops.clean();
  return true;
}

export function split(ops: SketchOpsCore, id: string, click: V2): boolean {
  return ops.attempt(() => {
    const e = ops.ent(id);
    if (!e || (e.kind !== 'line' && e.kind !== 'arc')) return false;
    const tc = ops.param(e, ops.closest(e, click));
    const xs = ops.innerHits(e);
    if (!xs.length) return false;
    const h = xs.reduce((a, b) => (Math.abs(b.t - tc) < Math.abs(a.t - tc) ? b : a));
    const cut = ops.cutAt(h.p, h.other);
    cutInTwo(ops, e, cut, cut);
    return finishCut(ops, id);
  });
}

export function extend(ops: SketchOpsCore, id: string, click: V2): boolean {
  return ops.attempt(() => {
    const e = ops.ent(id);
    if (e?.kind !== 'line') return false;
    const atEnd = dist(click, ops.P(e.p2)) < dist(click, ops.P(e.p1));
    const xs = ops.hits(id, true);
    const h = atEnd ? xs.find((x) => x.t > 1 + 1e-6) : [...xs].reverse().find((x) => x.t < -1e-6);
    if (!h) return false;
    const cut = ops.cutAt(h.p, h.other);
    if (atEnd) e.p2 = cut;
    else e.p1 = cut;
    return finishCut(ops, id);
  });
}
