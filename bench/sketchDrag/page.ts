// The sketch drag benchmark's page: a ladder sketch of about 1,000 constraints open in the real sketch editor
// on the scene, its last point dragged by pointer events (solve in the part store, the editor's drawing, the
// scene's render) per move; beside it the direct program: the solver called on the moved sketch and a bare
// three.js line set redrawn.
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
import { solve } from '../../src/sketch/solver';
import type { SketchData, V2 } from '../../src/sketch/types';
import { Scene } from '../../src/viewport/Scene';
import { SketchEditor } from '../../src/viewport/sketch/SketchEditor';
import { registerCreationTools } from '../../src/viewport/sketch/create';
import { registerEditTools } from '../../src/viewport/sketch/editTools';

const host = document.getElementById('host')!;

/**
 * A row of cells joined side by side, square to the axes, their widths left free: 3 constraints a cell; with
 * `measured` each bottom rung also carries a driven dimension (lines and a label each, no constraint).
 */
function ladder(cells: number, measured = false): { sk: SketchData; last: string } {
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
    const rung = b.line(bot[i - 1], bot[i]);
    b.con('horizontal', [rung]);
    if (measured) b.con('distance', [rung], { value: 10, driven: true });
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
    /** Moves over one frame (16 ms). */
    over: ms.filter((t) => t > 16).length,
  };
};

let scene: Scene | null = null;

const plane = {
  origin: [0, 0, 0] as [number, number, number],
  xDir: [1, 0, 0] as [number, number, number],
  normal: [0, 0, 1] as [number, number, number],
};

/** The editor's private drawing step (in its drawing of the open sketch), called here to time it. */
interface EditorInside {
  drawn: { draw(): void };
}
interface SceneInside {
  draw(): void;
}

/** Opens the ladder in the real sketch editor on the scene, as the viewport does, drawn once. */
function openLadder(cells: number, measured: boolean) {
  registerCreationTools();
  registerEditTools();
  useStore.setState(initialState());
  useStore.getState().startSketch(plane);
  const { sk, last } = ladder(cells, measured);
  useStore.getState().setSketch(sk);
  useStore.getState().setSketchTool('select');
  scene ??= new Scene(host);
  const s = useStore.getState();
  const f = s.features.find((x) => x.id === s.editSketchId) as SketchFeature;
  const ed = new SketchEditor(scene, f, useStore);
  scene.camera.fitBox({ min: [0, -10, -1], max: [10 * cells, 20, 1] });
  (ed as unknown as EditorInside).drawn.draw();
  (scene as unknown as SceneInside).draw();
  return { ed, sk, last, s: scene };
}

/** A pointer event at a sketch point, as the view hands the editor. */
function pointer(ed: SketchEditor, type: string, p: V2, buttons: number): PointerEvent {
  const c = ed.clientOf(p);
  return new PointerEvent(type, { clientX: c.x, clientY: c.y, button: 0, buttons });
}

/**
 * The editor: presses the ladder's last top point and drags it across `moves` pointer positions. A move is
 * timed from the pointer event (the solve in the part store) through the editor's drawing of the open sketch,
 * the scene's render with the overlay placed and the GPU finished, to the page's layout of the overlay.
 */
function editor(cells: number, moves: number, measured = false) {
  const { ed, sk, last, s } = openLadder(cells, measured);
  const start = useStore.getState().sketch!.points.find((p) => p.id === last)!;
  const from: V2 = [start.x, start.y];
  const gl = s.renderer.getContext();
  const inside = (ed as unknown as EditorInside).drawn;
  const sceneDraw = s as unknown as SceneInside;
  ed.onMove(pointer(ed, 'pointermove', from, 0));
  ed.onDown(pointer(ed, 'pointerdown', from, 1));
  // the press (which selects the point) is drawn in its own frame before the first move comes
  inside.draw();
  sceneDraw.draw();
  gl.finish();
  const ms: number[] = [];
  const part: Record<string, number[]> = { pointer: [], draw: [], render: [], layout: [] };
  for (let i = 1; i <= moves; i++) {
    const p: V2 = [from[0] + 0.05 * i, from[1]];
    const ev = pointer(ed, 'pointermove', p, 1);
    const t0 = performance.now();
    ed.onMove(ev);
    const t1 = performance.now();
    inside.draw();
    const t2 = performance.now();
    sceneDraw.draw();
    gl.finish();
    const t3 = performance.now();
    void host.getBoundingClientRect();
    void host.offsetHeight;
    const t4 = performance.now();
    ms.push(t4 - t0);
    part.pointer.push(t1 - t0);
    part.draw.push(t2 - t1);
    part.render.push(t3 - t2);
    part.layout.push(t4 - t3);
  }
  ed.onUp(pointer(ed, 'pointerup', [from[0] + 0.05 * moves, from[1]], 0), false);
  const moved = useStore.getState().sketch!.points.find((p) => p.id === last)!;
  const ok = Math.abs(moved.x - (from[0] + 0.05 * moves)) < 1e-6;
  const dof = useStore.getState().dof;
  ed.dispose();
  return {
    ...stats(ms),
    parts: Object.fromEntries(Object.entries(part).map(([k, v]) => [k, stats(v).median])),
    ok,
    constraints: sk.constraints.length,
    dof,
  };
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

(globalThis as unknown as { bench: unknown }).bench = { editor, direct };
document.title = 'ready';
