// The imperative 3D view: renderer, cameras, navigation, grids, the drawn bodies and sketches, picking,
// highlights, inspection overlays, scan meshes, reference geometry and the drag handles.
//
// One `Scene` per 3D view, created on a host element by the viewport component and disposed with it; the
// viewport publishes the mounted one in the environment registry. Coordinates are millimetres, Y up. Screen positions passed in are the
// browser's client coordinates of pointer events; `toScreen` answers in host pixels (y down). Every setter
// asks for a redraw itself; nothing is drawn unless something changed.
//
// What the viewport component calls:
//   const scene = new Scene(host)          canvas appended to host; call `resize()` when the host resizes
//   scene.setBodies(result.meshes)         the rebuilt bodies (`BodyMesh`, parsed mesh blobs); body i = index i
//   scene.setPickBase(baseMeshes | null)   bodies picked while a command previews (never drawn)
//   scene.setHiddenBodies([..]) · setAppearances({0: 'steel'}) · setViewSettings(view) · setGhost(bool)
//   scene.setTheme(light) · setColors({grid?, sketch?}) · setUnit(mm per document unit)
//   scene.setView('iso' | 'front' | … | 'custom' | 'sketch', plane?, animate?, dir?) · fitAll() · fitBox(box)
//   scene.orbitBy(dx, dy) · zoomBy(f) · saveView() / restoreView(saved) · cubePick(x, y) → direction | null
//   scene.pick(x, y, flags) → Hit | null     Hit {kind, body, index (face/edge id), point, normal?, label?}
//   scene.pickSketch3d · pickRefAxis · pickWorkPlane · snapVertex(x, y, extra?, radius?) · pickMesh
//   scene.highlight(selected, hovered)      items {kind 'face' | 'edge', body, index}
//   scene.setToolHover(item | null)          what a sketch tool would take: a face, edge, 3D-sketch segment or point
//   scene.setSketches(entries) · hoverRegion(sketch, index, removeOnly) · setMeasure(points)
//   scene.setSketchGrid(matrix | null) · setPreviewGrid(matrix | null) · setGroundVisible · setPlanesVisible
//   scene.hoverPlane(name | null) · setWorkPlanes(features, selected?) · setRefGeometry(items)
//   scene.setAnalysis(mode, value) · setMeshes(list) · setMarkers(points, dim?, rubber?)
//   scene.setGizmo(at | null, hot) · pickGizmo · gizmoMove · setValueArrow(arrow | null, hot) · pickValueArrow
//   scene.setBodyTransforms(matrices | null) · renderAux(...) (extra views) · enterStudio / exitStudio
//   scene.toScreen(p) · toPlane · rayPlane · rayParam · worldPerPixel() · gridStep() · viewAxis() · bounds()
//   scene.request() (redraw) · nextFrame() · onRender / onCamera hooks · addRenderListener(fn) · capture() · dispose()
// Fields: renderer, camera (the active one), controls (OrbitControls), bodies, navMode, orbitRight,
// showTriad, showCube, rendererInfo, light. The geometry behind picks, views, grids and handles lives in ./geom (pure).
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
  boxCenter,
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
import { edgeRefPoint, screenSegment } from './geom/segments';
import { planeMatrix } from './planeMatrix';
import { detectRenderer } from './rendererInfo';
import { AnalysisMaterials, ensureCurvatureColors, type AnalysisMode } from './analysis';
import { clearGroup, GridDrawing, GROUND_FRAME, groundAxes, groundColors, sketchGridColors } from './grids';
import { groundLayout, sketchLayout } from './geom/grid';
import { sectionX } from './geom/overlays';
import {
  ARROW_PX,
  GIZMO_AXES,
  GIZMO_PLANES,
  GIZMO_PX,
  gizmoAxisMove,
  gizmoPlaneMove,
  pickArrowAt,
  pickGizmoAt,
  type GizmoAxis,
  type GizmoHandle,
  type GizmoPlane,
} from './geom/handles';
import { pickablePolys, workPlaneSize, type RefItem } from './geom/refShapes';
import { edgeEnds, nearestCorner, pickAxes, pickPolylines } from './geom/screenPick';
import { arrowQuaternion, buildGizmo, buildValueArrow } from './handles';
import { hoverFills, ORIGIN_PLANES, planeFills, planeSquare, workPlaneFrame } from './planes';
import { dots, drawMarkers, drawMeasure, drawRefs, type RefPickables } from './references';
import { drawScans, rayScans, type ScanMesh } from './scans';
import { SketchLayer, type SketchEntry } from './sketches';
import type { WorkPlaneFeature } from '../model/types';
import { Corners, CUBE } from './viewCube';

export type { Hit, PickFlags } from './geom/pickRules';
export type { AnalysisMode } from './analysis';
export type { GizmoHandle } from './geom/handles';
export type { RefItem } from './geom/refShapes';
export type { ScanMesh } from './scans';
export type { SketchEntry } from './sketches';

/** The render studio as the scene drives it (built by the render environment, registered on `Scene`). */
export interface StudioLike {
  setBodies(meshes: BodyMesh[], looks: Record<number, string>): void;
  apply(settings: unknown): void;
  cameraChanged(): void;
  /** Draws a frame; true while the picture is still refining. */
  render(camera: OrthographicCamera | PerspectiveCamera): boolean;
  restart(): void;
  readonly samples: number;
  dispose(): void;
}
export { CUBE } from './viewCube';
export { planeMatrix } from './planeMatrix';

/** A highlighted face or edge. */
export interface HighlightItem {
  kind: 'face' | 'edge';
  body: number;
  index: number;
}

/** What a tool would take under the cursor: a body's face or edge, or a segment or point of a 3D sketch. */
export type ToolHoverItem = HighlightItem | { kind: 'segment'; a: V3; b: V3 } | { kind: 'vertex'; p: V3 };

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
  private lastLooks: Record<number, string> = {};
  private hiddenSet = new Set<number>();
  private looks: Record<number, string> = {};
  private style: VisualStyle = 'shadedEdges';
  private ghost = false;
  private hlGeoms = new Map<BodyObj, import('three').BufferGeometry>();
  private hlArgs: [readonly HighlightItem[], HighlightItem | null] = [[], null];
  private toolHover: ToolHoverItem | null = null;

  navMode: 'pan' | 'zoom' | 'orbit' | null = null;
  orbitRight = false;
  showTriad = true;
  /** Draws the view cube (pictures made for other uses leave it out). */
  showCube = true;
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
  private frameWaiters: (() => void)[] = [];
  private userColors: UserColors = {};
  private paletteRev = 0;
  private flight: Flight | null = null;
  private needs = true;
  private frame = 0;
  private disposed = false;
  private width = 1;
  private height = 1;
  private readonly cleanup: (() => void)[] = [];

  private readonly ground = new GridDrawing();
  private readonly sketchGrid = new GridDrawing();
  private sketchGridMatrix: Matrix4 | null = null;
  private previewGridMatrix: Matrix4 | null = null;
  private previewKey = '';
  private groundAllowed = true;
  private unitMm = 1;
  private userGrid = false;
  private readonly originFills: Mesh[] = [];
  private hovered: string | null = null;
  private readonly sketchLayer: SketchLayer;
  private readonly analysisMats = new AnalysisMaterials();
  private analysis: AnalysisMode = null;
  private analysisValue = 0;
  private meshesG: Group | null = null;
  private refG: Group | null = null;
  private markersG: Group | null = null;
  private gizmoG: Group | null = null;
  private arrowG: Group | null = null;
  private gizmoAt: V3 | null = null;
  private gizmoHot: GizmoHandle | null = null;
  private arrow: { at: V3; dir: V3 } | null = null;
  private arrowHot = false;
  private workSel: string | null = null;
  private workFeatures: WorkPlaneFeature[] = [];
  private transforms: (Matrix4 | null)[] = [];
  private refItems: RefItem[] = [];
  /** The 3D sketches as drawn, for picking their points and segments. */
  refPolys: RefPickables['refPolys'] = [];
  /** The work axes as drawn, for picking them. */
  refAxes: RefPickables['refAxes'] = [];
  /** The render studio while the render environment is active. */
  studio: StudioLike | null = null;
  /** Makes the render studio on this view's renderer; set by the render environment. */
  static studioFactory: ((renderer: WebGLRenderer) => StudioLike) | null = null;
  private refining = false;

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
    this.sketchLayer = new SketchLayer(this.sketchesG, this);

    this.ground.group.applyMatrix4(GROUND_FRAME);
    this.ground.group.renderOrder = -1;
    this.gridG.add(this.ground.group);
    this.buildGroundAxes();
    for (const o of ORIGIN_PLANES) {
      const sq = planeSquare({
        plane: o.plane,
        name: o.name,
        color: C[o.color],
        size: 60,
        frame: o.plane,
        centred: false,
      });
      this.planesG.add(sq);
    }
    this.originFills.push(...planeFills(this.planesG));
    this.planesG.visible = false;
    this.editG.add(this.sketchGrid.group);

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
    if (this.studio) this.exitStudio();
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
    if (!this.needs && !this.refining) return;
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
    this.updateGrids();
    this.scaleHandles();
    const r = this.renderer;
    if (this.studio) {
      try {
        this.refining = this.studio.render(cam);
      } catch (e) {
        console.error('studio render', e);
        this.refining = false;
      }
      this.onRender?.();
      this.frameDrawn();
      return;
    }
    r.setRenderTarget(null);
    r.clear();
    r.render(this.scene, cam);
    this.corners.follow(cam, target);
    this.corners.draw(r, this.width, this.height, this.showTriad, this.showCube);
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
    this.userGrid = !!colors.grid;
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

  private onPalette(): void {
    this.buildGroundAxes();
    this.ground.forget();
    this.sketchGrid.forget();
  }

  private readonly axesG = new Group();

  private buildGroundAxes(): void {
    clearGroup(this.axesG);
    this.axesG.add(...groundAxes());
    if (!this.axesG.parent) this.gridG.add(this.axesG);
  }

  /** Millimetres per document unit (25.4 in an inch document): grid steps and labels follow it. */
  setUnit(mmPerUnit: number): void {
    if (!(mmPerUnit > 0) || mmPerUnit === this.unitMm) return;
    this.unitMm = mmPerUnit;
    this.ground.forget();
    this.sketchGrid.forget();
    this.request();
  }

  // ---- grids ---------------------------------------------------------------------------------

  /** The grid of the open sketch's plane (a plane matrix), or null; while it exists the ground grid hides. */
  setSketchGrid(matrix: Matrix4 | null): void {
    this.sketchGridMatrix = matrix ? matrix.clone() : null;
    this.sketchGrid.forget();
    this.updateGroundVisibility();
    this.request();
  }

  /** The grid of a plane being hovered while a sketch plane is chosen; an unchanged plane does nothing. */
  setPreviewGrid(matrix: Matrix4 | null): void {
    const key = matrix ? matrix.elements.map((v) => v.toFixed(4)).join(',') : '';
    if (key === this.previewKey) return;
    this.previewKey = key;
    this.previewGridMatrix = matrix ? matrix.clone() : null;
    this.sketchGrid.forget();
    this.updateGroundVisibility();
    this.request();
  }

  /** Lets the ground grid show (when the view settings want it) or keeps it hidden (an open sketch editor). */
  setGroundVisible(on: boolean): void {
    this.groundAllowed = on;
    this.updateGroundVisibility();
    this.request();
  }

  setPlanesVisible(on: boolean): void {
    this.planesG.visible = on;
    this.request();
  }

  /** Raises the fill of the origin or work plane of that name; the others return to rest. */
  hoverPlane(name: string | null): void {
    if (name === this.hovered) return;
    this.hovered = name;
    hoverFills([...this.originFills, ...planeFills(this.workG)], name);
    this.request();
  }

  private sketchGridPlane(): Matrix4 | null {
    return this.sketchGridMatrix ?? this.previewGridMatrix;
  }

  private updateGrids(): void {
    const wpp = this.worldPerPixel();
    const view = Math.max(this.width, this.height) * wpp;
    const step = gridStep(wpp, this.unitMm);
    const theme = `${this.light ? 'l' : 'd'}${this.paletteRev}`;
    const style = { light: this.light, unitMm: this.unitMm };
    const t = this.controls.target;
    if (this.gridG.visible) {
      const l = groundLayout(view, this.camera === this.persp, step, { x: t.x, y: t.z }, this.unitMm);
      this.ground.update(l, `${Math.round(Math.log2(l.extent))}|${theme}`, groundColors(), {
        ...style,
        opacity: 0.7,
        depthTest: true,
      });
      this.ground.sizeLabels(wpp);
    }
    const plane = this.sketchGridPlane();
    this.sketchGrid.group.visible = !!plane && this.gridWanted;
    if (plane && this.gridWanted) {
      const local = t.clone().applyMatrix4(plane.clone().invert());
      const l = sketchLayout(view, step, { x: local.x, y: local.y });
      const key = `${plane.elements.map((v) => v.toFixed(4)).join(',')}|${theme}`;
      if (
        this.sketchGrid.update(l, key, sketchGridColors(this.light, this.userGrid), {
          ...style,
          opacity: 1,
          depthTest: false,
        })
      ) {
        this.sketchGrid.group.matrixAutoUpdate = false;
        this.sketchGrid.group.matrix.copy(plane);
        this.sketchGrid.group.updateMatrixWorld(true);
      }
      this.sketchGrid.sizeLabels(wpp);
    }
  }

  private scaleHandles(): void {
    const wpp = this.worldPerPixel();
    this.gizmoG?.scale.setScalar(GIZMO_PX * wpp);
    this.arrowG?.scale.setScalar(ARROW_PX * wpp);
  }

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
    this.applyTransforms();
    if (this.workFeatures.length) this.drawWorkPlanes();
    if (this.refItems.length) this.setRefGeometry(this.refItems);
    this.studio?.setBodies(meshes, this.lastLooks);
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
    this.lastLooks = { ...looks };
    this.studio?.setBodies(this.lastMeshes, this.lastLooks);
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

  private gridWanted = true;

  /** One grid at a time: the ground grid shows when wanted, allowed and no sketch or preview grid is up. */
  private updateGroundVisibility(): void {
    this.gridG.visible = this.gridWanted && this.groundAllowed && !this.sketchGridPlane();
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

  /** The box around the shown scan meshes (empty when there are none). */
  scanBounds(): Box3 {
    const box = emptyBox();
    for (const o of this.meshesG?.children ?? []) {
      if (!o.visible || !(o instanceof Mesh)) continue;
      if (!o.geometry.boundingBox) o.geometry.computeBoundingBox();
      const bb = o.geometry.boundingBox;
      if (bb && !bb.isEmpty()) expandByPositions(box, [bb.min.x, bb.min.y, bb.min.z, bb.max.x, bb.max.y, bb.max.z]);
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
  private bodyFaceMaterial(i: number, appearanceMat: Material): Material {
    const overlay = this.analysisMats.material(this.analysis);
    if (overlay) return overlay;
    const depthOnly = (this.style === 'wireHidden' || this.style === 'wireVisible') && !this.analysis;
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

  /** Applies the visual style, ghost, overlay and hidden bodies to every body. */
  private applyStyle(): void {
    const s = this.style;
    const edge = edgeColor(s, this.light);
    const section = this.analysis === 'section';
    const clip = section ? [this.analysisMats.section] : null;
    this.renderer.localClippingEnabled = section;
    if (section) {
      const x = sectionX(this.bounds(), this.analysisValue);
      if (x != null) this.analysisMats.section.constant = x;
    }
    this.bodies.forEach((b, i) => {
      const hidden = this.hiddenSet.has(i);
      if (this.analysis === 'curvature') ensureCurvatureColors(b);
      const face = this.bodyFaceMaterial(i, b.look);
      b.mesh.material = face;
      for (const m of [face, b.edges.material as Material, b.hidden.material as Material])
        if (m.clippingPlanes !== clip && (m.clippingPlanes?.length ?? 0) + (clip?.length ?? 0) > 0) {
          m.clippingPlanes = clip;
          m.needsUpdate = true;
        }
      b.mesh.visible = !hidden && s !== 'wireframe';
      b.edges.visible = !hidden && s !== 'shaded';
      b.hidden.visible = !hidden && (s === 'shadedHidden' || s === 'wireHidden');
      (b.edges.material as MeshBasicMaterial).color.setHex(edge);
      (b.hidden.material as MeshBasicMaterial).color.setHex(edge);
    });
    this.studio?.restart();
    this.request();
  }

  /** The inspection overlay: mode and its number (draft angle in degrees, section offset in mm). */
  setAnalysis(mode: AnalysisMode, value = 0): void {
    this.analysis = mode;
    this.analysisValue = value;
    if (mode === 'draft') this.analysisMats.setDraftAngle(value);
    this.applyStyle();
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
    if (!this.showCube) return null;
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

  /** Gathers what lies under the pointer for the pick rules, each kind only when its flag asks. */
  private candidates(ray: Ray, flags: PickFlags, tol: number, x: number, y: number): PickCandidates {
    const c: PickCandidates = {};
    if (flags.sketch3d) {
      const h = this.pickSketch3d(x, y);
      if (h)
        c.sketch3d = {
          kind: 'sketch3d',
          sketch: h.sketch,
          index: h.seg,
          point: h.point,
          label: h.vertex != null ? `vertex:${h.vertex}` : undefined,
        };
    }
    if (flags.workAxes) {
      const h = this.pickRefAxis(x, y, flags.skipWork);
      if (h) c.workAxis = { kind: 'workAxis', sketch: h.id, point: h.point, axis: { origin: h.origin, dir: h.dir } };
    }
    if (flags.axes) c.sketchLine = this.nearestSketchLine(ray, x, y);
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
    if (flags.regions) {
      this.raycaster.ray.copy(ray);
      c.regions = this.raycaster.intersectObjects(this.sketchLayer.regionFills(), false).map((h) => ({
        distance: h.distance,
        sketch: h.object.userData.sketch as string,
        area: h.object.userData.area as number,
        hit: {
          kind: 'region' as const,
          sketch: h.object.userData.sketch as string,
          index: h.object.userData.region as number,
          point: v3(h.point),
        },
      }));
    }
    if (flags.planes) {
      const fills = [
        ...(this.planesG.visible ? this.originFills : []),
        ...(this.workG.visible ? planeFills(this.workG) : []),
      ];
      this.raycaster.ray.copy(ray);
      c.planes = this.raycaster.intersectObjects(fills, false).map((h) => {
        const d = h.object.userData;
        return {
          distance: h.distance,
          origin: !d.work,
          hit: { kind: 'plane' as const, plane: d.plane, label: d.name, point: v3(h.point), work: d.work },
        };
      });
    }
    return c;
  }

  /** The nearest pickable sketch curve within 10 px of the pointer, by its distance along the ray. */
  private nearestSketchLine(ray: Ray, x: number, y: number): PickCandidates['sketchLine'] {
    const r = this.host.getBoundingClientRect();
    const px = x - r.left;
    const py = y - r.top;
    let best: NonNullable<PickCandidates['sketchLine']> | null = null;
    for (const c of this.sketchLayer.pickCurves) {
      const s = c.segments;
      for (let i = 0; i + 5 < s.length; i += 6) {
        const a = this.toScreen([s[i], s[i + 1], s[i + 2]]);
        const b = this.toScreen([s[i + 3], s[i + 4], s[i + 5]]);
        const hit = screenSegment(px, py, a.x, a.y, b.x, b.y);
        if (hit.dist > 10) continue;
        const p: V3 = [
          s[i] + (s[i + 3] - s[i]) * hit.t,
          s[i + 1] + (s[i + 4] - s[i + 1]) * hit.t,
          s[i + 2] + (s[i + 5] - s[i + 2]) * hit.t,
        ];
        const distance = vec(p).sub(ray.origin).dot(ray.direction);
        if (!best || distance < best.distance)
          best = { distance, hit: { kind: 'sketchLine', sketch: c.sketch, geom: c.geom, point: p } };
      }
    }
    return best;
  }

  /** The 3D sketch point or segment under a client point (tolerance in px). */
  pickSketch3d(
    x: number,
    y: number,
    tol = 8,
  ): { sketch: string; seg: number; vertex: number | null; point: V3 } | null {
    const r = this.host.getBoundingClientRect();
    return pickPolylines(x - r.left, y - r.top, this.refPolys, (p) => this.toScreen(p), tol);
  }

  /** The drawn work axis under a client point, except the skipped one. */
  pickRefAxis(
    x: number,
    y: number,
    skip?: string | null,
    tol = 7,
  ): { id: string; origin: V3; dir: V3; point: V3 } | null {
    const r = this.host.getBoundingClientRect();
    return pickAxes(x - r.left, y - r.top, this.refAxes, (p) => this.toScreen(p), skip, tol);
  }

  /** The point of a work plane under a client point, unless a visible body's face lies in front of it. */
  pickWorkPlane(x: number, y: number, id: string): V3 | null {
    const fills = planeFills(this.workG).filter((f) => f.userData.work === id);
    const ray = this.ray(x, y);
    this.raycaster.ray.copy(ray);
    const h = this.raycaster.intersectObjects(fills, false)[0];
    if (!h) return null;
    let front = false;
    this.bodies.forEach((b, i) => {
      if (front || this.hiddenSet.has(i) || !b.mesh.visible) return;
      const f = b.rayFace(ray);
      if (f && f.distance < h.distance - 1e-6) front = true;
    });
    return front ? null : v3(h.point);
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
  snapVertex(x: number, y: number, extra: readonly V3[] = [], radius = 14): V3 | null {
    const r = this.host.getBoundingClientRect();
    const cands: V3[] = [...extra];
    if (this.style !== 'wireframe')
      this.bodies.forEach((b, i) => {
        if (!this.hiddenSet.has(i)) cands.push(...edgeEnds(b.data.edges));
      });
    const wpp = this.worldPerPixel();
    return nearestCorner(
      x - r.left,
      y - r.top,
      cands,
      (p) => this.toScreen(p),
      radius,
      (p) => this.inSight(p, wpp),
    );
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
    this.hlArgs = [selected, hovered];
    this.clearHighlights();
    // geometries of bodies that were replaced are dropped with them
    for (const b of this.hlGeoms.keys()) if (!this.pickBodies.includes(b)) this.hlGeoms.delete(b);
    const items: [HighlightItem, number][] = selected.map((s) => [s, 0]);
    if (hovered) items.push([hovered, 1]);
    const tool = this.toolHover;
    if (tool?.kind === 'face' || tool?.kind === 'edge') items.push([tool, 1]);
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
    if (tool?.kind === 'segment') {
      const l = this.fatLines([...tool.a, ...tool.b], this.lineMat(C.hover, 3.5, { depthTest: false }));
      l.renderOrder = 4;
      this.hlG.add(l);
    } else if (tool?.kind === 'vertex') {
      const d = dots([tool.p], C.hover, 11);
      d.renderOrder = 4;
      this.hlG.add(d);
    }
    this.request();
  }

  /**
   * Shows what the active sketch tool would take under the cursor in the hover look, over the highlights
   * the viewport asked for (which stay as they are); null removes it.
   */
  setToolHover(item: ToolHoverItem | null): void {
    if (JSON.stringify(item) === JSON.stringify(this.toolHover)) return;
    this.toolHover = item;
    this.highlight(...this.hlArgs);
  }

  // ---- sketches, planes and reference geometry ----------------------------------------------

  /** The finished sketches to draw, with their regions and the curves a command may pick. */
  setSketches(entries: readonly SketchEntry[]): void {
    this.sketchLayer.set(entries);
    this.request();
  }

  /** Shows what a click on a region does (removeOnly: Ctrl is held, a click would only remove). */
  hoverRegion(sketch: string | null, index: number | null, removeOnly = false): void {
    this.sketchLayer.hoverRegion(sketch, index, removeOnly);
    this.request();
  }

  /** The work planes, each a square centred on the model; the selected one in the selection colour. */
  setWorkPlanes(features: readonly WorkPlaneFeature[], selected?: string | null): void {
    this.workFeatures = [...features];
    this.workSel = selected ?? null;
    this.drawWorkPlanes();
  }

  private drawWorkPlanes(): void {
    clearGroup(this.workG);
    const box = this.bounds();
    const size = workPlaneSize(box);
    const center = isEmptyBox(box) ? null : boxCenter(box);
    for (const f of this.workFeatures) {
      if (!f.plane) continue;
      this.workG.add(
        planeSquare({
          plane: f.plane,
          name: f.name,
          work: f.id,
          color: f.id === this.workSel ? C.select : C.work,
          size,
          frame: workPlaneFrame(f.plane, center),
          centred: true,
        }),
      );
    }
    if (this.hovered) hoverFills(planeFills(this.workG), this.hovered);
    this.request();
  }

  /** Work axes, points, coordinate systems, 3D sketches and cosmetic threads. */
  setRefGeometry(items: readonly RefItem[]): void {
    if (!this.refG) this.scene.add((this.refG = new Group()));
    this.refItems = [...items];
    clearGroup(this.refG);
    const found = drawRefs(this.refG, items, this.bounds(), this);
    this.refPolys = pickablePolys(items);
    this.refAxes = found.refAxes;
    this.request();
  }

  /** Markers of points being picked, a plane offset's dimension and a rubber line. */
  setMarkers(
    points: readonly { p: V3; color: number }[],
    dim?: { a: V3; b: V3 } | null,
    rubber?: { a: V3; b: V3 } | null,
  ): void {
    if (!this.markersG) this.scene.add((this.markersG = new Group()));
    clearGroup(this.markersG);
    drawMarkers(this.markersG, points, dim, rubber, this.worldPerPixel(), this);
    this.request();
  }

  /** The measure points (and the line between two). */
  setMeasure(points: readonly V3[]): void {
    clearGroup(this.measureG);
    drawMeasure(this.measureG, points, this);
    this.request();
  }

  /** The scan meshes of the mesh environment. */
  setMeshes(meshes: readonly ScanMesh[]): void {
    if (!this.meshesG) this.scene.add((this.meshesG = new Group()));
    drawScans(this.meshesG, meshes);
    this.request();
  }

  /** The scan mesh triangle under a client point. */
  pickMesh(x: number, y: number): { id: string; tri: number; point: V3 } | null {
    return this.meshesG ? rayScans(this.meshesG, this.ray(x, y)) : null;
  }

  /** Rigid placements per body (null = at rest), while a drive animates them; picks stay at rest. */
  setBodyTransforms(matrices: readonly (Matrix4 | null)[] | null): void {
    this.transforms = matrices ? [...matrices] : [];
    this.applyTransforms();
  }

  private applyTransforms(): void {
    this.bodies.forEach((b, i) => {
      const m = this.transforms[i];
      for (const o of [b.mesh, b.edges, b.hidden]) {
        if (m) o.matrix.copy(m);
        else o.matrix.identity();
        o.matrixWorldNeedsUpdate = true;
      }
    });
    this.request();
  }

  // ---- drag handles --------------------------------------------------------------------------

  /** The move gizmo at a point (null removes it), with its hot handle. */
  setGizmo(at: V3 | null, hot: GizmoHandle | null = null): void {
    if (this.gizmoG) {
      this.scene.remove(this.gizmoG);
      clearGroup(this.gizmoG);
      this.gizmoG = null;
    }
    this.gizmoAt = at ? [...at] : null;
    this.gizmoHot = hot;
    if (at) {
      this.gizmoG = buildGizmo(hot);
      this.gizmoG.position.set(...at);
      this.scene.add(this.gizmoG);
    }
    this.request();
  }

  /** The gizmo handle under a client point. */
  pickGizmo(x: number, y: number): GizmoHandle | null {
    if (!this.gizmoAt) return null;
    const r = this.host.getBoundingClientRect();
    return pickGizmoAt(x - r.left, y - r.top, this.gizmoAt, GIZMO_PX * this.worldPerPixel(), (p) => this.toScreen(p));
  }

  /** Where a drag of a handle from the press to the current client point moves the point p0. */
  gizmoMove(handle: GizmoHandle, p0: V3, down: { x: number; y: number }, cur: { x: number; y: number }, step = 1): V3 {
    if (handle in GIZMO_AXES) {
      const axis = GIZMO_AXES[handle as GizmoAxis].dir;
      const t0 = this.rayParam(down.x, down.y, p0, axis);
      const t1 = this.rayParam(cur.x, cur.y, p0, axis);
      return gizmoAxisMove(p0, handle as GizmoAxis, t0, t1, step);
    }
    const n = GIZMO_PLANES[handle as GizmoPlane].normal;
    return gizmoPlaneMove(
      p0,
      handle as GizmoPlane,
      this.rayPlane(down.x, down.y, p0, n),
      this.rayPlane(cur.x, cur.y, p0, n),
      step,
    );
  }

  /** The value arrow at a point along a direction (null removes it). */
  setValueArrow(a: { at: V3; dir: V3 } | null, hot = false): void {
    if (this.arrowG) {
      this.scene.remove(this.arrowG);
      clearGroup(this.arrowG);
      this.arrowG = null;
    }
    this.arrow = a ? { at: [...a.at], dir: [...a.dir] } : null;
    this.arrowHot = hot;
    if (a) {
      this.arrowG = buildValueArrow(hot);
      this.arrowG.position.set(...a.at);
      this.arrowG.quaternion.copy(arrowQuaternion(a.dir));
      this.scene.add(this.arrowG);
    }
    this.request();
  }

  pickValueArrow(x: number, y: number): boolean {
    if (!this.arrow) return false;
    const r = this.host.getBoundingClientRect();
    return pickArrowAt(x - r.left, y - r.top, this.arrow.at, this.arrow.dir, ARROW_PX * this.worldPerPixel(), (p) =>
      this.toScreen(p),
    );
  }

  // ---- render studio -------------------------------------------------------------------------

  /** Hands the view to the render studio (made once, on this renderer). */
  enterStudio(settings: unknown): void {
    if (!this.studio) {
      if (!Scene.studioFactory) return;
      this.studio = Scene.studioFactory(this.renderer);
    }
    this.studio.setBodies(this.lastMeshes, this.lastLooks);
    this.studio.apply(settings);
    this.studio.restart();
    this.refining = true;
    this.request();
  }

  updateStudio(settings: unknown): void {
    if (!this.studio) return;
    this.studio.apply(settings);
    this.studio.restart();
    this.refining = true;
    this.request();
  }

  exitStudio(): void {
    if (!this.studio) return;
    try {
      this.studio.dispose();
    } catch (e) {
      console.error('studio dispose', e);
    }
    this.studio = null;
    this.refining = false;
    this.renderer.setRenderTarget(null);
    this.renderer.autoClear = false;
    this.renderer.toneMapping = ACESFilmicToneMapping;
    this.renderer.setClearColor(0x000000, 0);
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
