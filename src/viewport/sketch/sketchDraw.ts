// The sketch editor's share of the scene: it draws the sketch, its regions, the previews, snaps and the
// editor's overlays into the 3D view, and has its page overlay (./sketchOverlay: labels, value boxes,
// typed-value boxes, the selection box) follow the view. The editor's logic (`EditorCore`) asks it through the
// surface.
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
} from './framework';
import { currentDrive, onDriveChange } from './constraintTools';
import { modelEdges } from './snaps';
import { sketchLook, LOOSE_COLOR } from './display';
import { pos } from './hits';
import { TRACKED } from './tools';
import { promptWithBox } from './prompt';
import { handleStrokes } from './splineHandles';
import { SketchOverlay } from './sketchOverlay';
import { glyphSegs } from './snapGlyphs';
import { updateEnvironment } from '../../environments/registry';

const GLYPH = 0xf5c542;
const GUIDE = 0x3ccf5a;
const PART_EDGE = 0xb48cff;

/** The sketch's own axes, faint, under its curves. */
const AXES: FlatLines[] = [
  { segs: [-5000, 0, 5000, 0], color: 0xff453a, width: 1, opacity: 0.35 },
  { segs: [0, -5000, 0, 5000], color: 0x34c759, width: 1, opacity: 0.35 },
];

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
  /** The labels and boxes over the view. */
  private readonly overlay: SketchOverlay;
  readonly M: Matrix4;
  readonly Minv: Matrix4;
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
    this.overlay = new SketchOverlay(scene.host, {
      screen: (p) => this.screen(p),
      core: () => this.core,
      redraw: () => this.redraw(),
      canvas: () => this.scene.renderer.domElement,
    });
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
    this.overlay.dispose();
    this.scene.setSketchGrid(null);
    this.scene.setToolHover(null);
    this.scene.host.style.cursor = '';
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

  // ---- the overlay -------------------------------------------------------------------------------

  /**
   * The typed-value boxes by key, in the order they were made (the first stands for all while none is
   * active); empty while none is shown.
   */
  valueInputs(): [string, HTMLInputElement | null][] {
    return this.overlay.valueInputs();
  }

  ask(at: V2, fields: AskField[], submit: AskSubmit, modes?: AskModes): void {
    this.overlay.ask(at, fields, submit, modes);
  }

  closeAsk(): void {
    this.overlay.closeAsk();
  }

  asking(): boolean {
    return this.overlay.asking();
  }

  /** How many of the labels and boxes over the sketch (dimensions, glyphs, the measurement, a value box) meet a
   * box in client pixels. */
  overlaysUnder(box: { left: number; top: number; right: number; bottom: number }): number {
    return this.overlay.overlaysUnder(box);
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
    this.overlay.updateTypedBoxes();
    this.overlay.updateSelBox();
    this.overlay.showTool(
      !['select', 'driven'].includes(s.sketchTool),
      // the idle Dimension tool edits a dimension clicked on its label; once it has picks, every click is its own
      s.sketchTool === 'dimension' && !core.tool.busy(),
    );
    core.publishPrompt(promptWithBox(core.tool.id, this.overlay.askedFields(), core.prompt()));
    updateEnvironment('sketch', { state: { idle: !core.busy() } });
    this.lastWpp = wpp;
    this.scene.request();
  }

  /** Shows the labels of this draw over the view, each at its sketch point. */
  private setLabels(list: OverlayLabel[]): void {
    this.overlay.setLabels(list);
  }

  /** Puts the labels and boxes at their sketch positions after every frame. */
  private placeOverlay(): void {
    this.overlay.place();
    if (Math.abs(this.wpp() - this.lastWpp) > 1e-12 * Math.max(1, this.lastWpp)) this.redraw();
  }
}
