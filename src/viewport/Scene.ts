// The imperative 3D view, put together from its parts in ./scene: the renderer on its canvas, the draw loop,
// the warm-up, the camera rig, the picker, the body layer, the overlay layer and the studio slot.
//
// One `Scene` per 3D view, created on a host element by the viewport component and disposed with it; the
// viewport publishes the mounted one in the environment registry. Coordinates are millimetres, Y up. Screen positions passed in are the
// browser's client coordinates of pointer events; `toScreen` answers in host pixels (y down). Every setter
// asks for a redraw itself; nothing is drawn unless something changed.
//
// What the viewport component calls:
//   const scene = new Scene(host)          canvas appended to host; call `resize()` when the host resizes
//   scene.camera (CameraRig)                setView · fitBox · orbitBy · zoomBy · saveView / restoreView · cubePick
//                                           · toScreen · toPlane · ray · rayPlane · rayParam · worldPerPixel
//                                           · gridStep · viewAxis · controls · navMode · orbitRight · showTriad
//   scene.picker (Picker)                   pick(x, y, flags) → Hit | null · pickSketch3d · pickRefAxis
//                                           · pickWorkPlane · snapVertex · pickMesh · pickGizmo · pickValueArrow
//   scene.bodies (BodyLayer)                setBodies(meshes) · setPickBase · setHiddenBodies · setAppearances
//                                           · setGhost · setAnalysis · highlight · setToolHover · bounds()
//                                           · setBodyTransforms
//   scene.overlays (OverlayLayer)           setSketches · hoverRegion · setSketchGrid · setPreviewGrid
//                                           · setGroundVisible · setPlanesVisible · hoverPlane · setWorkPlanes
//                                           · setRefGeometry · setMarkers · setMeasure · setMeshes · scanBounds
//                                           · setGizmo · setValueArrow
//   scene.studioSlot (StudioSlot)           enter(settings) · update(settings) · exit() · restart · cameraMoved
//   scene.setTheme(light) · setColors({grid?, sketch?}) · setUnit(mm per unit) · setViewSettings(view) · fitAll()
//   scene.renderAux(...) (extra views) · request() (redraw) · nextFrame() · onRender / onCamera hooks
//   · addRenderListener(fn) · capture() · dispose()
// The view surface the sketch editor and drags draw and pick through stays here too (toScreen, toPlane,
// worldPerPixel, gridStep, pick, pickSketch3d, setSketchGrid, setToolHover, editG).
import {
  Box3 as ThreeBox3,
  HemisphereLight,
  Scene as ThreeScene,
  WebGLRenderer,
  type Matrix4,
  type Object3D,
  type OrthographicCamera,
} from 'three';
import type { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import type { LineSegments2 } from 'three/addons/lines/LineSegments2.js';
import type { PlaneDef, V3 } from '../model/types';
import type { ViewSettings } from '../model/store/state';
import { viewColors, palette, type UserColors } from './colors';
import { fatLines, LineMaterials, type LineOptions } from './fatLines';
import { emptyBox, isEmptyBox, type Box3 } from './geom/camera';
import type { Hit, PickFlags } from './geom/pickRules';
import { detectRenderer } from './rendererInfo';
import { DrawLoop } from './scene/drawLoop';
import { HeavyFrames, trianglesShown } from './scene/heavyFrames';
import { StagedUploads } from './scene/stagedUpload';
import { renderAux } from './scene/auxView';
import { BodyLayer, type ToolHoverItem } from './scene/bodyLayer';
import { CameraRig, type SavedView } from './scene/cameraRig';
import { OverlayLayer } from './scene/overlayLayer';
import { Picker } from './scene/picker';
import { offPicture } from './scene/offPicture';
import { StudioSlot, type StudioLike } from './scene/studioSlot';
import { viewCanvas, viewRenderer, type ViewCanvas } from './scene/viewCanvas';
import { v3, vec } from './scene/vectors';
import { ViewWarmup } from './scene/viewWarmup';
import { graphicsDone } from './scene/warmQueue';
import { scanSamples } from './scans';
import { CUBE } from './viewCube';

export type { Hit, PickFlags } from './geom/pickRules';
export type { AnalysisMode } from './analysis';
export type { GizmoHandle } from './geom/handles';
export type { RefItem } from './geom/refShapes';
export type { ScanMesh } from './scans';
export type { SketchEntry } from './sketches';
export type { StudioLike } from './scene/studioSlot';
export type { HighlightItem, ToolHoverItem } from './scene/bodyLayer';
export type { SavedView } from './scene/cameraRig';
export { CUBE } from './viewCube';
export { planeMatrix } from './planeMatrix';

export class Scene {
  /** The view cube's square: size and margin from the top-right corner, px. */
  static readonly CUBE = CUBE;

  readonly host: HTMLElement;
  readonly renderer: WebGLRenderer;
  readonly scene = new ThreeScene();
  readonly camera: CameraRig;
  readonly bodies: BodyLayer;
  readonly overlays: OverlayLayer;
  readonly picker: Picker;
  readonly studioSlot: StudioSlot;

  rendererInfo = 'WebGL2';
  light = false;
  onRender: (() => void) | null = null;
  onCamera: (() => void) | null = null;

  /** Fat-line materials of constant pixel width, shared by every part that draws lines. */
  readonly lines = new LineMaterials();
  /** What the view prepares ahead of its use, and its canvas out of the page's picture meanwhile. */
  private readonly warmup: ViewWarmup;
  /** Draws a frame when one was asked for, once an animation frame. */
  private readonly loop: DrawLoop;
  private readonly heavy: HeavyFrames;
  private readonly uploads: StagedUploads;
  private userColors: UserColors = {};
  private paletteRev = 0;
  /** The host's size the canvas was last given, px. */
  private size: [number, number] = [0, 0];
  private disposed = false;

  /** `made`: the canvas and context `viewCanvas` made for this host ahead of the view (made here without). */
  constructor(host: HTMLElement, made: ViewCanvas = viewCanvas(host)) {
    this.host = host;
    const renderer = viewRenderer(made);
    // out of the page's picture until its first frame is drawn: the page would read the empty canvas back
    const putBack = offPicture(renderer.domElement, null);
    host.appendChild(renderer.domElement);
    this.renderer = renderer;
    this.rendererInfo = detectRenderer(renderer.getContext());

    // the parts ask for frames as they are made
    this.loop = new DrawLoop({
      step: (now) => this.camera.step(now),
      refining: () => this.studioSlot.refining,
      mayDraw: () => this.warmup.mayDraw && !this.heavy.busy,
      draw: () => this.draw(),
    });
    const gl = renderer.getContext() as WebGL2RenderingContext;
    this.heavy = new HeavyFrames({ canvas: renderer.domElement, done: () => graphicsDone(gl) });
    const request = () => this.request();
    this.uploads = new StagedUploads(renderer, request, () => graphicsDone(gl));
    this.studioSlot = new StudioSlot(renderer, request);
    this.camera = new CameraRig(host, renderer, this.scene, this.light, request, () => {
      this.studioSlot.cameraMoved();
      this.request();
      this.onCamera?.();
    });
    // the layers read the theme and the box of the bodies through the view, as they are at the time
    this.overlays = new OverlayLayer({
      three: this.scene,
      lines: this.lines,
      camera: this.camera,
      light: () => this.light,
      palette: () => this.paletteRev,
      bounds: () => this.bodies.bounds(),
      request,
    });
    this.bodies = new BodyLayer({
      renderer,
      lines: this.lines,
      studio: this.studioSlot,
      light: () => this.light,
      disposed: () => this.disposed,
      request,
      replaced: () => this.overlays.bodiesReplaced(),
    });
    this.picker = new Picker(this.camera, this.bodies, this.overlays);

    this.scene.environmentIntensity = 0.55;
    this.scene.add(new HemisphereLight(0xffffff, 0x30303a, 1.1));
    const o = this.overlays;
    this.scene.add(o.gridG, o.planesG, o.workG, this.bodies.group, o.sketchesG, this.bodies.hlG, o.measureG, o.editG);

    this.resize();
    this.camera.setView('iso', null, false);
    this.camera.fitBox({ min: [-50, -50, -50], max: [50, 50, 50] });
    this.loop.start();
    this.warmup = new ViewWarmup(
      {
        renderer,
        three: this.scene,
        camera: this.camera,
        overlays: this.overlays,
        studioSlot: this.studioSlot,
        draw: () => this.draw(),
        request,
        disposed: () => this.disposed,
      },
      putBack,
    );
    this.warmup.warmPrograms(scanSamples());
  }

  /**
   * Compiles the programs of the samples' materials, lit as this view's own objects are, in an idle moment once
   * the view's earlier warm-up is done: the first frame that draws those looks links nothing. The samples are
   * compiled, never drawn; their materials stay the caller's.
   */
  warmPrograms(samples: Object3D[]): void {
    this.warmup.warmPrograms(samples);
  }

  /** Resolves once the view has prepared what it does ahead of use (reflections, the studio's programs). */
  warmed(): Promise<void> {
    return this.warmup.idle();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.loop.stop();
    this.heavy.stop();
    this.uploads.stop();
    this.warmup.stop();
    this.studioSlot.exit();
    this.camera.dispose();
    this.bodies.dispose();
    this.lines.dispose();
    this.warmup.dispose();
    this.renderer.dispose();
    this.renderer.domElement.remove();
  }

  /** Asks for a redraw on the next animation frame. */
  request(): void {
    this.loop.request();
  }

  resize(): void {
    const w = Math.max(1, this.host.clientWidth);
    const h = Math.max(1, this.host.clientHeight);
    // setting a canvas's size, even to the one it has, makes its drawing buffer anew (the resize observer's
    // first call does so at start)
    if (w === this.size[0] && h === this.size[1]) return;
    this.size = [w, h];
    this.renderer.setSize(w, h, false);
    this.camera.resize(w, h);
    this.lines.resize(w, h);
    this.studioSlot.restart();
    this.request();
  }

  // ---- drawing --------------------------------------------------------------------------------

  private draw(): void {
    this.camera.beforeDraw();
    this.overlays.beforeDraw();
    const cam = this.camera.active;
    this.uploads.beforeDraw(this.scene, cam);
    if (this.studioSlot.draw(cam)) {
      this.onRender?.();
      this.frameDrawn();
      return;
    }
    const r = this.renderer;
    this.heavy.frame(trianglesShown(this.scene), () => {
      r.setRenderTarget(null);
      r.clear();
      r.render(this.scene, cam);
      this.camera.drawCorners(r);
    });
    this.onRender?.();
    this.loop.tellListeners();
    this.frameDrawn();
  }

  /** Resolves once the next frame has been drawn (a redraw is asked for): for scripted pictures and tests. */
  nextFrame(): Promise<void> {
    return this.loop.nextFrame();
  }

  private frameDrawn(): void {
    this.warmup.keepPrograms();
    this.loop.frameDrawn();
  }

  /** Calls fn after every drawn frame (the extra views); returns the function that stops it. */
  addRenderListener(fn: () => void): () => void {
    return this.loop.addRenderListener(fn);
  }

  /** Draws a frame now and returns the canvas as a PNG data URL. */
  capture(): string {
    this.draw();
    return this.renderer.domElement.toDataURL('image/png');
  }

  /** A fat-line material of constant pixel width (dashed: 2 on, 1.5 off in model units). */
  lineMat(color: number, width: number, opts: LineOptions = {}): LineMaterial {
    return this.lines.make(color, width, opts);
  }

  /** Segments (pairs of points, x, y, z) as fat lines. */
  fatLines(positions: ArrayLike<number>, material: LineMaterial): LineSegments2 {
    return fatLines(positions, material);
  }

  // ---- what spans the parts -------------------------------------------------------------------

  setTheme(light: boolean): void {
    if (light === this.light && this.paletteRev > 0) return;
    this.light = light;
    this.applyPalette();
  }

  setColors(colors: UserColors): void {
    const same = (k: keyof UserColors) => (colors[k] ?? '') === (this.userColors[k] ?? '');
    if (same('grid') && same('sketch')) return;
    this.userColors = { ...colors };
    this.overlays.setUserGrid(!!colors.grid);
    this.applyPalette();
  }

  private applyPalette(): void {
    Object.assign(viewColors, palette(this.light, this.userColors));
    this.paletteRev++;
    this.camera.setTheme(this.light);
    this.overlays.paletteChanged();
    this.bodies.applyStyle();
  }

  /** The palette's revision, part of every cache key that depends on colours. */
  get palette(): number {
    return this.paletteRev;
  }

  /** Millimetres per document unit (25.4 in an inch document): grid steps and labels follow it. */
  setUnit(mmPerUnit: number): void {
    this.overlays.setUnit(mmPerUnit);
  }

  /** Projection, grid, sketch and work-feature visibility and the visual style. */
  setViewSettings(v: ViewSettings): void {
    this.camera.setProjection(v.perspective);
    this.overlays.setViewSettings(v);
    this.bodies.setStyle(v.style);
  }

  /** Frames the drawn bodies, or the ±50 mm box when there are none. */
  fitAll(): void {
    const b = this.bodies.bounds();
    this.camera.fitBox(isEmptyBox(b) ? { min: [-50, -50, -50], max: [50, 50, 50] } : b);
  }

  /** The render studio while it holds the view. */
  get studio(): StudioLike | null {
    return this.studioSlot.live;
  }

  /** Draws the bodies alone into an extra view along a direction (see ./scene/auxView). */
  renderAux(renderer: WebGLRenderer, camera: OrthographicCamera, direction: V3, up: V3, aspect: number): void {
    const hidden = [...this.overlays.auxHidden, this.bodies.hlG];
    renderAux(this.scene, this.camera.keyLight, hidden, this.bodies.bounds(), {
      renderer,
      camera,
      direction,
      up,
      aspect,
    });
  }

  // ---- the view surface the sketch editor, drags, files and drives reach directly -------------

  get editG() {
    return this.overlays.editG;
  }
  get hlG() {
    return this.bodies.hlG;
  }
  toScreen(p: V3): { x: number; y: number } {
    return this.camera.toScreen(p);
  }
  toPlane(x: number, y: number, plane: PlaneDef, inverse?: Matrix4): { x: number; y: number } {
    return this.camera.toPlane(x, y, plane, inverse);
  }
  worldPerPixel(): number {
    return this.camera.worldPerPixel();
  }
  gridStep(unitMm = 1): number {
    return this.camera.gridStep(unitMm);
  }
  pick(x: number, y: number, flags: PickFlags): Hit | null {
    return this.picker.pick(x, y, flags);
  }
  pickSketch3d(x: number, y: number, tol?: number): ReturnType<Picker['pickSketch3d']> {
    return this.picker.pickSketch3d(x, y, tol);
  }
  setSketchGrid(matrix: Matrix4 | null): void {
    this.overlays.setSketchGrid(matrix);
  }
  setToolHover(item: ToolHoverItem | null): void {
    this.bodies.setToolHover(item);
  }
  setView(name: string, plane?: PlaneDef | null, animate = true, direction?: V3 | null): void {
    this.camera.setView(name, plane, animate, direction);
  }
  zoomBy(f: number): void {
    this.camera.zoomBy(f);
  }
  saveView(): SavedView {
    return this.camera.saveView();
  }
  restoreView(saved: SavedView): void {
    this.camera.restoreView(saved);
  }
  setBodyTransforms(matrices: readonly (Matrix4 | null)[] | null): void {
    this.bodies.setBodyTransforms(matrices);
  }

  /** Box of a list of points (host helpers for callers that unite boxes). */
  static boxOf(points: V3[]): Box3 {
    const b = new ThreeBox3().setFromPoints(points.map(vec));
    return b.isEmpty() ? emptyBox() : { min: v3(b.min), max: v3(b.max) };
  }
}
