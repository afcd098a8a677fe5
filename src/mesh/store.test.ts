// The mesh store: meshes added, changed and removed as undo steps within the history's limit, the part
// marked changed, and the meshes through the part file's bodies and back.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { encodeBase64 } from './codec';
import { meshOf, type Mesh } from './ops';
import { cube } from './ops/testMeshes';
import { DEFAULT_MESH_PARAMS, MESH_PAST_LIMIT, useMesh } from './store';

const M = () => useMesh.getState();
const atStart = useMesh.getState();

const tri = (x: number): Mesh => meshOf([x, 0, 0, x + 1, 0, 0, x, 1, 0], [0, 1, 2]);
const firstX = () => M().meshes.map((m) => m.mesh.positions[0]);

beforeEach(() => {
  resetStore();
  useMesh.setState({ ...atStart, params: { ...DEFAULT_MESH_PARAMS } }, true);
});
afterEach(() => useMesh.setState(atStart, true));

describe('mesh changes', () => {
  it('appends a new mesh under a new "m" id, selects it and marks the part changed', () => {
    useStore.setState({ dirty: false });
    const a = M().addMesh('a.stl', tri(0));
    const b = M().addMesh('b.stl', tri(1));
    expect(a).toMatch(/^m./);
    expect(b).not.toBe(a);
    expect(M().meshes.map((m) => [m.name, m.visible])).toEqual([
      ['a.stl', true],
      ['b.stl', true],
    ]);
    expect(M().selected).toBe(b);
    expect(useStore.getState().dirty).toBe(true);
  });

  it('undoes and redoes adding, changing and removing, and drops a selection that the undo took away', () => {
    const a = M().addMesh('a', tri(0));
    M().replaceMesh(a, tri(5));
    const b = M().addMesh('b', tri(9));
    M().removeMesh(a);
    expect(firstX()).toEqual([9]);
    expect(M().selected).toBeNull();
    M().undo();
    expect(firstX()).toEqual([5, 9]);
    M().undo();
    expect(firstX()).toEqual([5]);
    useMesh.setState({ selected: b });
    M().undo();
    expect(firstX()).toEqual([0]);
    M().redo();
    M().redo();
    expect(firstX()).toEqual([5, 9]);
    expect(M().future).toHaveLength(1);
    // a new change empties the redo list
    M().addMesh('c', tri(3));
    expect(M().future).toEqual([]);
  });

  it('keeps the hole count the reader gave for its mesh only: a changed mesh is counted anew, undo brings it back', () => {
    const id = M().addMesh('a', tri(0), { holes: 1 });
    M().setVisible(id, false);
    expect(M().meshes[0].holes).toBe(1);
    M().replaceMesh(id, cube());
    expect(M().meshes[0].holes).toBeUndefined();
    expect(M().meshes[0].visible).toBe(false);
    M().undo();
    expect(M().meshes[0].holes).toBe(1);
  });

  it(`keeps the last ${MESH_PAST_LIMIT} steps`, () => {
    const id = M().addMesh('a', tri(0));
    for (let i = 1; i <= MESH_PAST_LIMIT + 5; i++) M().replaceMesh(id, tri(i));
    expect(M().past).toHaveLength(MESH_PAST_LIMIT);
    while (M().past.length) M().undo();
    expect(firstX()).toEqual([5]);
  });

  it.each<[string, () => void]>([
    ['replacing a mesh that is not there', () => M().replaceMesh('m-none', tri(1))],
    ['removing a mesh that is not there', () => M().removeMesh('m-none')],
  ])('records nothing for %s', (_what, act) => {
    M().addMesh('a', tri(0));
    const before = M().meshes;
    act();
    expect(M().meshes).toBe(before);
    expect(M().past).toHaveLength(1);
  });
});

describe('meshes in the part file', () => {
  it('comes back from its saved bodies as it was, colours and hidden meshes too, none selected', () => {
    const coloured: Mesh = { ...cube(), colors: new Float32Array(24).map((_, i) => (i % 3) / 4) };
    const a = M().addMesh('scan.stl', cube());
    M().addMesh('model.glb', coloured);
    M().setVisible(a, false);
    const saved = JSON.parse(JSON.stringify(M().serializeMeshes()));
    expect(saved[0].colors).toBeUndefined();
    const before = M().meshes;
    M().loadMeshes([]);
    expect(M().meshes).toEqual([]);
    M().loadMeshes(saved);
    expect(M().selected).toBeNull();
    expect(M().past).toEqual([]);
    expect(M().meshes.map((m) => [m.id, m.name, m.visible])).toEqual(before.map((m) => [m.id, m.name, m.visible]));
    M().meshes.forEach((m, i) => {
      expect([...m.mesh.positions]).toEqual([...before[i].mesh.positions]);
      expect([...m.mesh.indices]).toEqual([...before[i].mesh.indices]);
      expect(m.mesh.colors && [...m.mesh.colors]).toEqual(before[i].mesh.colors && [...before[i].mesh.colors]);
    });
  });

  const words = (values: number[], kind: 'f' | 'u') =>
    encodeBase64(new Uint8Array((kind === 'f' ? Float32Array.from(values) : Uint32Array.from(values)).buffer));
  const body = (patch: Record<string, unknown>) => ({
    id: 'm1',
    name: 'bad',
    visible: true,
    positions: words([0, 0, 0, 1, 0, 0, 0, 1, 0], 'f'),
    indices: words([0, 1, 2], 'u'),
    ...patch,
  });

  it.each<[string, unknown, RegExp]>([
    [
      'an index past the vertices',
      [body({ indices: words([0, 1, 3], 'u') })],
      /index 3 is not below the vertex count 3/,
    ],
    [
      'a position list of part of a vertex',
      [body({ positions: words([0, 0, 0, 1], 'f') })],
      /not a whole number of vertices/,
    ],
    ['indices of part of a triangle', [body({ indices: words([0, 1], 'u') })], /not a whole number of triangles/],
    ['text that is not Base64', [body({ positions: 'AAA*' })], /not Base64/],
    ['bytes that are not whole words', [body({ indices: encodeBase64(new Uint8Array(5)) })], /not a multiple of 4/],
    ['colours for fewer vertices', [body({ colors: words([1, 0, 0], 'f') })], /1 colours for 3 vertices/],
    ['a list that is not a list', { m1: 1 }, /meshes is not a list/],
  ])('refuses %s and keeps the meshes it had', (_what, list, text) => {
    M().addMesh('kept', tri(0));
    const before = M().meshes;
    expect(() => M().loadMeshes(list)).toThrow(text);
    expect(M().meshes).toBe(before);
  });
});
