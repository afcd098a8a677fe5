// The 3D view's camera rig: the orthographic and perspective cameras, orbit controls, animated view changes,
// the key light that rides with the camera, the view cube and triad, and the screen <-> model geometry.
//
// Screen positions passed in are the browser's client coordinates of pointer events; `toScreen` answers in
// host pixels (y down). The decisions (named views, framing, orbit steps, zoom conversions) live in
// ../geom/camera (pure); this class only moves three.js objects by them.
import {
  DirectionalLight,
  MOUSE,
  Object3D,
  OrthographicCamera,
  PerspectiveCamera,
  Ray,
  Raycaster,
  Vector2,
  Vector3,
  type Matrix4,
  type Scene as ThreeScene,
  type WebGLRenderer,
} from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import type { PlaneDef, V3 } from '../../model/types';
import {
  ease,
  fitFrame,
  gridStep,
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
} from '../geom/camera';
import { planeMatrix } from '../planeMatrix';
import { Corners } from '../viewCube';
import { v3, vec } from './vectors';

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

export class CameraRig {
  readonly ortho: OrthographicCamera;
  readonly persp: PerspectiveCamera;
  /** The camera in use: the orthographic one, or the perspective one when the view settings ask. */
  active: OrthographicCamera | PerspectiveCamera;
  readonly controls: OrbitControls;
  /** The light that follows the camera (the extra views borrow its colour and strength). */
  readonly keyLight = new DirectionalLight(0xffffff, 1.4);

  navMode: 'pan' | 'zoom' | 'orbit' | null = null;
  orbitRight = false;
  showTriad = true;
  /** Draws the view cube (pictures made for other uses leave it out). */
  showCube = true;

  private readonly keyTarget = new Object3D();
  private readonly raycaster = new Raycaster();
  private readonly corners: Corners;
  private flight: Flight | null = null;
  private readonly cleanup: (() => void)[] = [];
  /** The host's size in pixels, as last given to `resize`. */
  width = 1;
  height = 1;
  /** Pixels at the bottom of the view that a panel over it covers (the flat pattern's). */
  private covered = 0;

  constructor(
    private readonly host: HTMLElement,
    renderer: WebGLRenderer,
    private readonly three: ThreeScene,
    light: boolean,
    /** Asks for a redraw. */
    private readonly request: () => void,
    /** Called after every camera change. */
    private readonly moved: () => void,
  ) {
    this.ortho = new OrthographicCamera(-ORTHO_HALF, ORTHO_HALF, ORTHO_HALF, -ORTHO_HALF, -100000, 100000);
    this.persp = new PerspectiveCamera(FOV, 1, 0.1, 100000);
    this.ortho.position.set(200, 160, 240);
    this.active = this.ortho;

    // the mouse roles are decided for each press before the controls see it
    const onDownCapture = (e: PointerEvent) => this.mapButtons(e);
    host.addEventListener('pointerdown', onDownCapture, true);
    const noMenu = (e: Event) => e.preventDefault();
    renderer.domElement.addEventListener('contextmenu', noMenu);
    this.cleanup.push(() => {
      host.removeEventListener('pointerdown', onDownCapture, true);
      renderer.domElement.removeEventListener('contextmenu', noMenu);
    });

    const controls = new OrbitControls(this.active, renderer.domElement);
    controls.enableDamping = false;
    controls.zoomToCursor = true;
    controls.rotateSpeed = 0.8;
    controls.screenSpacePanning = true;
    controls.addEventListener('change', () => this.moved());
    controls.addEventListener('start', () => {
      // orbiting turns about the world's Y axis: a view that came with another up vector takes Y up again
      if (this.active.up.y < 0.999) {
        this.active.up.set(0, 1, 0);
        this.active.lookAt(controls.target);
      }
    });
    this.controls = controls;

    this.keyLight.position.set(0.5, 1, 0.8);
    this.keyLight.target = this.keyTarget;
    this.attachKeyLight();
    this.corners = new Corners(light);
  }

  dispose(): void {
    for (const f of this.cleanup) f();
    this.controls.dispose();
    this.corners.dispose();
  }

  resize(w: number, h: number): void {
    this.width = w;
    this.height = h;
    const aspect = w / h;
    this.ortho.left = -ORTHO_HALF * aspect;
    this.ortho.right = ORTHO_HALF * aspect;
    this.ortho.top = ORTHO_HALF;
    this.ortho.bottom = -ORTHO_HALF;
    this.ortho.updateProjectionMatrix();
    this.persp.aspect = aspect;
    this.persp.updateProjectionMatrix();
    this.offsetViews();
  }

  /**
   * Takes `px` pixels at the bottom of the view as covered by a panel (0: none): the view's centre moves to
   * the middle of the part left uncovered, so what was at its centre shows above the panel, and a fit frames
   * the model in that part.
   */
  coverBottom(px: number): void {
    const covered = Number.isFinite(px) ? Math.min(Math.max(0, Math.round(px)), this.height - 1) : 0;
    if (covered === this.covered) return;
    this.covered = covered;
    this.offsetViews();
    this.moved();
    this.request();
  }

  /** The share of the view's height that no panel covers. */
  get uncovered(): number {
    return (this.height - this.covered) / this.height;
  }

  private offsetViews(): void {
    const covered = Math.min(this.covered, this.height - 1);
    for (const cam of [this.ortho, this.persp]) {
      // the picture is taken from half the covered height lower in a frame of the view's own size
      if (covered > 0) cam.setViewOffset(this.width, this.height, 0, covered / 2, this.width, this.height);
      else cam.clearViewOffset();
    }
  }

  get perspective(): boolean {
    return this.active === this.persp;
  }

  /** Moves a running view animation on to the time now (on every animation frame). */
  step(now: number): void {
    if (this.flight) this.stepFlight(now);
  }

  /** Fits the perspective clip range to the distance, before a frame is drawn. */
  beforeDraw(): void {
    const cam = this.active;
    if (cam === this.persp) {
      const clip = perspectiveClip(cam.position.distanceTo(this.controls.target));
      cam.near = clip.near;
      cam.far = clip.far;
      cam.updateProjectionMatrix();
    }
  }

  /** Asks the graphics to build the view cube's and the triad's programs, drawing nothing. */
  linkCorners(renderer: WebGLRenderer): void {
    this.corners.follow(this.active, this.controls.target);
    this.corners.link(renderer);
  }

  /** Draws the view cube and the triad over the frame. */
  drawCorners(renderer: WebGLRenderer): void {
    this.corners.follow(this.active, this.controls.target);
    this.corners.draw(renderer, this.width, this.height, this.showTriad, this.showCube);
  }

  /** Rebuilds the view cube in the theme's colours. */
  setTheme(light: boolean): void {
    this.corners.build(light);
  }

  // ---- camera state and animation -------------------------------------------------------------

  private state(): CameraState {
    const t = this.controls.target;
    const off = this.active.position.clone().sub(t);
    const distance = off.length() || 1;
    return {
      dir: v3(off.normalize()),
      distance,
      target: v3(t),
      up: v3(this.active.up),
      zoom: this.active === this.ortho ? this.ortho.zoom : undefined,
    };
  }

  private apply(s: CameraState): void {
    const t = vec(s.target);
    this.controls.target.copy(t);
    this.active.position.copy(t).addScaledVector(vec(s.dir), s.distance);
    this.active.up.copy(vec(s.up));
    if (s.zoom != null && this.active === this.ortho) {
      this.ortho.zoom = s.zoom;
      this.ortho.updateProjectionMatrix();
    }
    this.active.lookAt(t);
    this.active.updateMatrixWorld();
    this.moved();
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
    const distance = this.active === this.ortho ? ORTHO_DISTANCE : s.distance;
    this.flyTo({ dir, up, target, distance, zoom: s.zoom }, animate);
  }

  saveView(): SavedView {
    this.finishFlight();
    return {
      position: v3(this.active.position),
      up: v3(this.active.up),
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
        zoom: this.active === this.ortho ? saved.zoom : undefined,
      },
      true,
    );
  }

  /** Frames a box along the current view direction; nothing for an empty box. */
  fitBox(box: Box3): void {
    const f = fitFrame(box, this.perspective);
    if (!f) return;
    this.finishFlight();
    const s = this.state();
    // framed in the part of the view that no panel covers
    const share = Math.max(this.uncovered, 0.1);
    const distance = this.perspective ? f.distance / share : f.distance;
    const zoom = f.zoom != null ? f.zoom * share : s.zoom;
    this.apply({ dir: s.dir, up: s.up, target: f.target, distance, zoom });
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
    if (this.active === this.persp) this.apply({ ...s, distance: s.distance / f });
    else this.apply({ ...s, zoom: this.ortho.zoom * f });
  }

  /** Switches between the orthographic and the perspective camera, keeping what is seen about the same. */
  setProjection(perspective: boolean): void {
    if (perspective === this.perspective) return;
    this.finishFlight();
    const s = this.state();
    if (perspective) {
      const visible = (this.ortho.top - this.ortho.bottom) / this.ortho.zoom;
      this.active = this.persp;
      this.controls.object = this.persp;
      this.apply({ ...s, distance: perspectiveDistanceFor(visible), zoom: undefined });
    } else {
      const zoom = orthoZoomFor(s.distance, this.ortho.top - this.ortho.bottom);
      this.active = this.ortho;
      this.controls.object = this.ortho;
      this.apply({ ...s, distance: ORTHO_DISTANCE, zoom });
    }
    this.attachKeyLight();
  }

  private attachKeyLight(): void {
    this.keyLight.parent?.remove(this.keyLight);
    this.keyTarget.parent?.remove(this.keyTarget);
    this.active.add(this.keyLight, this.keyTarget);
    if (!this.active.parent) this.three.add(this.active);
    for (const c of [this.ortho, this.persp]) if (c !== this.active && c.parent) c.parent.remove(c);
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

  // ---- screen geometry ------------------------------------------------------------------------

  /** Model units per pixel at the orbit target. */
  worldPerPixel(): number {
    return unitsPerPixel(
      {
        perspective: this.perspective,
        distance: this.active.position.distanceTo(this.controls.target),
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
    const v = vec(p).project(this.active);
    return { x: ((v.x + 1) / 2) * this.width, y: ((1 - v.y) / 2) * this.height };
  }

  /** A client point in host pixels. */
  local(x: number, y: number): { x: number; y: number } {
    const r = this.host.getBoundingClientRect();
    return { x: x - r.left, y: y - r.top };
  }

  /** The pick ray through a client point. */
  ray(x: number, y: number): Ray {
    const l = this.local(x, y);
    const ndc = new Vector2((l.x / this.width) * 2 - 1, -((l.y / this.height) * 2 - 1));
    this.raycaster.setFromCamera(ndc, this.active);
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
    return axisOfView(v3(this.active.position.clone().sub(this.controls.target)));
  }

  /** The view direction under a point of the view cube (a face, edge or corner), or null. */
  cubePick(x: number, y: number): V3 | null {
    if (!this.showCube) return null;
    const l = this.local(x, y);
    return this.corners.pick(l.x, l.y, this.width);
  }
}
