// The line and centerline tools: chains with inference, tangent lines from circles and arcs, and the
// length and angle boxes measured from the chain's last point.
import { dist, sub } from '../../sketch/geom2';
import type { V2 } from '../../sketch/types';
import {
  type Draft,
  type DynField,
  type Locks,
  type Preview,
  type Prompt,
  type SketchTool,
  type ToolHost,
  type ToolPoint,
} from './framework';
import { pos } from './hits';
import { commonTangent, lineTangent, roundOf, tangentPoints, type TangentEnd } from './snaps';
import { angleOf, polar, squareUp } from './typed';
import { SEP, seg, onPoint } from './createBase';
import { firstStep } from './tools';

/** The line tool's steps: waiting for a start point, or a chain going on from its last point. */
type LineStep = { step: 'start' } | { step: 'chain'; last: string };

export class LineTool implements SketchTool {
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
          step: firstStep(this.id),
          tip: `Press on a circle and drag = tangent line${SEP}hold the button and release on an arc = tangent end`,
        }
      : { step: firstStep(this.id) };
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
