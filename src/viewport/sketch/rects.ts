// The rectangle tools: by two corners, by centre and corner, and at any angle by three corners.
import { add, mul } from '../../sketch/geom2';
import type { V2 } from '../../sketch/types';
import {
  type Draft,
  type DynField,
  type Locks,
  type Preview,
  type Prompt,
  type ToolHost,
  type ToolPoint,
} from './framework';
import { sideOf } from '../../sketch/tangents';
import { SEP, BESIDE_CURSOR, polyline, seg, ClickTool, DragClickTool } from './createBase';
import { polarFields, polarHold } from './lines';
import { firstStep } from './tools';

function fourLines(d: Draft, c: string[]): string[] {
  return c.map((p, i) => d.add({ kind: 'line', p1: p, p2: c[(i + 1) % 4] }, 'l'));
}

/** Four lines round the corners, alternately horizontal and vertical. */
function axisBox(d: Draft, c: string[]): string[] {
  const l = fourLines(d, c);
  l.forEach((line, i) => d.con(i % 2 ? 'vertical' : 'horizontal', [line]));
  return l;
}

export class RectTool extends DragClickTool {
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
        : { step: firstStep('rect') };
    return this.clicks.length
      ? { step: `Click a corner${SEP}or type width, Tab, height` }
      : { step: firstStep('rectCenter') };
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

export class Rect3Tool extends ClickTool {
  constructor(host: ToolHost) {
    super(host, 'rect3');
  }
  prompt(): Prompt {
    return [
      { step: firstStep('rect3') },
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
