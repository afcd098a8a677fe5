// The round shapes: circles by centre or tangent to three lines, ellipses, and arcs by three points, as
// tangent continuations and by centre.
import { add, cross, dist, lineLine, mul, sub, unit } from '../../sketch/geom2';
import { circum } from '../../sketch/ops';
import { arcPoints, ellipsePoints } from '../../sketch/sampling';
import type { SkEntity, V2 } from '../../sketch/types';
import {
  type DynField,
  type Locks,
  type Preview,
  type Prompt,
  type SketchTool,
  type ToolHost,
  type ToolPoint,
} from './framework';
import { pos } from './hits';
import { sweepOf, tangentArc, tangentStart, type TangentFrom } from '../../sketch/tangents';
import { angleOf, polar } from './typed';
import { SEP, BESIDE_CURSOR, polyline, seg, ClickTool, DragClickTool } from './createBase';
import { firstStep } from './tools';

// ---- circles and ellipses ----------------------------------------------------------------------

export class CircleTool extends DragClickTool {
  constructor(host: ToolHost) {
    super(host, 'circle');
  }
  prompt(): Prompt {
    return this.clicks.length
      ? { step: `Click to set the size${SEP}or type the diameter` }
      : { step: firstStep('circle') };
  }
  click(at: ToolPoint): void {
    if (!this.clicks.length) {
      this.clicks.push(at);
      return;
    }
    const r = dist(this.clicks[0].p, at.p);
    if (r < 1e-6) return void this.done(null);
    const d = this.host.draft();
    const c = d.point(this.clicks[0]);
    d.add({ kind: 'circle', c, r }, 'ci');
    this.done(d);
  }
  preview(at: ToolPoint | null): Preview {
    const c = (this.pressed ?? this.clicks[0])?.p;
    if (!at || !c) return {};
    const r = dist(c, at.p);
    return r > 0 ? { lines: [polyline(ellipsePoints(c, r, r, 0, 72), true)] } : {};
  }
  fields(cursor: V2): DynField[] {
    if (!this.clicks.length) return [];
    return [
      { key: 'd', kind: 'len', value: 2 * dist(this.clicks[0].p, cursor), at: cursor, dx: BESIDE_CURSOR, unit: 'Ø' },
    ];
  }
  constrain(cursor: V2, locks: Locks): V2 {
    if (!this.clicks.length || locks.d == null) return cursor;
    const c = this.clicks[0].p;
    const u = dist(c, cursor) > 0 ? unit(sub(cursor, c)) : ([1, 0] as V2);
    return add(c, mul(u, locks.d / 2));
  }
}

export class TangentCircleTool implements SketchTool {
  readonly id = 'circleTangent';
  private picked: string[] = [];
  constructor(readonly host: ToolHost) {}
  /** The picked lines that still exist (an undo may take one away). */
  private lines(): string[] {
    const sk = this.host.sketch();
    return this.picked.filter((id) => sk.entities.some((e) => e.id === id));
  }
  busy(): boolean {
    return this.lines().length > 0;
  }
  reset(): void {
    this.picked = [];
  }
  stage(): string {
    return String(this.lines().length);
  }
  prompt(): Prompt {
    const n = this.lines().length;
    return {
      step: n ? `Click line ${n + 1} of 3` : firstStep('circleTangent'),
      tip: 'The circle touches all three lines',
    };
  }
  click(at: ToolPoint): void {
    const lines = this.lines();
    this.picked = lines;
    const id = this.host.nearestEntity(at.raw, ['line']);
    if (!id || lines.includes(id)) return;
    lines.push(id);
    if (lines.length < 3) return;
    const sk = this.host.sketch();
    const L = lines.map((x) => sk.entities.find((e) => e.id === x) as Extract<SkEntity, { kind: 'line' }>);
    const ends = L.map((l) => [pos(sk, l.p1), pos(sk, l.p2)] as [V2, V2]);
    const meet = (i: number, j: number) =>
      lineLine(ends[i][0], sub(ends[i][1], ends[i][0]), ends[j][0], sub(ends[j][1], ends[j][0]));
    const A = meet(0, 1);
    const B = meet(1, 2);
    const C = meet(0, 2);
    let centre: V2;
    if (A && B && C) {
      const a = dist(B, C);
      const b = dist(A, C);
      const c = dist(A, B);
      const per = a + b + c;
      centre = per > 0 ? [(a * A[0] + b * B[0] + c * C[0]) / per, (a * A[1] + b * B[1] + c * C[1]) / per] : at.raw;
    } else centre = at.raw;
    const u = unit(sub(ends[0][1], ends[0][0]));
    const r = Math.max(0.1, Math.abs(cross(u, sub(centre, ends[0][0]))));
    const d = this.host.draft();
    const c = d.addPoint(centre);
    const circle = d.add({ kind: 'circle', c, r }, 'ci');
    for (const l of lines) d.con('tangent', [l, circle], { s: 1 });
    this.picked = [];
    if (!this.host.commit(d.sk)) this.host.toast('No circle is tangent to those three lines', 'error');
  }
}

export class EllipseTool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'ellipse');
  }
  prompt(): Prompt {
    return [
      { step: firstStep('ellipse') },
      { step: 'Click the end of the long axis' },
      { step: 'Click to set the short radius' },
    ][this.clicks.length];
  }
  click(at: ToolPoint): void {
    if (this.clicks.length < 2) {
      this.clicks.push(at);
      return;
    }
    const c0 = this.clicks[0].p;
    const ax = this.clicks[1].p;
    const r1 = dist(c0, ax);
    if (r1 < 1e-6) return void this.done(null);
    const u = unit(sub(ax, c0));
    const r2 = Math.abs(cross(u, sub(at.p, c0)));
    if (r2 < 1e-6) return void this.done(null);
    const d = this.host.draft();
    const c = d.point(this.clicks[0]);
    d.add({ kind: 'ellipse', c, r1, r2, rot: Math.atan2(u[1], u[0]) }, 'el');
    this.done(d);
  }
  preview(at: ToolPoint | null): Preview {
    if (!at || !this.clicks.length) return {};
    const c = this.clicks[0].p;
    if (this.clicks.length === 1) return { lines: [seg(c, at.p)] };
    const ax = this.clicks[1].p;
    const u = unit(sub(ax, c));
    const r2 = Math.max(0.01, Math.abs(cross(u, sub(at.p, c))));
    return { lines: [polyline(ellipsePoints(c, dist(c, ax), r2, Math.atan2(u[1], u[0])), true)] };
  }
}

// ---- arcs --------------------------------------------------------------------------------------

export class ArcTool extends ClickTool {
  /** The first click started a tangent arc from this point. */
  private tangent: TangentFrom | null = null;
  constructor(
    host: ToolHost,
    readonly id: 'arc' | 'arcTangent',
  ) {
    super(host, id);
  }
  /** The tangent start and the clicks as they stand: a start whose point or curve went away goes with its click. */
  private live(): { tangent: TangentFrom | null; clicks: ToolPoint[] } {
    const t = this.tangent;
    const sk = this.host.sketch();
    if (t && !(sk.points.some((p) => p.id === t.id) && sk.entities.some((e) => e.id === t.curve)))
      return { tangent: null, clicks: [] };
    return { tangent: t, clicks: this.clicks };
  }
  busy(): boolean {
    return this.live().clicks.length > 0;
  }
  stage(): string {
    return String(this.live().clicks.length);
  }
  reset(): void {
    super.reset();
    this.tangent = null;
  }
  prompt(): Prompt {
    const { tangent, clicks } = this.live();
    if (this.id === 'arcTangent')
      return clicks.length ? { step: 'Click the end point' } : { step: firstStep('arcTangent') };
    if (tangent) return { step: `Click the end point${SEP}the arc continues smoothly from the line` };
    return [
      { step: firstStep('arc'), tip: `Start on a line end = tangent arc${SEP}Ctrl / Cmd = free arc` },
      { step: 'Click the end point' },
      { step: 'Click a point on the arc' },
    ][clicks.length];
  }
  click(at: ToolPoint): void {
    const sk = this.host.sketch();
    const { tangent, clicks } = this.live();
    this.tangent = tangent;
    this.clicks = clicks;
    if (!this.clicks.length) {
      const t = at.snap?.id && !at.ctrl ? tangentStart(sk, at.snap.id) : null;
      if (this.id === 'arcTangent' && !t) {
        this.host.toast('Start a tangent arc on the end point of a line or arc', 'error');
        return;
      }
      if (t) this.tangent = { id: at.snap!.id!, ...t };
      this.clicks.push(at);
      return;
    }
    if (tangent) {
      const t = tangent;
      const start = pos(sk, t.id);
      const g = tangentArc(start, t.dir, at.p);
      this.tangent = null;
      if (!g || dist(start, at.p) < 1e-6) return void this.done(null);
      const d = this.host.draft();
      const end = d.point(at);
      const c = d.addPoint(g.c);
      const arc = d.add(g.ccw ? { kind: 'arc', c, p1: t.id, p2: end } : { kind: 'arc', c, p1: end, p2: t.id }, 'a');
      d.con('tangent', [t.curve, arc], { s: 1 });
      this.done(d);
      return;
    }
    if (this.clicks.length < 2) {
      this.clicks.push(at);
      return;
    }
    const [s, e] = [this.clicks[0].p, this.clicks[1].p];
    const centre = circum(s, e, at.p);
    if (!centre) return void this.done(null);
    const d = this.host.draft();
    const a = d.point(this.clicks[0]);
    const b = d.point(this.clicks[1]);
    const c = d.addPoint(centre);
    const forward = cross(sub(e, s), sub(at.p, s)) < 0;
    d.add(forward ? { kind: 'arc', c, p1: a, p2: b } : { kind: 'arc', c, p1: b, p2: a }, 'a');
    this.done(d);
  }
  preview(at: ToolPoint | null): Preview {
    const { tangent, clicks } = this.live();
    if (!at || !clicks.length) return {};
    const sk = this.host.sketch();
    if (tangent) {
      const start = pos(sk, tangent.id);
      const g = tangentArc(start, tangent.dir, at.p);
      if (!g) return { lines: [seg(start, at.p)] };
      return { lines: [polyline(g.ccw ? arcPoints(g.c, start, at.p, 36) : arcPoints(g.c, at.p, start, 36))] };
    }
    const s = clicks[0].p;
    if (clicks.length === 1) return { lines: [seg(s, at.p)] };
    const e = clicks[1].p;
    const c = circum(s, e, at.p);
    if (!c) return { lines: [seg(s, e)] };
    const forward = cross(sub(e, s), sub(at.p, s)) < 0;
    return { lines: [polyline(forward ? arcPoints(c, s, e, 36) : arcPoints(c, e, s, 36))] };
  }
}

export class CenterArcTool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'arcCenter');
  }
  prompt(): Prompt {
    const tip = 'The arc runs counter-clockwise from the start point';
    return [
      { step: firstStep('arcCenter'), tip },
      { step: `Click the start point${SEP}or type the radius`, tip },
      { step: `Click the end point${SEP}or type the angle`, tip },
    ][this.clicks.length];
  }
  click(at: ToolPoint): void {
    if (this.collect(at, 2)) return;
    const d = this.host.draft();
    const c = d.point(this.clicks[0]);
    const s = d.point(this.clicks[1]);
    const C = d.P(c);
    const r = dist(C, d.P(s));
    if (r < 1e-6 || dist(at.p, C) < 1e-12) return void this.done(null);
    const e = d.addPoint(add(C, mul(unit(sub(at.p, C)), r)));
    d.add({ kind: 'arc', c, p1: s, p2: e }, 'a');
    this.done(d);
  }
  preview(at: ToolPoint | null): Preview {
    if (!at || !this.clicks.length) return {};
    const c = this.clicks[0].p;
    if (this.clicks.length === 1) return { lines: [seg(c, at.p)] };
    const s = this.clicks[1].p;
    const e = add(c, mul(unit(sub(at.p, c)), dist(c, s)));
    return { lines: [seg(c, s), polyline(arcPoints(c, s, e, 36))] };
  }
  fields(cursor: V2): DynField[] {
    if (this.clicks.length === 1) {
      const c = this.clicks[0].p;
      return [{ key: 'r', kind: 'len', value: dist(c, cursor), at: cursor, dx: BESIDE_CURSOR, unit: 'R' }];
    }
    if (this.clicks.length === 2) {
      const [c, s] = [this.clicks[0].p, this.clicks[1].p];
      return [{ key: 'sweep', kind: 'ang', value: sweepOf(c, s, cursor), at: cursor, dx: BESIDE_CURSOR, unit: '°' }];
    }
    return [];
  }
  constrain(cursor: V2, locks: Locks): V2 {
    const c = this.clicks[0]?.p;
    if (!c) return cursor;
    if (this.clicks.length === 1 && locks.r != null) {
      const u = dist(c, cursor) > 0 ? unit(sub(cursor, c)) : ([1, 0] as V2);
      return add(c, mul(u, locks.r));
    }
    if (this.clicks.length === 2 && locks.sweep != null) {
      const s = this.clicks[1].p;
      return polar(c, dist(c, s), angleOf(sub(s, c)) + locks.sweep);
    }
    return cursor;
  }
}
