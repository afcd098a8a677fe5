// The tools that draw new geometry: lines and centerlines (with inference and tangent lines), three kinds
// of rectangle, circles (by centre, tangent to three lines), ellipses, three kinds of arc, slots, splines,
// points and text. Each collects clicks, builds the shape on a draft and commits it as one undo step.
import { add, cross, dist, dot, lineLine, mul, sub, unit } from '../../sketch/geom2';
import { circum } from '../../sketch/ops';
import { arcPoints, ellipsePoints, splinePoints } from '../../sketch/sampling';
import type { SketchData, SkEntity, V2 } from '../../sketch/types';
import { evalLen, fmtLenEdit, niceLen, unitLabel } from '../../model/units';
import {
  registerSketchTool,
  type Draft,
  type DynField,
  type Locks,
  type OverlayLine,
  type Preview,
  type Prompt,
  type SketchTool,
  type ToolHost,
  type ToolPoint,
} from './framework';
import type { SketchToolId } from './tools';
import { pos } from './hits';
import { commonTangent, lineTangent, roundOf, tangentPoints, type TangentEnd } from './snaps';
import { angleOf, polar, squareUp } from './typed';

const SEP = '  ·  ';
const DEG = Math.PI / 180;
/**
 * Screen offset of a measurement box that follows the cursor: boxes are centred on their anchor, so this keeps the
 * whole box right of the cursor and a click goes to the view, not into the box.
 */
const BESIDE_CURSOR = 60;
const leftNormal = (u: V2): V2 => [-u[1], u[0]];

/** The left normal of a → b and the signed distance of p from that line; null when a and b meet. */
function sideOf(a: V2, b: V2, p: V2): { n: V2; w: number } | null {
  if (dist(a, b) < 1e-6) return null;
  const n = leftNormal(unit(sub(b, a)));
  return { n, w: dot(sub(p, a), n) };
}
const polyline = (pts: V2[], closed = false): OverlayLine => ({ pts: closed ? [...pts, pts[0]] : pts, width: 1.6 });
const seg = (a: V2, b: V2): OverlayLine => ({ pts: [a, b], width: 1.6 });

/** Whether the click landed on an existing sketch point. */
const onPoint = (at: ToolPoint) => !!at.snap?.id;

abstract class ClickTool implements SketchTool {
  clicks: ToolPoint[] = [];
  constructor(
    readonly host: ToolHost,
    readonly id: SketchToolId,
  ) {}
  abstract prompt(): Prompt | null;
  busy(): boolean {
    return this.clicks.length > 0;
  }
  reset(): void {
    this.clicks = [];
  }
  stage(): string {
    return String(this.clicks.length);
  }
  /**
   * Takes the clicks before the shape's last one; true while it took this click. A second click on the
   * first is ignored.
   */
  protected collect(at: ToolPoint, before: number): boolean {
    if (this.clicks.length >= before) return false;
    if (this.clicks.length === 1 && dist(this.clicks[0].p, at.p) < 1e-6) return true;
    this.clicks.push(at);
    return true;
  }
  /** Commits a draft; the tool starts over either way. */
  protected done(d: Draft | null): boolean {
    this.clicks = [];
    return d ? this.host.commit(d.sk) : false;
  }
}

/** A two-click shape that a press, drag and release also gives: the press and release become its clicks. */
abstract class DragClickTool extends ClickTool {
  protected pressed: ToolPoint | null = null;
  abstract click(at: ToolPoint): void;
  press(at: ToolPoint): boolean {
    this.pressed = this.clicks.length ? null : at;
    return this.pressed != null;
  }
  release(at: ToolPoint, click: boolean): boolean {
    const p = this.pressed;
    this.pressed = null;
    if (click || !p || this.clicks.length) return false;
    this.click(p);
    this.click(at);
    return true;
  }
}

// ---- lines -------------------------------------------------------------------------------------

/** The line tool's steps: waiting for a start point, or a chain going on from its last point. */
type LineStep = { step: 'start' } | { step: 'chain'; last: string };

class LineTool implements SketchTool {
  private state: LineStep = { step: 'start' };
  /** A press on a circle or arc (tangent line) or a held button. */
  private armed: { at: ToolPoint; curve?: string } | null = null;
  private cursor: ToolPoint | null = null;

  constructor(
    readonly host: ToolHost,
    readonly id: 'line' | 'centerline',
  ) {}

  /** The point the next segment starts from; none once that point went away (an undo while drawing). */
  private chainLast(): string | null {
    const s = this.state;
    return s.step === 'chain' && this.host.sketch().points.some((p) => p.id === s.last) ? s.last : null;
  }
  /** Drops a chain whose last point went away, before an event acts on the tool's state. */
  private settle(): void {
    if (!this.chainLast()) this.state = { step: 'start' };
  }
  private goOn(last: string): void {
    this.state = { step: 'chain', last };
  }

  busy(): boolean {
    return this.chainLast() != null;
  }
  reset(): void {
    this.state = { step: 'start' };
    this.armed = null;
  }
  stage(): string {
    return this.chainLast() ?? '';
  }
  anchor(): V2 | null {
    const last = this.chainLast();
    return last ? pos(this.host.sketch(), last) : null;
  }

  prompt(): Prompt {
    if (this.chainLast())
      return {
        step: `Click the next point${SEP}or type the length, Tab, the angle`,
        tip: `Click the start point to close the shape${SEP}OK / Esc ends the line`,
      };
    return this.id === 'line'
      ? {
          step: 'Click the start point',
          tip: `Press on a circle and drag = tangent line${SEP}hold the button and release on an arc = tangent end`,
        }
      : { step: 'Click the start point' };
  }

  private newLine(d: Draft, a: string, b: string): string {
    return d.add(
      this.id === 'centerline'
        ? { kind: 'line', p1: a, p2: b, construction: true, centerline: true }
        : { kind: 'line', p1: a, p2: b },
      'l',
    );
  }

  click(at: ToolPoint): void {
    this.settle();
    const host = this.host;
    const aId = this.chainLast();
    if (!aId) {
      const d = host.draft();
      const id = d.point(at);
      if (
        d.sk.points.length !== host.sketch().points.length ||
        d.sk.constraints.length !== host.sketch().constraints.length
      ) {
        if (!host.commit(d.sk)) return;
      }
      this.goOn(id);
      return;
    }
    const a = pos(host.sketch(), aId);
    if (!onPoint(at) && this.id === 'line') {
      const t = lineTangent(host.sketch(), aId, at.raw, host.tol());
      if (t) {
        this.tangentLine(aId, t);
        return;
      }
    }
    let p = at.p;
    let axis: 'horizontal' | 'vertical' | null = null;
    if (!onPoint(at)) {
      const ang = angleOf(sub(p, a)) % 180;
      if (dist(p, a) > 1e-6 && (ang <= 3 || ang >= 177)) {
        p = [p[0], a[1]];
        axis = 'horizontal';
      } else if (dist(p, a) > 1e-6 && Math.abs(ang - 90) <= 3) {
        p = [a[0], p[1]];
        axis = 'vertical';
      }
    }
    if (dist(p, a) < 1e-6) return;
    const d = host.draft();
    const b = d.point(p === at.p ? at : { ...at, p });
    if (b === aId) return;
    const line = this.newLine(d, aId, b);
    if (axis) d.con(axis, [line]);
    if (!host.commit(d.sk)) return;
    if (this.id === 'centerline' || onPoint(at)) this.reset();
    else this.goOn(b);
  }

  /** A line from a along or to the tangent the inference found. */
  private tangentLine(aId: string, t: TangentEnd): boolean {
    const host = this.host;
    const a = pos(host.sketch(), aId);
    if (dist(t.end, a) < 1e-6) return false;
    const d = host.draft();
    let b: string;
    if (t.at === 'end') {
      b = d.addPoint(t.end);
      d.con('pointOnCircle', [b, t.curve]);
    } else b = d.point({ p: t.end, raw: t.end, snap: null });
    const line = this.newLine(d, aId, b);
    d.con('tangent', [line, t.curve], { s: 1 });
    if (!host.commit(d.sk)) {
      host.toast('Could not place the tangent line', 'error');
      return false;
    }
    this.goOn(b);
    return true;
  }

  press(at: ToolPoint): boolean {
    this.settle();
    if (this.id !== 'line') return false;
    const curve = !this.chainLast() && !onPoint(at) ? this.host.nearestEntity(at.raw, ['circle', 'arc']) : null;
    this.armed = curve ? { at, curve } : { at };
    return true;
  }

  move(at: ToolPoint): void {
    this.cursor = at;
  }

  release(at: ToolPoint, click: boolean): boolean {
    this.settle();
    const arm = this.armed;
    this.armed = null;
    if (!arm || click) return false;
    const host = this.host;
    const sk = host.sketch();
    if (arm.curve) {
      const c1 = roundOf(
        sk,
        sk.entities.find((e) => e.id === arm.curve),
      );
      if (!c1) return true;
      const second = host.nearestEntity(at.raw, ['circle', 'arc']);
      if (second && second !== arm.curve) {
        const c2 = roundOf(
          sk,
          sk.entities.find((e) => e.id === second),
        )!;
        const pair = commonTangent(c1, c2, arm.at.raw, at.raw);
        if (!pair) return true;
        const d = host.draft();
        const p = d.addPoint(pair[0]);
        const q = d.addPoint(pair[1]);
        d.con('pointOnCircle', [p, arm.curve]);
        d.con('pointOnCircle', [q, second]);
        const line = d.add({ kind: 'line', p1: p, p2: q }, 'l');
        d.con('tangent', [line, arm.curve], { s: 1 });
        d.con('tangent', [line, second], { s: 1 });
        if (!host.commit(d.sk)) host.toast('Could not place the tangent line', 'error');
        return true;
      }
      const touches = tangentPoints(c1, at.p);
      if (!touches.length) {
        host.toast('Drag away from the circle to draw a tangent line', 'error');
        return true;
      }
      const touch = dist(touches[0], arm.at.raw) <= dist(touches[1], arm.at.raw) ? touches[0] : touches[1];
      const d = host.draft();
      const p = d.addPoint(touch);
      d.con('pointOnCircle', [p, arm.curve]);
      const q = d.point(at);
      const line = d.add({ kind: 'line', p1: p, p2: q }, 'l');
      d.con('tangent', [line, arm.curve], { s: 1 });
      if (!host.commit(d.sk)) host.toast('Could not place the tangent line', 'error');
      else this.goOn(q);
      return true;
    }
    // held button: a line from the press (or the chain's end) to the release
    const d = host.draft();
    const a = this.chainLast() ?? d.point(arm.at);
    const A = d.P(a);
    const over = host.nearestEntity(at.raw, ['circle', 'arc']);
    if (over) {
      const R = roundOf(
        sk,
        sk.entities.find((e) => e.id === over),
      )!;
      const touches = tangentPoints(R, A);
      if (touches.length) {
        const t = dist(touches[0], at.raw) <= dist(touches[1], at.raw) ? touches[0] : touches[1];
        const b = d.addPoint(t);
        d.con('pointOnCircle', [b, over]);
        const line = d.add({ kind: 'line', p1: a, p2: b }, 'l');
        d.con('tangent', [line, over], { s: 1 });
        if (host.commit(d.sk)) {
          this.goOn(b);
        } else host.toast('Could not place the tangent line', 'error');
        return true;
      }
    }
    if (dist(A, at.p) < 1e-6) return true;
    const b = d.point(at);
    if (b === a) return true;
    this.newLine(d, a, b);
    if (host.commit(d.sk)) {
      if (this.id === 'centerline' || onPoint(at)) this.reset();
      else this.goOn(b);
    }
    return true;
  }

  double(): boolean {
    this.settle();
    if (!this.chainLast()) return false;
    this.reset();
    return true;
  }

  preview(at: ToolPoint | null): Preview {
    if (!at) return {};
    const sk = this.host.sketch();
    if (this.armed?.curve) {
      const c = roundOf(
        sk,
        sk.entities.find((e) => e.id === this.armed!.curve),
      );
      const t = c ? tangentPoints(c, at.p) : [];
      if (t.length && dist(at.raw, this.armed.at.raw) > this.host.tol()) {
        const touch = dist(t[0], this.armed.at.raw) <= dist(t[1], this.armed.at.raw) ? t[0] : t[1];
        return { lines: [seg(touch, at.p)], glyphs: [{ kind: 'tan', p: touch }] };
      }
      return {};
    }
    const last = this.chainLast();
    if (!last) return {};
    const a = pos(sk, last);
    if (!onPoint(at) && this.id === 'line') {
      const t = lineTangent(sk, last, at.raw, this.host.tol());
      if (t) return { lines: [seg(a, t.end)], glyphs: [{ kind: 'tan', p: t.at === 'end' ? t.end : a }] };
    }
    return { lines: [seg(a, at.p)] };
  }

  fields(cursor: V2): DynField[] {
    const last = this.chainLast();
    return last ? polarFields(pos(this.host.sketch(), last), cursor) : [];
  }

  constrain(cursor: V2, locks: Locks): V2 {
    const last = this.chainLast();
    return last ? polarHold(pos(this.host.sketch(), last), cursor, locks) : cursor;
  }
}

/** The length and angle boxes measured from an anchor. */
export function polarFields(a: V2, cursor: V2): DynField[] {
  const d = sub(cursor, a);
  return [
    {
      key: 'len',
      kind: 'len',
      value: Math.hypot(d[0], d[1]),
      at: [(a[0] + cursor[0]) / 2, (a[1] + cursor[1]) / 2],
      dx: -18,
    },
    { key: 'ang', kind: 'ang', value: angleOf(d), at: a, dx: 26, dy: -18, unit: '°' },
  ];
}

/** The cursor held to a typed length and angle from an anchor. */
export function polarHold(a: V2, cursor: V2, locks: Locks): V2 {
  if (locks.len == null && locks.ang == null) return cursor;
  const d = sub(cursor, a);
  const ang = locks.ang ?? (locks.len != null ? squareUp(angleOf(d)) : angleOf(d));
  return polar(a, locks.len ?? Math.hypot(d[0], d[1]), ang);
}

// ---- rectangles --------------------------------------------------------------------------------

function fourLines(d: Draft, c: string[]): string[] {
  return c.map((p, i) => d.add({ kind: 'line', p1: p, p2: c[(i + 1) % 4] }, 'l'));
}

/** Four lines round the corners, alternately horizontal and vertical. */
function axisBox(d: Draft, c: string[]): string[] {
  const l = fourLines(d, c);
  l.forEach((line, i) => d.con(i % 2 ? 'vertical' : 'horizontal', [line]));
  return l;
}

class RectTool extends DragClickTool {
  constructor(
    host: ToolHost,
    readonly id: 'rect' | 'rectCenter',
  ) {
    super(host, id);
  }

  prompt(): Prompt {
    if (this.id === 'rect')
      return this.clicks.length
        ? { step: `Click the opposite corner${SEP}or type width, Tab, height` }
        : { step: 'Click the first corner (or press and drag)' };
    return this.clicks.length
      ? { step: `Click a corner${SEP}or type width, Tab, height` }
      : { step: 'Click the centre' };
  }

  click(at: ToolPoint): void {
    if (!this.clicks.length) {
      this.clicks.push(at);
      return;
    }
    const first = this.clicks[0];
    const d = this.host.draft();
    const f = this.id === 'rectCenter' ? 2 : 1;
    const p0 = first.p;
    const w = Math.abs(at.p[0] - p0[0]) * f;
    const h = Math.abs(at.p[1] - p0[1]) * f;
    if (w < 1e-6 || h < 1e-6) {
      this.clicks = [];
      return;
    }
    let corners: string[];
    if (this.id === 'rect') {
      const c1 = d.point(first);
      const c3 = d.point(at);
      const P1 = d.P(c1);
      const P3 = d.P(c3);
      corners = [c1, d.addPoint([P3[0], P1[1]]), c3, d.addPoint([P1[0], P3[1]])];
    } else {
      const centre = d.point(first);
      const C = d.P(centre);
      const dx = Math.abs(at.p[0] - C[0]);
      const dy = Math.abs(at.p[1] - C[1]);
      corners = [
        d.addPoint([C[0] - dx, C[1] - dy]),
        d.addPoint([C[0] + dx, C[1] - dy]),
        d.addPoint([C[0] + dx, C[1] + dy]),
        d.addPoint([C[0] - dx, C[1] + dy]),
      ];
      axisBox(d, corners);
      const diag = d.add({ kind: 'line', p1: corners[0], p2: corners[2], construction: true }, 'l');
      d.con('midpoint', [centre, diag]);
      this.done(d);
      return;
    }
    axisBox(d, corners);
    this.done(d);
  }

  preview(at: ToolPoint | null): Preview {
    const p = this.pressed ?? this.clicks[0];
    if (!at || !p) return {};
    const a = p.p;
    const b = at.p;
    const lo: V2 = this.id === 'rectCenter' ? [2 * a[0] - b[0], 2 * a[1] - b[1]] : a;
    return { lines: [polyline([lo, [b[0], lo[1]], b, [lo[0], b[1]]], true)] };
  }

  fields(cursor: V2): DynField[] {
    if (!this.clicks.length) return [];
    const a = this.clicks[0].p;
    const f = this.id === 'rectCenter' ? 2 : 1;
    return [
      { key: 'w', kind: 'len', value: Math.abs(cursor[0] - a[0]) * f, at: [(a[0] + cursor[0]) / 2, a[1]], dy: 16 },
      {
        key: 'h',
        kind: 'len',
        value: Math.abs(cursor[1] - a[1]) * f,
        at: [cursor[0], (a[1] + cursor[1]) / 2],
        dx: BESIDE_CURSOR,
      },
    ];
  }

  constrain(cursor: V2, locks: Locks): V2 {
    if (!this.clicks.length) return cursor;
    const a = this.clicks[0].p;
    const f = this.id === 'rectCenter' ? 2 : 1;
    const sx = Math.sign(cursor[0] - a[0]) || 1;
    const sy = Math.sign(cursor[1] - a[1]) || 1;
    return [
      locks.w != null ? a[0] + (sx * locks.w) / f : cursor[0],
      locks.h != null ? a[1] + (sy * locks.h) / f : cursor[1],
    ];
  }
}

class Rect3Tool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'rect3');
  }
  prompt(): Prompt {
    return [
      { step: 'Click the first corner' },
      { step: `Click the end of the first side${SEP}or type length, Tab, angle` },
      { step: `Click to set the width${SEP}or type it` },
    ][this.clicks.length];
  }
  anchor(): V2 | null {
    return this.clicks[0]?.p ?? null;
  }
  private width(p: V2): { n: V2; w: number } | null {
    return sideOf(this.clicks[0].p, this.clicks[1].p, p);
  }
  click(at: ToolPoint): void {
    if (this.collect(at, 2)) return;
    const d = this.host.draft();
    const a = d.point(this.clicks[0]);
    const b = d.point(this.clicks[1]);
    const A = d.P(a);
    const B = d.P(b);
    const g = sideOf(A, B, at.p);
    if (!g || Math.abs(g.w) < 1e-6) return void this.done(null);
    const { n, w } = g;
    const c = d.addPoint(add(B, mul(n, w)));
    const e = d.addPoint(add(A, mul(n, w)));
    const l = fourLines(d, [a, b, c, e]);
    d.con('perpendicular', [l[0], l[1]]);
    d.con('parallel', [l[0], l[2]]);
    d.con('parallel', [l[1], l[3]]);
    this.done(d);
  }
  preview(at: ToolPoint | null): Preview {
    if (!at || !this.clicks.length) return {};
    const a = this.clicks[0].p;
    if (this.clicks.length === 1) return { lines: [seg(a, at.p)] };
    const b = this.clicks[1].p;
    const g = this.width(at.p);
    if (!g) return {};
    return { lines: [polyline([a, b, add(b, mul(g.n, g.w)), add(a, mul(g.n, g.w))], true)] };
  }
  fields(cursor: V2): DynField[] {
    if (this.clicks.length === 1) return polarFields(this.clicks[0].p, cursor);
    if (this.clicks.length === 2) {
      const g = this.width(cursor);
      return g ? [{ key: 'w', kind: 'len', value: Math.abs(g.w), at: cursor, dx: BESIDE_CURSOR }] : [];
    }
    return [];
  }
  constrain(cursor: V2, locks: Locks): V2 {
    if (this.clicks.length === 1) return polarHold(this.clicks[0].p, cursor, locks);
    if (this.clicks.length === 2 && locks.w != null) {
      const g = this.width(cursor);
      if (!g) return cursor;
      return add(this.clicks[1].p, mul(g.n, (Math.sign(g.w) || 1) * locks.w));
    }
    return cursor;
  }
}

// ---- circles and ellipses ----------------------------------------------------------------------

class CircleTool extends DragClickTool {
  constructor(host: ToolHost) {
    super(host, 'circle');
  }
  prompt(): Prompt {
    return this.clicks.length
      ? { step: `Click to set the size${SEP}or type the diameter` }
      : { step: 'Click the centre (or press and drag)' };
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

class TangentCircleTool implements SketchTool {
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
    return { step: `Click line ${this.lines().length + 1} of 3`, tip: 'The circle touches all three lines' };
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

class EllipseTool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'ellipse');
  }
  prompt(): Prompt {
    return [
      { step: 'Click the centre' },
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

/**
 * The direction leaving point id along the first line or arc ending there, when it may start a tangent arc:
 * the point ends exactly one line, arc or spline that is not construction.
 */
export function tangentStart(sk: SketchData, id: string): { dir: V2; curve: string } | null {
  const enders = sk.entities.filter(
    (e) =>
      !e.construction &&
      ((e.kind === 'line' && (e.p1 === id || e.p2 === id)) ||
        (e.kind === 'arc' && (e.p1 === id || e.p2 === id)) ||
        (e.kind === 'spline' && (e.pts[0] === id || e.pts[e.pts.length - 1] === id))),
  );
  if (enders.length !== 1) return null;
  // the direction comes from the first line or arc ending there, which must be a profile curve itself
  const e = sk.entities.find((x) => (x.kind === 'line' || x.kind === 'arc') && (x.p1 === id || x.p2 === id));
  if (!e || e.construction) return null;
  const P = (x: string) => pos(sk, x);
  if (e.kind === 'line') {
    const other = e.p1 === id ? e.p2 : e.p1;
    const d = unit(sub(P(id), P(other)));
    return d[0] || d[1] ? { dir: d, curve: e.id } : null;
  }
  if (e.kind === 'arc') {
    const r = sub(P(id), P(e.c));
    // counter-clockwise leaving p2, clockwise leaving p1
    const d = e.p2 === id ? unit([-r[1], r[0]]) : unit([r[1], -r[0]]);
    return { dir: d, curve: e.id };
  }
  return null;
}

/** A tangent arc from start leaving along dir to end; null when the end lies on the tangent's line. */
export function tangentArc(start: V2, dir: V2, end: V2): { c: V2; ccw: boolean } | null {
  const n = leftNormal(dir);
  const d = sub(end, start);
  const den = 2 * dot(d, n);
  if (Math.abs(den) < 1e-9) return null;
  const k = dot(d, d) / den;
  return { c: add(start, mul(n, k)), ccw: k > 0 };
}

/** A tangent arc's start: the point it leaves from, along the curve ending there. */
interface TangentFrom {
  id: string;
  dir: V2;
  curve: string;
}

class ArcTool extends ClickTool {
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
      return clicks.length
        ? { step: 'Click the end point' }
        : { step: 'Click the end of a line or arc to continue from' };
    if (tangent) return { step: `Click the end point${SEP}the arc continues smoothly from the line` };
    return [
      { step: 'Click the start point', tip: `Start on a line end = tangent arc${SEP}Ctrl / Cmd = free arc` },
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

/** The counter-clockwise sweep in degrees from the start direction to the cursor's, in (0, 360]. */
function sweepOf(c: V2, s: V2, p: V2): number {
  let a = angleOf(sub(p, c)) - angleOf(sub(s, c));
  while (a <= 0) a += 360;
  while (a > 360) a -= 360;
  return a;
}

class CenterArcTool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'arcCenter');
  }
  prompt(): Prompt {
    const tip = 'The arc runs counter-clockwise from the start point';
    return [
      { step: 'Click the centre', tip },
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

// ---- slots -------------------------------------------------------------------------------------

class SlotTool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'slot');
  }
  prompt(): Prompt {
    return [
      { step: 'Click the first centre' },
      { step: `Click the second centre${SEP}or type length, Tab, angle` },
      { step: `Click to set the width${SEP}or type it` },
    ][this.clicks.length];
  }
  anchor(): V2 | null {
    return this.clicks[0]?.p ?? null;
  }
  private outline(c1: V2, c2: V2, p: V2): { n: V2; r: number; side: number } | null {
    const g = sideOf(c1, c2, p);
    return g ? { n: g.n, r: Math.abs(g.w), side: Math.sign(g.w) || 1 } : null;
  }
  click(at: ToolPoint): void {
    if (this.collect(at, 2)) return;
    const d = this.host.draft();
    const c1 = d.point(this.clicks[0]);
    const c2 = d.point(this.clicks[1]);
    const C1 = d.P(c1);
    const C2 = d.P(c2);
    const g = this.outline(C1, C2, at.p);
    if (!g || g.r < 1e-6) return void this.done(null);
    const { n, r } = g;
    const a1 = d.addPoint(add(C1, mul(n, r)));
    const a2 = d.addPoint(add(C2, mul(n, r)));
    const b2 = d.addPoint(sub(C2, mul(n, r)));
    const b1 = d.addPoint(sub(C1, mul(n, r)));
    const l1 = d.add({ kind: 'line', p1: a1, p2: a2 }, 'l');
    const arc2 = d.add({ kind: 'arc', c: c2, p1: b2, p2: a2 }, 'a');
    const l2 = d.add({ kind: 'line', p1: b2, p2: b1 }, 'l');
    const arc1 = d.add({ kind: 'arc', c: c1, p1: a1, p2: b1 }, 'a');
    d.add({ kind: 'line', p1: c1, p2: c2, construction: true }, 'l');
    for (const l of [l1, l2]) for (const a of [arc1, arc2]) d.con('tangent', [l, a], { s: 1 });
    d.con('equal', [arc1, arc2]);
    this.done(d);
  }
  preview(at: ToolPoint | null): Preview {
    if (!at || !this.clicks.length) return {};
    const c1 = this.clicks[0].p;
    if (this.clicks.length === 1) return { lines: [seg(c1, at.p)] };
    const c2 = this.clicks[1].p;
    const g = this.outline(c1, c2, at.p);
    if (!g || g.r <= 0) return { lines: [seg(c1, c2)] };
    const { n, r } = g;
    const a1 = add(c1, mul(n, r));
    const a2 = add(c2, mul(n, r));
    const b2 = sub(c2, mul(n, r));
    const b1 = sub(c1, mul(n, r));
    return {
      lines: [seg(a1, a2), polyline(arcPoints(c2, b2, a2, 24)), seg(b2, b1), polyline(arcPoints(c1, a1, b1, 24))],
    };
  }
  fields(cursor: V2): DynField[] {
    if (this.clicks.length === 1) return polarFields(this.clicks[0].p, cursor);
    if (this.clicks.length === 2) {
      const g = this.outline(this.clicks[0].p, this.clicks[1].p, cursor);
      return g ? [{ key: 'w', kind: 'len', value: 2 * g.r, at: cursor, dx: BESIDE_CURSOR }] : [];
    }
    return [];
  }
  constrain(cursor: V2, locks: Locks): V2 {
    if (this.clicks.length === 1) return polarHold(this.clicks[0].p, cursor, locks);
    if (this.clicks.length === 2 && locks.w != null) {
      const g = this.outline(this.clicks[0].p, this.clicks[1].p, cursor);
      if (!g) return cursor;
      return add(this.clicks[1].p, mul(g.n, (g.side * locks.w) / 2));
    }
    return cursor;
  }
}

// ---- splines, points, text ---------------------------------------------------------------------

class SplineTool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'spline');
  }
  prompt(): Prompt {
    const tip = `OK / Enter finishes${SEP}click the first point to close`;
    return this.clicks.length
      ? { step: `Click point ${this.clicks.length + 1}`, tip }
      : { step: 'Click the first point', tip };
  }
  click(at: ToolPoint): void {
    const first = this.clicks[0];
    // the second click of a double-click (which finishes the spline) is no new fit point
    const last = this.clicks[this.clicks.length - 1];
    if (last && dist(last.p, at.p) < 1e-6) return;
    if (first && this.clicks.length >= 2 && at.snap?.id && at.snap.id === first.snap?.id) {
      this.clicks.push(at);
      this.finish();
      return;
    }
    if (first && this.clicks.length >= 2 && !first.snap?.id && dist(at.p, first.p) <= this.host.tol()) {
      this.clicks.push(first);
      this.finish();
      return;
    }
    this.clicks.push(at);
  }
  /** Makes the spline from the placed points; fewer than two are dropped. */
  finish(): boolean {
    if (this.clicks.length < 2) {
      this.clicks = [];
      return false;
    }
    const d = this.host.draft();
    const ids: string[] = [];
    const firstId = d.point(this.clicks[0]);
    ids.push(firstId);
    for (let i = 1; i < this.clicks.length; i++) {
      const c = this.clicks[i];
      ids.push(c === this.clicks[0] ? firstId : d.point(c));
    }
    d.add({ kind: 'spline', pts: ids }, 'sp');
    return this.done(d);
  }
  enter(): boolean {
    if (this.clicks.length < 2) return false;
    this.finish();
    return true;
  }
  escape(): boolean {
    if (this.clicks.length < 2) return false;
    this.finish();
    return true;
  }
  double(): boolean {
    return this.enter();
  }
  preview(at: ToolPoint | null): Preview {
    if (!this.clicks.length) return {};
    const pts = this.clicks.map((c) => c.p);
    if (at) pts.push(at.p);
    return pts.length > 1 ? { lines: [polyline(splinePoints(pts))] } : {};
  }
}

class PointTool implements SketchTool {
  constructor(
    readonly host: ToolHost,
    readonly id: 'point' | 'centerPoint',
  ) {}
  busy(): boolean {
    return false;
  }
  reset(): void {}
  prompt(): Prompt {
    return this.id === 'point'
      ? { step: 'Click to place a point', tip: 'Points are used as hole centres' }
      : { step: 'Click to place a centre point', tip: 'Centre points become hole centres' };
  }
  click(at: ToolPoint): void {
    const d = this.host.draft();
    const p = d.point(at);
    // a point of the part comes with its own linked point entity, and a point clicked again (a double-click)
    // already has one: neither gets a second
    const own = d.sk.entities.find((e) => e.kind === 'point' && e.p === p);
    if (own?.kind === 'point') {
      if (this.id === 'centerPoint' && !own.center) own.center = true;
      else if (!d.created.length) return;
    } else d.add(this.id === 'centerPoint' ? { kind: 'point', p, center: true } : { kind: 'point', p }, 'pt');
    this.host.commit(d.sk);
  }
}

class TextTool implements SketchTool {
  readonly id = 'text';
  constructor(readonly host: ToolHost) {}
  busy(): boolean {
    return false;
  }
  reset(): void {}
  prompt(): Prompt {
    return { step: 'Click where the text starts', tip: 'Then type the text and its height' };
  }
  click(at: ToolPoint): void {
    const host = this.host;
    const unitNow = host.unit();
    const height = fmtLenEdit(niceLen(10, unitNow), unitNow);
    host.ask(
      at.p,
      [
        { label: 'Text', value: 'Tavisk', text: true },
        { label: 'Height', value: height, unit: unitLabel(unitNow) },
      ],
      (values) => {
        const text = values[0] ?? '';
        const size = evalLen(values[1] ?? '', host.params(), unitNow);
        if (!text.trim() || size == null || !(size > 0)) return false;
        const d = host.draft();
        const p = d.point(at);
        d.add({ kind: 'text', p, text, size }, 'tx');
        host.commit(d.sk);
        return true;
      },
    );
  }
}

/** The select tool: picking, dragging and boxes are the editor's own. */
class SelectTool implements SketchTool {
  readonly id = 'select';
  readonly snaps = false;
  busy(): boolean {
    return false;
  }
  reset(): void {}
  prompt(): null {
    return null;
  }
  boxSelect(): boolean {
    return true;
  }
}

export function registerCreationTools(): () => void {
  const offs = [
    registerSketchTool('select', () => new SelectTool()),
    registerSketchTool('line', (h) => new LineTool(h, 'line')),
    registerSketchTool('centerline', (h) => new LineTool(h, 'centerline')),
    registerSketchTool('rect', (h) => new RectTool(h, 'rect')),
    registerSketchTool('rectCenter', (h) => new RectTool(h, 'rectCenter')),
    registerSketchTool('rect3', (h) => new Rect3Tool(h)),
    registerSketchTool('circle', (h) => new CircleTool(h)),
    registerSketchTool('circleTangent', (h) => new TangentCircleTool(h)),
    registerSketchTool('ellipse', (h) => new EllipseTool(h)),
    registerSketchTool('arc', (h) => new ArcTool(h, 'arc')),
    registerSketchTool('arcTangent', (h) => new ArcTool(h, 'arcTangent')),
    registerSketchTool('arcCenter', (h) => new CenterArcTool(h)),
    registerSketchTool('slot', (h) => new SlotTool(h)),
    registerSketchTool('spline', (h) => new SplineTool(h)),
    registerSketchTool('point', (h) => new PointTool(h, 'point')),
    registerSketchTool('centerPoint', (h) => new PointTool(h, 'centerPoint')),
    registerSketchTool('text', (h) => new TextTool(h)),
  ];
  return () => offs.forEach((f) => f());
}

export { DEG };
