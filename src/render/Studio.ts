// The render studio: the bodies with their appearances on a lit stage, drawn on the 3D view's renderer as a
// raster preview or as a progressive path-traced picture that stops at the chosen number of samples.
import {
  Box3,
  BufferAttribute,
  BufferGeometry,
  CircleGeometry,
  FrontSide,
  Group,
  Mesh,
  MeshStandardMaterial,
  RectAreaLight,
  Scene,
  type Camera,
  type Material,
  Vector4,
  type WebGLRenderer,
} from 'three';
import { RectAreaLightUniformsLib } from 'three/addons/lights/RectAreaLightUniformsLib.js';
import type { GradientEquirectTexture as Gradient } from 'three-gpu-pathtracer';
// the gradient alone, without the path tracer's code, which loads only once a render is to run
import { GradientEquirectTexture } from 'three-gpu-pathtracer/src/textures/GradientEquirectTexture.js';
import type { BodyMesh } from '../kernel/meshBlob';
import type { RenderSettings } from '../model/store/state';
import { appearance } from '../model/appearances';
import { Backdrop } from './backdrop';
import { floatTargetSupport, NO_FLOAT_TARGETS } from './floatTargets';
import { makeMaterial } from '../viewport/scene/materials';
import { reflectionsInPieces, type ReflectionPieces } from '../viewport/scene/reflectionPieces';
import type { StudioWarmUp } from '../viewport/scene/studioSlot';
import { lightingStyle, stageLayout, tracedLook } from './stage';
import { FADE_MS, type Tracer, type TracerMaker } from './tracerKind';
import { errorText } from '../lib/errors';

export type { Tracer, TracerMaker } from './tracerKind';

/** three-gpu-pathtracer on the renderer, set up for the studio; none where float render targets are missing. */
export const gpuTracer: TracerMaker = {
  missing: (renderer) => {
    const support = floatTargetSupport(renderer.getContext());
    return support.ok ? null : support.reason;
  },
  make: (renderer) => import('./tracer').then((m) => m.makeGpuTracer(renderer)),
};

/**
 * True where the graphics compile programs in the background (KHR_parallel_shader_compile): the tracer's
 * programs, which take seconds to minutes to compile, then never hold up the page.
 */
export function compilesInBackground(renderer: WebGLRenderer): boolean {
  const gl = renderer.getContext?.() as WebGLRenderingContext | null | undefined;
  return !!gl?.getExtension?.('KHR_parallel_shader_compile');
}

/** The body the stage's programs are warmed with: one triangle in the default appearance. */
const WARM_BOX: BodyMesh = {
  positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]),
  normals: new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1]),
  indices: new Uint32Array([0, 1, 2]),
  triFace: new Uint32Array([0]),
  faces: [],
  edges: [],
};

/**
 * The gradient environment of each view's studio: one texture per renderer, kept across studios, so the
 * reflections made from it (at warm-up or on the first entry) serve every later entry.
 */
const gradients = new WeakMap<WebGLRenderer, Gradient>();

function gradientOf(renderer: WebGLRenderer): Gradient {
  let g = gradients.get(renderer);
  if (!g) {
    g = new GradientEquirectTexture(256);
    gradients.set(renderer, g);
  }
  return g;
}

const settingsOf = (s: unknown): RenderSettings | null => (s && typeof s === 'object' ? (s as RenderSettings) : null);

/** Normals as they come, unless some are missing or zero (faces without surface parameters): then recomputed. */
function needsNormals(m: BodyMesh): boolean {
  const n = m.normals;
  if (n.length !== m.positions.length) return true;
  for (let i = 0; i < n.length; i += 3) if (n[i] === 0 && n[i + 1] === 0 && n[i + 2] === 0) return true;
  return false;
}

export class Studio {
  /** The stage the path tracer and the raster preview draw. */
  readonly stage = new Scene();
  readonly floor: Mesh<CircleGeometry, MeshStandardMaterial>;
  readonly key = new RectAreaLight(0xffffff, 8, 1, 1);
  readonly fill = new RectAreaLight(0xffffff, 3, 1, 1);
  /** Why ray tracing cannot run here; null while a path tracer can. */
  missing: string | null;
  private readonly bodies = new Group();
  private readonly environment: Gradient;
  private readonly backdrop = new Backdrop();
  private tracer: Tracer | null = null;
  /** The tracer is being made (its code loading); the raster preview shows meanwhile. */
  private making = false;
  /** The user asked for a render (Render Image): the tracer starts even where its programs block the page. */
  private asked = false;
  private disposed = false;
  private settings: RenderSettings | null = null;
  private changed = true;
  private camera: Camera | null = null;
  private restartedAt = 0;
  /** What linked the programs of the gradient's reflections ahead of the warm-up's floor, until it is drawn. */
  private linker: ReflectionPieces | null = null;

  /**
   * `background`: the tracer's programs compile without holding up the page, so it starts as soon as ray
   * tracing is on; else it starts only when the user asks for a render (`startTracing`).
   */
  constructor(
    private readonly renderer: WebGLRenderer,
    private readonly maker: TracerMaker = gpuTracer,
    readonly background = compilesInBackground(renderer),
  ) {
    this.environment = gradientOf(renderer);
    this.missing = maker.missing(renderer);
    if (this.missing) console.warn('render studio: no path tracer:', this.missing);
    // the raster preview lights with the same area lights
    RectAreaLightUniformsLib.init();
    const disc = new CircleGeometry(1, 96);
    disc.rotateX(-Math.PI / 2);
    this.floor = new Mesh(disc, new MeshStandardMaterial({ color: 0x777777, roughness: 0.55, metalness: 0 }));
    this.stage.add(this.bodies, this.floor, this.key, this.fill);
    this.layout();
  }

  /** The message shown instead of ray tracing where it cannot run; null otherwise. */
  get fallback(): string | null {
    return this.settings?.raytrace && this.missing ? NO_FLOAT_TARGETS : null;
  }

  /** Ray tracing is on and may run: the tracer is (or is being) made. */
  get tracing(): boolean {
    return !!this.settings?.raytrace && this.missing === null && (this.background || this.asked);
  }

  /** The tracer is being made or its programs compile: the raster preview shows meanwhile. */
  get preparing(): boolean {
    return this.tracing && (!this.tracer || this.tracer.isCompiling === true);
  }

  /** The user asked for a render: the tracer is made now wherever it can run. */
  startTracing(): void {
    this.asked = true;
  }

  /** Whole samples so far. */
  get samples(): number {
    return this.tracer ? Math.floor(this.tracer.samples) : 0;
  }

  /** Replaces the stage's bodies: each body with triangles, in the preset it wears. */
  setBodies(meshes: BodyMesh[], looks: Record<number, string>): void {
    this.clearBodies();
    meshes.forEach((m, i) => {
      if (!m || m.indices.length < 3 || m.positions.length < 9) return;
      const g = new BufferGeometry();
      g.setAttribute('position', new BufferAttribute(m.positions, 3));
      g.setIndex(new BufferAttribute(m.indices, 1));
      if (needsNormals(m)) g.computeVertexNormals();
      else g.setAttribute('normal', new BufferAttribute(m.normals, 3));
      const look = tracedLook(appearance(looks[i]));
      const material = makeMaterial(look);
      material.side = FrontSide;
      material.polygonOffset = false;
      if (look.specularIntensity != null) material.specularIntensity = look.specularIntensity;
      this.bodies.add(new Mesh(g, material));
    });
    this.layout();
    this.changed = true;
    this.restart();
  }

  /** Takes the render settings: the lighting style, the floor, the resolution. */
  apply(raw: unknown): void {
    const settings = settingsOf(raw);
    if (!settings) return;
    this.settings = settings;
    const style = lightingStyle(settings.lighting);
    const env = this.environment;
    // a new gradient makes its reflections again: only a change of style makes a new one
    const same =
      env.version > 0 &&
      env.topColor.getHex() === style.top &&
      env.bottomColor.getHex() === style.bottom &&
      env.exponent === style.exponent;
    if (!same) {
      env.topColor.set(style.top);
      env.bottomColor.set(style.bottom);
      env.exponent = style.exponent;
      env.update();
    }
    this.stage.environment = env;
    this.stage.background = env;
    this.stage.environmentIntensity = style.environment;
    this.stage.backgroundIntensity = 1;
    this.floor.material.color.set(style.floor);
    this.floor.material.roughness = 0.5;
    this.floor.visible = settings.ground !== false;
    this.key.intensity = style.key;
    this.fill.intensity = style.fill;
    if (this.tracer)
      this.tracer.renderScale = Number.isFinite(settings.scale) && settings.scale > 0 ? settings.scale : 1;
    this.changed = true;
  }

  cameraChanged(): void {
    if (this.tracer && this.camera) this.tracer.updateCamera();
    this.restartedAt = performance.now();
  }

  /** Draws one frame; true while the picture is still refining. */
  render(camera: Camera): boolean {
    const settings = this.settings;
    if (!settings) return false;
    if (this.tracing && !this.tracer && !this.making) this.makeTracer();
    const tracer = this.tracer;
    if (!this.tracing || !tracer) {
      // the tracer gets the stage (and builds its bounding volumes) only once it is to trace
      const r = this.renderer;
      r.setRenderTarget(null);
      r.clear();
      this.backdrop.render(r, this.stage, camera);
      // frames go on while the tracer is made, so it starts on the first one after
      return this.making;
    }
    if (camera !== this.camera || this.changed) {
      tracer.setScene(this.stage, camera);
      this.restartedAt = performance.now();
    }
    this.camera = camera;
    this.changed = false;
    const max = Number.isFinite(settings.maxSamples) ? Math.max(0, Math.floor(settings.maxSamples)) : 0;
    tracer.pausePathTracing = this.samples >= max;
    // the accumulated picture keeps being shown; once paused it costs no path-tracing work
    tracer.renderSample();
    // a few more frames after a short render, so its fade-in over the low-resolution picture completes
    const fading = performance.now() - this.restartedAt < FADE_MS + 50;
    return !tracer.pausePathTracing || fading;
  }

  /** Starts the accumulation again. */
  restart(): void {
    this.tracer?.reset();
    this.restartedAt = performance.now();
  }

  /**
   * What prepares the stage as the raster preview draws it (a default body, the studio lighting, the floor,
   * the gradient environment). The pieces each draw into one pixel of the view: the background, the floor lit
   * by a stand-in map, the floor again (which makes the gradient's reflections), then the body. Drawing, not
   * only compiling, also readies what software GL makes on the first draw.
   *
   * three.js makes the gradient's reflections inside the floor's draw. Left to itself it would link their
   * programs there one after another, and the floor's program after them, the page waiting at each program's
   * first draw for the graphics to finish all that came before. So the links, run before the pieces, build
   * each of those programs ahead (into a target like the one it draws into), then the floor's and the body's
   * programs (lit by a map of the kind the reflections make, which three.js would otherwise make to build
   * them), then draw one face with each reflection program into a map of their own; and the floor is first
   * drawn lit by that map. The draw that makes the gradient's reflections then finds every program built and
   * in use, and the page waits for none of its work.
   */
  warm(camera: Camera): StudioWarmUp {
    this.apply({ lighting: 'studio', ground: true, raytrace: false, maxSamples: 0, scale: 1 });
    this.setBodies([WARM_BOX], {});
    const parts = [this.floor, this.bodies];
    const draw = (shown: number) => () => {
      parts.forEach((p, i) => (p.visible = i < shown));
      this.drawCorner(camera);
    };
    this.dropLinker();
    // a generator of its own, run as three.js runs its own on the gradient: the same programs, kept only until
    // three.js's generator holds them too
    const linker = reflectionsInPieces(this.renderer, (g) => g.fromEquirectangular(this.environment));
    this.linker = linker;
    const standIn = (piece: () => void) => () => {
      const environment = this.stage.environment;
      this.stage.environment = linker.texture;
      try {
        piece();
      } finally {
        this.stage.environment = environment;
      }
    };
    const linkStage = standIn(() => {
      parts.forEach((p) => (p.visible = true));
      this.renderer.compile(this.stage, camera);
    });
    const floor = draw(1);
    return {
      links: [...linker.links, linkStage, ...linker.firsts],
      pieces: [
        draw(0),
        standIn(floor),
        () => {
          try {
            floor();
          } finally {
            this.dropLinker();
          }
        },
        draw(2),
      ],
    };
  }

  private dropLinker(): void {
    this.linker?.dispose();
    this.linker = null;
  }

  /** Draws the stage into the view's bottom-left pixel. */
  private drawCorner(camera: Camera): void {
    const r = this.renderer;
    r.setRenderTarget(null);
    const viewport = r.getViewport(new Vector4());
    r.setViewport(0, 0, 1, 1);
    r.setScissor(0, 0, 1, 1);
    r.setScissorTest(true);
    try {
      this.backdrop.render(r, this.stage, camera);
    } finally {
      r.setScissorTest(false);
      r.setViewport(viewport);
    }
  }

  /** Makes the tracer; a maker that must load its code first hands it over a few frames later. */
  private makeTracer(): void {
    this.making = true;
    const take = (t: Tracer) => {
      this.making = false;
      if (this.disposed) {
        t.dispose();
        return;
      }
      this.tracer = t;
      const scale = this.settings?.scale;
      t.renderScale = Number.isFinite(scale) && scale! > 0 ? scale! : 1;
      this.changed = true;
    };
    const fail = (e: unknown) => {
      this.making = false;
      this.missing = errorText(e);
      console.warn('render studio: no path tracer:', this.missing);
    };
    try {
      const made = this.maker.make(this.renderer);
      if (made instanceof Promise) made.then(take, fail);
      else take(made);
    } catch (e) {
      fail(e);
    }
  }

  dispose(): void {
    this.disposed = true;
    this.dropLinker();
    this.clearBodies();
    this.floor.geometry.dispose();
    this.floor.material.dispose();
    this.tracer?.dispose();
  }

  private clearBodies(): void {
    for (const m of [...this.bodies.children] as Mesh[]) {
      m.geometry.dispose();
      (m.material as Material).dispose();
      this.bodies.remove(m);
    }
  }

  /** Floor and lights sized to the bodies. */
  private layout(): void {
    const b = new Box3().setFromObject(this.bodies);
    const l = stageLayout(b.isEmpty() ? null : { min: b.min.toArray(), max: b.max.toArray() });
    this.floor.position.set(l.centre[0], l.floorY, l.centre[2]);
    this.floor.scale.setScalar(l.floorRadius);
    for (const [light, place] of [
      [this.key, l.key],
      [this.fill, l.fill],
    ] as const) {
      light.position.set(...place.position);
      light.width = place.size;
      light.height = place.size;
      light.lookAt(...l.centre);
    }
  }
}
