// Values typed while drawing: the measurement boxes of the current stage, locking them, the cursor held
// to the locks, placing with Enter, the dimensions the typed values become, and tracking (the first
// point of a new shape measured from the last one).
import { evalExpr } from '../../model/expr';
import { evalLen, fmtLenEdit } from '../../model/units';
import { angleOf, dist, dot, mid, sub } from '../../sketch/geom2';
import type { SketchData, SkLine, V2 } from '../../sketch/types';
import type { DynField, Locks, ToolHost, SketchTool, ToolPoint } from './framework';
import { pos } from './hits';
import { linearFrame } from '../../sketch/dims';
import { CHAIN_TOOLS, PRECISE, TRACKED } from './tools';

/** The part of the editor the typed values use. */
export interface TypedHost extends ToolHost {
  readonly tool: SketchTool;
  toolClick(at: ToolPoint): void;
}

const ANGLE_KEYS = new Set(['ang', 'tang', 'sweep']);

export const TRACK_TIP =
  'Measured from the last shape: type the distance (Tab = angle)  ·  it lines up horizontally / vertically when close';

/** "{n} rounded to three decimals" without trailing zeros. */
export function fmt(v: number): string {
  const r = Math.round(v * 1000) / 1000;
  return String(r === 0 ? 0 : r);
}

export { angleOf };

/** A direction within 3° of a multiple of 90° becomes exactly that multiple. */
export function squareUp(deg: number): number {
  const k = Math.round(deg / 90) * 90;
  return Math.abs(deg - k) <= 3 ? k : deg;
}

/** The point at a distance and angle (degrees) from an anchor. */
export const polar = (a: V2, len: number, deg: number): V2 => {
  const t = (deg * Math.PI) / 180;
  return [a[0] + len * Math.cos(t), a[1] + len * Math.sin(t)];
};

interface Pending {
  ref: string;
  p: V2;
  len: number;
  axis?: 'horizontal' | 'vertical';
}

export interface DynBox extends DynField {
  text: string;
  locked: boolean;
  active: boolean;
  edited: boolean;
}

export class Typed {
  private locks: Record<string, number> = {};
  private edited: Record<string, string> = {};
  private active = 0;
  private sig = '';
  private keys: string[] = [];
  /** Values typed at a stage that made nothing yet (a slot's length before its width click). */
  private held: Record<string, number> = {};
  /** The point of the last shape the next one is measured from. */
  ref: string | null = null;
  private pending: Pending | null = null;
  /** Where the shape being drawn got its first click. */
  private first: V2 | null = null;

  constructor(private readonly host: TypedHost) {}

  reset(): void {
    this.locks = {};
    this.edited = {};
    this.held = {};
  }

  toolChanged(): void {
    this.reset();
    this.ref = null;
    this.pending = null;
    this.first = null;
  }

  holding(): boolean {
    return Object.keys(this.locks).length > 0;
  }

  busy(): boolean {
    return this.holding() || Object.keys(this.edited).length > 0;
  }

  private tracking(): boolean {
    const t = this.host.tool;
    return (
      this.ref != null && TRACKED.has(t.id) && !t.busy() && this.host.sketch().points.some((p) => p.id === this.ref)
    );
  }

  tip(): string | null {
    return this.tracking() ? TRACK_TIP : null;
  }

  /** The fields of the current stage at the cursor. */
  fields(cursor: V2): DynField[] {
    if (this.tracking()) {
      const r = pos(this.host.sketch(), this.ref!);
      const d = sub(cursor, r);
      return [
        { key: 'tlen', kind: 'len', value: Math.hypot(d[0], d[1]), at: mid(r, cursor), dx: -18 },
        { key: 'tang', kind: 'ang', value: angleOf(d), at: r, dx: 26, dy: -18, unit: '°' },
      ];
    }
    return this.host.tool.fields?.(cursor) ?? [];
  }

  /** The boxes to show: the fields with their locked, live or edited texts; tracks stage changes. */
  boxes(cursor: V2): DynBox[] {
    const fields = this.fields(cursor);
    const sig = [this.host.tool.id, this.host.tool.stage?.() ?? '', fields.map((f) => f.key).join(',')].join('|');
    if (sig !== this.sig) {
      this.sig = sig;
      const keys = new Set(fields.map((f) => f.key));
      for (const k of Object.keys(this.locks)) if (!keys.has(k)) delete this.locks[k];
      this.edited = {};
      this.active = 0;
    }
    this.keys = fields.map((f) => f.key);
    const unit = this.host.unit();
    return fields.map((f, i) => {
      const v = this.locks[f.key] ?? f.value;
      const text = this.edited[f.key] ?? (f.kind === 'ang' ? fmt(v) : fmtLenEdit(v, unit));
      return {
        ...f,
        text,
        locked: f.key in this.locks,
        active: i === this.active,
        edited: f.key in this.edited,
      };
    });
  }

  activeKey(): string | null {
    return this.keys[this.active] ?? null;
  }

  focus(key: string): void {
    const i = this.keys.indexOf(key);
    if (i >= 0) this.active = i;
  }

  /** The box's text while it is typed in. */
  type(key: string, text: string): void {
    this.edited[key] = text;
  }

  /** Reads a box's text into a lock; false (with the error toast) when it is no valid value. */
  lock(key: string, text?: string): boolean {
    const t = text ?? this.edited[key];
    if (t == null) return true;
    const params = this.host.params();
    if (ANGLE_KEYS.has(key)) {
      const v = evalExpr(t.replace(',', '.'), params);
      if (v == null || !Number.isFinite(v)) {
        this.host.toast('Enter an angle', 'error');
        return false;
      }
      this.locks[key] = v;
    } else {
      const v = evalLen(t.replace(',', '.'), params, this.host.unit());
      if (v == null || !(v > 0)) {
        this.host.toast('Enter a positive value', 'error');
        return false;
      }
      this.locks[key] = v;
    }
    delete this.edited[key];
    this.locksChanged?.();
    return true;
  }

  /** Tab: locks this box and moves to the next (back with Shift). */
  tab(key: string, back = false): boolean {
    if (!this.lock(key)) return false;
    const n = this.keys.length;
    const i = this.keys.indexOf(key);
    if (n) this.active = (i + (back ? n - 1 : 1)) % n;
    return true;
  }

  /** Enter inside a box: lock it and place the shape. */
  submit(key: string, text?: string): boolean {
    if (!this.lock(key, text)) return false;
    this.place();
    return true;
  }

  /** Enter outside the boxes: applies locked or edited values. */
  enter(): boolean {
    if (!this.busy()) return false;
    for (const k of Object.keys(this.edited)) if (!this.lock(k)) return true;
    this.place();
    return true;
  }

  escape(): boolean {
    if (!this.busy()) return false;
    this.locks = {};
    this.edited = {};
    this.locksChanged?.();
    return true;
  }

  /**
   * A typed character with no measurement box: for a drawing tool a digit, ".", "-" or "(" opens the X / Y
   * box holding it. True when the key was taken.
   */
  precise(ch: string, cursor: V2): boolean {
    const host = this.host;
    if (!PRECISE.has(host.tool.id) || host.asking() || this.fields(cursor).length) return false;
    if (!/^[0-9.\-(]$/.test(ch)) return false;
    const u = host.unit();
    const label = u === 'in' ? 'in' : 'mm';
    host.ask(
      cursor,
      [
        { label: 'X', value: ch, unit: label, caretAtEnd: true },
        { label: 'Y', value: fmtLenEdit(cursor[1], u), unit: label },
      ],
      (values) => {
        const x = evalLen((values[0] ?? '').replace(',', '.'), host.params(), u);
        const y = evalLen((values[1] ?? '').replace(',', '.'), host.params(), u);
        if (x == null || y == null || !Number.isFinite(x) || !Number.isFinite(y)) {
          host.toast('Type a number (or an expression) for X and Y', 'error');
          return false;
        }
        const p: V2 = [x, y];
        this.moved?.(p);
        host.closeAsk();
        host.toolClick({ p, raw: p, snap: null });
        return true;
      },
    );
    return true;
  }

  /** Moves the cursor (the editor sets this to follow a typed point). */
  moved?: (p: V2) => void;

  /** The locked values changed: the editor holds the resting cursor to them (or lets it go) at once. */
  locksChanged?: () => void;

  /** The cursor held to the locked values. */
  constrain(cursor: V2): V2 {
    const L = this.locks;
    if (this.tracking() && ('tlen' in L || 'tang' in L)) {
      const r = pos(this.host.sketch(), this.ref!);
      const d = sub(cursor, r);
      const ang = L.tang ?? squareUp(angleOf(d));
      return polar(r, L.tlen ?? Math.hypot(d[0], d[1]), ang);
    }
    return this.host.tool.constrain?.(cursor, L) ?? cursor;
  }

  /** Places the constrained cursor as a click, snapping off. */
  private place(): void {
    const cur = this.host.cursor();
    const p = this.constrain(cur);
    if (this.tracking() && 'tlen' in this.locks) {
      const r = pos(this.host.sketch(), this.ref!);
      const d = sub(p, r);
      const l = Math.hypot(d[0], d[1]);
      const pend: Pending = { ref: this.ref!, p, len: this.locks.tlen };
      if (l > 0 && Math.abs(d[1]) / l < 1e-9) pend.axis = 'horizontal';
      else if (l > 0 && Math.abs(d[0]) / l < 1e-9) pend.axis = 'vertical';
      this.pending = pend;
    }
    this.host.toolClick({ p, raw: p, snap: null });
  }

  /** The locks for the click about to happen; they are cleared. */
  takeLocks(): Locks {
    const L = { ...this.held, ...this.locks };
    delete L.tlen;
    delete L.tang;
    this.locks = {};
    this.edited = {};
    return L;
  }

  /** After a click: dimensions from the typed values, the tracked placement and the next reference. */
  afterClick(created: string[], locks: Locks, firstClick?: V2): void {
    if (firstClick) this.first = firstClick;
    const tool = this.host.tool;
    if (!created.length) {
      if (tool.busy()) this.held = { ...locks };
      else this.held = {};
      return;
    }
    this.held = {};
    if (Object.keys(locks).length) {
      if (tool.typed) tool.typed(locks, created);
      else dimensionTyped(this.host, tool.id, locks, created);
    }
    if (!TRACKED.has(tool.id)) return;
    const sk = this.host.sketch();
    const newPts = newPoints(sk, created);
    if (this.pending && sk.points.some((q) => q.id === this.pending!.ref) && newPts.length) {
      const pend = this.pending;
      const near = newPts.reduce((a, b) => (dist(pos(sk, b), pend.p) < dist(pos(sk, a), pend.p) ? b : a));
      const base = this.host.sketch();
      const withAxis = structuredClone(base);
      const id = () => `d${Date.now().toString(36)}${(seq++).toString(36)}`;
      withAxis.constraints.push({ id: id(), kind: 'distance', refs: [pend.ref, near], value: pend.len });
      const alone = structuredClone(withAxis);
      if (pend.axis) withAxis.constraints.push({ id: id(), kind: pend.axis, refs: [pend.ref, near] });
      if (!this.host.commit(withAxis) && pend.axis) this.host.commit(alone);
    }
    this.pending = null;
    // the next reference
    const after = this.host.sketch();
    const a = CHAIN_TOOLS.has(tool.id) ? tool.anchor?.() : null;
    let ref: string | null = null;
    if (a) ref = after.points.find((q) => q.x === a[0] && q.y === a[1])?.id ?? null;
    if (!ref) {
      const round = created
        .map((id) => after.entities.find((e) => e.id === id))
        .find((e) => e && (e.kind === 'circle' || e.kind === 'arc' || e.kind === 'ellipse'));
      if (round && 'c' in round) ref = round.c;
    }
    if (!ref) {
      const pts = newPoints(after, created);
      const f = this.first ?? this.host.cursor();
      if (pts.length) ref = pts.reduce((x, y) => (dist(pos(after, y), f) < dist(pos(after, x), f) ? y : x));
    }
    this.ref = ref;
    this.first = null;
  }
}

let seq = 0;

/** The points used by the given entities. */
function newPoints(sk: SketchData, ents: string[]): string[] {
  const out = new Set<string>();
  for (const id of ents) {
    const e = sk.entities.find((x) => x.id === id);
    if (!e) continue;
    if (e.kind === 'line') [e.p1, e.p2].forEach((p) => out.add(p));
    else if (e.kind === 'arc') [e.c, e.p1, e.p2].forEach((p) => out.add(p));
    else if (e.kind === 'circle' || e.kind === 'ellipse') out.add(e.c);
    else if (e.kind === 'spline') e.pts.forEach((p) => out.add(p));
    else out.add(e.p);
  }
  return [...out];
}

/** "horizontal", "vertical" or an angle dimension for a typed direction. */
function angleRule(line: string, deg: number, id: string) {
  const a = ((deg % 360) + 360) % 360;
  const m = a % 180;
  if (Math.abs(m) <= 1e-9 || Math.abs(m - 180) <= 1e-9) return { id, kind: 'horizontal' as const, refs: [line] };
  if (Math.abs(m - 90) <= 1e-9) return { id, kind: 'vertical' as const, refs: [line] };
  return { id, kind: 'angle' as const, refs: [line], value: a, s: 1 };
}

/** Turns the typed values of a finished shape into its dimensions, one commit each. */
export function dimensionTyped(host: ToolHost, tool: string, locks: Locks, created: string[]): void {
  const sk0 = host.sketch();
  const ents = created.map((id) => sk0.entities.find((e) => e.id === id)).filter((e) => !!e);
  const lines = ents.filter((e): e is SkLine => e.kind === 'line');
  const solid = lines.filter((l) => !l.construction);
  const id = () => `d${Date.now().toString(36)}${(seq++).toString(36)}`;
  const shapePts = newPoints(
    sk0,
    ents.filter((e) => e.kind === 'line' || e.kind === 'arc').map((e) => e.id),
  );
  const dims: import('../../sketch/types').SkConstraint[] = [];
  const distance = (line: SkLine, value: number) => {
    const sk = host.sketch();
    const { a, b, n } = linearFrame(sk, { id: '', kind: 'distance', refs: [line.id] });
    const m = mid(a, b);
    const pts = shapePts.map((p) => pos(sk, p));
    const mean: V2 = pts.length
      ? [pts.reduce((s, p) => s + p[0], 0) / pts.length, pts.reduce((s, p) => s + p[1], 0) / pts.length]
      : m;
    const side = Math.sign(dot(sub(m, mean), n)) || 1;
    const extent = Math.max(0, ...pts.map((p) => side * dot(sub(p, m), n)));
    dims.push({ id: id(), kind: 'distance', refs: [line.id], value, off: [side * (extent + 18 * host.wpp()), 0] });
  };
  const has = (kind: string, line: string) =>
    host.sketch().constraints.some((c) => c.kind === kind && c.refs.length === 1 && c.refs[0] === line);
  if ((tool === 'line' || tool === 'centerline') && lines[0]) {
    if (locks.len != null) distance(lines[0], locks.len);
    if (locks.ang != null) {
      const c = angleRule(lines[0].id, locks.ang, id());
      if (!(c.kind !== 'angle' && has(c.kind, lines[0].id))) dims.push(c);
    }
  } else if ((tool === 'rect' || tool === 'rectCenter' || tool === 'rect3') && solid.length >= 2) {
    const w = tool === 'rect3' ? locks.len : locks.w;
    const h = tool === 'rect3' ? locks.w : locks.h;
    if (w != null) distance(solid[0], w);
    if (h != null) distance(solid[1], h);
  } else if (tool === 'circle') {
    const c = ents.find((e) => e.kind === 'circle');
    if (c && locks.d != null) dims.push({ id: id(), kind: 'diameter', refs: [c.id], value: locks.d });
  } else if (tool === 'arcCenter') {
    const a = ents.find((e) => e.kind === 'arc');
    if (a && locks.r != null) dims.push({ id: id(), kind: 'radius', refs: [a.id], value: locks.r });
  } else if (tool === 'slot') {
    const axis = lines.find((l) => l.construction);
    const arc = ents.find((e) => e.kind === 'arc');
    if (axis && locks.len != null) distance(axis, locks.len);
    if (axis && locks.ang != null) dims.push(angleRule(axis.id, locks.ang, id()));
    if (arc && locks.w != null) dims.push({ id: id(), kind: 'radius', refs: [arc.id], value: locks.w / 2 });
  }
  for (const c of dims) {
    const next = structuredClone(host.sketch());
    next.constraints.push(c);
    host.commit(next);
  }
}
