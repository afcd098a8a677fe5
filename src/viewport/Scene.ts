// The imperative 3D view: renderer, cameras, navigation, the drawn bodies, picking and highlights.
//
// One `Scene` per 3D view, created on a host element by the viewport component and disposed with it.
// Coordinates are millimetres, Y up. Screen positions passed in are the browser's client coordinates of
// pointer events; `toScreen` answers in host pixels (y down).
//
//   const scene = new Scene(host)          canvas appended to host; resizes with `resize()`
//   scene.setBodies(result.meshes)         the rebuilt bodies (`BodyMesh`, parsed mesh blobs); body i = index i
//   scene.setPickBase(baseMeshes | null)   bodies picked while a command previews (never drawn)
//   scene.setHiddenBodies([..]) · setAppearances({0: 'steel'}) · setViewSettings(view) · setGhost(bool)
//   scene.setView('iso' | 'front' | … | 'custom' | 'sketch', plane?, animate?, dir?) · fitAll() · fitBox(box)
//   scene.orbitBy(dx, dy) · zoomBy(f) · saveView() / restoreView(saved) · cubePick(x, y) → direction | null
//   scene.pick(x, y, flags) → Hit | null     Hit {kind, body, index (face/edge id), point, normal?, label?}
//   scene.highlight(selected, hovered)      items {kind 'face' | 'edge', body, index}
//   scene.snapVertex(x, y, extra?, radius?) · toScreen(p) · toPlane · rayPlane · rayParam · worldPerPixel()
//   scene.request() (redraw) · onRender / onCamera hooks · addRenderListener(fn) · capture() · dispose()
// Fields: renderer, camera (the active one), controls (OrbitControls), bodies, navMode, orbitRight,
// showTriad, rendererInfo, light. The geometry behind picks, views and framing lives in ./geom (pure).
import {
  ACESFilmicToneMapping,
  Box3 as ThreeBox3,
  Color,
  DirectionalLight,
  Group,
  HemisphereLight,
  Matrix4,
  Mesh,
  MeshBasicMaterial,
  DoubleSide,
  MOUSE,
  Object3D,
  OrthographicCamera,
  PerspectiveCamera,
  PMREMGenerator,
  Ray,
  Raycaster,
  Scene as ThreeScene,
  Vector2,
  Vector3,
  WebGLRenderer,
  type Material,
  type Texture,
} from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';
import type { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import type { LineSegments2 } from 'three/addons/lines/LineSegments2.js';
import type { BodyMesh } from '../kernel/meshBlob';
import type { PlaneDef, V3 } from '../model/types';
import type { ViewSettings, VisualStyle } from '../model/store/state';
import { appearance } from '../render/appearances';
import { makeMaterial } from '../render/materials';
import { BodyObj, faceRange, highlightGeometry, pickMaterial } from './bodies';
import { C, edgeColor, palette, type UserColors } from './colors';
import { fatLines, LineMaterials, polylineSegments, type LineOptions } from './fatLines';
import {
  auxFrame,
  ease,
  emptyBox,
  expandByPositions,
  fitFrame,
  gridStep,
  isEmptyBox,
  lerp,
  lerp3,
  namedView,
  orbitStep,
  ORTHO_DISTANCE,
  ORTHO_HALF,
  FOV,
  orthoZoomFor,
  perspectiveClip,
  perspectiveDistanceFor,
  projectToPlane,
  turnDirection,
  viewAxis as axisOfView,
  worldPerPixel as unitsPerPixel,
  type Box3,
} from './geom/camera';
import { choosePick, edgeReach, type Hit, type PickCandidates, type PickFlags } from './geom/pickRules';
import { edgeRefPoint } from './geom/segments';
import { detectRenderer } from './rendererInfo';
import { Corners, CUBE } from './viewCube';

export type { Hit, PickFlags } from './geom/pickRules';
export { CUBE } from './viewCube';

/** A highlighted face or edge. */
export interface HighlightItem {
  kind: 'face' | 'edge';
  body: number;
  index: number;
}

/** A saved camera: position, up, target and orthographic zoom. */
export interface SavedView {
  position: V3;
  up: V3;
  target: V3;
  zoom: number;
}

interface CameraState {
  dir: V3;
  distance: number;
  target: V3;
  up: V3;
  zoom?: number;
}

interface Flight {
  start: number;
  from: CameraState;
  to: CameraState;
}

const FLIGHT_MS = 280;
const v3 = (v: Vector3): V3 => [v.x, v.y, v.z];
const vec = (p: V3): Vector3 => new Vector3(p[0], p[1], p[2]);

/** The plane matrix of a sketch plane: x = xDir, y = normal × x, z = normal, translation = origin. */
export function planeMatrix(plane: PlaneDef): Matrix4 {
  const z = vec(plane.normal).normalize();
  const x = vec(plane.xDir).normalize();
  const y = new Vector3().crossVectors(z, x).normalize();
  return new Matrix4().makeBasis(x, y, z).setPosition(vec(plane.origin));
}

export class Scene {
  /** The view cube's square: size and margin from the top-right corner, px. */
  static readonly CUBE = CUBE;

  readonly host: HTMLElement;
  readonly renderer: WebGLRenderer;
  readonly scene = new ThreeScene();
  readonly ortho: OrthographicCamera;
  readonly persp: PerspectiveCamera;
  camera: OrthographicCamera | PerspectiveCamera;
  readonly controls: OrbitControls;

  readonly gridG = new Group();
  readonly planesG = new Group();
  readonly workG = new Group();
  readonly bodiesG = new Group();
  readonly sketchesG = new Group();
  readonly hlG = new Group();
  readonly measureG = new Group();
  readonly editG = new Group();

  bodies: BodyObj[] = [];
  private base: BodyObj[] | null = null;
  private lastMeshes: BodyMesh[] = [];
  private hiddenSet = new Set<number>();
  private looks: Record<number, string> = {};
  private style: VisualStyle = 'shadedEdges';
  private ghost = false;
  private hlGeoms = new Map<BodyObj, import('three').BufferGeometry>();

  navMode: 'pan' | 'zoom' | 'orbit' | null = null;
  orbitRight = false;
  showTriad = true;
  rendererInfo = 'WebGL2';
  light = false;
  onRender: (() => void) | null = null;
  onCamera: (() => void) | null = null;

  private readonly lines = new LineMaterials();
  private readonly corners: Corners;
  private readonly keyLight = new DirectionalLight(0xffffff, 1.4);
  private readonly keyTarget = new Object3D();
  private readonly envMap: Texture;
  private readonly raycaster = new Raycaster();
  private readonly listeners = new Set<() => void>();
  private userColors: UserColors = {};
  private paletteRev = 0;
  private flight: Flight | null = null;
  private needs = true;
  private frame = 0;
  private disposed = false;
  private width = 1;
  private height = 1;
  private readonly cleanup: (() => void)[] = [];

  constructor(host: HTMLElement) {
    this.host = host;
    const renderer = new WebGLRenderer({
      antialias: true,
      alpha: true,
      powerPreference: 'high-performance',
      preserveDrawingBuffer: false,
    });
    renderer.setPixelRatio(window.devicePixelRatio || 1);
    renderer.setClearColor(0x000000, 0);
    renderer.autoClear = false;
    renderer.toneMapping = ACESFilmicToneMapping;
    renderer.toneMappingExposure = 1;
    renderer.domElement.style.display = 'block';
    renderer.domElement.style.width = '100%';
    renderer.domElement.style.height = '100%';
    host.appendChild(renderer.domElement);
    this.renderer = renderer;
    this.rendererInfo = detectRenderer(renderer.getContext());

    this.ortho = new OrthographicCamera(-ORTHO_HALF, ORTHO_HALF, ORTHO_HALF, -ORTHO_HALF, -100000, 100000);
    this.persp = new PerspectiveCamera(FOV, 1, 0.1, 100000);
    this.ortho.position.set(200, 160, 240);
    this.camera = this.ortho;

    // the mouse roles are decided for each press before the controls see it
    const onDownCapture = (e: PointerEvent) => this.mapButtons(e);
    host.addEventListener('pointerdown', onDownCapture, true);
    const noMenu = (e: Event) => e.preventDefault();
    renderer.domElement.addEventListener('contextmenu', noMenu);
    this.cleanup.push(() => {
      host.removeEventListener('pointerdown', onDownCapture, true);
      renderer.domElement.removeEventListener('contextmenu', noMenu);
    });

    const controls = new OrbitControls(this.camera, renderer.domElement);
    controls.enableDamping = false;
    controls.zoomToCursor = true;
    controls.rotateSpeed = 0.8;
    controls.screenSpacePanning = true;
    controls.addEventListener('change', () => this.cameraMoved());
    controls.addEventListener('start', () => {
      // orbiting turns about the world's Y axis: a view that came with another up vector takes Y up again
      if (this.camera.up.y < 0.999) {
        this.camera.up.set(0, 1, 0);
        this.camera.lookAt(controls.target);
      }
    });
    this.controls = controls;

    const pmrem = new PMREMGenerator(renderer);
    this.envMap = pmrem.fromScene(new RoomEnvironment(), 0.04).texture;
    pmrem.dispose();
    this.scene.environment = this.envMap;
    this.scene.environmentIntensity = 0.55;
    this.scene.add(new HemisphereLight(0xffffff, 0x30303a, 1.1));
    this.keyLight.position.set(0.5, 1, 0.8);
    this.keyLight.target = this.keyTarget;
    this.attachKeyLight();

    this.scene.add(
      this.gridG,
      this.planesG,
      this.workG,
      this.bodiesG,
      this.sketchesG,
      this.hlG,
      this.measureG,
      this.editG,
    );
    this.corners = new Corners(this.light);

    this.resize();
    this.setView('iso', null, false);
    this.fitBox({ min: [-50, -50, -50], max: [50, 50, 50] });
    const loop = () => {
      if (this.disposed) return;
      this.frame = requestAnimationFrame(loop);
      this.tick();
    };
    this.frame = requestAnimationFrame(loop);
  }

  // ---- lifecycle -----------------------------------------------------------------------------

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    cancelAnimationFrame(this.frame);
    for (const f of this.cleanup) f();
    this.controls.dispose();
    this.clearHighlights();
    for (const b of this.bodies) {
      b.look.dispose();
      b.dispose();
    }
    for (const b of this.base ?? []) {
      b.look.dispose();
      b.dispose();
    }
    for (const m of this.styleMats.values()) m.dispose();
    this.bodies = [];
    this.base = null;
    this.corners.dispose();
    this.envMap.dispose();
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
    this.width = w;
    this.height = h;
    this.renderer.setSize(w, h, false);
    const aspect = w / h;
    this.ortho.left = -ORTHO_HALF * aspect;
    this.ortho.right = ORTHO_HALF * aspect;
    this.ortho.top = ORTHO_HALF;
    this.ortho.bottom = -ORTHO_HALF;
    this.ortho.updateProjectionMatrix();
    this.persp.aspect = aspect;
    this.persp.updateProjectionMatrix();
    this.lines.resize(w, h);
    this.request();
  }

  // ---- drawing -------------------------------------------------------------------------------

  private tick(): void {
    if (this.flight) this.stepFlight(performance.now());
    if (!this.needs) return;
    this.needs = false;
    this.draw();
  }

  private draw(): void {
    const cam = this.camera;
    const target = this.controls.target;
    if (cam === this.persp) {
      const clip = perspectiveClip(cam.position.distanceTo(target));
      cam.near = clip.near;
      cam.far = clip.far;
      cam.updateProjectionMatrix();
    }
    for (const f of this.beforeDraw) f();
    const r = this.renderer;
    r.setRenderTarget(null);
    r.clear();
    r.render(this.scene, cam);
    this.corners.follow(cam, target);
    this.corners.draw(r, this.width, this.height, this.showTriad);
    this.onRender?.();
    for (const l of this.listeners) l();
  }

  /** Work done before each frame is drawn (grid updates, handle scaling); parts of the scene add to it. */
  protected readonly beforeDraw: (() => void)[] = [];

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

  // ---- theme ---------------------------------------------------------------------------------

  setTheme(light: boolean): void {
    if (light === this.light && this.paletteRev > 0) return;
    this.light = light;
    this.applyPalette();
  }

  setColors(colors: UserColors): void {
    if (
      (colors.grid ?? '') === (this.userColors.grid ?? '') &&
      (colors.sketch ?? '') === (this.userColors.sketch ?? '')
    )
      return;
    this.userColors = { ...colors };
    this.applyPalette();
  }

  private applyPalette(): void {
    Object.assign(C, palette(this.light, this.userColors));
    this.paletteRev++;
    this.corners.build(this.light);
    this.onPalette();
    this.applyStyle();
  }

  /** The palette's revision, part of every cache key that depends on colours. */
  get palette(): number {
    return this.paletteRev;
  }

  /** Rebuilds what depends on the colour table (grids, axes); parts of the scene extend it. */
  protected onPalette(): void {}

  // ---- bodies --------------------------------------------------------------------------------

  /** Replaces the drawn bodies (body index = list index); the replaced ones are disposed at once. */
  setBodies(meshes: BodyMesh[]): void {
    this.clearHighlights();
    for (const b of this.bodies) {
      this.bodiesG.remove(b.mesh, b.edges, b.hidden);
      b.look.dispose();
      b.dispose();
    }
    this.lastMeshes = meshes;
    this.bodies = meshes.map((m, i) => {
      const b = new BodyObj(m, this.faceMaterial(i));
      this.bodiesG.add(b.mesh, b.hidden, b.edges);
      return b;
    });
    this.applyStyle();
    this.scheduleTrees();
  }

  /** The meshes last given to `setBodies` (the render studio takes them). */
  get meshes(): BodyMesh[] {
    return this.lastMeshes;
  }

  /** Bodies that picks and highlights work on while a command previews; never drawn. */
  setPickBase(meshes: BodyMesh[] | null): void {
    this.clearHighlights();
    for (const b of this.base ?? []) {
      b.look.dispose();
      b.dispose();
    }
    this.base = meshes ? meshes.map((m) => new BodyObj(m, pickMaterial())) : null;
    for (const b of this.base ?? []) {
      b.mesh.updateMatrixWorld(true);
      b.edges.updateMatrixWorld(true);
    }
    this.scheduleTrees();
    this.request();
  }

  get pickBodies(): BodyObj[] {
    return this.base ?? this.bodies;
  }

  setHiddenBodies(indices: readonly number[]): void {
    this.hiddenSet = new Set(indices);
    this.applyStyle();
  }

  /** Appearance ids by body index (from the body-keyed table, resolved by the viewport). */
  setAppearances(looks: Record<number, string>): void {
    this.looks = { ...looks };
    this.bodies.forEach((b, i) => {
      b.look.dispose();
      b.look = this.faceMaterial(i);
    });
    this.applyStyle();
  }

  setGhost(on: boolean): void {
    if (on === this.ghost) return;
    this.ghost = on;
    this.applyStyle();
  }

  /** Projection, grid, sketch and work-feature visibility and the visual style. */
  setViewSettings(v: ViewSettings): void {
    if (v.perspective !== (this.camera === this.persp)) this.setProjection(v.perspective);
    this.gridWanted = v.grid;
    this.sketchesG.visible = v.sketches !== false;
    this.workG.visible = v.workFeatures !== false;
    this.style = v.style;
    this.updateGroundVisibility();
    this.applyStyle();
  }

  protected gridWanted = true;
  /** Shows the ground grid when wanted and no sketch grid takes its place; parts of the scene extend it. */
  protected updateGroundVisibility(): void {
    this.gridG.visible = this.gridWanted;
  }

  /** The box around all drawn bodies (empty when there are none). */
  bounds(): Box3 {
    const box = emptyBox();
    for (const b of this.bodies) {
      const bb = b.mesh.geometry.boundingBox;
      if (!bb || bb.isEmpty()) continue;
      expandByPositions(box, [bb.min.x, bb.min.y, bb.min.z, bb.max.x, bb.max.y, bb.max.z]);
    }
    return box;
  }

  private faceMaterial(i: number): Material {
    return makeMaterial(appearance(this.looks[i]), true);
  }

  /** Materials that replace the appearance while a style or mode asks (depth only, ghost, overlays). */
  private readonly styleMats = new Map<string, Material>();

  private styleMat(key: string, make: () => Material): Material {
    let m = this.styleMats.get(key);
    if (!m) this.styleMats.set(key, (m = make()));
    return m;
  }

  /** The faces' material for body i under the current style, ghost and overlay. */
  protected bodyFaceMaterial(i: number, appearanceMat: Material): Material {
    const depthOnly = this.style === 'wireHidden' || this.style === 'wireVisible';
    if (depthOnly)
      return this.styleMat(
        'depth',
        () =>
          new MeshBasicMaterial({
            colorWrite: false,
            polygonOffset: true,
            polygonOffsetFactor: 1,
            polygonOffsetUnits: 1,
            side: DoubleSide,
          }),
      );
    if (this.ghost) {
      const id = this.looks[i] ?? 'default';
      return this.styleMat('ghost:' + id, () => {
        const m = makeMaterial(appearance(id), true);
        m.transparent = true;
        m.opacity = 0.28;
        m.depthWrite = false;
        m.clearcoat = 0;
        return m;
      });
    }
    return appearanceMat;
  }

  /** Applies the visual style, ghost and hidden bodies to every body. */
  protected applyStyle(): void {
    const s = this.style;
    const edge = edgeColor(s, this.light);
    this.bodies.forEach((b, i) => {
      const hidden = this.hiddenSet.has(i);
      b.mesh.material = this.bodyFaceMaterial(i, b.look);
      b.mesh.visible = !hidden && s !== 'wireframe';
      b.edges.visible = !hidden && s !== 'shaded';
      b.hidden.visible = !hidden && (s === 'shadedHidden' || s === 'wireHidden');
      (b.edges.material as MeshBasicMaterial).color.setHex(edge);
      (b.hidden.material as MeshBasicMaterial).color.setHex(edge);
    });
    this.request();
  }

  // ---- trees for picking ---------------------------------------------------------------------

  private treeJob = 0;

  /** Builds the pick trees of new bodies while the page is idle, so the first hover finds them ready. */
  private scheduleTrees(): void {
    const job = ++this.treeJob;
    const pending = () => [...this.bodies, ...(this.base ?? [])].filter((b) => !b.hasTree && b.triangleCount > 0);
    const step = () => {
      if (job !== this.treeJob || this.disposed) return;
      const next = pending()[0];
      if (!next) return;
      next.tree();
      next.edgeTree();
      later(step);
    };
    later(step);
  }

  // ---- camera --------------------------------------------------------------------------------

  private cameraMoved(): void {
    this.request();
    this.onCameraMoved();
    this.onCamera?.();
  }

  /** Called after every camera change (the render studio restarts on it). */
  protected onCameraMoved(): void {}

  private state(): CameraState {
    const t = this.controls.target;
    const off = this.camera.position.clone().sub(t);
    const distance = off.length() || 1;
    return {
      dir: v3(off.normalize()),
      distance,
      target: v3(t),
      up: v3(this.camera.up),
      zoom: this.camera === this.ortho ? this.ortho.zoom : undefined,
    };
  }

  private apply(s: CameraState): void {
    const t = vec(s.target);
    this.controls.target.copy(t);
    this.camera.position.copy(t).addScaledVector(vec(s.dir), s.distance);
    this.camera.up.copy(vec(s.up));
    if (s.zoom != null && this.camera === this.ortho) {
      this.ortho.zoom = s.zoom;
      this.ortho.updateProjectionMatrix();
    }
    this.camera.lookAt(t);
    this.camera.updateMatrixWorld();
    this.cameraMoved();
  }

  private flyTo(to: CameraState, animate: boolean): void {
    this.flight = null;
    if (!animate) {
      this.apply(to);
      return;
    }
    this.flight = { start: performance.now(), from: this.state(), to };
    this.request();
  }

  private stepFlight(now: number): void {
    const f = this.flight!;
    const k = (now - f.start) / FLIGHT_MS;
    if (k >= 1) {
      this.flight = null;
      this.apply(f.to);
      return;
    }
    const e = ease(k);
    let up = lerp3(f.from.up, f.to.up, e);
    const l = Math.hypot(...up);
    up = l > 1e-6 ? [up[0] / l, up[1] / l, up[2] / l] : up;
    this.apply({
      dir: turnDirection(f.from.dir, f.to.dir, f.from.up, e),
      distance: lerp(f.from.distance, f.to.distance, e),
      target: lerp3(f.from.target, f.to.target, e),
      up,
      zoom: f.from.zoom != null && f.to.zoom != null ? lerp(f.from.zoom, f.to.zoom, e) : undefined,
    });
  }

  /** Ends a running camera animation at its end state. */
  private finishFlight(): void {
    if (!this.flight) return;
    const to = this.flight.to;
    this.flight = null;
    this.apply(to);
  }

  /** Turns to a named view ("iso", "front", …, "custom" along a direction, "sketch" onto a plane). */
  setView(name: string, plane?: PlaneDef | null, animate = true, direction?: V3 | null): void {
    const { dir, up } = namedView(name, plane, direction);
    const s = this.state();
    const target = name === 'sketch' && plane ? projectToPlane(s.target, plane) : s.target;
    const distance = this.camera === this.ortho ? ORTHO_DISTANCE : s.distance;
    this.flyTo({ dir, up, target, distance, zoom: s.zoom }, animate);
  }

  saveView(): SavedView {
    this.finishFlight();
    return {
      position: v3(this.camera.position),
      up: v3(this.camera.up),
      target: v3(this.controls.target),
      zoom: this.ortho.zoom,
    };
  }

  restoreView(saved: SavedView): void {
    const off = vec(saved.position).sub(vec(saved.target));
    const distance = off.length() || 1;
    this.flyTo(
      {
        dir: v3(off.normalize()),
        distance,
        target: saved.target,
        up: saved.up,
        zoom: this.camera === this.ortho ? saved.zoom : undefined,
      },
      true,
    );
  }

  /** Frames a box along the current view direction; nothing for an empty box. */
  fitBox(box: Box3): void {
    const persp = this.camera === this.persp;
    const f = fitFrame(box, persp);
    if (!f) return;
    this.finishFlight();
    const s = this.state();
    this.apply({ dir: s.dir, up: s.up, target: f.target, distance: f.distance, zoom: f.zoom ?? s.zoom });
  }

  /** Frames the drawn bodies, or the ±50 mm box when there are none. */
  fitAll(): void {
    const b = this.bounds();
    this.fitBox(isEmptyBox(b) ? { min: [-50, -50, -50], max: [50, 50, 50] } : b);
  }

  /** One step of dragging the view cube by a pointer move. */
  orbitBy(dx: number, dy: number): void {
    this.finishFlight();
    const s = this.state();
    const step = orbitStep(s.dir.map((x) => x * s.distance) as V3, s.up, dx, dy);
    const l = Math.hypot(...step.offset);
    this.apply({ ...s, dir: step.offset.map((x) => x / l) as V3, up: step.up });
  }

  /** Zooms by a factor (> 1 closer). */
  zoomBy(f: number): void {
    if (!(f > 0)) return;
    this.finishFlight();
    const s = this.state();
    if (this.camera === this.persp) this.apply({ ...s, distance: s.distance / f });
    else this.apply({ ...s, zoom: this.ortho.zoom * f });
  }

  private setProjection(perspective: boolean): void {
    this.finishFlight();
    const s = this.state();
    if (perspective) {
      const visible = (this.ortho.top - this.ortho.bottom) / this.ortho.zoom;
      this.camera = this.persp;
      this.controls.object = this.persp;
      this.apply({ ...s, distance: perspectiveDistanceFor(visible), zoom: undefined });
    } else {
      const zoom = orthoZoomFor(s.distance, this.ortho.top - this.ortho.bottom);
      this.camera = this.ortho;
      this.controls.object = this.ortho;
      this.apply({ ...s, distance: ORTHO_DISTANCE, zoom });
    }
    this.attachKeyLight();
    this.onCameraMoved();
  }

  private attachKeyLight(): void {
    this.keyLight.parent?.remove(this.keyLight);
    this.keyTarget.parent?.remove(this.keyTarget);
    this.camera.add(this.keyLight, this.keyTarget);
    if (!this.camera.parent) this.scene.add(this.camera);
    for (const c of [this.ortho, this.persp]) if (c !== this.camera && c.parent) c.parent.remove(c);
  }

  /** The mouse roles of one press, from its button and modifiers and the navigation mode. */
  private mapButtons(e: PointerEvent): void {
    const none = -1 as unknown as MOUSE;
    const left =
      e.altKey && e.shiftKey
        ? MOUSE.PAN
        : e.altKey
          ? MOUSE.ROTATE
          : this.navMode === 'pan'
            ? MOUSE.PAN
            : this.navMode === 'zoom'
              ? MOUSE.DOLLY
              : this.navMode === 'orbit'
                ? MOUSE.ROTATE
                : none;
    const middle = e.shiftKey ? MOUSE.ROTATE : MOUSE.PAN;
    const right = e.shiftKey ? MOUSE.PAN : this.orbitRight ? MOUSE.ROTATE : none;
    this.controls.mouseButtons = { LEFT: left, MIDDLE: middle, RIGHT: right };
  }

  // ---- screen geometry -----------------------------------------------------------------------

  /** Model units per pixel at the orbit target. */
  worldPerPixel(): number {
    const persp = this.camera === this.persp;
    return unitsPerPixel(
      {
        perspective: persp,
        distance: this.camera.position.distanceTo(this.controls.target),
        zoom: this.ortho.zoom,
        height: this.ortho.top - this.ortho.bottom,
      },
      this.height,
    );
  }

  /** The grid and snap step for a document unit (mm per unit). */
  gridStep(unitMm = 1): number {
    return gridStep(this.worldPerPixel(), unitMm);
  }

  /** Host-relative pixel position of a model point (y down). */
  toScreen(p: V3): { x: number; y: number } {
    const v = vec(p).project(this.camera);
    return { x: ((v.x + 1) / 2) * this.width, y: ((1 - v.y) / 2) * this.height };
  }

  /** The pick ray through a client point. */
  ray(x: number, y: number): Ray {
    const r = this.host.getBoundingClientRect();
    const ndc = new Vector2(((x - r.left) / this.width) * 2 - 1, -(((y - r.top) / this.height) * 2 - 1));
    this.raycaster.setFromCamera(ndc, this.camera);
    return this.raycaster.ray.clone();
  }

  /** The client point as 2D coordinates of a plane (through the plane's inverse matrix). */
  toPlane(x: number, y: number, plane: PlaneDef, inverse?: Matrix4): { x: number; y: number } {
    const ray = this.ray(x, y);
    const n = vec(plane.normal).normalize();
    const o = vec(plane.origin);
    const denom = n.dot(ray.direction);
    let p: Vector3;
    if (Math.abs(denom) < 1e-12) p = ray.origin.clone().sub(n.clone().multiplyScalar(ray.origin.clone().sub(o).dot(n)));
    else p = ray.at(o.clone().sub(ray.origin).dot(n) / denom, new Vector3());
    p.applyMatrix4(inverse ?? planeMatrix(plane).invert());
    return { x: p.x, y: p.y };
  }

  /** Where the pointer ray meets a plane; null when it runs (nearly) parallel to it. */
  rayPlane(x: number, y: number, origin: V3, normal: V3): V3 | null {
    const ray = this.ray(x, y);
    const n = vec(normal).normalize();
    const denom = n.dot(ray.direction);
    if (Math.abs(denom) < 1e-4) return null;
    return v3(ray.at(vec(origin).sub(ray.origin).dot(n) / denom, new Vector3()));
  }

  /** The parameter along origin + t · direction of the point closest to the pointer ray. */
  rayParam(x: number, y: number, origin: V3, direction: V3): number {
    const ray = this.ray(x, y);
    const d = vec(direction).normalize();
    const r = ray.direction;
    const b = d.dot(r);
    const den = 1 - b * b;
    if (den < 1e-6) return 0;
    const w = vec(origin).sub(ray.origin);
    return (b * w.dot(r) - w.dot(d)) / den;
  }

  /** The unit axis along which the camera looks most directly. */
  viewAxis(): V3 {
    return axisOfView(v3(this.camera.position.clone().sub(this.controls.target)));
  }

  /** The view direction under a point of the view cube (a face, edge or corner), or null. */
  cubePick(x: number, y: number): V3 | null {
    const r = this.host.getBoundingClientRect();
    return this.corners.pick(x - r.left, y - r.top, this.width);
  }

  // ---- picking -------------------------------------------------------------------------------

  /** Bodies whose faces can be hit: the pick bodies while a command previews, else the drawn visible faces. */
  private faceBodies(): { b: BodyObj; i: number }[] {
    if (this.base) return this.base.map((b, i) => ({ b, i })).filter(({ i }) => !this.hiddenSet.has(i));
    if (this.style === 'wireframe') return [];
    return this.bodies.map((b, i) => ({ b, i })).filter(({ i }) => !this.hiddenSet.has(i));
  }

  private nearestFace(ray: Ray): { b: BodyObj; i: number; tri: number; distance: number; point: V3 } | null {
    let best: { b: BodyObj; i: number; tri: number; distance: number; point: V3 } | null = null;
    for (const { b, i } of this.faceBodies()) {
      const h = b.rayFace(ray);
      if (h && (!best || h.distance < best.distance)) best = { b, i, ...h };
    }
    return best;
  }

  /** Gathers what lies under the pointer for the pick rules; later parts of the scene add kinds. */
  protected candidates(ray: Ray, flags: PickFlags, tol: number, _x: number, _y: number): PickCandidates {
    const c: PickCandidates = {};
    if (flags.faces || flags.edges) {
      const f = this.nearestFace(ray);
      if (f) {
        const face = f.b.data.triFace[f.tri];
        const info = f.b.data.faces[face];
        c.face = {
          distance: f.distance,
          hit: {
            kind: 'face',
            body: f.i,
            index: face,
            point: f.point,
            normal: info?.type === 'plane' ? [...info.dir] : undefined,
            label: info?.type ?? 'other',
          },
        };
      }
    }
    if (flags.edges) {
      const reach = edgeReach(c.face, tol);
      let best: { i: number; edge: number; distance: number } | null = null;
      this.pickBodies.forEach((b, i) => {
        if (this.hiddenSet.has(i)) return;
        const h = b.rayEdge(ray, tol, reach);
        if (h && (!best || h.distance < best.distance)) best = { i, edge: h.edge, distance: h.distance };
      });
      const e = best as { i: number; edge: number; distance: number } | null;
      if (e) {
        const poly = this.pickBodies[e.i].data.edges[e.edge];
        c.edge = {
          distance: e.distance,
          hit: { kind: 'edge', body: e.i, index: e.edge, point: edgeRefPoint(poly), label: 'edge' },
        };
      }
    }
    return c;
  }

  /** What lies under a client point, by the pick rules and flags; null when nothing. */
  pick(x: number, y: number, flags: PickFlags): Hit | null {
    const ray = this.ray(x, y);
    const tol = this.worldPerPixel() * 6;
    return choosePick(flags, this.candidates(ray, flags, tol, x, y), tol);
  }

  /**
   * The nearest corner on screen within a radius that is in plain sight: ends of edges of the drawn bodies
   * whose faces are visible, and the extra points.
   */
  snapVertex(x: number, y: number, extra: V3[] = [], radius = 14): V3 | null {
    const r = this.host.getBoundingClientRect();
    const px = x - r.left;
    const py = y - r.top;
    const cands: V3[] = [...extra];
    if (this.style !== 'wireframe')
      this.bodies.forEach((b, i) => {
        if (this.hiddenSet.has(i)) return;
        for (const e of b.data.edges) {
          const n = e.length / 3;
          if (n < 2) continue;
          cands.push([e[0], e[1], e[2]], [e[e.length - 3], e[e.length - 2], e[e.length - 1]]);
        }
      });
    let best: V3 | null = null;
    let bestD = radius;
    const wpp = this.worldPerPixel();
    for (const p of cands) {
      const s = this.toScreen(p);
      const d = Math.hypot(s.x - px, s.y - py);
      if (d > bestD) continue;
      if (!this.inSight(p, wpp)) continue;
      best = p;
      bestD = d;
    }
    return best;
  }

  /** True when no face lies in front of a point along the ray through its screen position. */
  private inSight(p: V3, wpp: number): boolean {
    const s = this.toScreen(p);
    const r = this.host.getBoundingClientRect();
    const ray = this.ray(s.x + r.left, s.y + r.top);
    const along = vec(p).sub(ray.origin).dot(ray.direction);
    const f = this.nearestFace(ray);
    return !f || f.distance >= along - Math.max(1e-3, 2 * wpp);
  }

  // ---- highlights ----------------------------------------------------------------------------

  private clearHighlights(): void {
    for (const o of [...this.hlG.children]) {
      this.hlG.remove(o);
      const m = o as Mesh;
      // face highlights draw groups of the bodies' persistent highlight geometries: only their materials go
      if (m.userData.sharedGeometry) (m.material as Material[]).forEach((x) => x.dispose());
      else {
        m.geometry.dispose();
        (m.material as Material).dispose();
      }
    }
    for (const g of this.hlGeoms.values()) g.clearGroups();
  }

  private hlGeometry(b: BodyObj): import('three').BufferGeometry {
    let g = this.hlGeoms.get(b);
    if (!g) this.hlGeoms.set(b, (g = highlightGeometry(b)));
    return g;
  }

  /** Draws the selected items, then the hovered one; items that no longer exist are skipped. */
  highlight(selected: readonly HighlightItem[], hovered: HighlightItem | null): void {
    this.clearHighlights();
    // geometries of bodies that were replaced are dropped with them
    for (const b of this.hlGeoms.keys()) if (!this.pickBodies.includes(b)) this.hlGeoms.delete(b);
    const items: [HighlightItem, number][] = selected.map((s) => [s, 0]);
    if (hovered) items.push([hovered, 1]);
    const looks = [
      { color: C.select, opacity: 0.55 },
      { color: C.hover, opacity: 0.35 },
    ];
    const faceMats = looks.map(
      (l) =>
        new MeshBasicMaterial({
          color: l.color,
          opacity: l.opacity,
          transparent: true,
          toneMapped: false,
          side: DoubleSide,
          depthWrite: false,
          polygonOffset: true,
          polygonOffsetFactor: -1,
          polygonOffsetUnits: -1,
        }),
    );
    const faceMeshes = new Map<BodyObj, Mesh>();
    for (const [item, look] of items) {
      const b = this.pickBodies[item.body];
      if (!b) continue;
      if (item.kind === 'face') {
        const range = faceRange(b, item.index);
        if (!range) continue;
        const g = this.hlGeometry(b);
        g.addGroup(range.start, range.count, look);
        if (!faceMeshes.has(b)) {
          const m = new Mesh(g, faceMats);
          m.userData.sharedGeometry = true;
          m.renderOrder = 3;
          faceMeshes.set(b, m);
          this.hlG.add(m);
        }
      } else {
        const poly = b.data.edges[item.index];
        if (!poly || poly.length < 6) continue;
        const l = this.fatLines(polylineSegments(poly), this.lineMat(looks[look].color, 3.5, { depthTest: false }));
        l.renderOrder = 4;
        this.hlG.add(l);
      }
    }
    if (faceMeshes.size === 0) faceMats.forEach((m) => m.dispose());
    this.request();
  }

  // ---- extra views ---------------------------------------------------------------------------

  /**
   * Draws the scene with another renderer and an orthographic camera along a direction, framed on the bodies,
   * without grid, planes, handles, overlays and highlights, lit by its own key light.
   */
  renderAux(renderer: WebGLRenderer, camera: OrthographicCamera, direction: V3, up: V3, aspect: number): void {
    const box = this.bounds();
    const f = auxFrame(box, direction, up, aspect);
    const d = vec(direction).normalize();
    camera.position.copy(vec(f.center)).addScaledVector(d, f.distance);
    camera.up.copy(vec(up));
    camera.left = -f.half * aspect;
    camera.right = f.half * aspect;
    camera.top = f.half;
    camera.bottom = -f.half;
    camera.near = 0.1;
    camera.far = f.distance * 2 + 1000;
    camera.lookAt(vec(f.center));
    camera.updateProjectionMatrix();
    camera.updateMatrixWorld();
    const hide = this.auxHidden().filter((o) => o.visible);
    for (const o of hide) o.visible = false;
    const env = this.scene.environment;
    this.scene.environment = null;
    const key = new DirectionalLight(this.keyLight.color, this.keyLight.intensity);
    const keyTarget = new Object3D();
    key.position.set(0.5, 1, 0.8);
    key.target = keyTarget;
    camera.add(key, keyTarget);
    const wasParent = camera.parent;
    if (!wasParent) this.scene.add(camera);
    this.keyLight.visible = false;
    try {
      renderer.render(this.scene, camera);
    } finally {
      this.keyLight.visible = true;
      camera.remove(key, keyTarget);
      key.dispose();
      if (!wasParent) this.scene.remove(camera);
      this.scene.environment = env;
      for (const o of hide) o.visible = true;
    }
  }

  /** What the extra views leave out; parts of the scene add their handles. */
  protected auxHidden(): Object3D[] {
    return [this.gridG, this.planesG, this.editG, this.hlG, this.measureG];
  }

  /** A colour as three.js wants it (for parts that build their own materials). */
  static color(c: number): Color {
    return new Color(c);
  }

  /** Box of a list of points (host helpers for callers that unite boxes). */
  static boxOf(points: V3[]): Box3 {
    const b = new ThreeBox3().setFromPoints(points.map(vec));
    return b.isEmpty() ? emptyBox() : { min: v3(b.min), max: v3(b.max) };
  }
}

/** Runs fn when the page is idle (or soon, where idle callbacks are missing). */
function later(fn: () => void): void {
  const w = globalThis as { requestIdleCallback?: (cb: () => void, o?: { timeout: number }) => number };
  if (w.requestIdleCallback) w.requestIdleCallback(fn, { timeout: 500 });
  else setTimeout(fn, 16);
}
