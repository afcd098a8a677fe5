// Sketch modify operations on a private copy: trim, split, extend, offset, fillet, chamfer, transforms, projection.
// The cutting, offset and corner families live in their own files; transforms and projection are here.
import { add, cross, dist, dot, mul, sub, unit } from './geom2';
import type { ConstraintKind, SkEntity, V2 } from './types';
import { ORIGIN_ID } from './types';
import { type TransformOptions, TIE_KINDS, tidy, tidy2, circum, fitCircle, SketchOpsCore, pointIdsOf } from './opsCore';
import * as cut from './opsCut';
import * as offsets from './opsOffset';
import * as corners from './opsCorner';

export { circum, fitCircle, pointIdsOf, tidy, type Hit, type TransformOptions } from './opsCore';

export class SketchOps extends SketchOpsCore {
  /** Removes the piece of a curve between the crossings nearest the click. */
  trim(id: string, click: V2): boolean {
    return cut.trim(this, id, click);
  }

  /** Cuts a curve in two at the crossing nearest the click. */
  split(id: string, click: V2): boolean {
    return cut.split(this, id, click);
  }

  /** Lengthens a curve's end nearest the click to the next curve it meets. */
  extend(id: string, click: V2): boolean {
    return cut.extend(this, id, click);
  }

  /** Copies of the curves at an even distance. */
  offset(ids: string[], d: number): boolean {
    return offsets.offset(this, ids, d);
  }

  /** Rounds the corner at a point with an arc of radius r. */
  fillet(pointId: string, r: number): boolean {
    return corners.fillet(this, pointId, r);
  }

  /** Cuts the corner at a point with a line. */
  chamfer(pointId: string, d1: number, d2 = d1, firstLine?: string): boolean {
    return corners.chamfer(this, pointId, d1, d2, firstLine);
  }

  transform(ids: string[], f: (p: V2) => V2, options: TransformOptions = {}): boolean {
    return this.attempt(() => {
      const { copy = false, rot = 0, scale = 1, mirror = false } = options;
      const ents = ids.map((i) => this.ent(i)).filter((e): e is SkEntity => !!e);
      const pts = [...new Set(ents.flatMap(pointIdsOf))];
      const map = new Map<string, string>();
      for (const id of pts) {
        const q = this.sk.points.find((p) => p.id === id);
        if (!q) continue;
        const to = f([q.x, q.y]);
        if (copy) map.set(id, this.addPoint(to));
        else {
          map.set(id, id);
          if (id !== ORIGIN_ID && !q.fixed) [q.x, q.y] = to;
        }
      }
      const m = (id: string) => map.get(id) ?? id;
      const entMap = new Map<string, string>();
      for (const e of ents) {
        const n = structuredClone(e);
        if (copy) n.id = this.ids('e');
        switch (n.kind) {
          case 'line':
            [n.p1, n.p2] = [m(n.p1), m(n.p2)];
            break;
          case 'circle':
            n.c = m(n.c);
            n.r *= scale;
            break;
          case 'arc':
            n.c = m(n.c);
            [n.p1, n.p2] = mirror ? [m(n.p2), m(n.p1)] : [m(n.p1), m(n.p2)];
            break;
          case 'point':
          case 'text':
            n.p = m(n.p);
            if (n.kind === 'text') n.size *= scale;
            break;
          case 'ellipse':
            n.c = m(n.c);
            n.r1 *= scale;
            n.r2 *= scale;
            n.rot = mirror ? -n.rot + 2 * rot : n.rot + rot;
            break;
          case 'spline': {
            const before = n.pts.map((id) => this.P(id));
            n.pts = n.pts.map(m);
            // A handle is a derivative along chord length, which a uniform scale leaves as it is: only the map's
            // turn and mirror apply to it.
            if (n.tangents)
              n.tangents = n.tangents.map((t, i) =>
                t ? mul(sub(f(add(before[i], t)), f(before[i])), 1 / scale) : null,
              );
            break;
          }
        }
        if (copy) {
          this.addEntity(n);
          entMap.set(e.id, n.id);
        } else this.sk.entities[this.sk.entities.findIndex((x) => x.id === e.id)] = n;
      }
      if (copy) this.tieCopies(ents, map, entMap, options);
      else {
        const touched = new Set([...ents.map((e) => e.id), ...pts]);
        const sized: ConstraintKind[] = ['distance', 'radius', 'diameter', 'hDistance', 'vDistance'];
        const movable = new Set(
          pts.filter((id) => id !== ORIGIN_ID && !this.sk.points.find((p) => p.id === id)?.fixed),
        );
        this.sk.constraints = this.sk.constraints.filter(
          (c) =>
            !(scale !== 1 && sized.includes(c.kind) && c.refs.some((r) => touched.has(r))) &&
            !(c.kind === 'fix' && movable.has(c.refs[0])),
        );
      }
      return true;
    });
  }

  private tieCopies(
    ents: SkEntity[],
    pointMap: Map<string, string>,
    entMap: Map<string, string>,
    o: TransformOptions,
  ): void {
    const rot = o.rot ?? 0;
    if (o.mirrorLine) {
      for (const [src, cp] of pointMap) this.addConstraint('symmetric', [src, cp, o.mirrorLine]);
      return;
    }
    if ((o.scale ?? 1) !== 1) return;
    for (const e of ents)
      if (e.kind === 'circle' || e.kind === 'arc' || (e.kind === 'line' && !e.construction))
        this.addConstraint('equal', [e.id, entMap.get(e.id)!]);
    const quarter = Math.abs(Math.sin(2 * rot)) < 1e-9;
    const swap = Math.abs(Math.sin(rot)) > 0.5;
    const mapRef = (r: string) => entMap.get(r) ?? pointMap.get(r);
    for (const c of this.sk.constraints.slice()) {
      const hv = c.kind === 'horizontal' || c.kind === 'vertical';
      if (!TIE_KINDS.includes(c.kind) && !(hv && quarter)) continue;
      if (!c.refs.every((r) => mapRef(r) !== undefined)) continue;
      const kind: ConstraintKind = hv && swap ? (c.kind === 'horizontal' ? 'vertical' : 'horizontal') : c.kind;
      this.addConstraint(
        kind,
        c.refs.map((r) => mapRef(r)!),
        c.s !== undefined ? { s: c.s } : {},
      );
    }
  }

  /** An existing point within 1e-5, else a new fixed point. */
  private snapFixed(p: V2): string {
    const hit = this.sk.points.find((q) => Math.hypot(q.x - p[0], q.y - p[1]) <= 1e-5);
    return hit ? hit.id : this.addPoint(p, true);
  }

  /** A fixed point with a point entity on it, at p. */
  projectPoint(p: V2): boolean {
    return this.attempt(() => {
      const id = this.snapFixed(tidy2(p));
      if (!this.sk.entities.some((e) => e.kind === 'point' && e.p === id))
        this.addEntity({ id: this.ids('pt'), kind: 'point', p: id });
      return true;
    });
  }

  /** Fixed reference geometry from the 2D polyline of a model edge. */
  project(pts: readonly V2[], centre?: V2 | null, fullRadius?: number | null): boolean {
    return this.attempt(() => {
      if (pts.length < 2) return false;
      const closed = pts.length > 3 && dist(pts[0], pts[pts.length - 1]) <= 1e-4;
      const first = pts[0];
      const far = pts.reduce((a, b) => (dist(b, first) > dist(a, first) ? b : a));
      // An edge seen end-on projects to one spot: nothing to draw, rather than a spline through one point.
      if (dist(far, first) <= 1e-6) return false;
      const u = unit(sub(far, first));
      if (pts.every((p) => Math.abs(cross(u, sub(p, first))) <= 1e-4)) {
        let a: V2;
        let b: V2;
        if (centre && fullRadius) {
          a = sub(centre, mul(u, fullRadius));
          b = add(centre, mul(u, fullRadius));
        } else {
          const ts = pts.map((p) => dot(sub(p, first), u));
          a = add(first, mul(u, Math.min(...ts)));
          b = add(first, mul(u, Math.max(...ts)));
        }
        if (dist(a, b) < 1e-6) return false;
        this.addEntity({ id: this.ids('l'), kind: 'line', p1: this.snapFixed(tidy2(a)), p2: this.snapFixed(tidy2(b)) });
        if (centre)
          this.addEntity({ id: this.ids('pt'), kind: 'point', p: this.snapFixed(tidy2(centre)), center: true });
        return true;
      }
      const n = pts.length;
      const c0 = closed
        ? circum(pts[0], pts[Math.floor(n / 3)], pts[Math.floor((2 * n) / 3)])
        : circum(pts[0], pts[Math.floor(n / 2)], pts[n - 1]);
      if (c0) {
        const c = fitCircle(pts, c0);
        const r = tidy(pts.reduce((s, p) => s + dist(p, c), 0) / n);
        if (pts.every((p) => Math.abs(dist(p, c) - r) <= Math.max(1e-3, r * 1e-3))) {
          const cid = this.snapFixed(tidy2(c));
          if (closed) this.addEntity({ id: this.ids('ci'), kind: 'circle', c: cid, r });
          else {
            const left = cross(sub(pts[Math.floor(n / 2)], pts[0]), sub(pts[n - 1], pts[0])) > 0;
            const s = this.snapFixed(tidy2(pts[0]));
            const e = this.snapFixed(tidy2(pts[n - 1]));
            this.addEntity({ id: this.ids('a'), kind: 'arc', c: cid, p1: left ? s : e, p2: left ? e : s });
          }
          return true;
        }
      }
      const k = Math.max(1, Math.floor(n / 12));
      const picked: V2[] = [];
      for (let i = 0; i < n; i += k) picked.push(pts[i]);
      if ((n - 1) % k !== 0) picked.push(pts[n - 1]);
      this.addEntity({ id: this.ids('sp'), kind: 'spline', pts: picked.map((p) => this.snapFixed(p)) });
      return true;
    });
  }
}
