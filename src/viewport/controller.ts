// The viewport's link between the part store and the scene: turns pointer events into navigation, hovering
// (viewHover.ts), picks (carried out by clickActions.ts) and drags, or hands them to the editor or environment
// that owns the pointer, and keeps the scene in step with the store through its scene sync (sceneSync.ts). One
// per mounted 3D view.
import type { Scene, Hit } from './Scene';
import { cubeView } from './geom/camera';
import { useStore } from '../model/store';
import { activeFeatures } from '../model/store/features';
import type { CommandKind, StoreState } from '../model/store/state';
import type { V3 } from '../model/types';
import { clickModifier, onHit, wantFor } from './rules/picks';
import { dragStep, arrowDragValue, gizmoAt, round4, valueArrow, type VArrow } from './rules/drags';
import { isClick, type PressInfo } from './rules/wiring';
import { add, sub } from '../lib/vec3';
import type { SketchEditor } from './sketch/SketchEditor';
import { PlaneDragger } from './planeDrag';
import { arrowTip, gizmoTip } from './rules/tips';
import { openEnvironments, shellState, useEnvironments, type ViewPointer } from '../environments/registry';
import { useMesh } from '../mesh/store';
import { scanClick } from './rules/scans';
import { SceneSync } from './sceneSync';
import { applyPick, applyScanClick, fitOf } from './clickActions';
import { showTip, snapExtras, ViewHover } from './viewHover';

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
  /** Keeps the scene in step with the stores. */
  private readonly sync: SceneSync;
  /** What the pointer hovers, and the point preview. */
  private readonly hover: ViewHover;
  private press: Press | null = null;
  private lastMove: { x: number; y: number } | null = null;
  private ctrl = false;
  private readonly cleanup: (() => void)[] = [];
  /** Who wants the marking menu a right click asks for. */
  private readonly menuListeners = new Set<(m: MenuRequest) => void>();
  private readonly planeDrag: PlaneDragger;

  constructor(
    readonly scene: Scene,
    themeLight: () => boolean,
  ) {
    store.getState().setRendererInfo(scene.rendererInfo);
    this.hover = new ViewHover(
      scene,
      () => this.sync,
      () => this.ctrl,
    );
    this.planeDrag = new PlaneDragger(scene, () => this.hover.setHover(null));
    this.sync = new SceneSync(scene, themeLight, {
      hovered: () => this.hover.hovered,
      setHover: (hit) => this.hover.setHover(hit),
      tip: (x, y, text) => this.tip(x, y, text),
      dragDim: () => this.planeDrag.dim(),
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
      this.hover.setHover(null);
      this.hover.setPointPreview(null, null);
    });
    on(window, 'keydown', (e) => this.keys(e));
    on(window, 'keyup', (e) => this.keys(e));
    on(window, 'blur', () => (this.ctrl = false));
  }

  /** The sketch editor while a sketch is open. */
  get editor(): SketchEditor | null {
    return this.sync.editor;
  }
  set editor(e: SketchEditor | null) {
    this.sync.editor = e;
  }

  /** Re-reads the theme (the page's attribute changed). */
  themeChanged(): void {
    this.sync.themeChanged();
  }

  /** Calls `fn` with each marking menu a right click asks for; returns the unsubscribe. */
  onMenu(fn: (m: MenuRequest) => void): () => void {
    this.menuListeners.add(fn);
    return () => this.menuListeners.delete(fn);
  }

  /** Calls `fn` with what the pointer hovers whenever that changes; returns the unsubscribe. */
  onHover(fn: (hit: Hit | null) => void): () => void {
    return this.hover.onHover(fn);
  }

  dispose(): void {
    this.sync.dispose();
    this.hover.dispose();
    for (const f of this.cleanup) f();
  }

  // ---- pointer -------------------------------------------------------------------------------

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

  private keys(e: KeyboardEvent): void {
    const ctrl = e.ctrlKey || e.metaKey;
    if (ctrl !== this.ctrl) {
      this.ctrl = ctrl;
      if (this.lastMove) this.hover.hoverAt(this.lastMove.x, this.lastMove.y);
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
    const arrow = valueArrow(s.command, activeFeatures(s), this.sync.faceNormalAt);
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
    if (e.buttons === 0) this.hover.hoverAt(e.clientX, e.clientY);
  }

  private tip(x: number, y: number, text: string | null): void {
    showTip(this.scene.host, x, y, text);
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
      this.sync.refreshHandles(store.getState());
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
      this.sync.refreshHandles(s);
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
      this.menuListeners.forEach((f) => f({ x: e.clientX, y: e.clientY, hit, last: this.sync.lastKind }));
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
      const snap = this.scene.picker.snapVertex(e.clientX, e.clientY, snapExtras(s), 14);
      if (c.draft.type === 'sketch3d') {
        const next = this.hover.nextSketchPoint(e.clientX, e.clientY, s, hit, snap);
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
          ? {
              command: c,
              bodies: this.sync.pickMeshes(s),
              features: activeFeatures(s),
              unit: s.units,
              result: s.result,
            }
          : null,
    });
    applyPick(action);
  }
}

/** A right click that asks for the marking menu: where, what lies under it, and the last started command. */
export interface MenuRequest {
  x: number;
  y: number;
  hit: Hit | null;
  last: CommandKind | null;
}
