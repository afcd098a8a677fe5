// Keeps the 3D scene in step with the part store and the mesh store: bodies, overlays, highlights, handles,
// the background, the camera's settings and requests, and the sketch editor while a sketch is open. It reads
// the pointer's hover and tip through a small interface and handles no events itself. One per mounted 3D view.
import type { Scene, Hit, HighlightItem, SavedView } from './Scene';
import { useStore } from '../model/store';
import { activeFeatures } from '../model/store/features';
import type { CommandKind, StoreState } from '../model/store/state';
import type { Feature, V3 } from '../model/types';
import { bodyLook } from '../model/appearances';
import { gizmoAt, valueArrow } from './rules/drags';
import { advancePick, commandSteps } from './rules/card';
import { highlights, sceneBackground, sketchEntries, visibleSketches } from './rules/wiring';
import { fitBoxFor, sketchDataBox } from './rules/framing';
import { isEmptyBox } from './geom/camera';
import { refItems } from './rules/refItems';
import { add } from '../lib/vec3';
import { fromSketch } from './rules/refs';
import { SketchEditor } from './sketch/SketchEditor';
import { canvasCursor, previewGridPlane } from './rules/wiring';
import { planeMatrix } from './planeMatrix';
import { useMesh } from '../mesh/store';
import { scanList } from './rules/scans';

type S = StoreState;
const store = useStore;

/** The hover's preview of the next picked point: its marker and the rubber line from the last point. */
export type PointPreview = { p: V3; rubber: { a: V3; b: V3 } | null };

/** What the scene sync reads of the pointer handling, and asks of it. */
export interface SyncPointer {
  /** What the pointer hovers. */
  hovered(): Hit | null;
  /** Clears the hover. */
  setHover(hit: null): void;
  /** Shows a tip by the pointer (client coordinates), or hides it. */
  tip(x: number, y: number, text: string | null): void;
  /** The offset dimension of a plane drag under way, for the markers. */
  dragDim(): { a: V3; b: V3 } | null;
}

export class SceneSync {
  private readonly unsub: () => void;
  private readonly unsubMesh: () => void;
  private hadBodies = false;
  private savedView: SavedView | null = null;
  private lastCommandId: string | null = null;
  /** The last command started, for the marking menu's "Repeat". */
  lastKind: CommandKind | null = null;
  private lastStepsDone = new Map<string, boolean>();
  /** The sketch editor while a sketch is open. */
  editor: SketchEditor | null = null;
  /** The hover's preview of the next picked point, drawn among the markers. */
  pointPreview: PointPreview | null = null;

  constructor(
    private readonly scene: Scene,
    private readonly themeLight: () => boolean,
    private readonly pointer: SyncPointer,
  ) {
    this.unsub = store.subscribe((s, prev) => this.sync(s, prev));
    this.sync(store.getState(), null);
    this.unsubMesh = useMesh.subscribe((m, prev) => {
      if (m.meshes !== prev.meshes || m.selected !== prev.selected) this.drawScans(store.getState());
    });
  }

  dispose(): void {
    this.unsub();
    this.unsubMesh();
    this.editor?.dispose();
    this.editor = null;
  }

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
    if (changed('pickingSketchPlane', 'mode')) this.previewGrid(s, this.pointer.hovered());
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
    if (changed('meshes')) this.pointer.setHover(null);
    if (changed('selection', 'command', 'meshes', 'baseMeshes', 'env')) this.refreshHighlights(s);
    if (changed('viewRequest') && s.viewRequest && s.viewRequest !== p?.viewRequest) this.viewRequest(s);
    if (changed('mode', 'editSketchId')) this.sketchMode(s, p);
    if (changed('command')) this.advance(s);
    if (changed('navMode')) sc.camera.navMode = s.navMode;
    if (changed('navMode', 'mode')) this.setCursor(s, false, !!this.pointer.hovered());
  }

  /** The scan meshes of the mesh store, drawn selected only in the mesh environment. */
  private drawScans(s: S): void {
    const m = useMesh.getState();
    this.scene.overlays.setMeshes(scanList(m.meshes, m.selected, s.env));
  }

  pickMeshes(s: S) {
    return s.baseMeshes ?? s.meshes;
  }

  refreshHighlights(s: S): void {
    if (s.env === 'render') {
      this.scene.bodies.highlight([], null);
      return;
    }
    const sel = highlights(s.selection, s.command?.draft, this.pickMeshes(s));
    const h = this.pointer.hovered();
    const hov: HighlightItem | null =
      h && (h.kind === 'face' || h.kind === 'edge') && h.body != null && h.index != null
        ? { kind: h.kind, body: h.body, index: h.index }
        : null;
    this.scene.bodies.highlight(sel, hov);
  }

  private faceNormals = new Map<string, V3 | null>();
  private normalsFor: string | null = null;

  /** The normal of the planar face under a stored point, cached per draft. */
  faceNormalAt = (p: V3): V3 | null => {
    const key = p.map((v) => v.toFixed(3)).join(',');
    if (this.faceNormals.has(key)) return this.faceNormals.get(key)!;
    const at = this.scene.toScreen(p);
    const r = this.scene.host.getBoundingClientRect();
    const hit = this.scene.pick(at.x + r.left, at.y + r.top, { faces: true });
    const n = hit?.kind === 'face' && hit.normal ? hit.normal : null;
    this.faceNormals.set(key, n);
    return n;
  };

  refreshHandles(s: S): void {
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
      this.pointer.tip(0, 0, null);
    }
    const next = this.pointPreview;
    if (next) {
      marks.push({ p: next.p, color: 0x34c759 });
      rubber = next.rubber ?? rubber;
    }
    this.scene.overlays.setMarkers(marks, this.pointer.dragDim(), rubber);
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

  /** While a sketch plane is chosen, the grid previews the hovered plane or planar face. */
  previewGrid(s: S, hit: Hit | null): void {
    const plane = previewGridPlane(s, hit);
    this.scene.overlays.setPreviewGrid(plane ? planeMatrix(plane) : null);
  }

  setCursor(s: S, handle: boolean, hovered: boolean): void {
    this.scene.host.style.cursor = canvasCursor({ sketch: s.mode === 'sketch', handle, hovered, navMode: s.navMode });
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
