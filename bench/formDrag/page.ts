// The form drag benchmark's page: the preview of a 1,536-quad cage (a cube refined four times) on a bare
// three.js page, one cage vertex dragged with the manipulator's move arrow per pointer move: the drag's
// transform, the preview's recomputation of what the vertex reaches, the mesh's changed ranges uploaded,
// the frame drawn and the GPU finished. Beside it, the full recomputation of the patches and mesh.
import {
  BufferAttribute,
  DirectionalLight,
  HemisphereLight,
  Mesh,
  MeshStandardMaterial,
  OrthographicCamera,
  Scene,
  Vector2,
  Vector3,
  WebGLRenderer,
  Raycaster,
} from 'three';
import { BufferGeometry } from 'three';
import type { Vec3 } from '../../src/lib/vec3';
import { LivePreview } from '../../src/form/acc/live';
import { cagePatches } from '../../src/form/acc/patches';
import { tessellate } from '../../src/form/acc/tessellate';
import { refinedCube } from '../../src/form/acc/testCages';
import { dragXf, type ManipView } from '../../src/form/manip/geom';
import { applyXf } from '../../src/form/manip/xf';

const host = document.getElementById('host')!;

const stats = (ms: number[]) => {
  const s = [...ms].sort((a, b) => a - b);
  return {
    median: s[Math.floor(s.length / 2)],
    worst: s[s.length - 1],
    /** Moves over one frame (16 ms). */
    over: ms.filter((t) => t > 16).length,
  };
};

/** The manipulator's view over a plain orthographic camera, in page pixels. */
function viewOf(cam: OrthographicCamera, w: number, h: number): ManipView {
  const ray = new Raycaster();
  const cast = (x: number, y: number) => {
    ray.setFromCamera(new Vector2((x / w) * 2 - 1, 1 - (y / h) * 2), cam);
    return ray.ray;
  };
  const v = (p: readonly number[]) => new Vector3(p[0], p[1], p[2]);
  return {
    toScreen(p) {
      const q = v(p).project(cam);
      return { x: ((q.x + 1) / 2) * w, y: ((1 - q.y) / 2) * h };
    },
    rayParam(x, y, origin, direction) {
      const r = cast(x, y);
      const d = v(direction).normalize();
      const b = d.dot(r.direction);
      const den = 1 - b * b;
      if (den < 1e-6) return 0;
      const o = v(origin).sub(r.origin);
      return (b * o.dot(r.direction) - o.dot(d)) / den;
    },
    rayPlane(x, y, origin, normal) {
      const r = cast(x, y);
      const n = v(normal).normalize();
      const den = n.dot(r.direction);
      if (Math.abs(den) < 1e-4) return null;
      return r.at(v(origin).sub(r.origin).dot(n) / den, new Vector3()).toArray() as Vec3;
    },
    worldPerPixel: () => (cam.top - cam.bottom) / cam.zoom / h,
    eye: () => cam.position.toArray() as Vec3,
  };
}

function setUp(res: number) {
  const cage = refinedCube(4);
  const t0 = performance.now();
  const live = new LivePreview(cage, res);
  const planMs = performance.now() - t0;
  const w = host.clientWidth;
  const h = host.clientHeight;
  const r = new WebGLRenderer({ antialias: true });
  r.setSize(w, h, false);
  host.appendChild(r.domElement);
  const scene = new Scene();
  scene.add(new HemisphereLight(0xffffff, 0x30303a, 1.1));
  const light = new DirectionalLight(0xffffff, 1.4);
  light.position.set(1, 2, 3);
  scene.add(light);
  const geo = new BufferGeometry();
  const { positions, normals, indices } = live.tess;
  geo.setAttribute('position', new BufferAttribute(positions, 3));
  geo.setAttribute('normal', new BufferAttribute(normals, 3));
  geo.setIndex(new BufferAttribute(indices, 1));
  scene.add(new Mesh(geo, new MeshStandardMaterial({ color: 0x9aa4b4, metalness: 0.1, roughness: 0.5 })));
  const cam = new OrthographicCamera(-w / 2, w / 2, h / 2, -h / 2, 1, 400);
  cam.zoom = w / 40;
  cam.position.set(60, 50, 80);
  cam.lookAt(0, 0, 0);
  cam.updateProjectionMatrix();
  cam.updateMatrixWorld();
  r.render(scene, cam);
  r.getContext().finish();
  return { cage, live, r, scene, cam, geo, planMs, w, h };
}

/**
 * Drags the cage vertex at the box's top corner along y with the manipulator's move arrow, `moves` pointer
 * moves of 2 px; each move timed from the pointer position through the preview and the mesh upload to the
 * drawn, finished frame.
 */
function drag(moves: number, res = 2) {
  const { cage, live, r, scene, cam, geo, planMs, w, h } = setUp(res);
  const gl = r.getContext();
  // the vertex nearest the top corner (10, 10, 10)
  let v = 0;
  cage.verts.forEach((p, i) => {
    if (p[0] + p[1] + p[2] > cage.verts[v][0] + cage.verts[v][1] + cage.verts[v][2]) v = i;
  });
  const view = viewOf(cam, w, h);
  const from = cage.verts[v];
  const frame = { at: from, axes: [[1, 0, 0], [0, 1, 0], [0, 0, 1]] as Vec3[] }; // prettier-ignore
  const press = view.toScreen([from[0], from[1] + 0.5 * 115 * view.worldPerPixel(), from[2]]);
  const verts = cage.verts.slice();
  const pos = geo.getAttribute('position') as BufferAttribute;
  const nor = geo.getAttribute('normal') as BufferAttribute;
  const n1 = (res + 1) ** 2 * 3;
  const ms: number[] = [];
  const part: Record<string, number[]> = { drag: [], preview: [], upload: [], render: [] };
  let patches = 0;
  for (let i = 1; i <= moves; i++) {
    const t = [performance.now()];
    const xf = dragXf(view, frame, 'ty', press, { x: press.x, y: press.y - 2 * i }, false);
    verts[v] = applyXf(xf, from, frame.at, frame.axes);
    t.push(performance.now());
    const changed = live.move(verts, [v]);
    t.push(performance.now());
    pos.clearUpdateRanges();
    nor.clearUpdateRanges();
    // one range for each run of consecutive patches
    for (let k = 0; k < changed.length;) {
      let e = k + 1;
      while (e < changed.length && changed[e] === changed[e - 1] + 1) e++;
      pos.addUpdateRange(changed[k] * n1, (e - k) * n1);
      nor.addUpdateRange(changed[k] * n1, (e - k) * n1);
      k = e;
    }
    pos.needsUpdate = true;
    nor.needsUpdate = true;
    t.push(performance.now());
    r.render(scene, cam);
    gl.finish();
    t.push(performance.now());
    ms.push(t[4] - t[0]);
    Object.values(part).forEach((times, k) => times.push(t[k + 1] - t[k]));
    patches = changed.length;
  }
  // the preview after the drag is the full computation's, pole for pole
  const full = cagePatches({ ...cage, verts });
  const mine = live.patches.poles;
  const same = full.poles.every((P, k) => P.every((q, j) => q.every((x, d) => x === mine[k][j][d])));
  const warm = ms.slice(10);
  r.dispose();
  r.domElement.remove();
  return {
    ...stats(warm),
    parts: Object.fromEntries(Object.entries(part).map(([k, t]) => [k, stats(t.slice(10)).median])),
    /** How many warm moves each part alone took over 16 ms. */
    partsOver: Object.fromEntries(Object.entries(part).map(([k, t]) => [k, stats(t.slice(10)).over])),
    planMs,
    patches: live.patches.poles.length,
    changed: patches,
    triangles: live.tess.indices.length / 3,
    moved: verts[v][1] - from[1],
    same,
  };
}

/** The full recomputation for comparison: the patches of the whole cage and their mesh, per move. */
function full(moves: number, res = 2) {
  const cage = refinedCube(4);
  const verts = cage.verts.slice();
  const ms: number[] = [];
  for (let i = 1; i <= moves; i++) {
    verts[0] = [verts[0][0], verts[0][1] + 0.1, verts[0][2]];
    const t0 = performance.now();
    tessellate(cagePatches({ ...cage, verts }), res);
    ms.push(performance.now() - t0);
  }
  return stats(ms);
}

/** Sets the page up and draws the cage's preview once, the top corner's cage vertex pulled up by `pull` mm. */
function show(res = 2, pull = 0) {
  const { cage, live, r, scene, cam, geo } = setUp(res);
  let v = 0;
  cage.verts.forEach((p, i) => {
    if (p[0] + p[1] + p[2] > cage.verts[v][0] + cage.verts[v][1] + cage.verts[v][2]) v = i;
  });
  const verts = cage.verts.slice();
  verts[v] = [verts[v][0], verts[v][1] + pull, verts[v][2]];
  live.move(verts, [v]);
  geo.getAttribute('position').needsUpdate = true;
  geo.getAttribute('normal').needsUpdate = true;
  r.render(scene, cam);
}

(globalThis as unknown as { bench: unknown }).bench = { drag, full, show };
document.title = 'ready';
