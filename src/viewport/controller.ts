// The viewport's link between the part store and the scene: keeps the scene in step with the store and
// turns pointer events into navigation, hovering, picks and drags, or hands them to the editor that owns the
// pointer. One per mounted 3D view.
import { Scene, type Hit, type HighlightItem, type SavedView } from './Scene';
import { cubeView } from './geom/camera';
import { useStore } from '../model/store';
import { activeFeatures } from '../model/store/features';
import type { CommandKind, StoreState } from '../model/store/state';
import type { Feature, V3 } from '../model/types';
import { bodyLook } from '../model/appearances';
import { clickModifier, onHit, wantFor, type PickAction } from './rules/picks';
import { dragStep, arrowDragValue, gizmoAt, round4, sketch3dPoint, valueArrow, type VArrow } from './rules/drags';
import { advancePick, commandSteps } from './rules/card';
import { highlights, isClick, sceneBackground, sketchEntries, visibleSketches, type PressInfo } from './rules/wiring';
import { fitBoxFor, sketchDataBox } from './rules/framing';
import { isEmptyBox } from './geom/camera';
import { refItems } from './rules/refItems';
import { add, sub } from '../lib/vec3';
import { fromSketch } from './rules/refs';
import { SketchEditor } from './sketch/SketchEditor';
import { PlaneDragger } from './planeDrag';
import { setDragReadout } from './dragReadout';
import { arrowTip, gizmoTip, sketchPointTip, TIP_OFFSET } from './rules/tips';
import { canvasCursor, previewGridPlane } from './rules/wiring';
import { planeMatrix } from './planeMatrix';
import { openEnvironments, shellState, useEnvironments, type ViewPointer } from '../environments/registry';
import { useMesh } from '../mesh/store';
import { scanClick, scanList, type ScanClick } from './rules/scans';

type S = StoreState;
const store = useStore;

interface Press {
  x: number;
  y: number;
  info: PressInfo;
  /** The sketch editor took the press. */
  consumed?: boolean;
  /** A later pointer of an open environment used the press. */
  taken?: boolean;
  /** What the press started: a view-cube turn, a value-arrow drag or a gizmo drag. */
  drag?:
    | { kind: 'cube'; dir: V3; moved: boolean; lx: number; ly: number }
    | { kind: 'arrow'; arrow: VArrow; t0: number }
    | { kind: 'gizmo'; handle: import('./Scene').GizmoHandle; p0: V3; t0: V3 | null; recorded: boolean };
}

export class ViewportController {
  private readonly unsub: () => void;
  private readonly unsubMesh: () => void;
  private hadBodies = false;
  private savedView: SavedView | null = null;
  private press: Press | null = null;
  private hovered: Hit | null = null;
  private hoverFrame = 0;
  private lastMove: { x: number; y: number } | null = null;
  private ctrl = false;
  private lastCommandId: string | null = null;
  /** The last command started, for the marking menu's "Repeat". */
  private lastKind: CommandKind | null = null;
  private lastStepsDone = new Map<string, boolean>();
  private readonly cleanup: (() => void)[] = [];
  /** The sketch editor while a sketch is open. */
  editor: SketchEditor | null = null;
  private readonly planeDrag: PlaneDragger;
  /** The hover's preview of the next picked point: its marker and the rubber line from the last point. */
  private pointPreview: { p: V3; rubber: { a: V3; b: V3 } | null } | null = null;

  constructor(
    readonly scene: Scene,
    private readonly themeLight: () => boolean,
  ) {
    store.setState({ rendererInfo: scene.rendererInfo });
    this.planeDrag = new PlaneDragger(scene, () => this.setHover(null));
    this.unsub = store.subscribe((s, prev) => this.sync(s, prev));
    this.sync(store.getState(), null);
    this.unsubMesh = useMesh.subscribe((m, prev) => {
      if (m.meshes !== prev.meshes || m.selected !== prev.selected) this.drawScans(store.getState());
    });
    const host = scene.host;
    const on = <K extends keyof HTMLElementEventMap>(
      el: HTMLElement | Window,
      type: K,
      fn: (e: HTMLElementEventMap[K]) => void,
      capture = false,
    ) => {
      el.addEventListener(type, fn as EventListener, capture);
      this.cleanup.push(() => el.removeEventListener(type, fn as EventListener, capture));
    };
    // before the orbit controls on the canvas see the press, so that a press on a handle can stop them
    on(host, 'pointerdown', (e) => this.down(e), true);
    on(host, 'pointermove', (e) => this.move(e));
    on(host, 'pointerup', (e) => this.up(e));
    on(host, 'dblclick', (e) => {
      const { early, late } = this.pointers();
      if (early.some((p) => p.dbl(e))) return;
      if (store.getState().mode === 'sketch') this.editor?.onDouble(e);
      for (const p of late) if (p.dbl(e)) return;
    });
    on(host, 'pointerleave', () => {
      const { early, late } = this.pointers();
      for (const p of [...early, ...late]) p.leave?.();
      if (store.getState().mode === 'sketch') this.editor?.onLeave();
      this.setHover(null);
      this.setPointPreview(null, null);
    });
    on(window, 'keydown', (e) => this.keys(e));
    on(window, 'keyup', (e) => this.keys(e));
    on(window, 'blur', () => (this.ctrl = false));
  }

  dispose(): void {
    this.unsub();
    this.unsubMesh();
    this.editor?.dispose();
    this.editor = null;
    cancelAnimationFrame(this.hoverFrame);
    for (const f of this.cleanup) f();
  }

  // ---- keeping the scene in step with the store ----------------------------------------------

  /** Re-reads the theme (the page's attribute changed). */
  themeChanged(): void {
    this.applyBackground(store.getState());
  }

  private applyBackground(s: S): void {
    const bg = sceneBackground(s, this.themeLight());
    this.scene.setTheme(bg.light);
    const root = document.documentElement.style;
    if (bg.css) root.setProperty('--scene-bg', bg.css);
    else root.removeProperty('--scene-bg');
    this.scene.setColors({ grid: s.options.colors?.grid, sketch: s.options.colors?.sketch });
    this.editor?.refresh();
  }

  private sync(s: S, p: S | null): void {
    const sc = this.scene;
    const changed = <K extends keyof S>(...keys: K[]) => !p || keys.some((k) => s[k] !== p[k]);
    if (changed('view', 'options')) this.applyBackground(s);
    if (changed('meshes')) sc.bodies.setBodies(s.meshes);
    if (changed('hiddenBodies')) sc.bodies.setHiddenBodies(s.hiddenBodies);
    if (changed('meshes', 'command')) {
      // only a finished rebuild counts: a preview while a command runs never moves the view
      if (!s.command) {
        const has = s.meshes.length > 0;
        if (has && !this.hadBodies) sc.fitAll();
        this.hadBodies = has;
      }
    }
    if (changed('baseMeshes')) sc.bodies.setPickBase(s.baseMeshes);
    if (changed('features') && s.features.length === 0) {
      sc.camera.setView('iso', null, false);
      sc.camera.fitBox({ min: [-50, -50, -50], max: [50, 50, 50] });
      this.hadBodies = false;
    }
    if (changed('appearances', 'result', 'meshes')) {
      const looks: Record<number, string> = {};
      s.meshes.forEach((_, i) => {
        const id = bodyLook(s.appearances, s.result?.bodies, i);
        if (id) looks[i] = id;
      });
      sc.bodies.setAppearances(looks);
    }
    if (changed('options')) {
      sc.camera.controls.zoomSpeed = s.options.zoomSpeed * (s.options.invertZoom ? -1 : 1);
      sc.camera.orbitRight = s.options.orbitButton === 'right';
      sc.camera.showTriad = s.options.showTriad;
      sc.request();
    }
    if (changed('analysis', 'sectionOffset', 'result')) {
      const v = s.sectionOffset;
      sc.bodies.setAnalysis(s.analysis, s.analysis === 'draft' && v === 0 ? 1 : v);
    }
    if (changed('view')) sc.setViewSettings(s.view);
    if (changed('env')) this.drawScans(s);
    if (changed('showOriginPlanes', 'pickingSketchPlane', 'env')) {
      // a sketch is begun in the sheet-metal environment too, which stays while the plane is picked
      const part = s.env === 'model' || s.env === 'sheet';
      sc.overlays.setPlanesVisible(part && (s.showOriginPlanes || s.pickingSketchPlane));
      sc.overlays.hoverPlane(null);
    }
    if (changed('pickingSketchPlane', 'mode')) this.previewGrid(s, this.hovered);
    if (changed('env')) {
      if (s.env === 'render') sc.studioSlot.enter(s.render);
      else if (p?.env === 'render') sc.studioSlot.exit();
    } else if (changed('render') && s.env === 'render') {
      sc.studioSlot.update(s.render);
    }
    if (changed('measure')) sc.overlays.setMeasure(s.measure?.pts.map((m) => m.p) ?? []);
    if (changed('features', 'marker', 'command', 'env', 'mode', 'editSketchId', 'selection', 'meshes')) {
      const features = activeFeatures(s);
      const editing = s.command?.editId;
      const d = s.command?.draft;
      const render = s.env === 'render';
      const planes = render ? [] : shownWorkPlanes(features, d ?? null, editing ?? null);
      sc.overlays.setWorkPlanes(planes, d?.type === 'workPlane' ? d.id : null);
      sc.overlays.setSketches(sketchEntries({ ...s, features }));
      sc.overlays.setRefGeometry(render ? [] : refItems(features, d ?? null, editing ?? null, s.meshes));
      sc.bodies.setGhost(!!d && (Array.isArray((d as { regions?: unknown }).regions) || d.type === 'loft'));
    }
    if (changed('command', 'baseMeshes', 'features', 'units')) this.refreshHandles(s);
    // a hovered face or edge is an index into the meshes before: a rebuild (a fillet that took that edge) leaves
    // it on another edge, so it waits for the pointer's next move
    if (changed('meshes')) this.setHover(null);
    if (changed('selection', 'command', 'meshes', 'baseMeshes', 'env')) this.refreshHighlights(s);
    if (changed('viewRequest') && s.viewRequest && s.viewRequest !== p?.viewRequest) this.viewRequest(s);
    if (changed('mode', 'editSketchId')) this.sketchMode(s, p);
    if (changed('command')) this.advance(s);
    if (changed('navMode')) sc.camera.navMode = s.navMode;
    if (changed('navMode', 'mode')) this.setCursor(s, false, !!this.hovered);
  }

  /** The scan meshes of the mesh store, drawn selected only in the mesh environment. */
  private drawScans(s: S): void {
    const m = useMesh.getState();
    this.scene.overlays.setMeshes(scanList(m.meshes, m.selected, s.env));
  }

  /**
   * The open environments' shares of the pointer, topmost first: those asked before everything else in the
   * view, and those asked after the view cube.
   */
  private pointers(): { early: ViewPointer[]; late: ViewPointer[] } {
    const envs = useEnvironments.getState().envs;
    const all = openEnvironments(shellState(store.getState(), envs), envs).flatMap((e) =>
      e.pointer ? [e.pointer] : [],
    );
    return { early: all.filter((p) => p.early), late: all.filter((p) => !p.early) };
  }

  private pickMeshes(s: S) {
    return s.baseMeshes ?? s.meshes;
  }

  private refreshHighlights(s: S): void {
    if (s.env === 'render') {
      this.scene.bodies.highlight([], null);
      return;
    }
    const sel = highlights(s.selection, s.command?.draft, this.pickMeshes(s));
    const h = this.hovered;
    const hov: HighlightItem | null =
      h && (h.kind === 'face' || h.kind === 'edge') && h.body != null && h.index != null
        ? { kind: h.kind, body: h.body, index: h.index }
        : null;
    this.scene.bodies.highlight(sel, hov);
  }

  private faceNormals = new Map<string, V3 | null>();
  private normalsFor: string | null = null;

  /** The normal of the planar face under a stored point, cached per draft. */
  private faceNormalAt = (p: V3): V3 | null => {
    const key = p.map((v) => v.toFixed(3)).join(',');
    if (this.faceNormals.has(key)) return this.faceNormals.get(key)!;
    const at = this.scene.toScreen(p);
    const r = this.scene.host.getBoundingClientRect();
    const hit = this.scene.pick(at.x + r.left, at.y + r.top, { faces: true });
    const n = hit?.kind === 'face' && hit.normal ? hit.normal : null;
    this.faceNormals.set(key, n);
    return n;
  };

  private refreshHandles(s: S): void {
    const id = s.command?.draft.id ?? null;
    if (id !== this.normalsFor) {
      this.faceNormals.clear();
      this.normalsFor = id;
    }
    const arrow = valueArrow(s.command, activeFeatures(s), this.faceNormalAt);
    this.scene.overlays.setValueArrow(arrow ? { at: arrow.at, dir: arrow.dir } : null);
    this.scene.overlays.setGizmo(gizmoAt(s.command, s.baseMeshes ?? s.meshes));
    const d = s.command?.draft;
    const marks: { p: V3; color: number }[] = [];
    if (d?.type === 'workPlane' && d.method === '3points')
      for (const p of d.pts ?? []) marks.push({ p, color: 0x6e5bf4 });
    if (d?.type === 'workAxis')
      for (const r of d.refs ?? []) if (r.kind === 'point') marks.push({ p: r.p, color: 0x6e5bf4 });
    if (d?.type === 'sketch3d') {
      d.points.forEach((p, i) => marks.push({ p, color: s.command?.sel === i ? 0xffd84a : 0x6e5bf4 }));
    }
    let rubber: { a: V3; b: V3 } | null = null;
    if (d?.type === 'workPlane' && d.method === 'angle' && d.axis) {
      rubber = { a: d.axis.origin, b: add(d.axis.origin, d.axis.dir) };
      marks.push({ p: rubber.a, color: 0xf5c542 }, { p: rubber.b, color: 0xf5c542 });
    }
    if (this.pointPreview && s.command?.pick !== 'point3d' && s.command?.pick !== 'axisRef') {
      // the command that placed points is over or moved on: its preview and tip go with it
      this.pointPreview = null;
      this.tip(0, 0, null);
    }
    const next = this.pointPreview;
    if (next) {
      marks.push({ p: next.p, color: 0x34c759 });
      rubber = next.rubber ?? rubber;
    }
    this.scene.overlays.setMarkers(marks, this.planeDrag.dim(), rubber);
  }

  /** Moves the pick mode on when the current step was just answered, or the command just started. */
  private advance(s: S): void {
    const c = s.command;
    if (c && this.lastCommandId !== c.draft.id && c.editId == null) this.lastKind = c.kind;
    if (!c) {
      this.lastCommandId = null;
      return;
    }
    const steps = commandSteps(c, { features: activeFeatures(s), unit: s.units });
    const started = this.lastCommandId !== c.draft.id;
    const key = `${c.draft.id}:${c.pick}`;
    const wasDone = started ? false : (this.lastStepsDone.get(key) ?? false);
    const now = steps.find((x) => x.pick === c.pick)?.done ?? false;
    if (started) this.lastStepsDone.clear();
    this.lastStepsDone.set(key, now);
    this.lastCommandId = c.draft.id;
    const next = advancePick(steps, c.pick, started, wasDone);
    if (next && next !== c.pick) queueMicrotask(() => store.getState().setPick(next));
  }

  private sketchMode(s: S, p: S | null): void {
    const open = s.mode === 'sketch' ? s.editSketchId : null;
    if (this.editor && this.editor.feature.id !== open) {
      this.editor.dispose();
      this.editor = null;
    }
    if (open && !this.editor) {
      const f = s.features.find((x) => x.id === open);
      if (f?.type === 'sketch') this.editor = new SketchEditor(this.scene, f, useStore);
      else queueMicrotask(() => store.getState().finishSketch());
    }
    if (p?.mode === 'sketch' && s.mode !== 'sketch') {
      if (this.savedView && s.options.restoreViewOnExit !== false) this.scene.camera.restoreView(this.savedView);
      this.savedView = null;
    }
  }

  /** Frames everything the view shows: bodies, scans, work features, sketches and the open sketch. */
  private zoomAll(s: S): void {
    const features = activeFeatures(s);
    const editing = s.command?.editId ?? null;
    const draft = s.command?.draft ?? null;
    const open = s.mode === 'sketch' ? features.find((f) => f.id === s.editSketchId) : undefined;
    const work = s.env !== 'render' && s.view.workFeatures !== false;
    const box = fitBoxFor({
      bodies: this.scene.bodies.bounds(),
      scans: this.scene.overlays.scanBounds(),
      refs: s.env === 'render' ? [] : refItems(features, draft, editing, s.meshes),
      workPlanes: work ? shownWorkPlanes(features, draft, editing).map((f) => f.plane) : [],
      sketches:
        s.env === 'render' || s.view.sketches === false
          ? []
          : visibleSketches(features).filter((f) => f.id !== open?.id),
      editor: open?.type === 'sketch' && s.sketch ? sketchDataBox(s.sketch, open.plane) : null,
    });
    if (isEmptyBox(box)) this.scene.fitAll();
    else this.scene.camera.fitBox(box);
  }

  private viewRequest(s: S): void {
    const name = s.viewRequest!.name;
    const sc = this.scene;
    if (name === 'fit') {
      this.zoomAll(s);
      return;
    }
    if (name === 'sketch') {
      const sk = s.editSketchId ? s.features.find((f) => f.id === s.editSketchId) : null;
      if (!this.savedView) this.savedView = sc.camera.saveView();
      if (sk?.type !== 'sketch') return;
      // a part without bodies yet: look at the sketch's own points rather than at the origin
      if (!s.meshes.length) {
        const m = sketchMiddle(sk);
        sc.camera.controls.target.set(m[0], m[1], m[2]);
      }
      sc.camera.setView('sketch', sk.plane);
      return;
    }
    if (name === 'lookAt') {
      const n = s.selection.find((x) => x.normal)?.normal;
      if (!n) {
        s.toast('Select a planar face first, then Look At', 'error');
        return;
      }
      sc.camera.setView('custom', null, true, n);
      return;
    }
    sc.camera.setView(name);
  }

  // ---- pointer -------------------------------------------------------------------------------

  private keys(e: KeyboardEvent): void {
    const ctrl = e.ctrlKey || e.metaKey;
    if (ctrl !== this.ctrl) {
      this.ctrl = ctrl;
      if (this.lastMove) this.hoverAt(this.lastMove.x, this.lastMove.y);
    }
  }

  private down(e: PointerEvent): void {
    const { early, late } = this.pointers();
    if (early.some((p) => p.down(e))) {
      this.press = null;
      return;
    }
    const s = store.getState();
    const sc = this.scene;
    const info: PressInfo = {
      button: e.button,
      alt: e.altKey,
      navMode: !!s.navMode,
      sketchTool: s.mode === 'sketch' ? s.sketchTool : null,
    };
    this.press = { x: e.clientX, y: e.clientY, info };
    // the right button selects what the sketch's menu will act on
    if (e.button === 2 && s.mode === 'sketch') this.editor?.onDown(e);
    if (e.button !== 0) return;
    const dir = sc.camera.cubePick(e.clientX, e.clientY);
    if (dir) {
      sc.camera.controls.enabled = false;
      this.press.drag = { kind: 'cube', dir, moved: false, lx: e.clientX, ly: e.clientY };
      this.capture(e);
      return;
    }
    if (!s.navMode && late.some((p) => p.down(e))) {
      this.press.taken = true;
      sc.camera.controls.enabled = false;
      this.capture(e);
      return;
    }
    // an open sketch takes the press before anything else in the view
    if (s.mode === 'sketch') {
      if (e.altKey || s.navMode || !this.editor) return;
      if (this.editor.onDown(e)) {
        this.press.consumed = true;
        if (s.sketchTool === 'select') sc.camera.controls.enabled = false;
        this.capture(e);
      }
      return;
    }
    if (this.planeDrag.press(e.clientX, e.clientY, s, e.button, e.altKey)) {
      this.capture(e);
      return;
    }
    if (e.altKey || s.navMode) return;
    const arrow = valueArrow(s.command, activeFeatures(s), this.faceNormalAt);
    if (arrow && sc.picker.pickValueArrow(e.clientX, e.clientY)) {
      sc.camera.controls.enabled = false;
      this.press.drag = { kind: 'arrow', arrow, t0: sc.camera.rayParam(e.clientX, e.clientY, arrow.at, arrow.dir) };
      this.capture(e);
      return;
    }
    const handle = sc.picker.pickGizmo(e.clientX, e.clientY);
    const at = gizmoAt(s.command, s.baseMeshes ?? s.meshes);
    if (handle && at) {
      sc.camera.controls.enabled = false;
      const d = s.command?.draft;
      this.press.drag = {
        kind: 'gizmo',
        handle,
        p0: at,
        t0: d?.type === 'moveBody' ? d.translate : null,
        recorded: false,
      };
      this.capture(e);
    }
  }

  private capture(e: PointerEvent): void {
    try {
      this.scene.host.setPointerCapture(e.pointerId);
    } catch {
      // a synthetic or finished pointer cannot be captured; the drag still works inside the view
    }
  }

  private move(e: PointerEvent): void {
    this.lastMove = { x: e.clientX, y: e.clientY };
    const p = this.press;
    const drag = p?.drag;
    const s = store.getState();
    if (drag?.kind === 'cube') {
      if (!drag.moved && Math.hypot(e.clientX - p!.x, e.clientY - p!.y) > 4) drag.moved = true;
      if (drag.moved) this.scene.camera.orbitBy(e.clientX - drag.lx, e.clientY - drag.ly);
      drag.lx = e.clientX;
      drag.ly = e.clientY;
      return;
    }
    const { early, late } = this.pointers();
    if (early.some((p) => p.move(e))) return;
    if (late.some((p) => p.move(e))) return;
    if (s.mode === 'sketch' && this.editor) {
      this.editor.onMove(e);
      return;
    }
    // an open environment with its own pointer (the form) hovers and drags its own shapes, not the model's
    if (late.length) return;
    if (this.planeDrag.move(e.clientX, e.clientY, e.buttons, e.shiftKey)) return;
    if (drag?.kind === 'arrow' && e.buttons & 1) {
      const a = drag.arrow;
      const t = this.scene.camera.rayParam(e.clientX, e.clientY, a.at, a.dir);
      const v = round4(arrowDragValue(a.value, t, drag.t0, a.k, dragStep(s.units, e.shiftKey)));
      this.tip(e.clientX, e.clientY, arrowTip(a.label, v, s.units));
      s.updateDraft(a.set(v), false);
      return;
    }
    if (drag?.kind === 'gizmo' && e.buttons & 1) {
      const step = dragStep(s.units, e.shiftKey);
      const q = this.scene.picker.gizmoMove(
        drag.handle,
        drag.p0,
        { x: p!.x, y: p!.y },
        { x: e.clientX, y: e.clientY },
        step,
      );
      const c = s.command;
      this.tip(e.clientX, e.clientY, gizmoTip(q, Math.hypot(...sub(q, drag.p0)), s.units));
      if (c?.draft.type === 'sketch3d' && c.sel != null) {
        const points = c.draft.points.map((pt, i) => (i === c.sel ? q : pt));
        s.updateDraft({ points }, !drag.recorded);
        drag.recorded = true;
      } else if (c?.draft.type === 'moveBody' && drag.t0) {
        const moved = sub(q, drag.p0);
        s.updateDraft({ translate: add(drag.t0, moved).map(round4) as V3 }, false);
      }
      return;
    }
    if (e.buttons === 0) this.hoverAt(e.clientX, e.clientY);
  }

  /** Runs the hover pick at most once per animation frame. */
  private hoverAt(x: number, y: number): void {
    cancelAnimationFrame(this.hoverFrame);
    this.hoverFrame = requestAnimationFrame(() => {
      const s = store.getState();
      const flags = wantFor(s);
      const hit = Object.keys(flags).length ? this.scene.pick(x, y, flags) : null;
      this.setHover(hit);
      this.previewPoint(x, y, s, hit);
      const handle = this.scene.picker.pickValueArrow(x, y) || !!this.scene.picker.pickGizmo(x, y);
      this.setCursor(s, handle, !!hit);
    });
  }

  private setHover(hit: Hit | null): void {
    const before = this.hovered;
    this.hovered = hit;
    const same =
      before?.kind === hit?.kind &&
      before?.body === hit?.body &&
      before?.index === hit?.index &&
      before?.sketch === hit?.sketch;
    if (same && before?.work === hit?.work) return;
    const s = store.getState();
    this.refreshHighlights(s);
    this.scene.overlays.hoverPlane(hit?.kind === 'plane' ? (hit.label ?? null) : null);
    this.scene.overlays.hoverRegion(
      hit?.kind === 'region' ? (hit.sketch ?? null) : null,
      hit?.kind === 'region' ? (hit.index ?? null) : null,
      this.ctrl,
    );
    this.previewGrid(s, hit);
    hoverListeners.forEach((f) => f(hit));
  }

  /** While a sketch plane is chosen, the grid previews the hovered plane or planar face. */
  private previewGrid(s: S, hit: Hit | null): void {
    const plane = previewGridPlane(s, hit);
    this.scene.overlays.setPreviewGrid(plane ? planeMatrix(plane) : null);
  }

  private setCursor(s: S, handle: boolean, hovered: boolean): void {
    this.scene.host.style.cursor = canvasCursor({ sketch: s.mode === 'sketch', handle, hovered, navMode: s.navMode });
  }

  /** Shows a tip by the pointer (client coordinates), or hides it. */
  private tip(x: number, y: number, text: string | null): void {
    const r = this.scene.host.getBoundingClientRect();
    setDragReadout({ tip: text ? { x: x - r.left + TIP_OFFSET.x, y: y - r.top + TIP_OFFSET.y, text } : null });
  }

  /** The work points and 3D sketch points that picked points snap to besides the part's corners. */
  private snapExtras(s: S): V3[] {
    return activeFeatures(s).flatMap((f) =>
      f.type === 'workPoint' ? [f.point] : f.type === 'sketch3d' ? f.points : [],
    );
  }

  /** The next point of the running 3D sketch under the pointer, and the sketch's last point. */
  private nextSketchPoint(x: number, y: number, s: S, hit: Hit | null, snap: V3 | null) {
    const d = s.command?.draft;
    if (d?.type !== 'sketch3d') return null;
    const last = d.points.length ? d.points[d.points.length - 1] : null;
    const next = sketch3dPoint({
      snap,
      hit: hit ? { kind: hit.kind, point: hit.point } : null,
      onPlane: (o, n) => this.scene.camera.rayPlane(x, y, o, n),
      viewAxis: this.scene.camera.viewAxis(),
      last: last ?? [0, 0, 0],
      unit: s.units,
    });
    return next ? { p: next.p, last } : null;
  }

  /**
   * The hover's point preview: the snapped corner while points are picked; for a 3D sketch the next point
   * with a rubber line from the last one and its distance (or, for the first, its coordinates) by the pointer.
   */
  private previewPoint(x: number, y: number, s: S, hit: Hit | null): void {
    const c = s.command;
    const axisSnap = c?.pick === 'axisRef' && c.draft.type === 'workAxis';
    if (c?.pick !== 'point3d' && !axisSnap) {
      if (this.pointPreview) this.setPointPreview(null, null);
      return;
    }
    const snap = axisSnap
      ? this.scene.picker.snapVertex(x, y, [], 12)
      : this.scene.picker.snapVertex(x, y, this.snapExtras(s), 14);
    const next = this.nextSketchPoint(x, y, s, hit, snap);
    if (next) {
      const rubber = next.last ? { a: next.last, b: next.p } : null;
      this.setPointPreview({ p: next.p, rubber }, { x, y, text: sketchPointTip(next.p, next.last, s.units) });
    } else {
      this.setPointPreview(snap ? { p: snap, rubber: null } : null, null);
    }
  }

  private setPointPreview(
    preview: ViewportController['pointPreview'],
    tip: { x: number; y: number; text: string } | null,
  ): void {
    const same =
      preview?.p.join() === this.pointPreview?.p.join() &&
      preview?.rubber?.a.join() === this.pointPreview?.rubber?.a.join();
    this.pointPreview = preview;
    if (tip) this.tip(tip.x, tip.y, tip.text);
    else this.tip(0, 0, null);
    if (!same) this.refreshHandles(store.getState());
  }

  private up(e: PointerEvent): void {
    const p = this.press;
    this.press = null;
    const { early, late } = this.pointers();
    const taken = early.some((o) => o.up(e));
    // whoever suspended navigation for its press, the release gives it back
    this.scene.camera.controls.enabled = true;
    if (taken) return;
    // every later pointer hears the release, whoever took the press
    const lateTaken = late.map((o) => o.up(e)).some(Boolean);
    if (lateTaken || p?.taken) return;
    if (this.planeDrag.release()) {
      this.refreshHandles(store.getState());
      return;
    }
    if (!p) return;
    const s = store.getState();
    const drag = p.drag;
    if (drag?.kind === 'cube') {
      if (!drag.moved) {
        const v = cubeView(drag.dir);
        this.scene.camera.setView(v.name, null, true, v.dir ?? null);
      }
      return;
    }
    if (drag?.kind === 'arrow' || drag?.kind === 'gizmo') {
      this.tip(0, 0, null);
      this.refreshHandles(s);
      return;
    }
    const dx = e.clientX - p.x;
    const dy = e.clientY - p.y;
    if (s.mode === 'sketch' && this.editor) {
      const click = isClick(p.info, e.button, dx, dy);
      // a click in a navigation mode was not handed over at the press
      if (!p.consumed && click && e.button === 0 && !e.altKey) this.editor.onDown(e);
      if (p.consumed || click) this.editor.onUp(e, click);
      return;
    }
    if (!isClick(p.info, e.button, dx, dy)) return;
    if (e.button === 2 && !e.altKey && s.mode !== 'sketch' && s.env === 'model') {
      const hit = this.scene.pick(e.clientX, e.clientY, { faces: true, planes: true, regions: true });
      menuListeners.forEach((f) => f({ x: e.clientX, y: e.clientY, hit, last: this.lastKind }));
      return;
    }
    if (e.button !== 0 || e.altKey) return;
    if (s.mode === 'sketch') return;
    const mesh = useMesh.getState();
    const scan = scanClick({ env: s.env, fit: mesh.fit, canFit: !!fitOf(mesh) }, () =>
      this.scene.picker.pickMesh(e.clientX, e.clientY),
    );
    if (scan) {
      applyScanClick(scan);
      return;
    }
    this.click(e, s);
  }

  private click(e: PointerEvent, s: S): void {
    const flags = wantFor(s);
    let hit = Object.keys(flags).length ? this.scene.pick(e.clientX, e.clientY, flags) : null;
    const c = s.command;
    if (c?.pick === 'point3d') {
      const snap = this.scene.picker.snapVertex(e.clientX, e.clientY, this.snapExtras(s), 14);
      if (c.draft.type === 'sketch3d') {
        const next = this.nextSketchPoint(e.clientX, e.clientY, s, hit, snap);
        if (!next) return;
        hit = { ...(hit ?? { kind: 'point' }), point: next.p } as Hit;
      } else if (snap && hit) {
        hit = { ...hit, point: snap };
      } else if (snap) {
        hit = { kind: 'point', point: snap };
      }
    } else if (c?.pick === 'axisRef' && c.draft.type === 'workAxis') {
      const snap = this.scene.picker.snapVertex(e.clientX, e.clientY, [], 12);
      if (snap) hit = { kind: 'point', point: snap };
    }
    const action = onHit(hit, clickModifier(e, !!c), {
      ...s,
      context: () =>
        c
          ? { command: c, bodies: this.pickMeshes(s), features: activeFeatures(s), unit: s.units, result: s.result }
          : null,
    });
    applyPick(action);
  }
}

/** The work planes the view draws: those not hidden, suppressed or being edited, and the draft's. */
function shownWorkPlanes(features: readonly Feature[], draft: Feature | null, editing: string | null) {
  const planes = features.filter(
    (f): f is Extract<Feature, { type: 'workPlane' }> =>
      f.type === 'workPlane' && !f.hidden && !f.suppressed && f.id !== editing,
  );
  if (draft?.type === 'workPlane') planes.push(draft);
  return planes;
}

/** The middle of a sketch's points in the model (the centre of their x and y range), else its plane's origin. */
export function sketchMiddle(sk: Extract<Feature, { type: 'sketch' }>): V3 {
  const pts = sk.sketch.points;
  if (pts.length < 2) return sk.plane.origin;
  const xs = pts.map((p) => p.x);
  const ys = pts.map((p) => p.y);
  const mid: [number, number] = [(Math.min(...xs) + Math.max(...xs)) / 2, (Math.min(...ys) + Math.max(...ys)) / 2];
  return fromSketch(sk, mid);
}

/** The mesh store's fit on a clicked triangle, once the mesh operations provide it. */
function fitOf(m: object): ((id: string, tri: number) => void) | null {
  const owner = m as { fitAt?: unknown };
  if (typeof owner.fitAt !== 'function') return null;
  const fit = owner.fitAt as (this: object, id: string, tri: number) => void;
  return (id, tri) => fit.call(owner, id, tri);
}

/** Carries out a click on the scan meshes. */
function applyScanClick(c: ScanClick): void {
  switch (c.do) {
    case 'fit':
      fitOf(useMesh.getState())?.(c.id, c.tri);
      return;
    case 'toast':
      store.getState().toast(c.text, 'error');
      return;
    case 'select':
      useMesh.setState({ selected: c.id });
      return;
  }
}

/** Carries out what a pick asks of the store. */
export function applyPick(action: PickAction): void {
  if (!action) return;
  const s = store.getState();
  switch (action.do) {
    case 'measure':
      s.addMeasurePoint(action.p, action.label, action.normal);
      return;
    case 'sketch':
      s.startSketch(action.plane, action.attach, action.onPlane);
      return;
    case 'select':
      s.select(action.sel, action.additive);
      return;
    case 'clear':
      s.clearSelection();
      return;
    case 'toast':
      s.toast(action.text, 'error');
      return;
    case 'draft': {
      if (action.start && s.command) store.setState({ command: { ...s.command, start: action.start } });
      if (action.draft) store.getState().updateDraft(action.draft);
      if (action.pick) store.getState().setPick(action.pick);
      return;
    }
  }
}

/** A right click that asks for the marking menu: where, what lies under it, and the last started command. */
export interface MenuRequest {
  x: number;
  y: number;
  hit: Hit | null;
  last: CommandKind | null;
}
const menuListeners = new Set<(m: MenuRequest) => void>();
export function onMenu(fn: (m: MenuRequest) => void): () => void {
  menuListeners.add(fn);
  return () => menuListeners.delete(fn);
}

/** Who wants to know what the pointer hovers (the hint line). */
const hoverListeners = new Set<(hit: Hit | null) => void>();
export function onHover(fn: (hit: Hit | null) => void): () => void {
  hoverListeners.add(fn);
  return () => hoverListeners.delete(fn);
}
