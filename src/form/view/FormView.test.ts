// @vitest-environment jsdom
// What the form view hands the graphics, without WebGL: the cage's edges as one plain draw per look, the
// accepted primitive's preview drawn from the buffers already made for it, and looks made once for the view's life.
import { BufferGeometry, Group, Mesh, Scene as ThreeScene, type Material, type Object3D, type Points } from 'three';
import type { LineMaterial } from 'three/addons/lines/LineMaterial.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LineMaterials } from '../../viewport/fatLines';
import type { Scene } from '../../viewport/Scene';
import { ek } from '../cage';
import { formActions as A, initialForm, useForm } from '../store';
import { FormView } from './FormView';

function fakeScene() {
  const lines = new LineMaterials();
  return {
    scene: new ThreeScene(),
    editG: new Group(),
    host: document.createElement('div'),
    camera: { fitBox: vi.fn(), worldPerPixel: () => 1 },
    lineMat: lines.make.bind(lines),
    fatLines: lines.fatLines.bind(lines),
    request: vi.fn(),
    warmPrograms: vi.fn<(samples: Object3D[]) => void>(),
  };
}

const body = (s: ReturnType<typeof fakeScene>) => s.scene.getObjectByName('form-body')!;
const drawn = (root: Object3D) => {
  const out: Mesh[] = [];
  // the dots are points, drawn as a mesh is
  root.traverse((o) => ((o as Mesh).isMesh || (o as Points).isPoints) && out.push(o as Mesh));
  return out;
};
const lineMeshes = (root: Object3D) => drawn(root).filter((m) => (m.material as LineMaterial).isLineMaterial);
const bodyMesh = (root: Object3D) => drawn(root).find((m) => (m.material as Material).type === 'MeshStandardMaterial');
const placedMesh = (root: Object3D) =>
  drawn(root).find(
    (m) => (m.material as Material).type === 'MeshBasicMaterial' && (m.material as Material).opacity === 0.55,
  );

let view: FormView | null = null;
let scene: ReturnType<typeof fakeScene>;

beforeEach(() => {
  // jsdom draws no 2D canvas: the dots' sprite is drawn into a stand-in
  const pen = { beginPath: vi.fn(), arc: vi.fn(), fill: vi.fn(), stroke: vi.fn() };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(pen as unknown as RenderingContext);
  useForm.setState(initialForm());
  A.start();
  scene = fakeScene();
  view = new FormView(scene as unknown as Scene);
});
afterEach(() => {
  view?.dispose();
  view = null;
  useForm.setState(initialForm());
  vi.restoreAllMocks();
});

describe('FormView', () => {
  it('draws every cage edge in one plain draw per look, not one instance per edge', () => {
    A.setTool({ params: { kind: 'box', size: [40, 40, 40], faces: [3, 3, 3], caps: true } });
    A.okTool();
    const cage = useForm.getState().cage;
    const edges = new Set(cage.faces.flatMap((f) => f.map((a, i) => ek(a, f[(i + 1) % f.length]))));
    const lines = lineMeshes(body(scene));
    // the cage's edges, and the same edges faintly through the body
    expect(lines.length).toBe(2);
    expect(lines.map((l) => (l.material as LineMaterial).depthTest)).toEqual([true, false]);
    expect(lines[1].geometry).toBe(lines[0].geometry);
    const g = lines[0].geometry as BufferGeometry & { isInstancedBufferGeometry?: boolean };
    expect(g.isInstancedBufferGeometry).toBeFalsy();
    expect(g.index!.count).toBe(18 * edges.size);
    // each segment's first corner carries its two ends: together, every edge of the cage once
    const start = g.attributes.instanceStart.array;
    const end = g.attributes.instanceEnd.array;
    const key = (a: ArrayLike<number>, i: number) => [a[i], a[i + 1], a[i + 2]].join(' ');
    const byPoint = new Map(cage.verts.map((p, i) => [p.map((x) => Math.fround(x)).join(' '), i]));
    const shown = new Set<string>();
    for (let v = 0; v < start.length / 3; v += 8)
      shown.add(ek(byPoint.get(key(start, 3 * v))!, byPoint.get(key(end, 3 * v))!));
    expect(shown).toEqual(edges);
  });

  it('shows the accepted primitive from the buffers its preview was drawn with, and frees them once not shown', () => {
    // above 3000 patches the placed box and the form show one preview
    A.setTool({ params: { kind: 'box', size: [40, 40, 40], faces: [8, 8, 8], caps: true } });
    const placed = placedMesh(body(scene))!.geometry;
    let freed = 0;
    placed.addEventListener('dispose', () => freed++);
    A.okTool();
    expect(bodyMesh(body(scene))!.geometry).toBe(placed);
    expect(freed).toBe(0);
    A.setDisplay('box');
    expect(bodyMesh(body(scene))!.geometry).not.toBe(placed);
    expect(freed).toBe(1);
  });

  it('makes each look once: redraws keep the materials, the view frees them at its end', () => {
    A.okTool();
    const looks = () => new Set(drawn(body(scene)).map((m) => m.material as Material));
    const first = looks();
    const smooth = bodyMesh(body(scene))!.material;
    A.select({ verts: [], edges: [], faces: [0] }, 'set');
    A.setDisplay('box');
    A.setDisplay('smooth');
    expect(bodyMesh(body(scene))!.material).toBe(smooth);
    expect(looks()).toEqual(first);
    // what the view asked to be compiled ahead holds a look of each program it draws: a material's kind, whether
    // it blends and the attributes of what it draws tell the programs apart here
    const program = (o: Mesh) =>
      `${(o.material as Material).type} ${(o.material as Material).transparent} ${Object.keys(o.geometry.attributes).sort()}`;
    const warmed = scene.warmPrograms.mock.calls.flat(2) as Mesh[];
    expect(warmed.map((o) => o.material)).toContain(smooth);
    expect(new Set(warmed.map(program))).toEqual(new Set([...drawn(body(scene)), ...warmed].map(program)));
    const freed = new Set<Material>();
    for (const m of first) m.addEventListener('dispose', () => freed.add(m));
    view!.dispose();
    view = null;
    // the line materials are the scene's, kept for its life
    expect([...freed]).toEqual([...first].filter((m) => !(m as LineMaterial).isLineMaterial));
  });
});
