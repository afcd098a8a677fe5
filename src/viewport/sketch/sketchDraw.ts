// The sketch editor's share of the scene: it draws the sketch, its regions, the previews, snaps and the
// editor's overlays into the 3D view, and keeps the page overlay of labels, value boxes, typed-value boxes and
// the selection box in place as the view moves. The editor's logic (`EditorCore`) asks it through the surface.
import { DoubleSide, Group, Matrix4, Mesh, MeshBasicMaterial, ShapeGeometry, Vector3 } from 'three';
import type { Scene } from '../Scene';
import { viewColors } from '../colors';
import { FlatDrawing, flatLines, joinRuns, type FlatLines } from '../flatDrawing';
import { clearGroup } from '../grids';
import { regionShape } from '../sketches';
import { planeMatrix } from '../planeMatrix';
import type { PlaneDef } from '../../model/types';
import { MM_PER } from '../../model/units';
import { computeRegions } from '../../sketch/profiles';
import type { RegionOut, V2, V3 } from '../../sketch/types';
import type { EditorCore, EditorStore } from './core';
import {
  sketchOverlays,
  type AskField,
  type AskModes,
  type AskSubmit,
  type MEdge,
  type OverlayLabel,
  type OverlayLine,
  type Preview,
  type SnapKind,
} from './framework';
import { currentDrive, onDriveChange } from './constraintTools';
import { modelEdges } from './snaps';
import { sketchLook, LOOSE_COLOR } from './display';
import { pos } from './hits';
import { TRACKED } from './tools';
import { promptWithBox } from './prompt';
import { handleStrokes } from './splineHandles';
import { updateEnvironment } from '../../environments/registry';

const GLYPH = 0xf5c542;
const LABELS_PER_GROUP = 64;
/** Dimension and constraint labels are kept in boxes; others (the measurement) sit in the layer itself. */
const boxed = (cls: string) => cls.split(' ').includes('sk-label');
const GUIDE = 0x3ccf5a;
const PART_EDGE = 0xb48cff;

/** The sketch's own axes, faint, under its curves. */
const AXES: FlatLines[] = [
  { segs: [-5000, 0, 5000, 0], color: 0xff453a, width: 1, opacity: 0.35 },
  { segs: [0, -5000, 0, 5000], color: 0x34c759, width: 1, opacity: 0.35 },
];

interface LabelEl {
  el: HTMLElement;
  p: V2;
  corner?: { x: number; y: number };
  press?: OverlayLabel['onPress'];
  /** What the element shows and where it was put last, so that unchanged labels are not written again. */
  cls?: string;
  html?: string;
  text?: string;
  title?: string;
  x?: number;
  y?: number;
  centred?: boolean;
}

interface OpenBox {
  el: HTMLDivElement;
  at: V2;
  fields: AskField[];
  submit: AskSubmit;
  modes?: AskModes;
}

/** Segments of a snap glyph around p (half-size w in sketch units). */
function glyphSegs(kind: SnapKind, p: V2, w: number): number[] {
  const out: number[] = [];
  const poly = (pts: V2[], closed = true) => {
    const n = closed ? pts.length : pts.length - 1;
    for (let i = 0; i < n; i++) {
      const a = pts[i];
      const b = pts[(i + 1) % pts.length];
      out.push(p[0] + a[0], p[1] + a[1], p[0] + b[0], p[1] + b[1]);
    }
  };
  const ring = (r: number, dy = 0): V2[] =>
    Array.from({ length: 12 }, (_, i) => [r * Math.cos((i * Math.PI) / 6), dy + r * Math.sin((i * Math.PI) / 6)]);
  switch (kind) {
    case 'point':
      poly([
        [-w, -w],
        [w, -w],
        [w, w],
        [-w, w],
      ]);
      break;
    case 'mid':
      poly([
        [-w, -w],
        [w, -w],
        [0, w],
      ]);
      break;
    case 'int':
      out.push(p[0] - w, p[1] - w, p[0] + w, p[1] + w, p[0] - w, p[1] + w, p[0] + w, p[1] - w);
      break;
    case 'quad':
      poly([
        [0, -w],
        [w, 0],
        [0, w],
        [-w, 0],
      ]);
      break;
    case 'center':
      poly(ring(0.8 * w));
      break;
    case 'on':
      poly([
        [-w, -w],
        [w, w],
        [w, -w],
        [-w, w],
      ]);
      break;
    case 'tan':
      poly(ring(0.7 * w, -0.25 * w));
      out.push(p[0] - 1.2 * w, p[1] + 0.45 * w, p[0] + 1.2 * w, p[1] + 0.45 * w);
      break;
    case 'grid': {
      const g = 0.6 * w;
      out.push(p[0] - g, p[1], p[0] + g, p[1], p[0], p[1] - g, p[0], p[1] + g);
      break;
    }
    default:
      break;
  }
  return out;
}

const segsOf = (l: OverlayLine): number[] => {
  const out: number[] = [];
  for (let i = 0; i + 1 < l.pts.length; i++) out.push(l.pts[i][0], l.pts[i][1], l.pts[i + 1][0], l.pts[i + 1][1]);
  return out;
};

export class SketchDraw {
  private readonly root = new Group();
  private readonly regionG = new Group();
  private readonly sketchG = new Group();
  private readonly drawing: FlatDrawing;
  private readonly previewG = new Group();
  /** The previews' lines, joined by look and moved in place like the sketch's own. */
  private readonly previewLines: FlatDrawing;
  /** Preview lines asked for during a draw, drawn together at its end. */
  private pending: FlatLines[] | null = null;
  private readonly layer: HTMLDivElement;
  readonly M: Matrix4;
  readonly Minv: Matrix4;
  private labels = new Map<string, LabelEl>();
  /** The boxes the labels are kept in, in the order they were made; the last one takes new labels. */
  private labelGroups: HTMLDivElement[] = [];
  private box: OpenBox | null = null;
  private dynEls = new Map<string, HTMLDivElement>();
  private selBox: HTMLDivElement | null = null;
  private frame = 0;
  private drawnKey: unknown[] = [];
  private regionKey: unknown[] = [];
  private edgeKey: unknown[] = [];
  private edgeList: MEdge[] = [];
  private lastWpp = 0;
  private driveOff: (() => void) | null = null;
  private readonly off: (() => void)[] = [];
  private disposed = false;

  constructor(
    readonly scene: Scene,
    plane: PlaneDef,
    private readonly store: EditorStore,
    /** The editor's logic, made after its drawing: read when drawing and on the overlay's keys. */
    private readonly coreOf: () => EditorCore,
  ) {
    this.M = planeMatrix(plane);
    this.Minv = this.M.clone().invert();
    this.root.applyMatrix4(this.M);
    const previewLineG = new Group();
    this.root.add(this.regionG, this.sketchG, this.previewG, previewLineG);
    this.previewLines = new FlatDrawing(previewLineG, scene);
    scene.editG.add(this.root);
    scene.setSketchGrid(this.M);
    this.layer = document.createElement('div');
    this.layer.className = 'sk-layer';
    scene.host.appendChild(this.layer);
    scene.host.style.cursor = 'crosshair';
    this.drawing = new FlatDrawing(this.sketchG, scene);
  }

  private get core(): EditorCore {
    return this.coreOf();
  }

  /** Starts following the view's frames and the open drive; the returned function stops both. */
  start(): () => void {
    this.off.push(this.scene.addRenderListener(() => this.placeOverlay()));
    this.off.push(
      onDriveChange(() => this.watchDrive()),
      () => this.driveOff?.(),
    );
    this.watchDrive();
    return () => this.off.forEach((f) => f());
  }

  /** No frame is drawn from now on (the editor is closing). */
  halt(): void {
    this.disposed = true;
    cancelAnimationFrame(this.frame);
  }

  /** Takes the sketch's objects out of the scene and its overlay off the page. */
  dispose(): void {
    this.halt();
    this.closeAsk();
    clearGroup(this.root);
    this.root.removeFromParent();
    this.layer.remove();
    this.scene.setSketchGrid(null);
    this.scene.setToolHover(null);
    this.scene.host.style.cursor = '';
  }

  /**
   * The typed-value boxes by key, in the order they were made (the first stands for all while none is
   * active); empty while none is shown.
   */
  valueInputs(): [string, HTMLInputElement | null][] {
    return [...this.dynEls.entries()].map(([k, el]) => [k, el.querySelector('input')]);
  }

  // ---- the surface ------------------------------------------------------------------------------

  wpp(): number {
    return this.scene.worldPerPixel();
  }

  gridStep(): number {
    return this.scene.gridStep(MM_PER[this.store.getState().units ?? 'mm']);
  }

  modelEdges(): MEdge[] {
    const s = this.store.getState();
    const key = [s.meshes, s.hiddenBodies];
    if (key.some((k, i) => k !== this.edgeKey[i])) {
      this.edgeKey = key;
      const hidden = new Set(s.hiddenBodies);
      const v = new Vector3();
      const toSketch = (p: V3): V3 => {
        v.set(p[0], p[1], p[2]).applyMatrix4(this.Minv);
        return [v.x, v.y, v.z];
      };
      this.edgeList = modelEdges(
        s.meshes.map((m, i) => ({
          hidden: hidden.has(i),
          edges: m.edges.map((f) => {
            const out: V3[] = [];
            for (let j = 0; j + 2 < f.length; j += 3) out.push([f[j], f[j + 1], f[j + 2]]);
            return out;
          }),
        })),
        toSketch,
      );
    }
    return this.edgeList;
  }

  /** The box round the sketch in world coordinates, or null without entities (Zoom All). */
  worldBounds(): { min: V3; max: V3 } | null {
    const b = this.core.bounds();
    if (!b) return null;
    const min: V3 = [Infinity, Infinity, Infinity];
    const max: V3 = [-Infinity, -Infinity, -Infinity];
    const v = new Vector3();
    for (const x of [b.min[0], b.max[0]])
      for (const y of [b.min[1], b.max[1]]) {
        v.set(x, y, 0).applyMatrix4(this.M);
        const p = [v.x, v.y, v.z];
        for (let i = 0; i < 3; i++) {
          min[i] = Math.min(min[i], p[i]);
          max[i] = Math.max(max[i], p[i]);
        }
      }
    return { min, max };
  }

  refresh(): void {
    this.drawnKey = [];
    this.regionKey = [];
    this.drawing.reset();
    this.previewLines.reset();
    this.redraw();
  }

  /** Follows the open drive, if any: its frames redraw, and a pause redraws with the regions. */
  private watchDrive(): void {
    this.driveOff?.();
    this.driveOff = currentDrive()?.onChange(() => this.redraw()) ?? null;
    this.redraw();
  }

  /**
   * True while the sketch changes with every frame (geometry dragged with the Select tool, a dimension
   * driven): its regions wait until the change ends.
   */
  private live(): boolean {
    return this.core.dragging() || (currentDrive()?.direction ?? 0) !== 0;
  }

  // ---- value boxes -------------------------------------------------------------------------------

  ask(at: V2, fields: AskField[], submit: AskSubmit, modes?: AskModes): void {
    this.closeAsk();
    const el = document.createElement('div');
    el.className = 'dim-input';
    const stop = (ev: Event) => ev.stopPropagation();
    for (const type of ['pointerdown', 'pointerup', 'pointermove', 'dblclick', 'wheel', 'keydown', 'keyup'])
      el.addEventListener(type, stop);
    const box: OpenBox = { el, at, fields, submit, modes };
    if (modes) {
      const row = document.createElement('div');
      row.className = 'dim-modes';
      for (const [m, label] of [
        ['aligned', 'Aligned'],
        ['h', 'Horiz.'],
        ['v', 'Vert.'],
      ] as const) {
        const b = document.createElement('button');
        b.textContent = label;
        if (modes.current === m) b.className = 'on';
        b.addEventListener('click', () => {
          modes.current = m;
          row.querySelectorAll('button').forEach((x) => x.classList.toggle('on', x === b));
          modes.choose(m);
        });
        row.appendChild(b);
      }
      el.appendChild(row);
    }
    const inputs: HTMLInputElement[] = [];
    const showError = (text: string) => {
      const row = el.querySelector('.dim-error') ?? el.appendChild(document.createElement('div'));
      row.className = 'dim-error';
      row.textContent = text;
    };
    for (const f of fields) {
      const row = document.createElement('label');
      row.className = 'dim-field';
      if (f.label) {
        const l = document.createElement('span');
        l.className = 'dim-label';
        l.textContent = f.label;
        row.appendChild(l);
      }
      const input = document.createElement('input');
      input.value = f.value;
      if (f.text) input.className = 'text';
      if (f.placeholder) input.placeholder = f.placeholder;
      input.addEventListener('keydown', (ev) => {
        if (ev.key === 'Enter') {
          ev.preventDefault();
          const ok = submit(
            inputs.map((x) => x.value),
            modes?.current,
          );
          if (typeof ok === 'string') showError(ok);
          else if (ok && this.box === box) this.closeAsk();
          this.redraw();
        } else if (ev.key === 'Escape') {
          ev.preventDefault();
          this.closeAsk();
          this.core.tool.reset();
          this.redraw();
        }
      });
      inputs.push(input);
      row.appendChild(input);
      if (f.unit) {
        const u = document.createElement('span');
        u.className = 'dim-unit';
        u.textContent = f.unit;
        row.appendChild(u);
      }
      el.appendChild(row);
    }
    this.layer.appendChild(el);
    this.box = box;
    this.placeBox();
    const first = inputs[0];
    first?.focus();
    if (fields[0]?.caretAtEnd) first?.setSelectionRange(first.value.length, first.value.length);
    else first?.select();
    this.redraw();
  }

  closeAsk(): void {
    if (!this.box) return;
    this.box.el.remove();
    this.box = null;
    this.redraw();
  }

  asking(): boolean {
    return this.box != null;
  }

  /** The open box's place: right of and above its point, kept inside the overlay. */
  private placeBox(): void {
    const b = this.box;
    if (!b) return;
    const s = this.screen(b.at);
    const w = this.layer.clientWidth;
    const h = this.layer.clientHeight;
    const x = Math.max(0, Math.min(s.x + 12, w - 260));
    const y = Math.max(0, Math.min(s.y - 14, h - (40 * b.fields.length + 20)));
    b.el.style.left = `${x}px`;
    b.el.style.top = `${y}px`;
  }

  /** How many of the labels and boxes over the sketch (dimensions, glyphs, the measurement, a value box) meet a
   * box in client pixels. */
  overlaysUnder(box: { left: number; top: number; right: number; bottom: number }): number {
    let n = 0;
    for (const el of this.layer.querySelectorAll('.sk-label, .measure, .dim-input')) {
      const r = el.getBoundingClientRect();
      if (r.width > 0 && r.left < box.right && box.left < r.right && r.top < box.bottom && box.top < r.bottom) n++;
    }
    return n;
  }

  /** The client pixel of a sketch point (page coordinates of the view's host). */
  clientOf(p: V2): { x: number; y: number } {
    const [x, y] = this.clientMap()(p);
    return { x, y };
  }

  /** Sketch points to client pixels, with the view's place on the page read once. */
  clientMap(): (p: V2) => V2 {
    const r = this.scene.host.getBoundingClientRect();
    return (p) => {
      const s = this.screen(p);
      return [s.x + r.left, s.y + r.top];
    };
  }

  private screen(p: V2): { x: number; y: number } {
    const v = new Vector3(p[0], p[1], 0).applyMatrix4(this.M);
    return this.scene.toScreen([v.x, v.y, v.z]);
  }

  // ---- drawing -----------------------------------------------------------------------------------

  redraw(): void {
    if (this.disposed || this.frame) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      if (!this.disposed) this.draw();
    });
  }

  private lines(
    g: Group,
    segs: number[],
    color: number,
    width: number,
    opts: { dashed?: boolean; opacity?: number; z?: number } = {},
  ) {
    if (g === this.previewG && this.pending) {
      this.pending.push({ segs, color, width, ...opts });
      return;
    }
    const l = flatLines(this.scene, { segs, color, width, ...opts });
    if (l) g.add(l);
  }

  private draw(): void {
    const s = this.store.getState();
    const sk = s.sketch;
    if (!sk) return;
    const core = this.core;
    const sel = s.sketchSel;
    const hover = core.hover?.id ?? null;
    const done = s.dof === 0 && s.solveOk;
    const wpp = this.wpp();
    // the sketch itself, redrawn when it or its look changed
    const key = [
      sk,
      sel,
      hover,
      done,
      viewColors.sketch,
      viewColors.sketchDone,
      viewColors.construction,
      s.options.showConstraints,
    ];
    if (key.some((k, i) => k !== this.drawnKey[i])) {
      this.drawnKey = key;
      const look = sketchLook(sk, new Set(sel), hover, done);
      const anew = this.drawing.set(
        [...AXES, ...look.lines],
        [...look.points, ...look.loose.map((p) => ({ p, color: LOOSE_COLOR, size: 13 }))],
      );
      // lines of one draw order are drawn in the order their materials were made: previews stay on top
      if (anew) this.previewLines.reset();
    }
    // regions are found again once a drag or drive ends; meanwhile the old ones, no longer right, are hidden
    const rkey = [sk, viewColors.region];
    const stale = rkey.some((k, i) => k !== this.regionKey[i]);
    const live = stale && this.live();
    this.regionG.visible = !live;
    if (stale && !live) {
      this.regionKey = rkey;
      clearGroup(this.regionG);
      let regions: RegionOut[];
      try {
        regions = computeRegions(sk);
      } catch {
        regions = [];
      }
      for (const r of regions) {
        if (!r.poly || r.poly.length < 3) continue;
        const fill = new Mesh(
          new ShapeGeometry(regionShape(r.poly, r.holes ?? [])),
          new MeshBasicMaterial({
            color: viewColors.region,
            opacity: 0.14,
            transparent: true,
            side: DoubleSide,
            depthTest: false,
            depthWrite: false,
            toneMapped: false,
          }),
        );
        fill.renderOrder = 9;
        this.regionG.add(fill);
      }
    }
    // previews, snaps, overlays
    clearGroup(this.previewG);
    this.pending = [];
    for (const h of handleStrokes(core.handles(), core.hoverHandle, 4.5 * wpp))
      this.lines(this.previewG, h.segs, h.color, h.width, { dashed: h.dashed });
    const at = core.current();
    const labels: OverlayLabel[] = [];
    const extra: Preview[] = [];
    if (core.tool.preview) extra.push(core.tool.preview(at));
    for (const o of sketchOverlays())
      extra.push(o(sk, core, { sel, dof: s.dof, ok: s.solveOk, showConstraints: s.options.showConstraints }));
    for (const pv of extra) {
      for (const l of pv.lines ?? [])
        this.lines(this.previewG, segsOf(l), l.color ?? viewColors.hover, l.width ?? 1.6, { dashed: l.dashed });
      for (const g of pv.glyphs ?? []) this.lines(this.previewG, glyphSegs(g.kind, g.p, 6 * wpp), GLYPH, 1.8);
      labels.push(...(pv.labels ?? []));
    }
    if (at?.snap && core.tool.snaps !== false) {
      const snap = at.snap;
      this.lines(this.previewG, glyphSegs(snap.kind, snap.p, 6 * wpp), GLYPH, 1.8);
      for (const gd of snap.guides ?? []) this.lines(this.previewG, [...gd[0], ...gd[1]], GUIDE, 1.2, { dashed: true });
      if (snap.model != null) {
        const m = this.modelEdges()[snap.model];
        if (m) this.lines(this.previewG, segsOf({ pts: m.pts }), PART_EDGE, 2.4);
      }
    }
    // tracking: from the last shape to where the next would start
    const ref = core.typed.ref;
    if (ref && at && TRACKED.has(core.tool.id) && !core.tool.busy() && sk.points.some((p) => p.id === ref))
      this.lines(this.previewG, [...pos(sk, ref), ...at.p], GLYPH, 1.1, { dashed: true });
    this.previewLines.set(joinRuns(this.pending), []);
    this.pending = null;
    this.setLabels(labels);
    this.updateDyn();
    this.updateSelBox();
    this.layer.classList.toggle('drawing', !['select', 'driven'].includes(s.sketchTool));
    // the idle Dimension tool edits a dimension clicked on its label; once it has picks, every click is its own
    this.layer.classList.toggle('dimensioning', s.sketchTool === 'dimension' && !core.tool.busy());
    core.publishPrompt(promptWithBox(core.tool.id, this.box?.fields ?? null, core.prompt()));
    updateEnvironment('sketch', { state: { idle: !core.busy() } });
    this.lastWpp = wpp;
    this.scene.request();
  }

  private setLabels(list: OverlayLabel[]): void {
    const keep = new Set(list.map((l) => l.key));
    for (const [k, l] of this.labels)
      if (!keep.has(k)) {
        this.dropLabel(l.el);
        this.labels.delete(k);
      }
    for (const l of list) {
      let rec = this.labels.get(l.key);
      if (!rec) {
        const el = document.createElement('div');
        const key = l.key;
        el.addEventListener('pointerdown', (ev) => {
          const press = this.labels.get(key)?.press;
          if (press?.({ button: ev.button, shiftKey: ev.shiftKey })) {
            ev.stopPropagation();
            ev.preventDefault();
          } else if (ev.button !== 0) this.toView(ev);
        });
        el.addEventListener('wheel', (ev) => this.toView(ev), { passive: false });
        el.addEventListener('dblclick', (ev) => ev.stopPropagation());
        el.dataset.key = key;
        el.style.left = '0px';
        el.style.top = '0px';
        (boxed(l.cls) ? this.labelGroup() : this.layer).appendChild(el);
        rec = { el, p: l.p };
        this.labels.set(key, rec);
      }
      // a thousand labels are redrawn on every pointer move: only what changed is written to the page
      const el = rec.el;
      if (rec.cls !== l.cls) {
        el.className = rec.cls = l.cls;
        if (boxed(l.cls) !== (el.parentElement !== this.layer)) {
          this.dropLabel(el);
          (boxed(l.cls) ? this.labelGroup() : this.layer).appendChild(el);
        }
      }
      if (l.html != null) {
        if (rec.html !== l.html) el.innerHTML = rec.html = l.html;
        rec.text = undefined;
      } else if (rec.html != null || rec.text !== l.text) {
        el.textContent = rec.text = l.text;
        rec.html = undefined;
      }
      if (l.title && rec.title !== l.title) el.title = rec.title = l.title;
      rec.press = l.onPress;
      rec.p = l.p;
      rec.corner = l.corner;
    }
  }

  /**
   * The box a new label goes into. A label whose text changes (a dimension's value during a drag) is laid out
   * again together with the other labels of its box: in boxes of a few dozen, a thousand labels cost a drag
   * little layout. A new label still goes after everything made before it (value boxes, the measurement), so
   * the overlay stacks as it would with every label directly in the layer.
   */
  private labelGroup(): HTMLDivElement {
    const last = this.labelGroups[this.labelGroups.length - 1];
    if (last && last === this.layer.lastElementChild && last.childElementCount < LABELS_PER_GROUP) return last;
    const g = document.createElement('div');
    g.className = 'sk-labels';
    this.layer.appendChild(g);
    this.labelGroups.push(g);
    return g;
  }

  private dropLabel(el: HTMLElement): void {
    const g = el.parentElement;
    el.remove();
    if (g && !g.childElementCount && g.classList.contains('sk-labels')) {
      g.remove();
      this.labelGroups = this.labelGroups.filter((x) => x !== g);
    }
  }

  /** Hands a middle or right press, or the wheel, over a label to the view below it: pan, orbit and zoom. */
  private toView(ev: PointerEvent | WheelEvent): void {
    ev.preventDefault();
    ev.stopPropagation();
    const copy = ev instanceof WheelEvent ? new WheelEvent(ev.type, ev) : new PointerEvent(ev.type, ev);
    this.scene.renderer.domElement.dispatchEvent(copy);
  }

  private updateDyn(): void {
    const core = this.core;
    const boxes = this.box ? [] : core.typed.boxes(core.cursor());
    const keep = new Set(boxes.map((b) => b.key));
    for (const [k, el] of this.dynEls)
      if (!keep.has(k)) {
        el.remove();
        this.dynEls.delete(k);
      }
    for (const b of boxes) {
      let el = this.dynEls.get(b.key);
      if (!el) {
        el = document.createElement('div');
        const input = document.createElement('input');
        const unit = document.createElement('span');
        unit.className = 'dyn-unit';
        el.append(input, unit);
        const stop = (ev: Event) => ev.stopPropagation();
        for (const type of ['pointerdown', 'pointerup', 'dblclick', 'keyup']) el.addEventListener(type, stop);
        input.addEventListener('focus', () => core.typed.focus(b.key));
        input.addEventListener('input', () => core.typed.type(b.key, input.value.replace(',', '.')));
        input.addEventListener('keydown', (ev) => {
          ev.stopPropagation();
          if (ev.key === 'Tab') {
            ev.preventDefault();
            if (core.typed.tab(b.key, ev.shiftKey)) {
              this.updateDyn();
              const next = this.dynEls.get(core.typed.activeKey() ?? '')?.querySelector('input');
              next?.focus();
              next?.select();
            }
          } else if (ev.key === 'Enter') {
            ev.preventDefault();
            if (core.typed.submit(b.key, input.value)) {
              input.blur();
              this.core.repoint();
            }
          } else if (ev.key === 'Escape') {
            ev.preventDefault();
            input.blur();
            core.escape();
          }
          this.redraw();
        });
        this.layer.appendChild(el);
        this.dynEls.set(b.key, el);
      }
      el.className = `dyn-input${b.active ? ' active' : ''}${b.locked ? ' locked' : ''}`;
      const input = el.querySelector('input')!;
      if (document.activeElement !== input) input.value = b.text;
      el.querySelector('.dyn-unit')!.textContent = b.unit ?? (b.kind === 'ang' ? '°' : '');
      el.dataset.at = JSON.stringify([b.at, b.dx ?? 0, b.dy ?? 0]);
    }
  }

  private updateSelBox(): void {
    const b = this.core.box;
    const a = b?.startClient;
    const c = b?.nowClient;
    if (!a || !c || Math.max(Math.abs(c.x - a.x), Math.abs(c.y - a.y)) < 6) {
      this.selBox?.remove();
      this.selBox = null;
      return;
    }
    if (!this.selBox) {
      this.selBox = document.createElement('div');
      this.layer.appendChild(this.selBox);
    }
    const r = this.layer.getBoundingClientRect();
    this.selBox.className = `sel-box${c.x < a.x ? ' crossing' : ''}`;
    Object.assign(this.selBox.style, {
      left: `${Math.min(a.x, c.x) - r.left}px`,
      top: `${Math.min(a.y, c.y) - r.top}px`,
      width: `${Math.abs(c.x - a.x)}px`,
      height: `${Math.abs(c.y - a.y)}px`,
    });
  }

  /** Puts the labels and boxes at their sketch positions after every frame. */
  private placeOverlay(): void {
    // labels are moved by their transforms: a thousand of them then cost the page no layout when a few move
    for (const l of this.labels.values()) {
      const s = this.screen(l.p);
      const x = l.corner ? s.x + l.corner.x : s.x;
      const y = l.corner ? s.y + l.corner.y : s.y;
      const centred = !l.corner;
      // a re-solve stirs unmoved points by rounding: a thousandth of a pixel is no move
      if (l.x !== undefined && l.y !== undefined && l.centred === centred)
        if (Math.abs(l.x - x) < 1e-3 && Math.abs(l.y - y) < 1e-3) continue;
      l.x = x;
      l.y = y;
      l.centred = centred;
      l.el.style.transform = `translate(${x}px, ${y}px)${centred ? ' translate(-50%, -50%)' : ''}`;
    }
    for (const el of this.dynEls.values()) {
      const [at, dx, dy] = JSON.parse(el.dataset.at ?? '[[0,0],0,0]') as [V2, number, number];
      const s = this.screen(at);
      el.style.left = `${s.x + dx}px`;
      el.style.top = `${s.y + dy}px`;
    }
    this.placeBox();
    if (Math.abs(this.wpp() - this.lastWpp) > 1e-12 * Math.max(1, this.lastWpp)) this.redraw();
  }
}
