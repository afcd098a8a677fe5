// The imperative 3D view, put together from its parts: the renderer and draw loop here, the camera rig,
// the picker, the body layer, the overlay layer and the studio slot in ./scene.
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
  ACESFilmicToneMapping,
  Box3 as ThreeBox3,
  Group,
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
import { renderAux } from './scene/auxView';
import { BodyLayer, type ToolHoverItem } from './scene/bodyLayer';
import { CameraRig, type SavedView } from './scene/cameraRig';
import { OverlayLayer } from './scene/overlayLayer';
import { Picker } from './scene/picker';
import { ProgramKeeper, type KeptProgram } from './scene/programs';
import { offPicture } from './scene/offPicture';
import { roomReflections, type RoomReflections } from './scene/roomReflections';
import { StudioSlot, type StudioLike } from './scene/studioSlot';
import { v3, vec } from './scene/vectors';
import { graphicsDone, WarmQueue, whenIdle } from './scene/warmQueue';
import { whenAppReady } from '../lib/ready';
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

/** The view's context attributes (three.js's defaults for the rest). */
const CONTEXT = {
  antialias: true,
  alpha: true,
  depth: true,
  stencil: false,
  premultipliedAlpha: true,
  powerPreference: 'high-performance',
  preserveDrawingBuffer: false,
} as const;

/** A 3D view's canvas with its WebGL context (null where the page offers none). */
export interface ViewCanvas {
  canvas: HTMLCanvasElement;
  gl: WebGL2RenderingContext | null;
}

/**
 * The canvas of a view on `host`, at the host's size, and its WebGL context. Making the context is a long
 * moment in software GL, and the graphics go on setting it up after it is handed over: the viewport makes it
 * in a task of its own and the view once the graphics are done, so neither waits on the other in one task.
 */
export function viewCanvas(host: HTMLElement): ViewCanvas {
  // the canvas has the host's size before its context is made: a later change of size makes the drawing
  // buffer anew, which software GL takes a tenth of a second over
  const canvas = document.createElement('canvas');
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.floor(Math.max(1, host.clientWidth) * ratio);
  canvas.height = Math.floor(Math.max(1, host.clientHeight) * ratio);
  // without a context here, the renderer asks again and says why it cannot have one
  const gl = canvas.getContext('webgl2', CONTEXT) as WebGL2RenderingContext | null;
  return { canvas, gl };
}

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
  /** The room's reflections, made a cube face at a time; the bodies show them once the last face is drawn. */
  private readonly room: RoomReflections;
  /** What the view prepares ahead of its use, piece by piece while the page is idle. */
  private readonly warmup: WarmQueue;
  private readonly listeners = new Set<() => void>();
  private readonly programs = new ProgramKeeper();
  private frameWaiters: (() => void)[] = [];
  private userColors: UserColors = {};
  private paletteRev = 0;
  private needs = true;
  /** The host's size the canvas was last given, px. */
  private size: [number, number] = [0, 0];
  /** The first frame has reached the page; until then the loop draws nothing (see `offPicture`). */
  private shown = false;
  /** Puts the canvas back into the page's picture while a piece drawn into it is under way. */
  private putBack: (() => void) | null = null;
  private frame = 0;
  private disposed = false;

  /** `made`: the canvas and context `viewCanvas` made for this host ahead of the view (made here without). */
  constructor(host: HTMLElement, made: ViewCanvas = viewCanvas(host)) {
    this.host = host;
    const renderer = new WebGLRenderer({ canvas: made.canvas, context: made.gl ?? undefined, ...CONTEXT });
    renderer.setPixelRatio(window.devicePixelRatio || 1);
    renderer.setClearColor(0x000000, 0);
    renderer.autoClear = false;
    renderer.toneMapping = ACESFilmicToneMapping;
    renderer.toneMappingExposure = 1;
    renderer.domElement.style.display = 'block';
    renderer.domElement.style.width = '100%';
    renderer.domElement.style.height = '100%';
    // out of the page's picture until its first frame is drawn: the page would read the empty canvas back
    this.putBack = offPicture(renderer.domElement, null);
    host.appendChild(renderer.domElement);
    this.renderer = renderer;
    this.rendererInfo = detectRenderer(renderer.getContext());

    const request = () => this.request();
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
    const loop = () => {
      if (this.disposed) return;
      this.frame = requestAnimationFrame(loop);
      this.tick();
    };
    this.frame = requestAnimationFrame(loop);
    // The first frame needs neither the room's reflections (no bodies yet) nor the render studio, so both are
    // prepared after it, in pieces while the page is idle: the reflections one cube face at a time (software
    // GL takes seconds over all of them, and a frame drawn meanwhile would wait for the lot), then the
    // studio's stage drawn into a corner of the view so its programs and its gradient's reflections are
    // ready when the studio is entered.
    const gl = renderer.getContext() as WebGL2RenderingContext;
    this.warmup = new WarmQueue({ idle: (fn) => whenIdle(fn), done: () => graphicsDone(gl) });
    // the first frame too: software GL makes each of its programs anew, and the page would wait for them;
    // they are asked for a moment ahead, so the graphics build them between the page's tasks
    this.warmup.add(() => this.linkFrame());
    this.offPicture(() => this.draw());
    this.room = roomReflections(renderer);
    this.warmup.add(() => this.room.link());
    for (const piece of this.room.pieces) this.warmup.add(piece);
    this.warmup.add(() => this.showReflections());
    // the studio's stage only once the window is shown, so it never holds up start-up
    whenAppReady(() =>
      this.warmup.add(() =>
        this.studioSlot.warm(
          () => this.camera.active,
          () => this.programs.keep(this.renderer.info.programs as unknown as KeptProgram[] | undefined),
          (piece) => this.offPicture(piece),
          (piece) => this.warmup.add(() => (this.disposed ? undefined : piece())),
        ),
      ),
    );
  }

  /**
   * Queues a piece that draws into the view, run with the canvas out of the page's picture (a still of the last
   * frame in its place) until the graphics have finished it.
   */
  private offPicture(piece: () => void): void {
    this.warmup.add(() => {
      if (this.disposed) return;
      // the canvas is already out of the picture before its first frame
      this.putBack ??= offPicture(this.renderer.domElement, this.shown ? () => this.draw() : null);
      piece();
      return () => {
        this.putBack?.();
        this.putBack = null;
        this.shown = true;
        this.request();
      };
    });
  }

  /** Asks the graphics to build the programs the next frame draws with, drawing nothing. */
  private linkFrame(): void {
    if (this.disposed) return;
    this.camera.beforeDraw();
    this.overlays.beforeDraw();
    this.renderer.compile(this.scene, this.camera.active);
    this.camera.linkCorners(this.renderer);
  }

  /** The room's last face is drawn: the bodies show its reflections from the next frame. */
  private showReflections(): void {
    if (this.disposed) return;
    this.room.release();
    this.scene.environment = this.room.texture;
    this.request();
  }

  /**
   * Compiles the programs of the samples' materials, lit as this view's own objects are, in an idle moment once
   * the view's earlier warm-up is done: the first frame that draws those looks links nothing. The samples are
   * compiled, never drawn; their materials stay the caller's.
   */
  warmPrograms(samples: Object3D[]): void {
    this.warmup.add(() => {
      if (this.disposed) return;
      const holder = new Group();
      holder.add(...samples);
      this.renderer.compile(holder, this.camera.active, this.scene);
      return () => this.programs.keep(this.renderer.info.programs as unknown as KeptProgram[] | undefined);
    });
  }

  /** Resolves once the view has prepared what it does ahead of use (reflections, the studio's programs). */
  warmed(): Promise<void> {
    return this.warmup.idle();
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    cancelAnimationFrame(this.frame);
    this.warmup.stop();
    this.putBack?.();
    this.studioSlot.exit();
    this.camera.dispose();
    this.bodies.dispose();
    this.lines.dispose();
    this.room.dispose();
    this.renderer.dispose();
    this.renderer.domElement.remove();
  }

  /** Asks for a redraw on the next animation frame. */
  request(): void {
    this.needs = true;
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

  private tick(): void {
    this.camera.step(performance.now());
    if (!this.needs && !this.studioSlot.refining) return;
    // a frame drawn while the graphics still work on a warm-up piece would hold the page until they are done
    if (!this.shown || this.warmup.busy) return;
    this.needs = false;
    this.draw();
  }

  private draw(): void {
    this.camera.beforeDraw();
    this.overlays.beforeDraw();
    const cam = this.camera.active;
    if (this.studioSlot.draw(cam)) {
      this.onRender?.();
      this.frameDrawn();
      return;
    }
    const r = this.renderer;
    r.setRenderTarget(null);
    r.clear();
    r.render(this.scene, cam);
    this.camera.drawCorners(r);
    this.onRender?.();
    for (const l of this.listeners) l();
    this.frameDrawn();
  }

  /** Resolves once the next frame has been drawn (a redraw is asked for): for scripted pictures and tests. */
  nextFrame(): Promise<void> {
    return new Promise((ok) => {
      this.frameWaiters.push(ok);
      this.request();
    });
  }

  private frameDrawn(): void {
    this.programs.keep(this.renderer.info.programs as unknown as KeptProgram[] | undefined);
    const w = this.frameWaiters;
    this.frameWaiters = [];
    for (const ok of w) ok();
  }

  /** Calls fn after every drawn frame (the extra views); returns the function that stops it. */
  addRenderListener(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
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
