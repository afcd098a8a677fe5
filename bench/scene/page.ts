// The scene benchmark's page: the Korvel scene and a bare three.js page drawing the same triangles, driven
// from run.mjs through `window.bench`.
import {
  BufferAttribute,
  BufferGeometry,
  DirectionalLight,
  HemisphereLight,
  Mesh,
  MeshStandardMaterial,
  OrthographicCamera,
  Scene as ThreeScene,
  Vector3,
  WebGLRenderer,
} from 'three';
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

/** The bare page: one mesh, a hemisphere and a key light, an orthographic camera, nothing else. */
async function bare(frames: number): Promise<Orbit> {
  const m = synthetic();
  const r = new WebGLRenderer({ antialias: true, alpha: true, powerPreference: 'high-performance' });
  r.setPixelRatio(window.devicePixelRatio || 1);
  r.setSize(host.clientWidth, host.clientHeight, false);
  host.appendChild(r.domElement);
  const scene = new ThreeScene();
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(m.positions, 3));
  g.setAttribute('normal', new BufferAttribute(m.normals, 3));
  g.setIndex(new BufferAttribute(m.indices, 1));
  scene.add(new Mesh(g, new MeshStandardMaterial({ color: 0x9aa3b5, metalness: 0.15, roughness: 0.55 })));
  scene.add(new HemisphereLight(0xffffff, 0x30303a, 1.1));
  const key = new DirectionalLight(0xffffff, 1.4);
  key.position.set(0.5, 1, 0.8);
  scene.add(key);
  const aspect = host.clientWidth / host.clientHeight;
  const cam = new OrthographicCamera(-150 * aspect, 150 * aspect, 150, -150, -100000, 100000);
  cam.zoom = 300 / (Math.hypot(2 * 82, 44, 2 * 82) * 1.25);
  cam.updateProjectionMatrix();
  const times: number[] = [];
  for (let i = 0; i <= frames; i++) {
    const a = i * 0.02;
    cam.position.set(1000 * Math.sin(a), 600, 1000 * Math.cos(a));
    cam.lookAt(new Vector3());
    r.render(scene, cam);
    times.push(await frame());
  }
  r.dispose();
  r.domElement.remove();
  return stats(times);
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
  s.setBodies([synthetic()]);
  s.setViewSettings({ style: style as 'shaded', perspective: false, grid: true });
  s.fitAll();
  await drawn(s);
  const times: number[] = [];
  s.onRender = () => times.push(performance.now());
  for (let i = 0; i <= frames; i++) {
    s.orbitBy(2.5, 0);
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
    s.setBodies([]);
    await drawn(s);
    await frame();
    const copy = bytes.slice(0);
    const t0 = performance.now();
    const result = parseRebuild(copy);
    s.setBodies(result.meshes);
    s.fitAll();
    const t1 = await drawn(s);
    ms.push(t1 - t0);
    triangles = result.meshes.reduce((a, m) => a + m.indices.length / 3, 0);
  }
  return { ms, triangles };
}

async function show(url: string | null, style = 'shadedEdges'): Promise<void> {
  const s = ensureScene();
  s.setBodies(url ? parseRebuild(await (await fetch(url)).arrayBuffer()).meshes : [synthetic()]);
  s.setViewSettings({ style: style as 'shaded', perspective: false, grid: true });
  s.fitAll();
  await drawn(s);
}

Object.assign(window, { bench: { bare, orbit, picks, arrival, show, scene: () => scene } });
document.title = 'ready';
