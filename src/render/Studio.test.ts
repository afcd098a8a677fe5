// The render studio against a stand-in path tracer and renderer: the stage it builds from bodies and settings,
// the samples it stops at, and the raster preview it falls back to without float render targets.
import { describe, expect, it, vi } from 'vitest';
import {
  BufferGeometry,
  Mesh,
  MeshPhysicalMaterial,
  OrthographicCamera,
  PerspectiveCamera,
  PMREMGenerator,
  type Scene,
  Vector3,
  Vector4,
  type Camera,
  type Texture,
  type WebGLRenderer,
} from 'three';
import { emptyMesh, type BodyMesh } from '../kernel/meshBlob';
import type { RenderSettings } from '../model/store/state';
import { appearance } from '../model/appearances';
import { NO_FLOAT_TARGETS } from './floatTargets';
import { STYLES } from './stage';
import { Studio, type Tracer, type TracerMaker } from './Studio';
import { recordingRenderer } from '../viewport/scene/testRenderer';

function fakeTracer() {
  const log: string[] = [];
  const t: Tracer & { log: string[]; scenes: number } = {
    log,
    scenes: 0,
    samples: 0,
    pausePathTracing: false,
    renderScale: 1,
    setScene: () => {
      t.scenes++;
      log.push('scene');
    },
    updateCamera: () => log.push('camera'),
    // a sample takes four tiles, as with the studio's 2 × 2 tiles
    renderSample: () => {
      if (!t.pausePathTracing) (t as { samples: number }).samples += 0.25;
    },
    reset: () => {
      (t as { samples: number }).samples = 0;
      log.push('reset');
    },
    dispose: () => log.push('dispose'),
  };
  return t;
}

/** A maker that hands over the stand-in at once; `missing` says why none can run. */
const maker = (t: Tracer, missing: string | null = null): TracerMaker => ({ missing: () => missing, make: () => t });

/** A studio whose tracer compiles in the background, so it starts as soon as ray tracing is on. */
const studioOf = (r: WebGLRenderer, t: Tracer = fakeTracer()) => new Studio(r, maker(t), true);

const fakeRenderer = () =>
  ({
    setRenderTarget: vi.fn(),
    clear: vi.fn(),
    clearDepth: vi.fn(),
    autoClear: true,
    render: vi.fn(),
    compile: vi.fn(),
    getContext: () => null,
  }) as unknown as WebGLRenderer & {
    render: ReturnType<typeof vi.fn>;
  };

/** A renderer that records its viewport and scissor as the studio sets them, in an 800 × 600 view. */
function pixelRenderer() {
  const r = fakeRenderer() as ReturnType<typeof fakeRenderer> & { log: string[] };
  const viewport = new Vector4(0, 0, 800, 600);
  let scissor = false;
  r.log = [];
  const note = () => r.log.push(`viewport ${viewport.toArray().join(' ')} scissor ${scissor ? 'on' : 'off'}`);
  Object.assign(r, {
    getViewport: (v: Vector4) => v.copy(viewport),
    setViewport: (x: number | Vector4, y?: number, w?: number, h?: number) => {
      if (typeof x === 'number') viewport.set(x, y!, w!, h!);
      else viewport.copy(x);
      note();
    },
    setScissor: vi.fn(),
    setScissorTest: (on: boolean) => {
      scissor = on;
      note();
    },
  });
  return r;
}

const SETTINGS: RenderSettings = { lighting: 'studio', ground: true, raytrace: true, maxSamples: 5, scale: 1 };

/** A box body from (0,0,0) to (w,h,d) as the core sends it: 8 corners, 12 triangles. */
function boxBody(w: number, h: number, d: number, normals = true): BodyMesh {
  const positions = new Float32Array([0, 0, 0, w, 0, 0, w, h, 0, 0, h, 0, 0, 0, d, w, 0, d, w, h, d, 0, h, d]);
  const indices = new Uint32Array([
    0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5,
  ]);
  const n = new Float32Array(positions.length);
  if (normals) for (let i = 0; i < n.length; i += 3) n[i + 1] = 1;
  return { positions, normals: n, indices, triFace: new Uint32Array(12), faces: [], edges: [] };
}

const bodyMeshes = (s: Studio) =>
  s.stage.children.flatMap((c) =>
    c.type === 'Group' ? (c.children as Mesh<BufferGeometry, MeshPhysicalMaterial>[]) : [],
  );

const camera = () => new PerspectiveCamera() as Camera;

describe('the render studio', () => {
  it('draws nothing before it has settings', () => {
    const r = fakeRenderer();
    const s = studioOf(r, fakeTracer());
    expect(s.render(camera())).toBe(false);
    expect(r.render).not.toHaveBeenCalled();
  });

  it.each([1, 5, 0])('refines up to %i samples, then holds the picture without tracing more', (max) => {
    const t = fakeTracer();
    const s = studioOf(fakeRenderer(), t);
    s.apply({ ...SETTINGS, maxSamples: max });
    const cam = camera();
    vi.spyOn(performance, 'now').mockReturnValue(0);
    s.render(cam);
    // long after the fade-in
    vi.spyOn(performance, 'now').mockReturnValue(10_000);
    let frames = 0;
    while (s.render(cam) && frames < 1000) frames++;
    expect(s.samples).toBe(max);
    expect(t.pausePathTracing).toBe(true);
    // a held picture stays at the maximum
    s.render(cam);
    expect(s.samples).toBe(max);
    // the stage went to the tracer once for the camera
    expect(t.scenes).toBe(1);
    vi.restoreAllMocks();
  });

  it('keeps drawing while a short render fades in', () => {
    const t = fakeTracer();
    const s = studioOf(fakeRenderer(), t);
    s.apply({ ...SETTINGS, maxSamples: 0 });
    vi.spyOn(performance, 'now').mockReturnValue(1000);
    const cam = camera();
    expect(s.render(cam)).toBe(true);
    vi.spyOn(performance, 'now').mockReturnValue(1000 + 400);
    expect(s.render(cam)).toBe(false);
    vi.restoreAllMocks();
  });

  it('gives the tracer the stage again after a change of camera, bodies or settings, and restarts it', () => {
    const t = fakeTracer();
    const s = studioOf(fakeRenderer(), t);
    s.apply(SETTINGS);
    const a = camera();
    s.render(a);
    s.render(a);
    expect(t.scenes).toBe(1);
    s.render(camera());
    expect(t.scenes).toBe(2);
    s.setBodies([boxBody(10, 10, 10)], {});
    expect(t.log.at(-1)).toBe('reset');
    s.render(a);
    s.apply({ ...SETTINGS, lighting: 'dark' });
    s.render(a);
    expect(t.scenes).toBe(4);
    s.cameraChanged();
    expect(t.log.at(-1)).toBe('camera');
  });

  it('falls back to the raster preview with a message where float render targets are missing', () => {
    const r = fakeRenderer();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const s = new Studio(r, maker(fakeTracer(), 'no EXT_color_buffer_float'), true);
    s.apply(SETTINGS);
    expect(s.render(camera())).toBe(false);
    expect(r.render).toHaveBeenCalledWith(s.stage, expect.anything());
    expect([s.samples, s.missing, s.fallback]).toEqual([0, 'no EXT_color_buffer_float', NO_FLOAT_TARGETS]);
    // a realtime preview asked for is no fallback
    s.apply({ ...SETTINGS, raytrace: false });
    expect(s.fallback).toBeNull();
    vi.restoreAllMocks();
  });

  it('draws a raster frame and traces nothing when ray tracing is off', () => {
    const t = fakeTracer();
    const r = fakeRenderer();
    const s = studioOf(r, t);
    s.apply({ ...SETTINGS, raytrace: false });
    expect(s.render(camera())).toBe(false);
    expect([r.render.mock.calls.length, s.samples, s.fallback, t.scenes]).toEqual([1, 0, null, 0]);
    // switching ray tracing on hands the stage over
    s.apply(SETTINGS);
    s.render(camera());
    expect(t.scenes).toBe(1);
  });

  it('draws the gradient behind the realtime preview in both projections', () => {
    const r = fakeRenderer();
    const s = new Studio(r, maker(fakeTracer()));
    s.apply({ ...SETTINGS, raytrace: false });
    const seen: { scene: Scene; camera: Camera; background: unknown; autoClear: boolean }[] = [];
    r.render.mockImplementation((scene: Scene, cam: Camera) =>
      seen.push({ scene, camera: cam, background: scene.background, autoClear: r.autoClear }),
    );
    const perspective = camera();
    s.render(perspective);
    // in perspective three.js draws the stage's background itself
    expect(seen).toEqual([{ scene: s.stage, camera: perspective, background: s.stage.environment, autoClear: true }]);
    seen.length = 0;
    const ortho = new OrthographicCamera(-200, 200, 100, -100, 0.1, 1000);
    ortho.position.set(100, 80, 60);
    ortho.lookAt(0, 0, 0);
    s.render(ortho);
    expect(seen).toHaveLength(2);
    // first the gradient through a perspective camera turned as the orthographic one, then the stage over it
    const [back, front] = seen;
    expect(back.background).toBe(s.stage.environment);
    expect(back.camera).toBeInstanceOf(PerspectiveCamera);
    expect((back.camera as PerspectiveCamera).aspect).toBe(2);
    expect(back.camera.quaternion.angleTo(ortho.quaternion)).toBeLessThan(1e-6);
    expect(front).toEqual({ scene: s.stage, camera: ortho, background: null, autoClear: false });
    expect(r.clearDepth).toHaveBeenCalled();
    expect([s.stage.background, r.autoClear]).toEqual([s.stage.environment, true]);
  });

  it('leaves bodies without triangles out and dresses the others in their presets for the tracer', () => {
    const s = studioOf(fakeRenderer(), fakeTracer());
    s.setBodies([boxBody(10, 20, 30), emptyMesh(), boxBody(5, 5, 5), boxBody(1, 1, 1)], {
      0: 'steel',
      1: 'gold',
      2: 'plasticWhite',
      3: 'no-such-look',
    });
    const meshes = bodyMeshes(s);
    expect(meshes).toHaveLength(3);
    const [steel, white, unknown] = meshes.map((m) => m.material);
    expect([steel.metalness, steel.roughness, steel.clearcoat]).toEqual([1, 0.18, 0]);
    // the tracer draws the clearcoat lobe black: coated presets trade it for gloss
    const pw = appearance('plasticWhite');
    expect([white.clearcoat, white.roughness, white.specularIntensity]).toEqual([0, Math.min(pw.roughness, 0.18), 1]);
    expect(unknown.color.getHex()).toBe(
      new MeshPhysicalMaterial({ color: appearance('default').color }).color.getHex(),
    );
    for (const m of meshes) expect([m.material.side, m.material.polygonOffset]).toEqual([0, false]);
  });

  it('recomputes normals a body sends as zero, and keeps the ones it sends', () => {
    const s = studioOf(fakeRenderer(), fakeTracer());
    s.setBodies([boxBody(10, 10, 10, false), boxBody(10, 10, 10, true)], {});
    const [zero, given] = bodyMeshes(s).map((m) => m.geometry.getAttribute('normal'));
    for (let i = 0; i < zero.count; i++) expect(new Vector3().fromBufferAttribute(zero, i).length()).toBeCloseTo(1, 5);
    expect([given.getX(0), given.getY(0), given.getZ(0)]).toEqual([0, 1, 0]);
  });

  it('lays the floor under the model, sized to it, and turns both lights to its centre', () => {
    const s = studioOf(fakeRenderer(), fakeTracer());
    s.setBodies([boxBody(40, 20, 10)], {});
    const diagonal = Math.hypot(40, 20, 10);
    const centre = new Vector3(20, 10, 5);
    expect(s.floor.position.y).toBeLessThan(0);
    expect(s.floor.position.y).toBeGreaterThan(-0.01 * diagonal);
    expect(s.floor.scale.x).toBeCloseTo(6 * diagonal);
    for (const light of [s.key, s.fill]) {
      expect(light.position.distanceTo(centre)).toBeCloseTo(1.6 * diagonal, 4);
      // a rectangle light shines along its -z: that must point at the centre
      const facing = new Vector3(0, 0, -1).applyQuaternion(light.quaternion);
      const toCentre = centre.clone().sub(light.position).normalize();
      expect(facing.dot(toCentre)).toBeCloseTo(1, 5);
    }
    expect([s.key.width, s.fill.width]).toEqual([0.9 * diagonal, 1.3 * diagonal].map((v) => expect.closeTo(v, 4)));
    // the key light is above and in front, the fill low on the other side
    expect(s.key.position.y).toBeGreaterThan(s.fill.position.y);
  });

  it.each(Object.keys(STYLES) as (keyof typeof STYLES)[])('applies the %s lighting style', (lighting) => {
    const t = fakeTracer();
    const s = studioOf(fakeRenderer(), t);
    s.apply({ ...SETTINGS, lighting, ground: false, scale: 0.5 });
    // the tracer is made on the first frame that traces
    s.render(camera());
    const style = STYLES[lighting];
    expect([s.key.intensity, s.fill.intensity, s.stage.environmentIntensity]).toEqual([
      style.key,
      style.fill,
      style.environment,
    ]);
    expect(s.floor.visible).toBe(false);
    expect(s.stage.background).toBe(s.stage.environment);
    expect(t.renderScale).toBe(0.5);
  });

  it('disposes the tracer with itself', () => {
    const t = fakeTracer();
    const s = studioOf(fakeRenderer(), t);
    s.apply(SETTINGS);
    s.render(camera());
    s.dispose();
    expect(t.log).toContain('dispose');
  });

  it('makes no tracer before ray tracing is on', () => {
    const make = vi.fn(() => fakeTracer());
    const s = new Studio(fakeRenderer(), { missing: () => null, make }, true);
    s.apply({ ...SETTINGS, raytrace: false });
    s.render(camera());
    expect(make).not.toHaveBeenCalled();
  });

  it('shows the raster preview, preparing, while the tracer loads and while its programs compile', async () => {
    const t = fakeTracer() as Tracer & { isCompiling: boolean; scenes: number };
    t.isCompiling = false;
    let hand: (t: Tracer) => void = () => {};
    const loaded = new Promise<Tracer>((ok) => (hand = ok));
    const r = fakeRenderer();
    const s = new Studio(r, { missing: () => null, make: () => loaded }, true);
    s.apply(SETTINGS);
    const cam = camera();
    // frames go on (true) while it loads, each a raster frame of the stage
    expect(s.render(cam)).toBe(true);
    expect(s.render(cam)).toBe(true);
    expect([r.render.mock.calls.length, s.preparing, t.scenes]).toEqual([2, true, 0]);
    hand(t);
    await loaded;
    t.isCompiling = true;
    s.render(cam);
    expect([t.scenes, s.preparing]).toEqual([1, true]);
    t.isCompiling = false;
    expect(s.preparing).toBe(false);
  });

  it('where programs would compile in the foreground, starts the tracer only when a render is asked for', () => {
    const make = vi.fn(() => fakeTracer());
    const r = fakeRenderer();
    const s = new Studio(r, { missing: () => null, make }, false);
    s.apply(SETTINGS);
    const cam = camera();
    expect(s.render(cam)).toBe(false);
    expect([make.mock.calls.length, s.tracing, s.preparing, r.render.mock.calls.length]).toEqual([0, false, false, 1]);
    s.startTracing();
    expect(s.tracing).toBe(true);
    s.render(cam);
    expect(make).toHaveBeenCalledTimes(1);
  });

  it('gives a tracer that arrives after the studio was disposed back at once', async () => {
    const t = fakeTracer();
    let hand: (t: Tracer) => void = () => {};
    const loaded = new Promise<Tracer>((ok) => (hand = ok));
    const s = new Studio(fakeRenderer(), { missing: () => null, make: () => loaded }, true);
    s.apply(SETTINGS);
    s.render(camera());
    s.dispose();
    hand(t);
    await loaded;
    expect(t.log).toContain('dispose');
  });

  it('warms the raster stage piece by piece in one pixel of the view: the background, then the floor, then a body in the default look', () => {
    const r = pixelRenderer();
    const t = fakeTracer();
    const s = new Studio(r, maker(t), false);
    const cam = camera();
    const { pieces } = s.warm(cam);
    expect(r.render).not.toHaveBeenCalled();
    const shown: string[] = [];
    r.render.mockImplementation(() => {
      shown.push(
        `${s.floor.visible ? 'floor' : '-'} ${bodyMeshes(s).length > 0 && s.stage.children[0].visible ? 'body' : '-'}`,
      );
      expect(r.log.at(-1)).toBe('viewport 0 0 1 1 scissor on');
    });
    for (const p of pieces) p();
    // the floor twice: lit by a stand-in map first, then by the gradient's own reflections
    expect(shown).toEqual(['- -', 'floor -', 'floor -', 'floor body']);
    // the view's own viewport comes back after each piece
    expect(r.log.at(-1)).toBe('viewport 0 0 800 600 scissor off');
    expect([s.key.intensity, t.scenes, s.stage.environment]).toEqual([STYLES.studio.key, 0, s.stage.background]);
  });

  it("links every program of the gradient's reflections and of the stage ahead of the floor's draw, each into a target like the one it draws into, then draws once with each reflection program into a map of its own, never into the view", () => {
    const rec = recordingRenderer();
    const r = Object.assign(rec.renderer, {
      getViewport: (v: Vector4) => v.set(0, 0, 800, 600),
      setViewport: vi.fn(),
      setScissor: vi.fn(),
      setScissorTest: vi.fn(),
      clear: vi.fn(),
    });
    // the environment each compile and draw of the whole stage sees
    const lights: string[] = [];
    const height = (t: Texture) => (t.image as { height: number }).height;
    const seen = (what: unknown) => {
      const env = (what as Scene).isScene ? ((what as Scene).environment as Texture | null) : null;
      if (env) lights.push(env === s.stage.background ? 'gradient' : env.isPMREMTexture ? `map ${height(env)}` : '?');
    };
    const [compile, render] = [r.compile.bind(r), r.render.bind(r)];
    Object.assign(r, {
      compile: (what: Scene, cam: Camera) => (seen(what), compile(what, cam)),
      render: (what: Scene, cam: Camera) => (seen(what), render(what, cam)),
    });
    const s = new Studio(r, maker(fakeTracer()), false);
    const { links, pieces } = s.warm(camera());
    const before = rec.state();
    // what each link did: how many programs it built and how many faces it drew
    const did: [number, number][] = [];
    for (const link of links) {
      const [l, d] = [rec.linked.length, rec.draws.length];
      link();
      did.push([rec.linked.length - l, rec.draws.length - d]);
      expect(rec.state()).toEqual(before);
    }

    // what three.js's own generator draws when the floor's draw makes the reflections of the gradient
    const real = recordingRenderer();
    const made = new PMREMGenerator(real.renderer).fromEquirectangular(s.stage.environment as Texture);
    type Entry = { target: unknown; what: unknown; material: unknown };
    // what of a target a program depends on
    const kind = (of: typeof rec, e: Entry) => {
      const t = of.objectOf(e.target) as { isWebGLCubeRenderTarget?: boolean; width: number; texture: Texture };
      return `${t.isWebGLCubeRenderTarget ? 'cube' : 'flat'} ${t.width} ${t.texture.type} ${t.texture.colorSpace}`;
    };
    const pair = (e: Entry) => `${String(e.what)} ${String(e.material)}`;
    const drawn = new Map<string, Set<string>>();
    for (const e of real.draws as Entry[]) drawn.set(pair(e), (drawn.get(pair(e)) ?? new Set()).add(kind(real, e)));
    expect(drawn.size).toBeGreaterThanOrEqual(3);
    // the reflections' programs built into targets, the stage's into the view
    const linked = (rec.linked as Entry[]).filter((e) => e.target !== null);
    expect((rec.linked as Entry[]).filter((e) => e.target === null).map(pair)).toEqual(['Scene null']);
    expect(new Set(linked.map(pair))).toEqual(new Set(drawn.keys()));
    for (const e of linked) expect(drawn.get(pair(e))).toContain(kind(rec, e));
    // one link per program, the stage's after the reflections', all built before any is drawn with, then one
    // face drawn with each reflection program; the stage is built lit by a map like the reflections'
    const n = drawn.size;
    expect(did).toEqual([...Array<[number, number]>(n + 1).fill([1, 0]), ...Array<[number, number]>(n).fill([0, 1])]);
    const faces = rec.draws as Entry[];
    expect(faces.map(pair)).toEqual(linked.map(pair));
    for (const e of faces) expect(drawn.get(pair(e))).toContain(kind(rec, e));
    expect(lights).toEqual([`map ${height(made.texture)}`]);
    expect(s.stage.environment).toBe(s.stage.background);

    // the linking generator lets go once the floor has drawn
    const freed = vi.spyOn(PMREMGenerator.prototype, 'dispose');
    pieces[0]();
    pieces[1]();
    expect(freed).not.toHaveBeenCalled();
    pieces[2]();
    expect(freed).toHaveBeenCalledTimes(1);
    // the floor is drawn lit by the stand-in map, then makes the gradient's own reflections
    expect(lights.slice(1)).toEqual(['gradient', `map ${height(made.texture)}`, 'gradient']);
    s.dispose();
    expect(freed).toHaveBeenCalledTimes(1);
  });

  it('shares one gradient environment per view, made again only when the lighting changes and kept when a studio closes', () => {
    const r = fakeRenderer();
    const first = new Studio(r, maker(fakeTracer()), false);
    first.apply(SETTINGS);
    const env = first.stage.environment as Texture;
    const made = env.version;
    first.dispose();
    const second = new Studio(r, maker(fakeTracer()), false);
    second.apply(SETTINGS);
    expect([second.stage.environment, env.version]).toEqual([env, made]);
    second.apply({ ...SETTINGS, lighting: 'dark' });
    expect(env.version).toBeGreaterThan(made);
    // another view has its own
    const other = new Studio(fakeRenderer(), maker(fakeTracer()), false);
    other.apply(SETTINGS);
    expect(other.stage.environment).not.toBe(env);
  });
});
