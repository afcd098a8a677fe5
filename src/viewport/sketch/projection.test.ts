// Projecting the part's edges into a sketch: the circle test, the edge links, a face's boundary edges, and
// the Project Geometry tool on a picked edge, face and 3D-sketch segment, with what it lights in the 3D view.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { useStore } from '../../model/store';
import type { BodyMesh } from '../../kernel/meshBlob';
import type { Scene, ToolHoverItem } from '../Scene';
import { openEditor, type TestEditor } from './editorFixture';
import { circle3, edgeSource, faceEdges } from './projection';
import { MSG_EDGE_END_ON, MSG_NO_MODEL, registerProjectTool } from './projectTool';
import type { V3 } from '../../sketch/types';

let off: (() => void) | null = null;
beforeAll(() => {
  off = registerProjectTool();
});
afterAll(() => off?.());
let ed: TestEditor | null = null;
afterEach(() => ed?.close());

/** A closed circle of radius 10 about (30, 0, 5) standing upright (in the XZ plane), 24 segments. */
const upright = (): V3[] =>
  Array.from({ length: 25 }, (_, i) => {
    const t = (2 * Math.PI * i) / 24;
    return [30 + 10 * Math.cos(t), 0, 5 + 10 * Math.sin(t)];
  });

/** A 20 × 10 plate's top face at z 2 (two triangles, face 0), a side face (face 1), and their edges. */
function plate(): BodyMesh {
  const positions = new Float32Array([0, 0, 2, 20, 0, 2, 20, 10, 2, 0, 10, 2, 0, 0, 0, 20, 0, 0]);
  const edge = (...p: number[]) => new Float32Array(p);
  return {
    positions,
    normals: new Float32Array(positions.length),
    indices: new Uint32Array([0, 1, 2, 0, 2, 3, 0, 4, 5, 0, 5, 1]),
    triFace: new Uint32Array([0, 0, 1, 1]),
    faces: [],
    edges: [
      edge(0, 0, 2, 20, 0, 2),
      edge(20, 0, 2, 20, 10, 2),
      edge(20, 10, 2, 0, 10, 2),
      edge(0, 10, 2, 0, 0, 2),
      edge(0, 0, 0, 20, 0, 0),
    ],
  };
}

describe('edge geometry', () => {
  it('finds the circle of a round edge and not of a bent one', () => {
    const c = circle3(upright())!;
    expect(c.r).toBeCloseTo(10, 9);
    c.c.forEach((v, i) => expect(v).toBeCloseTo([30, 0, 5][i], 9));
    expect(Math.abs(c.n[1])).toBeCloseTo(1, 9);
    expect(
      circle3([
        [0, 0, 0],
        [1, 0, 0],
        [2, 1, 0],
        [3, 2, 0],
      ]),
    ).toBeNull();
  });

  it('links an edge by its point halfway along and its direction or normal', () => {
    expect(
      edgeSource(2, [
        [0, 0, 0],
        [4, 0, 0],
        [10, 0, 0],
      ]),
    ).toEqual({ el: 'edge', body: 2, p: [5, 0, 0], d: [1, 0, 0] });
    const round = edgeSource(0, upright());
    expect(Math.abs(round.d![1])).toBeCloseTo(1, 9);
  });

  it("takes the edges that lie on a face's triangles", () => {
    expect(faceEdges([plate()], 0, 0)).toEqual([0, 1, 2, 3]);
    expect(faceEdges([plate()], 0, 1)).toEqual([0, 4]);
  });
});

describe('the Project Geometry tool', () => {
  const open = (hit: object | null, s3: object | null = null) => {
    ed = openEditor('project');
    const scene = { pick: () => hit, pickSketch3d: () => s3, setToolHover: () => {} } as unknown as Scene;
    (ed.surface as unknown as { view: () => Scene }).view = () => scene;
    return ed;
  };
  const click = (e: TestEditor) => {
    e.core.move({ p: [0, 0], button: 0, client: { x: 5, y: 5 } });
    e.core.down({ p: [0, 0], button: 0, client: { x: 5, y: 5 } });
    e.core.up({ p: [0, 0], button: 0, client: { x: 5, y: 5 } }, true);
  };

  it('projects an upright circular edge as a line of its diameter and a centre point, both linked', () => {
    const e = open({ kind: 'edge', body: 0, index: 0 });
    useStore.setState({ meshes: [{ ...plate(), edges: [Float32Array.from(upright().flat())] }] });
    click(e);
    const sk = e.sketch();
    const line = sk.entities.find((x) => x.kind === 'line') as { p1: string; p2: string; srcM?: object };
    const at = (id: string) => sk.points.find((p) => p.id === id)!;
    expect(Math.abs(at(line.p1).x - at(line.p2).x)).toBeCloseTo(20, 6);
    expect(line.srcM).toMatchObject({ el: 'edge', body: 0 });
    const centre = sk.entities.find((x) => x.kind === 'point') as { p: string; srcM?: { at?: string } };
    expect(at(centre.p)).toMatchObject({ x: 30, y: 0, fixed: true });
    expect(centre.srcM?.at).toBe('center');
  });

  it('previews what a click brings in as a dashed yellow outline', () => {
    const e = open({ kind: 'face', body: 0, index: 0 });
    useStore.setState({ meshes: [plate()] });
    const lines = e.core.tool.preview!({ p: [0, 0], raw: [0, 0], snap: null, client: { x: 5, y: 5 } }).lines!;
    expect(lines).toHaveLength(4);
    expect(lines[0]).toMatchObject({
      color: 0xf5c542,
      width: 2.2,
      dashed: true,
      pts: [
        [0, 0],
        [20, 0],
      ],
    });
    expect(e.core.tool.preview!({ p: [0, 0], raw: [0, 0], snap: null })).toEqual({});
  });

  it('projects all boundary edges of a face in one step', () => {
    const e = open({ kind: 'face', body: 0, index: 0 });
    useStore.setState({ meshes: [plate()] });
    const past = useStore.getState().skPast.length;
    click(e);
    const lines = e.sketch().entities.filter((x) => x.kind === 'line');
    expect(lines).toHaveLength(4);
    expect(lines.every((l) => 'srcM' in l && l.srcM)).toBe(true);
    // the corner on the origin reuses the origin
    expect(e.sketch().points.filter((p) => p.fixed)).toHaveLength(4);
    expect(useStore.getState().skPast.length).toBe(past + 1);
  });

  it('projects a 3D-sketch segment linked to it, and says why nothing came', () => {
    const e = open(null, { sketch: 'k1', seg: 0, vertex: null, point: [0, 0, 0] });
    useStore.setState({
      features: [
        ...useStore.getState().features,
        {
          id: 'k1',
          name: '3D Sketch1',
          type: 'sketch3d',
          points: [
            [5, 5, 9],
            [25, 5, 1],
            [25, 5, 30],
          ],
        },
      ],
    });
    click(e);
    expect(e.sketch().entities.find((x) => x.kind === 'line')).toMatchObject({ src3: { sketch: 'k1', seg: 0 } });
    const none = open(null);
    click(none);
    expect(useStore.getState().message?.text).toBe(MSG_NO_MODEL);
    const endOn = open({ kind: 'edge', body: 0, index: 0 });
    useStore.setState({ meshes: [{ ...plate(), edges: [new Float32Array([3, 3, 0, 3, 3, 9])] }] });
    click(endOn);
    expect(useStore.getState().message?.text).toBe(MSG_EDGE_END_ON);
  });
});

describe('what Project Geometry lights in the 3D view', () => {
  const path = {
    id: 'k1',
    name: '3D Sketch1',
    type: 'sketch3d' as const,
    points: [
      [5, 5, 9],
      [25, 5, 1],
    ] as V3[],
  };
  /** The editor on the project tool over a scene whose picks answer `hit` and `s3`; `lit` is what it shows. */
  const open = (hit: object | null, s3: object | null) => {
    const e = openEditor('project');
    ed = e;
    const view = { lit: null as ToolHoverItem | null };
    const scene = {
      pick: () => hit,
      pickSketch3d: () => s3,
      setToolHover: (item: ToolHoverItem | null) => {
        view.lit = item;
      },
    } as unknown as Scene;
    (e.surface as unknown as { view: () => Scene }).view = () => scene;
    useStore.setState({ meshes: [plate()], features: [...useStore.getState().features, path] });
    const over = () => e.core.move({ p: [0, 0], button: 0, client: { x: 5, y: 5 } });
    return { e, view, over };
  };

  it.each([
    ['a model edge', { kind: 'edge', body: 0, index: 2 }, null, { kind: 'edge', body: 0, index: 2 }, 1],
    ['a face', { kind: 'face', body: 0, index: 0 }, null, { kind: 'face', body: 0, index: 0 }, 4],
    [
      'a 3D-sketch segment, before the face behind it',
      { kind: 'face', body: 0, index: 0 },
      { sketch: 'k1', seg: 0, vertex: null, point: [5, 5, 9] },
      { kind: 'segment', a: [5, 5, 9], b: [25, 5, 1] },
      1,
    ],
    [
      'a 3D-sketch point',
      null,
      { sketch: 'k1', seg: 0, vertex: 1, point: [25, 5, 1] },
      { kind: 'vertex', p: [25, 5, 1] },
      2,
    ],
    ['nothing', null, null, null, 0],
  ])('over %s the view lights what a click takes, with its outline in the sketch', (_, hit, s3, lit, lines) => {
    const { e, view, over } = open(hit, s3);
    over();
    expect(view.lit).toEqual(lit);
    expect(e.core.tool.preview!(e.core.current()).lines ?? []).toHaveLength(lines);
  });

  it.each([
    ['the pointer leaves the view', (e: TestEditor) => e.core.leave()],
    ['Escape ends the tool', (e: TestEditor) => e.core.escape()],
    ['another tool is chosen', (e: TestEditor) => e.tool('line')],
    ['the sketch closes', (e: TestEditor) => e.close()],
  ])('the lit edge and its outline go when %s', (_, end) => {
    const { e, view, over } = open({ kind: 'edge', body: 0, index: 1 }, null);
    over();
    expect(view.lit).toEqual({ kind: 'edge', body: 0, index: 1 });
    const tool = e.core.tool;
    end(e);
    expect(view.lit).toBeNull();
    expect(tool.preview!(e.core.current())).toEqual({});
  });

  it('comes back when the pointer returns, and a click there projects the lit edge', () => {
    const { e, view, over } = open({ kind: 'edge', body: 0, index: 1 }, null);
    over();
    e.core.leave();
    over();
    expect(view.lit).toEqual({ kind: 'edge', body: 0, index: 1 });
    e.core.down({ p: [0, 0], button: 0, client: { x: 5, y: 5 } });
    e.core.up({ p: [0, 0], button: 0, client: { x: 5, y: 5 } }, true);
    const line = e.sketch().entities.find((x) => x.kind === 'line');
    expect(line).toMatchObject({ srcM: { el: 'edge', body: 0, p: [20, 5, 2] } });
  });
});
