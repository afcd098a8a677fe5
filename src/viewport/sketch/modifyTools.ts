// The sketch editor's modify tools: fillet, chamfer, trim, extend and split at a click, and the selection
// tools move, copy, stretch, rotate, scale, offset, the two patterns and mirror. The geometry work is
// `SketchOps`; each tool collects its clicks and values and commits the cleaned result as one step.
import { evalExpr } from '../../model/expr';
import { evalLen, fmtLenEdit, niceLen, unitLabel } from '../../model/units';
import { add, sub } from '../../sketch/geom2';
import { pointIdsOf, SketchOps, type TransformOptions } from '../../sketch/ops';
import type { SketchData, SkEntity, V2 } from '../../sketch/types';
import { viewColors } from '../colors';
import { polarFields, polarHold } from './lines';
import {
  registerSketchTool,
  type AskField,
  type DynField,
  type Locks,
  type OverlayLine,
  type Preview,
  type Prompt,
  type SketchTool,
  type ToolHost,
  type ToolPoint,
} from './framework';
import { entityDist, pos, samples } from './hits';
import { firstStep } from './tools';
import { SELECTION_TOOL_IDS } from '../../sketch/toolIds';

const MSG_CORNER = 'Click the corner point where two lines meet';
// Every copy joins the sketch's solve, which grows with the sketch: a few hundred copies already take seconds.
export const MOST_PATTERN_INSTANCES = 500;
const TOO_MANY_INSTANCES = `At most ${MOST_PATTERN_INSTANCES} instances in a sketch pattern`;

/** Runs one operation on a fresh copy; commits the cleaned result, else shows the error. */
function operate(host: ToolHost, error: string, op: (ops: SketchOps) => boolean, lock?: string[]): boolean {
  const ops = new SketchOps(host.sketch());
  if (!op(ops)) {
    host.toast(error, 'error');
    return false;
  }
  host.commit(ops.clean(), lock);
  return true;
}

// ---- corner and curve tools -----------------------------------------------------------------------

type ClickKind = 'trim' | 'extend' | 'split';

const CLICK_TOOLS: Record<ClickKind, { tip: string; error: string }> = {
  trim: {
    tip: 'It is cut back to the nearest crossing lines',
    error: 'Nothing to trim',
  },
  extend: {
    tip: 'It grows to the next line it meets',
    error: 'Nothing to extend to',
  },
  split: {
    tip: 'It is split where other lines cross it',
    error: 'No intersection to split at',
  },
};

class ClickTool implements SketchTool {
  readonly snaps = false;
  constructor(
    readonly host: ToolHost,
    readonly id: ClickKind,
  ) {}
  busy(): boolean {
    return false;
  }
  reset(): void {}
  prompt(): Prompt {
    return { step: firstStep(this.id), tip: CLICK_TOOLS[this.id].tip };
  }
  click(at: ToolPoint): void {
    const id = this.host.nearestEntity(at.raw);
    const t = CLICK_TOOLS[this.id];
    if (!id) {
      this.host.toast(t.error, 'error');
      return;
    }
    operate(this.host, t.error, (ops) => ops[this.id](id, at.raw));
  }
}

/** The last fillet radius and chamfer distance (mm), kept while the program runs. */
const lastUsed = { radius: 2, distance: 2 };

/** A length field's default: the millimetre value, or a round inch value in an inch document. */
const lenDefault = (host: ToolHost, mm: number) => fmtLenEdit(niceLen(mm, host.unit()), host.unit());

class CornerTool implements SketchTool {
  constructor(
    readonly host: ToolHost,
    readonly id: 'sketchFillet' | 'sketchChamfer',
  ) {}
  busy(): boolean {
    return false;
  }
  reset(): void {}
  prompt(): Prompt {
    return {
      step: firstStep(this.id),
      tip: this.id === 'sketchFillet' ? 'Then type the radius' : 'Then type the distance(s)',
    };
  }
  click(at: ToolPoint): void {
    const host = this.host;
    const corner = at.snap?.id;
    if (!corner) {
      host.toast(MSG_CORNER, 'error');
      return;
    }
    const unit = host.unit();
    const u = unitLabel(unit);
    const len = (text: string) => evalLen(text, host.params(), unit);
    if (this.id === 'sketchFillet') {
      host.ask(at.p, [{ label: 'Radius', value: lenDefault(host, lastUsed.radius), unit: u }], (v) => {
        const r = len(v[0] ?? '');
        if (r === null || !(r > 0)) return false;
        lastUsed.radius = r;
        operate(host, 'Fillet needs a corner of two lines with room for the radius', (ops) => ops.fillet(corner, r));
        return true;
      });
      return;
    }
    // of the lines ending at the corner, the one nearest the click takes the first distance
    const sk = host.sketch();
    let first: string | undefined;
    let best = 1.3 * host.tol();
    for (const e of sk.entities)
      if (e.kind === 'line' && (e.p1 === corner || e.p2 === corner)) {
        const d = entityDist(sk, e, at.raw);
        if (d <= best) [first, best] = [e.id, d];
      }
    host.ask(
      at.p,
      [
        { label: 'Distance', value: lenDefault(host, lastUsed.distance), unit: u },
        { label: 'Distance 2', value: '', unit: u, placeholder: '= equal' },
      ],
      (v) => {
        const d1 = len(v[0] ?? '');
        if (d1 === null || !(d1 > 0)) return false;
        const d2 = (v[1] ?? '').trim() ? len(v[1]) : d1;
        if (d2 === null || !(d2 > 0)) return false;
        lastUsed.distance = d1;
        operate(host, 'Chamfer needs a corner of two lines that are long enough', (ops) =>
          ops.chamfer(corner, d1, d2, first),
        );
        return true;
      },
    );
  }
}

// ---- selection tools ----------------------------------------------------------------------------------

export type SelectionToolId = (typeof SELECTION_TOOL_IDS)[number];

const DRAG_TIP = '  ·  or press on it and drag it to the new place';

const turn =
  (c: V2, a: number) =>
  (p: V2): V2 => {
    const [x, y] = sub(p, c);
    return [c[0] + x * Math.cos(a) - y * Math.sin(a), c[1] + x * Math.sin(a) + y * Math.cos(a)];
  };

/** A whole chain: every line, arc and spline joined to the entity end to end, with its construction flag. */
export function chainOf(sk: SketchData, id: string): string[] {
  const start = sk.entities.find((e) => e.id === id);
  if (!start) return [];
  const joins = (e: SkEntity) =>
    e.kind === 'line' || e.kind === 'arc'
      ? [e.p1, e.p2]
      : e.kind === 'spline'
        ? [e.pts[0], e.pts[e.pts.length - 1]]
        : null;
  if (!joins(start)) return [id];
  const flag = !!start.construction;
  const chain = new Set([id]);
  const queue = [start];
  while (queue.length) {
    const e = queue.pop()!;
    const ends = new Set(joins(e));
    for (const o of sk.entities) {
      if (chain.has(o.id) || !!o.construction !== flag) continue;
      const oe = joins(o);
      if (oe && oe.some((p) => ends.has(p))) {
        chain.add(o.id);
        queue.push(o);
      }
    }
  }
  return [...chain];
}

class SelectionTool implements SketchTool {
  /** The selection was confirmed: the clicks now give points. */
  private confirmed = false;
  private ids: string[] = [];
  private base: V2 | null = null;

  constructor(
    readonly host: ToolHost,
    readonly id: SelectionToolId,
  ) {
    const sk = host.sketch();
    if (host.selection().some((x) => sk.entities.some((e) => e.id === x))) this.confirm();
  }

  get snaps(): boolean {
    return this.confirmed;
  }

  boxSelect(): boolean {
    return !this.confirmed;
  }

  /** A base point or centre given, or a selection still to be confirmed. */
  busy(): boolean {
    return this.base != null || (!this.confirmed && this.host.selection().length > 0);
  }

  reset(): void {
    this.base = null;
  }

  /** The selected entities, and the point entities (hole centres) standing on selected points. */
  private entityIds(): string[] {
    const sk = this.host.sketch();
    const picked = new Set(this.ids);
    return sk.entities.filter((e) => picked.has(e.id) || (e.kind === 'point' && picked.has(e.p))).map((e) => e.id);
  }

  /** Takes the selection as the tool's input; false (with the toast) when nothing is selected. */
  private confirm(): boolean {
    const sk = this.host.sketch();
    const known = new Set([...sk.points.map((p) => p.id), ...sk.entities.map((e) => e.id)]);
    const ids = this.host.selection().filter((x) => known.has(x));
    if (!ids.length) {
      this.host.toast('Nothing selected', 'error');
      return false;
    }
    this.ids = ids;
    this.confirmed = true;
    this.base = null;
    if (this.id === 'offset' || this.id === 'skPatternRect') this.askValues(this.host.cursor());
    return true;
  }

  prompt(): Prompt {
    const moving = this.id === 'move' || this.id === 'copy';
    if (!this.confirmed) {
      const n = this.host.selection().length;
      if (!n)
        return {
          step: firstStep(this.id),
          tip: `Box left→right = fully inside, right→left = touching${moving ? DRAG_TIP : ''}`,
        };
      return {
        step: `Step 1: ${n} selected  ·  click more, or press OK / Enter to continue`,
        tip: `Shift+box adds${moving ? DRAG_TIP : ''}`,
      };
    }
    switch (this.id) {
      case 'move':
      case 'copy':
        return this.base
          ? {
              step: 'Step 3: click the new position  ·  or type the distance, Tab, the angle',
              tip: 'The ghost shows where it goes',
            }
          : {
              step: 'Step 2: click the base point  ·  or drag the geometry to its new place',
              ...(this.id === 'copy' ? { tip: 'Copy stays on: click again for more copies, OK / Esc when done' } : {}),
            };
      case 'stretch':
        return { step: this.base ? 'Step 3: click the new position' : 'Step 2: click the base point' };
      case 'rotate':
        return { step: 'Step 2: click the centre of rotation', tip: 'Then type the angle' };
      case 'scale':
        return { step: 'Step 2: click the base point', tip: 'Then type the scale factor' };
      case 'skPatternCirc':
        return { step: 'Step 2: click the centre point', tip: 'Then type count and angle' };
      case 'skMirror':
        return { step: 'Step 2: click the line to mirror about' };
      default:
        return { step: 'Type the values' };
    }
  }

  /** A press that may become a drag of the selection (move and copy): where it was, and what a click undoes. */
  private armed: { raw: V2; p: V2; undo: string[] | null } | null = null;

  /**
   * Before confirmation a press on an item adds it (offset takes its whole chain); a click on an item that
   * was selected takes it out again. Move and copy arm a drag on such a press, or on any press once the
   * selection is confirmed and no base point was given.
   */
  press(at: ToolPoint): boolean {
    const dragging = (this.id === 'move' || this.id === 'copy') && !this.base && !this.host.asking();
    if (this.confirmed) {
      if (!dragging) return false;
      this.armed = { raw: at.raw, p: at.p, undo: null };
      return true;
    }
    // Stretch picks on the press like the Select tool, which the editor has done already
    if (this.id === 'stretch') return false;
    const h = this.host.hit(at.raw);
    if (!h) return false;
    const add = this.id === 'offset' && h.type === 'entity' ? chainOf(this.host.sketch(), h.id) : [h.id];
    const before = this.host.selection();
    this.host.select([...new Set([...before, ...add])]);
    const undo = before.includes(h.id) ? before.filter((x) => !add.includes(x)) : null;
    if (!dragging) {
      if (undo) this.host.select(undo);
      return false;
    }
    this.armed = { raw: at.raw, p: at.p, undo };
    return true;
  }

  /** The release of an armed press: a click keeps the toggle; a drag moves or copies by the press-to-release offset. */
  release(at: ToolPoint, click: boolean): boolean {
    const a = this.armed;
    this.armed = null;
    if (!a) return false;
    if (click) {
      if (a.undo) this.host.select(a.undo);
      return !this.confirmed;
    }
    if (!this.confirmed && !this.confirm()) return true;
    this.base = this.pressBase(a);
    this.translate(sub(at.p, this.base));
    if (this.id === 'copy') this.base = null;
    return true;
  }

  /** The base point of a press-drag: the press point, snapped as a clicked base point would be. */
  private pressBase(a: { raw: V2; p: V2 }): V2 {
    return a.p === a.raw ? (this.host.snapAt(a.raw)?.p ?? a.raw) : a.p;
  }

  enter(): boolean {
    if (this.confirmed) return false;
    this.confirm();
    return true;
  }

  click(at: ToolPoint): void {
    if (!this.confirmed) return;
    const host = this.host;
    switch (this.id) {
      case 'move':
      case 'copy':
      case 'stretch':
        if (!this.base) this.base = at.p;
        else this.translate(sub(at.p, this.base));
        return;
      case 'rotate':
      case 'scale':
      case 'skPatternCirc':
        this.base = at.p;
        this.askValues(at.p);
        return;
      case 'skMirror': {
        const line = host.nearestEntity(at.raw, ['line']);
        if (!line) {
          host.toast('Click a line to mirror about', 'error');
          return;
        }
        this.mirror(line);
        return;
      }
      default:
        return;
    }
  }

  private done(stay: boolean): void {
    if (stay) this.base = this.id === 'copy' ? this.base : null;
    else this.host.setTool('select');
  }

  private translate(d: V2): void {
    const host = this.host;
    if (this.id === 'stretch') {
      const sk = host.sketch();
      const pts = new Set(sk.points.map((p) => p.id));
      let moving = this.ids.filter((x) => pts.has(x));
      if (!moving.length)
        moving = [
          ...new Set(
            sk.entities.filter((e) => this.ids.includes(e.id) && e.kind === 'line').flatMap((e) => pointIdsOf(e)),
          ),
        ];
      const fixed = new Set(sk.points.filter((p) => p.fixed).map((p) => p.id));
      moving = moving.filter((x) => !fixed.has(x) && x !== 'o');
      const next = structuredClone(sk);
      for (const p of next.points) if (moving.includes(p.id)) [p.x, p.y] = add([p.x, p.y], d);
      host.commit(next, moving);
      this.done(false);
      return;
    }
    const copy = this.id === 'copy';
    operate(host, '', (ops) => ops.transform(this.entityIds(), (p) => add(p, d), { copy }));
    this.done(copy);
  }

  private mirror(line: string): void {
    const sk = this.host.sketch();
    const e = sk.entities.find((x) => x.id === line);
    if (e?.kind !== 'line') return;
    const a = pos(sk, e.p1);
    const b = pos(sk, e.p2);
    const dir = Math.atan2(b[1] - a[1], b[0] - a[0]);
    const [c, s] = [Math.cos(2 * dir), Math.sin(2 * dir)];
    const reflect = (p: V2): V2 => {
      const [x, y] = sub(p, a);
      return [a[0] + c * x + s * y, a[1] + s * x - c * y];
    };
    const opts: TransformOptions = { copy: true, mirror: true, rot: dir, mirrorLine: line };
    operate(this.host, '', (ops) =>
      ops.transform(
        this.entityIds().filter((x) => x !== line),
        reflect,
        opts,
      ),
    );
    this.done(false);
  }

  /** The value box of the tool after its click (or at once for offset and the rectangular pattern). */
  private askValues(at: V2): void {
    const host = this.host;
    const unit = host.unit();
    const u = unitLabel(unit);
    const num = (t: string | undefined) => evalExpr(t ?? '', host.params());
    const len = (t: string | undefined) => evalLen(t ?? '', host.params(), unit);
    const centre = this.base;
    const ids = () => this.entityIds();
    let fields: AskField[];
    let submit: (v: string[]) => boolean | string;
    switch (this.id) {
      case 'rotate':
        fields = [{ label: 'Angle', value: '90', unit: '°' }];
        submit = (v) => {
          const deg = num(v[0]);
          if (deg === null || !centre) return false;
          const a = (deg * Math.PI) / 180;
          operate(host, '', (ops) => ops.transform(ids(), turn(centre, a), { rot: a }));
          return true;
        };
        break;
      case 'scale':
        fields = [{ label: 'Scale factor', value: '2', unit: '×' }];
        submit = (v) => {
          const k = num(v[0]);
          if (k === null || !(k > 0) || !centre) return false;
          operate(host, '', (ops) =>
            ops.transform(ids(), (p) => add(centre, [(p[0] - centre[0]) * k, (p[1] - centre[1]) * k]), { scale: k }),
          );
          return true;
        };
        break;
      case 'skPatternCirc':
        fields = [
          { label: 'Count', value: '6', unit: '×' },
          { label: 'Angle', value: '360', unit: '°' },
        ];
        submit = (v) => {
          const count = Math.round(num(v[0]) ?? 0);
          if (!(count >= 2) || !centre) return false;
          if (count > MOST_PATTERN_INSTANCES) return TOO_MANY_INSTANCES;
          const total = num(v[1]) ?? 360;
          const step = Math.abs(total - 360) <= 1e-9 ? total / count : total / (count - 1);
          const src = ids();
          operate(host, '', (ops) => {
            for (let i = 1; i < count; i++) {
              const a = (i * step * Math.PI) / 180;
              if (!ops.transform(src, turn(centre, a), { copy: true, rot: a })) return false;
            }
            return true;
          });
          return true;
        };
        break;
      case 'skPatternRect':
        fields = [
          { label: 'Count X', value: '3', unit: '×' },
          { label: 'Spacing X', value: lenDefault(host, 20), unit: u },
          { label: 'Count Y', value: '1', unit: '×' },
          { label: 'Spacing Y', value: lenDefault(host, 20), unit: u },
        ];
        submit = (v) => {
          const nx = Math.round(num(v[0]) ?? 1);
          const ny = Math.round(num(v[2]) ?? 1);
          const sx = len(v[1]);
          const sy = len(v[3]);
          if (sx === null || sy === null) return false;
          if (!(Math.max(nx, 1) * Math.max(ny, 1) <= MOST_PATTERN_INSTANCES)) return TOO_MANY_INSTANCES;
          const src = ids();
          operate(host, '', (ops) => {
            for (let i = 0; i < nx; i++)
              for (let j = 0; j < ny; j++)
                if ((i || j) && !ops.transform(src, (p) => [p[0] + i * sx, p[1] + j * sy], { copy: true }))
                  return false;
            return true;
          });
          this.done(false);
          return true;
        };
        break;
      case 'offset':
        fields = [{ label: 'Offset distance', value: lenDefault(host, 2), unit: u }];
        submit = (v) => {
          const d = len(v[0]);
          if (d === null || d === 0) return false;
          operate(host, 'Offset failed (radius would become negative?)', (ops) => ops.offset(ids(), d));
          this.done(false);
          return true;
        };
        break;
      default:
        return;
    }
    host.ask(at, fields, submit);
  }

  /**
   * Escape drops a base point first; a selection not yet confirmed holds nothing to drop, so the tool is left
   * at once (a later Escape clears the selection).
   */
  escape(): boolean {
    if (this.base) {
      this.base = null;
      return true;
    }
    if (!this.confirmed && this.host.selection().length) {
      this.host.setTool('select');
      return true;
    }
    return false;
  }

  /** The ghost of the selection at the cursor, after the base point and while a press drags it. */
  preview(at: ToolPoint | null): Preview {
    if (!at || !(this.id === 'move' || this.id === 'copy')) return {};
    const base = this.base ?? (this.armed ? this.pressBase(this.armed) : null);
    if (!base) return {};
    const ids = this.confirmed ? this.ids : this.host.selection();
    const sk = this.host.sketch();
    const d = sub(at.p, base);
    const lines: OverlayLine[] = [{ pts: [base, at.p], color: viewColors.select, width: 1, dashed: true }];
    for (const e of sk.entities) {
      if (!ids.includes(e.id) || !['line', 'circle', 'arc', 'spline'].includes(e.kind)) continue;
      const s = samples(sk, e);
      const pts = s.pts.map((p) => add(p, d));
      lines.push({ pts: s.closed ? [...pts, pts[0]] : pts, color: viewColors.select, width: 1.2 });
    }
    return { lines };
  }

  anchor(): V2 | null {
    return this.base;
  }

  /** After the base point, move and copy take a typed distance and angle from it. */
  private typing(): V2 | null {
    return (this.id === 'move' || this.id === 'copy') && this.confirmed ? this.base : null;
  }

  fields(cursor: V2): DynField[] {
    const base = this.typing();
    return base ? polarFields(base, cursor) : [];
  }

  constrain(cursor: V2, locks: Locks): V2 {
    const base = this.typing();
    return base ? polarHold(base, cursor, locks) : cursor;
  }

  stage(): string {
    return `${this.confirmed ? 'confirmed' : 'selecting'}:${this.base ? 'base' : ''}`;
  }
}

export function registerModifyTools(): () => void {
  const offs = [
    ...(['trim', 'extend', 'split'] as const).map((id) => registerSketchTool(id, (h) => new ClickTool(h, id))),
    ...(['sketchFillet', 'sketchChamfer'] as const).map((id) => registerSketchTool(id, (h) => new CornerTool(h, id))),
    ...SELECTION_TOOL_IDS.map((id) => registerSketchTool(id, (h) => new SelectionTool(h, id))),
  ];
  return () => offs.forEach((f) => f());
}
