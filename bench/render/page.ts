// The path tracer benchmark's page: the render studio on the 200-hole plate, and beside it three-gpu-pathtracer's
// own minimal set-up (its defaults, the library's render loop) on the same stage, driven through `window.bench`.
import {
  CircleGeometry,
  Mesh,
  MeshStandardMaterial,
  PerspectiveCamera,
  RectAreaLight,
  Scene,
  BufferAttribute,
  BufferGeometry,
  WebGLRenderer,
  type Camera,
} from 'three';
import { GradientEquirectTexture, WebGLPathTracer } from 'three-gpu-pathtracer';
import { parseRebuild } from '../../src/kernel/bundle';
import type { BodyMesh } from '../../src/kernel/meshBlob';
import { appearance } from '../../src/model/appearances';
import { stageLayout, STYLES } from '../../src/render/stage';
import { Studio } from '../../src/render/Studio';

const host = document.getElementById('host')!;
const frame = () => new Promise<number>((r) => requestAnimationFrame(r));

function makeRenderer(): WebGLRenderer {
  const r = new WebGLRenderer({ antialias: true, alpha: true, powerPreference: 'high-performance' });
  r.setPixelRatio(1);
  r.setSize(host.clientWidth, host.clientHeight, false);
  r.domElement.style.cssText = 'display:block;width:100%;height:100%';
  host.appendChild(r.domElement);
  return r;
}

function makeCamera(): PerspectiveCamera {
  const c = new PerspectiveCamera(40, host.clientWidth / host.clientHeight, 1, 10000);
  c.position.set(-60, 220, 260);
  c.lookAt(100, 0, -50);
  c.updateMatrixWorld();
  return c;
}

let plate: BodyMesh | null = null;
async function plateMesh(): Promise<BodyMesh> {
  if (!plate) plate = parseRebuild(await (await fetch('plate.krb')).arrayBuffer()).meshes[0];
  return plate;
}

export interface Rate {
  samples: number;
  seconds: number;
  perSecond: number;
}

/**
 * Samples per second between two whole samples after the first (shader compiling and the scene's upload are
 * not counted): drawn frame by frame as the page's render loop would.
 */
async function rate(draw: () => void, samples: () => number, count: number): Promise<Rate> {
  while (samples() < 1) {
    draw();
    await frame();
  }
  const from = Math.floor(samples());
  let t0 = 0;
  // the clock starts on the frame the first counted sample completes
  while (Math.floor(samples()) === from) {
    draw();
    t0 = await frame();
  }
  const start = Math.floor(samples());
  let t1 = t0;
  while (Math.floor(samples()) < start + count) {
    draw();
    t1 = await frame();
  }
  const seconds = (t1 - t0) / 1000;
  return { samples: count, seconds, perSecond: count / seconds };
}

async function studio(count: number): Promise<Rate> {
  const r = makeRenderer();
  const s = new Studio(r);
  if (s.missing) throw new Error(`no path tracer: ${s.missing}`);
  s.setBodies([await plateMesh()], { 0: 'alu' });
  s.apply({ lighting: 'studio', ground: true, raytrace: true, maxSamples: 1e9, scale: 1 });
  // as Render Image does where programs compile in the foreground
  s.startTracing();
  const cam = makeCamera();
  try {
    return await rate(
      () => s.render(cam),
      () => s.samples,
      count,
    );
  } finally {
    s.dispose();
    r.dispose();
    r.domElement.remove();
  }
}

/** The library's minimal set-up: a scene, a camera, `new WebGLPathTracer(renderer)`, `setScene`, `renderSample`. */
async function bare(count: number): Promise<Rate> {
  const r = makeRenderer();
  const m = await plateMesh();
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(m.positions, 3));
  g.setAttribute('normal', new BufferAttribute(m.normals, 3));
  g.setIndex(new BufferAttribute(m.indices, 1));
  const a = appearance('alu');
  const scene = new Scene();
  const body = new Mesh(
    g,
    new MeshStandardMaterial({ color: a.color, metalness: a.metalness, roughness: a.roughness }),
  );
  scene.add(body);
  // the same stage: gradient environment, floor disc and the two area lights where the studio puts them
  g.computeBoundingBox();
  const l = stageLayout({ min: g.boundingBox!.min.toArray(), max: g.boundingBox!.max.toArray() });
  const style = STYLES.studio;
  const env = new GradientEquirectTexture(256);
  env.topColor.set(style.top);
  env.bottomColor.set(style.bottom);
  env.exponent = style.exponent;
  env.update();
  scene.environment = env;
  scene.background = env;
  scene.environmentIntensity = style.environment;
  const disc = new CircleGeometry(1, 96);
  disc.rotateX(-Math.PI / 2);
  const floor = new Mesh(disc, new MeshStandardMaterial({ color: style.floor, roughness: 0.5 }));
  floor.position.set(l.centre[0], l.floorY, l.centre[2]);
  floor.scale.setScalar(l.floorRadius);
  scene.add(floor);
  for (const [place, intensity] of [
    [l.key, style.key],
    [l.fill, style.fill],
  ] as const) {
    const light = new RectAreaLight(0xffffff, intensity, place.size, place.size);
    light.position.set(...place.position);
    light.lookAt(...l.centre);
    scene.add(light);
  }
  const cam: Camera = makeCamera();
  const tracer = new WebGLPathTracer(r);
  tracer.setScene(scene, cam);
  try {
    return await rate(
      () => tracer.renderSample(),
      () => tracer.samples,
      count,
    );
  } finally {
    tracer.dispose();
    env.dispose();
    r.dispose();
    r.domElement.remove();
  }
}

async function triangles(): Promise<number> {
  return (await plateMesh()).indices.length / 3;
}

// the runner reads the page's entry points from `window.bench`
Object.assign(window, { bench: { studio, bare, triangles } });
document.title = 'ready';
