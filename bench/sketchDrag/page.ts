// The sketch drag benchmark's page: a ladder sketch of about 1,000 constraints open in the editor, its last
// point dragged through the editor's logic (solve in the part store) and the scene redrawn per pointer move;
// beside it the direct program: the solver called on the moved sketch and a bare three.js line set redrawn.
import {
  BufferAttribute,
  BufferGeometry,
  LineBasicMaterial,
  LineSegments,
  OrthographicCamera,
  Scene as ThreeScene,
  WebGLRenderer,
} from 'three';
import { initialState, useStore } from '../../src/model/store';
import type { SketchFeature } from '../../src/model/types';
import { SketchBuilder } from '../../src/sketch/builder';
import { prepareDims } from '../../src/sketch/dims';
import { sketchGeom } from '../../src/sketch/profiles';
import { solve } from '../../src/sketch/solver';
import type { SketchData, V2 } from '../../src/sketch/types';
import { Scene } from '../../src/viewport/Scene';
import { EditorCore, type EditorSurface } from '../../src/viewport/sketch/core';
import { registerCreationTools } from '../../src/viewport/sketch/create';
import { registerEditTools } from '../../src/viewport/sketch/editTools';

const host = document.getElementById('host')!;

/** A row of cells joined side by side, square to the axes, their widths left free: 3 constraints a cell. */
function ladder(cells: number): { sk: SketchData; last: string } {
  const b = new SketchBuilder();
  const bot = [b.point(0, 0)];
  const top = [b.point(0, 10)];
  b.con('coincident', [bot[0], 'o']);
  const v0 = b.line(bot[0], top[0]);
  b.con('vertical', [v0]);
  b.con('distance', [v0], { value: 10 });
  for (let i = 1; i <= cells; i++) {
    bot.push(b.point(10 * i, 0));
    top.push(b.point(10 * i, 10));
    b.con('horizontal', [b.line(bot[i - 1], bot[i])]);
    b.con('horizontal', [b.line(top[i - 1], top[i])]);
    b.con('vertical', [b.line(bot[i], top[i])]);
  }
  return { sk: b.sk, last: top[cells] };
}

const stats = (ms: number[]) => {
  const s = [...ms].sort((a, b) => a - b);
  return {
    median: s[Math.floor(s.length / 2)],
    worst: s[s.length - 1],
    mean: ms.reduce((a, b) => a + b, 0) / ms.length,
  };
};

let scene: Scene | null = null;

/** The editor: drags the ladder's last top point across `moves` pointer positions; ms per move. */
function editor(cells: number, moves: number) {
  registerCreationTools();
  registerEditTools();
  useStore.setState(initialState());
  const plane = {
    origin: [0, 0, 0] as [number, number, number],
    xDir: [1, 0, 0] as [number, number, number],
    normal: [0, 0, 1] as [number, number, number],
  };
  useStore.getState().startSketch(plane);
  const { sk, last } = ladder(cells);
  useStore.getState().setSketch(sk);
  useStore.getState().setSketchTool('select');
  scene ??= new Scene(host);
  const s = scene;
  const feature = (): SketchFeature => {
    const cur = useStore.getState().sketch!;
    return { id: 'bench', name: 'Sketch1', type: 'sketch', plane, sketch: cur, geom: sketchGeom(cur), regions: [] };
  };
  const redraw = () => s.setSketches([{ f: feature(), showRegions: false, selRegions: [] }]);
  const surface: EditorSurface = {
    wpp: () => s.worldPerPixel(),
    gridStep: () => 10,
    ask: () => {},
    closeAsk: () => {},
    asking: () => false,
    modelEdges: () => [],
    view: () => s,
    // a redraw asked for is drawn once, with the next frame
    redraw: () => {
      dirty = true;
    },
  };
  let dirty = false;
  const core = new EditorCore(surface);
  const start = useStore.getState().sketch!.points.find((p) => p.id === last)!;
  const from: V2 = [start.x, start.y];
  s.fitBox({ min: [0, -10, -1], max: [10 * cells, 20, 1] });
  const gl = s.renderer.getContext();
  const draw = (s as unknown as { draw(): void }).draw.bind(s);
  core.move({ p: from, button: 0 });
  core.down({ p: from, button: 0 });
  const ms: number[] = [];
  const solveMs: number[] = [];
  for (let i = 1; i <= moves; i++) {
    const p: V2 = [from[0] + 0.05 * i, from[1]];
    const t0 = performance.now();
    core.move({ p, button: 0 }, 1);
    solveMs.push(performance.now() - t0);
    if (dirty) redraw();
    dirty = false;
    draw();
    gl.finish();
    ms.push(performance.now() - t0);
  }
  core.up({ p: from, button: 0 }, false);
  const moved = useStore.getState().sketch!.points.find((p) => p.id === last)!;
  const ok = Math.abs(moved.x - (from[0] + 0.05 * moves)) < 1e-6;
  core.dispose();
  return { ...stats(ms), solve: stats(solveMs), ok, constraints: sk.constraints.length, dof: useStore.getState().dof };
}

/** The direct program: the same moves as plain solves with the point locked, drawn as one bare line set. */
function direct(cells: number, moves: number) {
  const { sk, last } = ladder(cells);
  let cur = solve(sk).sketch;
  const r = new WebGLRenderer({ antialias: true, alpha: true });
  r.setSize(host.clientWidth, host.clientHeight, false);
  if (scene) scene.renderer.domElement.style.display = 'none';
  host.appendChild(r.domElement);
  const three = new ThreeScene();
  const cam = new OrthographicCamera(0, 10 * cells, 20, -10, -10, 10);
  const lines = cur.entities.filter((e) => e.kind === 'line') as { p1: string; p2: string }[];
  const pos = new Float32Array(lines.length * 6);
  const geo = new BufferGeometry();
  geo.setAttribute('position', new BufferAttribute(pos, 3));
  three.add(new LineSegments(geo, new LineBasicMaterial({ color: 0x4fb3ff })));
  const gl = r.getContext();
  const start = cur.points.find((p) => p.id === last)!;
  const from: V2 = [start.x, start.y];
  const ms: number[] = [];
  for (let i = 1; i <= moves; i++) {
    const p: V2 = [from[0] + 0.05 * i, from[1]];
    const t0 = performance.now();
    const moved = { ...cur, points: cur.points.map((q) => (q.id === last ? { ...q, x: p[0], y: p[1] } : q)) };
    const res = solve(moved, new Set([last]));
    if (res.ok) cur = res.sketch;
    const at = new Map(cur.points.map((q) => [q.id, q]));
    lines.forEach((l, k) => {
      const a = at.get(l.p1)!;
      const b = at.get(l.p2)!;
      pos.set([a.x, a.y, 0, b.x, b.y, 0], k * 6);
    });
    geo.attributes.position.needsUpdate = true;
    r.render(three, cam);
    gl.finish();
    ms.push(performance.now() - t0);
  }
  r.dispose();
  r.domElement.remove();
  if (scene) scene.renderer.domElement.style.display = 'block';
  return stats(ms);
}

/** Where a move's time goes: copying the sketch, naming dimensions, the solve, the curves, the scene's redraw. */
function parts(cells: number, reps: number) {
  const { sk, last } = ladder(cells);
  const cur = solve(sk).sketch;
  const t: Record<string, number[]> = { clone: [], dims: [], solve: [], geom: [], scene: [] };
  const plane = {
    origin: [0, 0, 0] as [number, number, number],
    xDir: [1, 0, 0] as [number, number, number],
    normal: [0, 0, 1] as [number, number, number],
  };
  scene ??= new Scene(host);
  for (let i = 0; i < reps; i++) {
    let a = performance.now();
    const c = structuredClone(cur);
    t.clone.push(performance.now() - a);
    a = performance.now();
    const named = prepareDims(c, false).sketch;
    t.dims.push(performance.now() - a);
    a = performance.now();
    const r = solve(named, new Set([last]));
    t.solve.push(performance.now() - a);
    a = performance.now();
    const geom = sketchGeom(r.sketch);
    t.geom.push(performance.now() - a);
    a = performance.now();
    scene.setSketches([
      {
        f: { id: 'b', name: 'b', type: 'sketch', plane, sketch: r.sketch, geom, regions: [] },
        showRegions: false,
        selRegions: [],
      },
    ]);
    (scene as unknown as { draw(): void }).draw();
    scene.renderer.getContext().finish();
    t.scene.push(performance.now() - a);
  }
  return Object.fromEntries(Object.entries(t).map(([k, v]) => [k, stats(v).median]));
}

(globalThis as unknown as { bench: unknown }).bench = { editor, direct, parts };
document.title = 'ready';
