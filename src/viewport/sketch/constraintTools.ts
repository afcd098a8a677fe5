// The sketch editor's constraint, dimension, driven and measure tools, the editor actions behind Auto
// Constrain, Delete Constraints, Edit Dimension and Drive, the commit step that names dimensions, and the
// overlays that draw constraint glyphs and dimensions.
import { viewColors } from '../colors';
import { ICON_ART } from '../../components/ui/iconArt';
import {
  applyPicks,
  autoConstrain,
  autoConstrainText,
  CONSTRAINT_TOOLS,
  constraintPrompt,
  deleteConstraintsOf,
  deletedText,
  MSG_NO_GEOMETRIC,
  type ConstraintTool,
} from '../../sketch/constrain';
import {
  clearOfLabels,
  confirmDimension,
  dimensionFor,
  dimensionOf,
  dimLabel,
  dimShape,
  dimTitle,
  editDimensionValue,
  editFields,
  existingDimension,
  measure,
  modeOf,
  MSG_GEOMETRY_GONE,
  pickTarget,
  placeAt,
  prepareDims,
  SketchView,
  toggleDriven,
  valueText,
  valueUnit,
  type Placing,
} from '../../sketch/dims';
import { newId } from '../../sketch/ids';
import { refsExist } from '../../sketch/trust';
import { solve } from '../../sketch/solver';
import { glyphLayout, measureLines } from '../../sketch/measure';
import { isDimension, type SkConstraint, type SketchData, type V2 } from '../../sketch/types';
import {
  registerCommitStep,
  registerSketchAction,
  registerSketchOverlay,
  registerSketchTool,
  type OverlayLabel,
  type OverlayLine,
  type Preview,
  type Prompt,
  type SketchTool,
  type ToolHost,
  type ToolPoint,
} from './framework';
import { openDrive, stopDrive } from './driveStore';
import { firstStep } from './tools';

const DIM_LINE = 0x9a9aa2;

/** Lines and arrows of a dimension in a colour. */
function dimLines(sk: SketchData | SketchView, c: SkConstraint, wpp: number, color: number, width: number) {
  const s = dimShape(sk, c, wpp);
  const lines: OverlayLine[] = [...s.lines, ...s.arrows].map((pts) => ({ pts, color, width }));
  return { lines, label: s.label };
}

// ---- constraint tools ------------------------------------------------------------------------------

/** The picks whose geometry is still in the sketch (an undo or a delete may have taken some away). */
const livePicks = (host: ToolHost, picks: readonly string[]): string[] =>
  picks.filter((id) => refsExist(host.sketch(), [id]));

class ConstraintPickTool implements SketchTool {
  readonly snaps = false;
  private picks: string[] = [];
  constructor(
    readonly host: ToolHost,
    readonly id: ConstraintTool,
  ) {}
  busy(): boolean {
    return livePicks(this.host, this.picks).length > 0;
  }
  reset(): void {
    this.picks = [];
  }
  prompt(): Prompt {
    return constraintPrompt(this.id, livePicks(this.host, this.picks).length);
  }
  click(at: ToolPoint): void {
    const h = this.host.hit(at.raw);
    if (!h) return;
    this.picks = [...livePicks(this.host, this.picks), h.id];
    const r = applyPicks(this.host.sketch(), this.id, this.picks, (next) => this.host.commit(next), newId);
    if (r.done) this.picks = [];
    if (r.error) this.host.toast(r.error, 'error');
  }
}

// ---- dimension tool -----------------------------------------------------------------------------

/** Opens the value box of a new dimension at its label; Enter adds it (driven when it would over-constrain). */
function askNewDimension(host: ToolHost, place: Placing, done: () => void): void {
  const sk = host.sketch();
  const unit = host.unit();
  let con = place.con;
  const at = dimShape(sk, con, host.wpp()).label;
  const submit = (values: string[], mode?: 'aligned' | 'h' | 'v') => {
    if (place.pair && mode && mode !== modeOf(con)) con = placeAt(host.sketch(), con, at, true, mode);
    const out = confirmDimension(
      host.sketch(),
      con,
      values[0] ?? '',
      unit,
      (next) => host.commit(next),
      (sk) => solve(sk).dof,
    );
    if (out.error) {
      host.toast(out.error, 'error');
      // nothing typed brings the geometry back, so the box closes
      if (out.error !== MSG_GEOMETRY_GONE) return false;
      done();
      return true;
    }
    if (out.info) host.toast(out.info, 'info');
    done();
    return true;
  };
  const fields = () => [{ value: valueText(con, measure(host.sketch(), con), unit), unit: valueUnit(con, unit) }];
  const modes = place.pair
    ? {
        current: modeOf(con),
        choose(mode: 'aligned' | 'h' | 'v') {
          con = placeAt(host.sketch(), con, at, true, mode);
          this.current = mode;
          host.ask(at, fields(), submit, modes);
        },
      }
    : undefined;
  host.ask(at, fields(), submit, modes);
}

/** Opens an existing driving dimension's value box. */
export function askEditDimension(host: ToolHost, id: string): void {
  const sk = host.sketch();
  const c = sk.constraints.find((x) => x.id === id);
  if (!c || !isDimension(c.kind) || c.driven) return;
  const unit = host.unit();
  const f = editFields(sk, c, unit);
  host.ask(dimShape(sk, c, host.wpp()).label, [{ label: f.label, value: f.value, unit: f.unit }], (values) => {
    const out = editDimensionValue(host.sketch(), id, values[0] ?? '', unit, (next) => host.commit(next));
    if (out.error) {
      host.toast(out.error, 'error');
      return false;
    }
    return true;
  });
}

class DimensionTool implements SketchTool {
  readonly id = 'dimension';
  readonly snaps = false;
  private first: string | null = null;
  private placing: Placing | null = null;
  constructor(readonly host: ToolHost) {}

  /** The tool's picks without those whose geometry went (an undo or a delete since the click). */
  private live(): { first: string | null; placing: Placing | null } {
    const sk = this.host.sketch();
    return {
      first: this.first !== null && refsExist(sk, [this.first]) ? this.first : null,
      placing: this.placing && refsExist(sk, this.placing.con.refs) ? this.placing : null,
    };
  }
  /** Forgets the picks whose geometry went, before an event acts on them. */
  private settle(): void {
    const l = this.live();
    this.first = l.first;
    this.placing = l.placing;
  }

  busy(): boolean {
    const l = this.live();
    return l.first !== null || l.placing !== null;
  }
  reset(): void {
    this.first = null;
    this.placing = null;
  }
  prompt(): Prompt {
    const l = this.live();
    if (l.placing && !l.placing.lineLength)
      return {
        step: 'Move to place the dimension and click  ·  then type the value',
        tip: 'Esc cancels this dimension',
      };
    if (l.first)
      return {
        step: 'Click a second item  ·  or click empty space to place',
        tip: 'Clicking an existing dimension edits it',
      };
    return {
      step: firstStep('dimension'),
      tip: 'Clicking an existing dimension edits it',
    };
  }

  /** Starts placing a dimension, or opens an existing one on the same refs. */
  private place(con: Omit<SkConstraint, 'id'>, pair: boolean, lineLength: boolean, at: V2): void {
    const sk = this.host.sketch();
    const same = pair ? null : existingDimension(sk, con.kind, con.refs);
    if (same) {
      this.reset();
      askEditDimension(this.host, same.id);
      return;
    }
    const full: SkConstraint = { id: newId('c'), ...con };
    this.placing = { con: placeAt(sk, full, at, pair), pair, lineLength };
  }

  private confirm(at: V2): void {
    const p = this.placing!;
    const sk = this.host.sketch();
    const con = clearOfLabels(sk, placeAt(sk, p.con, at, p.pair), this.host.wpp(), this.host.unit());
    const placed: Placing = { ...p, con };
    this.reset();
    askNewDimension(this.host, placed, () => this.host.redraw());
  }

  click(at: ToolPoint): void {
    this.settle();
    const sk = this.host.sketch();
    const h = this.host.hit(at.raw);
    const target = h ? pickTarget(sk, h.id) : null;
    if (this.placing?.lineLength && target && target !== this.placing.con.refs[0]) {
      this.placing = null;
    } else if (this.placing) {
      this.confirm(at.raw);
      return;
    }
    if (!this.first) {
      if (!target) return;
      const one = dimensionOf(sk, target);
      if (one && one.kind !== 'distance') {
        this.place(one, false, false, at.raw);
        return;
      }
      this.first = target;
      if (one) this.place(one, false, true, at.raw);
      return;
    }
    if (!target || target === this.first) {
      const one = dimensionOf(sk, this.first);
      if (one?.kind === 'distance') this.place(one, false, false, at.raw);
      else this.reset();
      return;
    }
    const two = dimensionFor(sk, this.first, target);
    this.first = null;
    if (!two) return;
    const { pair, ...con } = two;
    this.place(con, pair, false, at.raw);
  }

  move(at: ToolPoint): void {
    this.settle();
    if (this.placing)
      this.placing = { ...this.placing, con: placeAt(this.host.sketch(), this.placing.con, at.raw, this.placing.pair) };
  }

  escape(): boolean {
    this.settle();
    if (!this.placing) return false;
    this.reset();
    return true;
  }

  preview(): Preview {
    const placing = this.live().placing;
    if (!placing) return {};
    const sk = this.host.sketch();
    const c = placing.con;
    const { lines, label } = dimLines(sk, c, this.host.wpp(), viewColors.select, 1.2);
    return {
      lines,
      labels: [
        {
          key: '__place',
          p: label,
          text: dimLabel(sk, { ...c, value: measure(sk, c) }, this.host.unit()),
          cls: 'sk-label dim sel placing',
        },
      ],
    };
  }
}

class DrivenTool implements SketchTool {
  readonly id = 'driven';
  readonly snaps = false;
  constructor(readonly host: ToolHost) {}
  busy(): boolean {
    return false;
  }
  reset(): void {}
  prompt(): Prompt {
    return { step: firstStep('driven') };
  }
}

// ---- measure ------------------------------------------------------------------------------------------

class MeasureTool implements SketchTool {
  readonly id = 'measure';
  readonly snaps = false;
  private picks: string[] = [];
  private at: V2 | null = null;
  constructor(readonly host: ToolHost) {}
  busy(): boolean {
    return this.picks.length > 0;
  }
  reset(): void {
    this.picks = [];
    this.at = null;
  }
  prompt(): Prompt {
    return {
      // with two picks the result shows and the next click starts over
      step: this.picks.length === 1 ? 'Click a second item for distance / angle' : firstStep('measure'),
      tip: 'Nothing is changed',
    };
  }
  click(at: ToolPoint): void {
    const h = this.host.hit(at.raw);
    if (!h) {
      this.reset();
      return;
    }
    if (this.picks.length >= 2) this.picks = [];
    if (!this.picks.includes(h.id)) this.picks.push(h.id);
    this.at = at.raw;
  }
  /** The result's text lines. */
  lines(): string[] {
    return this.picks.length ? measureLines(this.host.sketch(), this.picks, this.host.unit()) : [];
  }
  preview(): Preview {
    if (!this.at || !this.picks.length) return {};
    return {
      labels: [
        { key: '__measure', p: this.at, text: this.lines().join('\n'), cls: 'measure', corner: { x: 16, y: 16 } },
      ],
    };
  }
}

// ---- overlays --------------------------------------------------------------------------------------------

/** Selects a constraint from its label (Shift adds); true when the press was taken. */
function pressLabel(host: ToolHost, id: string, e: { button: number; shiftKey: boolean }, dimension: boolean): boolean {
  if (e.button !== 0) return false;
  const sel = host.selection();
  host.select(e.shiftKey ? (sel.includes(id) ? sel : [...sel, id]) : [id]);
  if (!dimension || e.shiftKey) return true;
  if (host.activeTool() === 'driven') {
    const out = toggleDriven(
      host.sketch(),
      id,
      (next) => host.commit(next),
      (sk) => solve(sk).dof,
    );
    if (out.error) host.toast(out.error, 'error');
  } else askEditDimension(host, id);
  return true;
}

/** A glyph's 14-pixel picture: the artwork of the constraint's ribbon button. */
export function glyphSvg(kind: string): string {
  // the same text for a kind every time, so the editor sees at once that a redrawn glyph shows the same
  let svg = glyphSvgs.get(kind);
  if (svg == null) glyphSvgs.set(kind, (svg = glyphPicture(kind)));
  return svg;
}
const glyphSvgs = new Map<string, string>();

function glyphPicture(kind: string): string {
  const paths = (ICON_ART[kind] ?? ICON_ART.more ?? [])
    .map((d) =>
      d.startsWith('F:') ? `<path d="${d.slice(2)}" fill="currentColor" stroke="none"/>` : `<path d="${d}"/>`,
    )
    .join('');
  return (
    '<svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="1.8" ' +
    `stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${paths}</svg>`
  );
}

/** The constraint glyphs beside the geometry (while constraints are shown). */
function glyphOverlay(
  sk: SketchData,
  host: ToolHost,
  state: { sel: readonly string[]; showConstraints: boolean },
): Preview {
  if (!state.showConstraints) return {};
  const labels: OverlayLabel[] = glyphLayout(sk, state.sel).map((g) => {
    const art = g.kind === 'pointOnLine' || g.kind === 'pointOnCircle' ? 'coincident' : g.kind;
    return {
      key: g.key,
      p: g.at,
      text: art,
      html: glyphSvg(art),
      cls: g.selected ? 'sk-label glyph sel' : 'sk-label glyph',
      title: g.title,
      corner: { x: g.dx - 7, y: g.dy - 7 },
      onPress: (e) => pressLabel(host, g.constraint, e, false),
    };
  });
  return { labels };
}

/** Every dimension's lines, arrows and label. */
function dimensionOverlay(sk: SketchData, host: ToolHost, state: { sel: readonly string[] }): Preview {
  const view = new SketchView(sk);
  const unit = host.unit();
  const lines: OverlayLine[] = [];
  const labels: OverlayLabel[] = [];
  for (const c of sk.constraints) {
    if (!isDimension(c.kind)) continue;
    const d = dimLines(view, c, host.wpp(), DIM_LINE, 1);
    lines.push(...d.lines);
    const sel = state.sel.includes(c.id);
    labels.push({
      key: c.id,
      p: d.label,
      text: dimLabel(view, c, unit),
      cls: `sk-label dim${c.driven ? ' driven' : ''}${sel ? ' sel' : ''}`,
      title: dimTitle(view, c, unit),
      onPress: (e) => pressLabel(host, c.id, e, true),
    });
  }
  return { lines, labels };
}

// ---- actions --------------------------------------------------------------------------------------------------

export { currentDrive, onDriveChange, setDriveClock, stopDrive } from './driveStore';

function runAutoConstrain(host: ToolHost): void {
  const sk = host.sketch();
  const ents = new Set(sk.entities.map((e) => e.id));
  const sel = host.selection();
  const selected = sel.filter((id) => ents.has(id));
  // a selection of points or constraints alone holds no entity to work on
  if (!sk.entities.length || (sel.length && !selected.length)) {
    host.toast('Nothing to constrain', 'info');
    return;
  }
  const n = autoConstrain(
    () => host.sketch(),
    selected,
    0.75 * host.tol(),
    (next) => host.commit(next),
    newId,
  );
  host.toast(autoConstrainText(n), 'info');
}

function runDeleteConstraints(host: ToolHost): number {
  const sel = host.selection();
  if (!sel.length) return 0;
  const { sketch, n } = deleteConstraintsOf(host.sketch(), sel);
  if (n > 0) {
    host.commit(sketch);
    host.toast(deletedText(n), 'info');
  } else host.toast(MSG_NO_GEOMETRIC, 'error');
  return n;
}

/** Registers the tools, actions, commit step and overlays of this file; returns the unregister function. */
export function registerConstraintTools(): () => void {
  const offs = [
    ...CONSTRAINT_TOOLS.map((id) => registerSketchTool(id, (h) => new ConstraintPickTool(h, id))),
    registerSketchTool('dimension', (h) => new DimensionTool(h)),
    registerSketchTool('driven', (h) => new DrivenTool(h)),
    registerSketchTool('measure', (h) => new MeasureTool(h)),
    registerCommitStep('dimensions', (next) => prepareDims(next, false).sketch),
    registerSketchOverlay('glyphs', glyphOverlay),
    registerSketchOverlay('dimensions', dimensionOverlay),
    registerSketchAction('autoConstrain', (host) => runAutoConstrain(host)),
    registerSketchAction('deleteConstraints', (host) => void runDeleteConstraints(host)),
    registerSketchAction('editDimension', (host, id) => askEditDimension(host, id)),
    registerSketchAction('drive', (host, id, store) => openDrive(id, () => host.unit(), store)),
    registerSketchAction('close', () => stopDrive(false)),
  ];
  return () => offs.forEach((f) => f());
}
