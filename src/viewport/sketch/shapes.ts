// Slots, splines, points and text, and the Select tool (whose picking and dragging are the editor's own).
import { add, dist, mul, sub } from '../../sketch/geom2';
import { arcPoints, splinePoints } from '../../sketch/sampling';
import type { V2 } from '../../sketch/types';
import { evalLen, fmtLenEdit, niceLen, unitLabel } from '../../model/units';
import {
  type DynField,
  type Locks,
  type Preview,
  type Prompt,
  type SketchTool,
  type ToolHost,
  type ToolPoint,
} from './framework';
import { sideOf } from '../../sketch/tangents';
import { SEP, BESIDE_CURSOR, polyline, seg, ClickTool } from './createBase';
import { polarFields, polarHold } from './lines';
import { firstStep } from './tools';

// ---- slots -------------------------------------------------------------------------------------

export class SlotTool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'slot');
  }
  prompt(): Prompt {
    return [
      { step: firstStep('slot') },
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

export class SplineTool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'spline');
  }
  prompt(): Prompt {
    const tip = `OK / Enter finishes${SEP}click the first point to close`;
    return this.clicks.length
      ? { step: `Click point ${this.clicks.length + 1}`, tip }
      : { step: firstStep('spline'), tip };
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

export class PointTool implements SketchTool {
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
      ? { step: firstStep('point'), tip: 'Points are used as hole centres' }
      : { step: firstStep('centerPoint'), tip: 'Centre points become hole centres' };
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

export class TextTool implements SketchTool {
  readonly id = 'text';
  constructor(readonly host: ToolHost) {}
  busy(): boolean {
    return false;
  }
  reset(): void {}
  prompt(): Prompt {
    return { step: firstStep('text'), tip: 'Then type the text and its height' };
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
export class SelectTool implements SketchTool {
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
