// The scene benchmark's page: the Korvel scene and a bare three.js page drawing the same triangles, driven
// from run.mjs through `window.bench`.
import {
  ACESFilmicToneMapping,
  BufferAttribute,
  BufferGeometry,
  DirectionalLight,
  DoubleSide,
  HemisphereLight,
  Mesh,
  MeshPhysicalMaterial,
  OrthographicCamera,
  PMREMGenerator,
  Scene as ThreeScene,
  Vector3,
  WebGLRenderer,
} from 'three';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';
import { parseRebuild } from '../../src/kernel/bundle';
import type { BodyMesh } from '../../src/kernel/meshBlob';
import { Scene } from '../../src/viewport/Scene';
import { torusPart } from './synthetic';

const host = document.getElementById('host')!;
const frame = () => new Promise<number>((r) => requestAnimationFrame(r));

interface Orbit {
  frames: number;
  meanMs: number;
  medianMs: number;
}

function stats(times: number[]): Orbit {
  const d = times.slice(1).map((t, i) => t - times[i]);
  const sorted = [...d].sort((a, b) => a - b);
  return {
    frames: d.length,
    meanMs: d.reduce((a, b) => a + b, 0) / d.length,
    medianMs: sorted[Math.floor(sorted.length / 2)],
  };
}

let part: BodyMesh | null = null;
function synthetic(): BodyMesh {
  // 1000 × 500 quads: 1,000,000 triangles in 40 × 50 faces
  if (!part) part = torusPart(1000, 500, 40, 50);
  return part;
}

/**
 * The bare page: plain three.js drawing the same picture as the scene's "shaded" style: the same material
 * (the default appearance, both sides), room environment, hemisphere and key light and tone mapping, and
 * nothing else. While it runs the scene's canvas is hidden, so both draw into a visible canvas.
 */
function barePage() {
  const r = new WebGLRenderer({ antialias: true, alpha: true, powerPreference: 'high-performance' });
  r.setPixelRatio(window.devicePixelRatio || 1);
  r.setSize(host.clientWidth, host.clientHeight, false);
  r.toneMapping = ACESFilmicToneMapping;
  r.domElement.style.cssText = 'display:block;width:100%;height:100%';
  if (scene) scene.renderer.domElement.style.display = 'none';
  host.appendChild(r.domElement);
  const three = new ThreeScene();
  const pmrem = new PMREMGenerator(r);
  const env = pmrem.fromScene(new RoomEnvironment(), 0.04).texture;
  pmrem.dispose();
  three.environment = env;
  three.environmentIntensity = 0.55;
  three.add(new HemisphereLight(0xffffff, 0x30303a, 1.1));
  const aspect = host.clientWidth / host.clientHeight;
  const cam = new OrthographicCamera(-150 * aspect, 150 * aspect, 150, -150, -100000, 100000);
  const key = new DirectionalLight(0xffffff, 1.4);
  key.position.set(0.5, 1, 0.8);
  cam.add(key);
  three.add(cam);
  const material = new MeshPhysicalMaterial({
    color: 0x9aa3b5,
    metalness: 0.15,
    roughness: 0.55,
    side: DoubleSide,
    polygonOffset: true,
    polygonOffsetFactor: 1,
    polygonOffsetUnits: 1,
  });
  const add = (m: BodyMesh) => {
    const g = new BufferGeometry();
    g.setAttribute('position', new BufferAttribute(m.positions, 3));
    g.setAttribute('normal', new BufferAttribute(m.normals, 3));
    g.setIndex(new BufferAttribute(m.indices, 1));
    three.add(new Mesh(g, material));
  };
  const close = () => {
    r.dispose();
    env.dispose();
    r.domElement.remove();
    if (scene) scene.renderer.domElement.style.display = 'block';
  };
  return { r, three, cam, add, close };
}

async function bare(frames: number): Promise<Orbit> {
  const page = barePage();
  page.add(synthetic());
  page.cam.zoom = 300 / (Math.hypot(2 * 82, 44, 2 * 82) * 1.25);
  page.cam.updateProjectionMatrix();
  const times: number[] = [];
  for (let i = 0; i <= frames; i++) {
    const a = i * 0.02;
    page.cam.position.set(1000 * Math.sin(a), 600, 1000 * Math.cos(a));
    page.cam.lookAt(new Vector3());
    page.r.render(page.three, page.cam);
    times.push(await frame());
  }
  page.close();
  return stats(times);
}

/** The bare page's arrival: the same bundle parsed, its meshes made into geometry and drawn once. */
async function bareArrival(url: string, repeats: number): Promise<{ ms: number[] }> {
  const bytes = await (await fetch(url)).arrayBuffer();
  const ms: number[] = [];
  for (let i = 0; i < repeats; i++) {
    const page = barePage();
    page.cam.position.set(1000, 800, 1200);
    page.cam.lookAt(new Vector3(100, -50, 5));
    page.cam.zoom = 1.2;
    page.cam.updateProjectionMatrix();
    page.r.render(page.three, page.cam);
    await frame();
    const t0 = performance.now();
    for (const m of parseRebuild(bytes.slice(0)).meshes) page.add(m);
    page.r.render(page.three, page.cam);
    page.r.getContext().finish();
    ms.push(performance.now() - t0);
    await frame();
    page.close();
  }
  return { ms };
}

let scene: Scene | null = null;
function ensureScene(): Scene {
  if (!scene) scene = new Scene(host);
  return scene;
}

async function drawn(s: Scene): Promise<number> {
  return new Promise((ok) => {
    s.onRender = () => {
      s.onRender = null;
      ok(performance.now());
    };
    s.request();
  });
}

/** Orbits the Korvel scene for a number of frames in a visual style. */
async function orbit(frames: number, style: string): Promise<Orbit> {
  const s = ensureScene();
  s.bodies.setBodies([synthetic()]);
  s.setViewSettings({ style: style as 'shaded', perspective: false, grid: true });
  s.fitAll();
  await drawn(s);
  const times: number[] = [];
  s.onRender = () => times.push(performance.now());
  for (let i = 0; i <= frames; i++) {
    s.camera.orbitBy(2.5, 0);
    await frame();
  }
  s.onRender = null;
  return stats(times);
}

/** Face picks at points over the part: the first (which may build the tree) and the mean of the rest. */
async function picks(n: number): Promise<{ firstMs: number; meanMs: number; maxMs: number; hits: number }> {
  const s = ensureScene();
  const r = host.getBoundingClientRect();
  const at = (i: number) => [
    r.left + r.width * (0.3 + 0.4 * ((i * 0.618) % 1)),
    r.top + r.height * (0.3 + 0.4 * ((i * 0.381) % 1)),
  ];
  let t = performance.now();
  const [x0, y0] = at(0);
  s.pick(x0, y0, { faces: true, edges: true });
  const firstMs = performance.now() - t;
  const times: number[] = [];
  let hits = 0;
  for (let i = 1; i <= n; i++) {
    const [x, y] = at(i);
    t = performance.now();
    const h = s.pick(x, y, { faces: true, edges: true });
    times.push(performance.now() - t);
    if (h) hits++;
  }
  return { firstMs, meanMs: times.reduce((a, b) => a + b, 0) / n, maxMs: Math.max(...times), hits };
}

/** From a rebuild bundle's bytes in the page to the first frame drawn with its bodies. */
async function arrival(url: string, repeats: number): Promise<{ ms: number[]; triangles: number }> {
  const s = ensureScene();
  const bytes = await (await fetch(url)).arrayBuffer();
  const ms: number[] = [];
  let triangles = 0;
  for (let i = 0; i < repeats; i++) {
    s.bodies.setBodies([]);
    await drawn(s);
    await frame();
    const copy = bytes.slice(0);
    const t0 = performance.now();
    const result = parseRebuild(copy);
    s.bodies.setBodies(result.meshes);
    s.fitAll();
    const t1 = await new Promise<number>((ok) => {
      // the frame counts once the graphics context has finished drawing it, as in the bare page
      s.onRender = () => {
        s.onRender = null;
        s.renderer.getContext().finish();
        ok(performance.now());
      };
      s.request();
    });
    ms.push(t1 - t0);
    triangles = result.meshes.reduce((a, m) => a + m.indices.length / 3, 0);
  }
  return { ms, triangles };
}

async function show(url: string | null, style = 'shadedEdges'): Promise<void> {
  const s = ensureScene();
  s.bodies.setBodies(url ? parseRebuild(await (await fetch(url)).arrayBuffer()).meshes : [synthetic()]);
  s.setViewSettings({ style: style as 'shaded', perspective: false, grid: true });
  s.fitAll();
  await drawn(s);
}

Object.assign(window, { bench: { bare, bareArrival, orbit, picks, arrival, show, scene: () => scene } });
document.title = 'ready';
