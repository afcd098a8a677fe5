// The mesh environment's actions against the stores, with the core's dialogs and files played by fakes:
// import (and imports that are refused), the binary STL export read back and checked by admesh, the
// operations with their toasts and undo, sections and fits that make features, and Mesh to Solid's limits.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { grouped } from '../model/units';
import { resetStore } from '../model/store/storeFixture';
import type { Feature } from '../model/types';
import { decodeBase64 } from './codec';
import { holeCount, meshOf, meshStats, type Mesh } from './ops';
import { cube, cubeSoup, cubesOnAnEdge, sphere, tube } from './ops/testMeshes';
import { readStl } from './import/stl';
import { binaryStl, gltf } from './import/testFiles';
import { DEFAULT_MESH_PARAMS, useMesh } from './store';

const core = vi.hoisted(() => {
  const saveDialog = vi.fn(async (_opts: object): Promise<string | null> => null);
  return {
    hasKernel: vi.fn(() => true),
    openDialog: vi.fn(async (_opts: object): Promise<string | string[] | null> => null),
    saveDialog,
    // an export's dialog, before its own questions (none here: the desktop dialog asks, no tab has the file)
    bareSaveDialog: saveDialog,
    inDesktopWindow: () => true,
    fileIdentity: async (path: string) => path,
    loadBytes: vi.fn(async (_path: string): Promise<ArrayBuffer> => new ArrayBuffer(0)),
    saveBase64: vi.fn(async (_path: string, _data: string): Promise<void> => undefined),
  };
});
vi.mock('../kernel/api', () => core);

const { meshActions, SOLID_TRIANGLE_LIMIT } = await import('./actions');

const M = () => useMesh.getState();
const S = () => useStore.getState();
const atStart = useMesh.getState();
const dir = mkdtempSync(join(tmpdir(), 'korvel-mesh-'));

const message = () => S().message;
const select = (name: string, mesh: Mesh) => M().addMesh(name, mesh);
const selectedMesh = () => M().meshes.find((m) => m.id === M().selected)!.mesh;
const fileOf = (bytes: Uint8Array) => async () =>
  bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length) as ArrayBuffer;

beforeEach(() => {
  resetStore();
  useMesh.setState({ ...atStart, params: { ...DEFAULT_MESH_PARAMS } }, true);
  vi.clearAllMocks();
  core.hasKernel.mockReturnValue(true);
});
afterEach(() => useMesh.setState(atStart, true));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe('import', () => {
  it('adds a picked file under its name, repaired, with a toast of its triangles and holes, and fits the view', async () => {
    core.openDialog.mockResolvedValueOnce('C:\\scans\\cube.STL');
    core.loadBytes.mockImplementationOnce(fileOf(binaryStl(cubeSoup())));
    const view = S().viewRequest?.n ?? -1;
    await meshActions.importFile();
    expect(core.openDialog).toHaveBeenCalledWith({
      title: 'Import Mesh',
      filters: [
        {
          name: 'Mesh / scan / model',
          extensions: ['stl', 'STL', 'obj', 'OBJ', 'ply', 'PLY', 'glb', 'GLB', 'gltf', 'GLTF'],
        },
      ],
    });
    expect(core.loadBytes).toHaveBeenCalledWith('C:\\scans\\cube.STL');
    expect(M().meshes.map((m) => m.name)).toEqual(['cube.STL']);
    expect(meshStats(selectedMesh())).toEqual({ vertices: 8, triangles: 12 });
    expect(message()).toEqual({ text: 'cube.STL: 12 triangles, 0 hole(s)', level: 'info' });
    expect(S().viewRequest).toEqual({ name: 'fit', n: view + 1 });
    expect(M().busy).toBeNull();
    expect(S().dirty).toBe(true);
  });

  it.each<[string, string | string[] | null]>([
    ['a cancelled dialog', null],
    ['several files', ['a.stl', 'b.stl']],
  ])('does nothing for %s', async (_what, answer) => {
    core.openDialog.mockResolvedValueOnce(answer);
    await meshActions.importFile();
    expect(core.loadBytes).not.toHaveBeenCalled();
    expect(M().meshes).toEqual([]);
  });

  it.each<[string, string, () => Uint8Array, string]>([
    [
      'a broken STL',
      'short.stl',
      () => binaryStl(cube()).slice(0, 300),
      'Import failed: the file is cut short: 12 triangles need 684 bytes, it has 300',
    ],
    [
      'a glTF that names an outside file',
      'model.gltf',
      () => gltf([{ mesh: cube() }], 'model.bin'),
      'Import failed: the glTF file refers to the outside file "model.bin"',
    ],
    ['an unknown format', 'scan.3mf', () => binaryStl(cube()), 'Import failed: unsupported format .3mf'],
  ])('leaves the document as it was after %s, with the reason', async (_what, name, file, text) => {
    select('kept', cube());
    const before = { meshes: M().meshes, past: M().past, selected: M().selected };
    core.openDialog.mockResolvedValueOnce(`/scans/${name}`);
    core.loadBytes.mockImplementationOnce(fileOf(file()));
    await meshActions.importFile();
    expect(message()?.level).toBe('error');
    expect(message()?.text.startsWith(text)).toBe(true);
    expect({ meshes: M().meshes, past: M().past, selected: M().selected }).toEqual(before);
    expect(M().busy).toBeNull();
  });

  it('refuses a file over the size limit before reading it as a mesh', async () => {
    core.openDialog.mockResolvedValueOnce('/scans/huge.stl');
    core.loadBytes.mockResolvedValueOnce(new ArrayBuffer(257 * 1024 * 1024));
    await meshActions.importFile();
    expect(message()).toEqual({
      text: 'Import failed: the file is 257 MB - mesh imports take files up to 256 MB',
      level: 'error',
    });
    expect(M().meshes).toEqual([]);
  });
});

describe('binary STL export', () => {
  it('writes the selected mesh where the user says, and the file reads back as the same triangles', async () => {
    const path = join(dir, 'part.stl');
    core.saveDialog.mockResolvedValueOnce(path);
    core.saveBase64.mockImplementationOnce(async (to: string, data: string) => writeFileSync(to, decodeBase64(data)));
    select('part.scan.glb', cube());
    await meshActions.exportStl();
    expect(core.saveDialog).toHaveBeenCalledWith({
      title: 'Export STL',
      defaultPath: 'part.scan.stl',
      filters: [{ name: 'STL', extensions: ['stl'] }],
    });
    expect(message()?.text).toBe('STL saved');
    const bytes = new Uint8Array(readFileSync(path));
    expect(bytes.length).toBe(84 + 50 * 12);
    const back = await readStl(bytes, 100);
    const mesh = cube();
    const corners = [...mesh.indices].flatMap((v) => [...mesh.positions.slice(v * 3, v * 3 + 3)]);
    expect([...back.positions]).toEqual(corners);
  });

  const admesh = existsSync('/usr/bin/admesh') ? '/usr/bin/admesh' : null;
  it.skipIf(!admesh)(
    'writes a file admesh reads as one closed part with its normals right (skipped without admesh)',
    async () => {
      const path = join(dir, 'sphere.stl');
      core.saveDialog.mockResolvedValueOnce(path);
      core.saveBase64.mockImplementationOnce(async (to: string, data: string) => writeFileSync(to, decodeBase64(data)));
      select('sphere', sphere(10, 24, 12));
      await meshActions.exportStl();
      const report = execFileSync(admesh!, [path], { encoding: 'utf8' });
      const field = (label: string) => new RegExp(`${label}\\s*:\\s*(\\S+)`).exec(report)?.[1];
      expect(field('File type')).toBe('Binary');
      expect(report).toMatch(/Number of facets\s*:\s*528\s+528/);
      expect(report).toMatch(/Total disconnected facets\s*:\s*0\s+0/);
      expect(field('Number of parts')).toBe('1');
      expect([
        field('Degenerate facets'),
        field('Facets reversed'),
        field('Backwards edges'),
        field('Normals fixed'),
      ]).toEqual(['0', '0', '0', '0']);
      expect(Number(field('Volume'))).toBeGreaterThan(3000);
    },
  );

  it.each<[string, () => void, string | null]>([
    ['without the desktop core', () => core.hasKernel.mockReturnValue(false), 'Saving needs the desktop app'],
    ['when the dialog is cancelled', () => core.saveDialog.mockResolvedValueOnce(null), null],
  ])('writes nothing %s', async (_what, arrange, text) => {
    select('a', cube());
    arrange();
    await meshActions.exportStl();
    expect(core.saveBase64).not.toHaveBeenCalled();
    expect(message()?.text ?? null).toBe(text);
  });
});

describe('operations on the selected mesh', () => {
  it('repairs with a toast of what went, and one undo takes it back', async () => {
    const soup = cubeSoup();
    select('soup', soup);
    await meshActions.repair();
    expect(meshStats(selectedMesh())).toEqual({ vertices: 8, triangles: 12 });
    expect(message()?.text).toBe('Repaired: 0 bad/noise triangles removed, 0 hole(s) left');
    M().undo();
    expect(selectedMesh()).toBe(soup);
  });

  it('says which edges of three or more triangles it leaves, where parts touch', async () => {
    select('pair', cubesOnAnEdge());
    await meshActions.repair();
    expect(message()?.text).toBe(
      'Repaired: 0 bad/noise triangles removed, 1 edge(s) of three or more triangles left where parts touch, 0 hole(s) left',
    );
  });

  it('fills holes and says how many', async () => {
    select('tube', tube(12));
    await meshActions.fillHoles();
    expect(holeCount(selectedMesh())).toBe(0);
    expect(message()?.text).toBe('Filled 2 hole(s)');
  });

  it('reduces to the share of the parameters', async () => {
    select('ball', sphere(10, 40, 21));
    M().setParams({ reduce: 0.25 });
    await meshActions.decimate();
    const n = meshStats(selectedMesh()).triangles;
    expect(n).toBeLessThan(1600 * 0.3);
    expect(message()?.text).toBe(`Reduced to ${n} triangles`);
  });

  it('cuts along the plane of the parameters and refuses a cut that keeps nothing', async () => {
    select('ball', sphere(10, 16, 9));
    M().setParams({ axis: 'X', offset: 2, flip: true });
    await meshActions.planeCut();
    const p = selectedMesh().positions;
    expect(Math.max(...p.filter((_, i) => i % 3 === 0))).toBeCloseTo(2, 5);
    const kept = selectedMesh();
    M().setParams({ offset: -20 });
    await meshActions.planeCut();
    expect(selectedMesh()).toBe(kept);
    expect(message()?.level).toBe('error');
  });

  it('runs one long operation at a time', async () => {
    select('ball', sphere(10, 16, 9));
    const first = meshActions.smooth();
    await meshActions.repair();
    expect(message()).toEqual({ text: 'Smooth is still running - wait for it to finish', level: 'error' });
    await first;
    expect(M().past).toHaveLength(2);
  });

  it.each<[string, () => unknown]>([
    ['repair', () => meshActions.repair()],
    ['plane cut', () => meshActions.planeCut()],
    ['mesh to solid', () => meshActions.toSolid()],
    ['export', () => meshActions.exportStl()],
  ])('%s does nothing without a selected mesh', async (_what, act) => {
    M().addMesh('a', cube());
    useMesh.setState({ selected: null });
    const meshes = M().meshes;
    await act();
    expect(M().meshes).toBe(meshes);
    expect(S().features).toEqual([]);
  });
});

/** A flat n × n grid of unit squares at height y, facing up. */
function grid(n: number, y: number): Mesh {
  const positions: number[] = [];
  for (let j = 0; j <= n; j++) for (let i = 0; i <= n; i++) positions.push(i, y, j);
  const indices: number[] = [];
  for (let j = 0; j < n; j++) {
    for (let i = 0; i < n; i++) {
      const a = j * (n + 1) + i;
      indices.push(a, a + n + 1, a + 1, a + 1, a + n + 1, a + n + 2);
    }
  }
  return meshOf(positions, indices);
}

describe('features made from a scan', () => {
  const last = (): Feature => S().features[S().features.length - 1];

  it('turns a section through a closed scan into a sketch with one closed profile', async () => {
    select('ball', sphere(20, 48, 25));
    M().setParams({ axis: 'Y', offset: 3 });
    await meshActions.sectionToSketch();
    const f = last();
    expect(f.type === 'sketch' && f.name).toBe('ScanSection1');
    if (f.type !== 'sketch') return;
    expect(f.plane.origin).toEqual([0, 3, 0]);
    expect(f.regions).toHaveLength(1);
    expect(message()?.text).toMatch(
      /^Section sketch created: \d+ lines, 1 closed profile\(s\) - edit it like any sketch$/,
    );
    S().undo();
    expect(S().features).toEqual([]);
  });

  it('says so when the plane misses the scan', async () => {
    select('ball', sphere(20, 16, 9));
    M().setParams({ axis: 'Z', offset: 50 });
    await meshActions.sectionToSketch();
    expect(message()).toEqual({ text: 'The plane does not cut the mesh - change the offset', level: 'error' });
    expect(S().features).toEqual([]);
  });

  it('fits a work plane to the flat area clicked, and a work axis to a round one', () => {
    const id = select('plate', grid(4, 7));
    meshActions.fitPlane();
    expect(M().fit).toBe('plane');
    meshActions.fitAt(id, 5);
    expect(M().fit).toBeNull();
    const plane = last();
    expect(plane.type === 'workPlane' && plane.name).toBe('ScanPlane1');
    if (plane.type === 'workPlane') {
      expect(plane.plane.origin[1]).toBeCloseTo(7, 5);
      expect(Math.abs(plane.plane.normal[1])).toBeCloseTo(1, 6);
      expect(plane.base).toEqual(plane.plane);
      expect(plane.offset).toBe(0);
    }
    expect(message()?.text).toBe('Plane fitted to 32 triangles · flatness RMS 0.000 mm');

    const shaft = select('shaft', tube(48, 5, 30, 6));
    meshActions.fitCylinder();
    meshActions.fitAt(shaft, 10);
    const axis = last();
    expect(axis.type === 'workAxis' && axis.name).toBe('ScanAxis Ø10.00');
    if (axis.type === 'workAxis') expect(Math.abs(axis.dir[1])).toBeCloseTo(1, 6);
    expect(message()?.text).toMatch(/^Cylinder Ø10\.000 mm fitted to 48\d* triangles · RMS 0\.0\d\d mm$/);
  });

  it.each<[string, () => void, string | null]>([
    ['a triangle outside the mesh', () => meshActions.fitAt(M().selected!, 99), 'Pick a triangle on the scan'],
    [
      'a click without a fit waiting',
      () => (useMesh.setState({ fit: null }), meshActions.fitAt(M().selected!, 0)),
      null,
    ],
    [
      'a cylinder fit on a flat area',
      () => (meshActions.fitCylinder(), meshActions.fitAt(M().selected!, 0)),
      'Too few triangles in that area to fit a cylinder',
    ],
    [
      'a plane fit on a cube face of two triangles',
      () => meshActions.fitAt(M().selected!, 0),
      'Too few triangles in that area to fit a plane',
    ],
  ])('makes no feature for %s', (_what, act, text) => {
    select('cube', cube());
    meshActions.fitPlane();
    act();
    expect(S().features).toEqual([]);
    if (text) expect(message()).toEqual({ text, level: 'error' });
  });
});

it('says a coarse ball is not flat enough for a plane where it curves on past the clicked triangles', () => {
  select('ball', sphere(20, 16, 9));
  meshActions.fitPlane();
  meshActions.fitAt(M().selected!, 40);
  expect(S().features).toEqual([]);
  expect(message()).toEqual({ text: 'That area is not flat enough to fit a plane', level: 'error' });
});

// OpenCASCADE's sample scans (Debian's occt-misc): a head with edges of three triangles, a part wound both ways
const SAMPLES = '/usr/share/opencascade/data/stl';
describe.skipIf(!existsSync(`${SAMPLES}/head.stl`))('ordinary scans on their way to a solid', () => {
  it.each([
    ['head.stl', 0.5],
    ['video_part.stl', 1],
    ['video_part.stl', 0.5],
  ])(
    'brings %s through Repair, Fill Holes and Reduce to a share of %f to Mesh to Solid',
    async (name, reduce) => {
      core.openDialog.mockResolvedValueOnce(`${SAMPLES}/${name}`);
      core.loadBytes.mockImplementationOnce(fileOf(new Uint8Array(readFileSync(`${SAMPLES}/${name}`))));
      await meshActions.importFile();
      await meshActions.fillHoles();
      const first = message()!.text;
      expect(first).toMatch(/left open \(.*(non-manifold|wound against).*\) - use Repair, then Fill Holes again$/);
      await meshActions.repair();
      expect(message()!.text).toMatch(/(non-manifold edge\(s\) split|turned to agree with their neighbours)/);
      await meshActions.fillHoles();
      expect(message()!.text).toMatch(/^Filled [\d,]+ hole\(s\)$/);
      expect(holeCount(selectedMesh())).toBe(0);
      if (reduce < 1) {
        M().setParams({ reduce });
        await meshActions.decimate();
        expect(message()!.text).toBe(`Reduced to ${grouped(meshStats(selectedMesh()).triangles)} triangles`);
        expect(holeCount(selectedMesh())).toBe(0);
      }
      meshActions.toSolid();
      expect(message()).toEqual({ text: 'Mesh converted to a solid body (this can take a moment)', level: 'info' });
      expect(S().features.at(-1)?.type).toBe('meshSolid');
    },
    60_000,
  );

  it('Mesh to Solid after Repair says use Repair: motor.stl, whose parts touch, is refused with what is left to do', async () => {
    const name = 'motor.stl';
    core.openDialog.mockResolvedValueOnce(`${SAMPLES}/${name}`);
    core.loadBytes.mockImplementationOnce(fileOf(new Uint8Array(readFileSync(`${SAMPLES}/${name}`))));
    await meshActions.importFile();
    await meshActions.repair();
    expect(message()!.text).toMatch(
      /, 142 edge\(s\) of three or more triangles left where parts touch, 0 hole\(s\) left$/,
    );
    meshActions.toSolid();
    expect(message()).toEqual({
      text: 'The mesh has 142 edge(s) of three or more triangles, where 14 of its parts touch (the largest three of 5,148, 1,263 and 866 triangles) - move them apart or remove one',
      level: 'error',
    });
    expect(S().features).toEqual([]);
  }, 60_000);
});

describe('Mesh to Solid', () => {
  /** A closed sphere of exactly `n` triangles (n a multiple of 400), plus `extra` loose triangles. */
  const ball = (n: number, extra = 0): Mesh => {
    const closed = sphere(50, 400, n / 800 + 1);
    const loose = Array.from({ length: extra }, (_, i) => [0, 1, 2].map((k) => k + i * 3));
    const positions = [...closed.positions, ...loose.flatMap((_, i) => [200 + i, 0, 0, 201 + i, 0, 0, 200 + i, 1, 0])];
    const base = closed.positions.length / 3;
    return meshOf(positions, [...closed.indices, ...loose.flat().map((v) => v + base)]);
  };

  it('has a closed test mesh of exactly the limit', () => {
    expect(meshStats(ball(SOLID_TRIANGLE_LIMIT)).triangles).toBe(80_000);
    expect(holeCount(ball(SOLID_TRIANGLE_LIMIT))).toBe(0);
  });

  it('makes a Mesh to Solid feature of a closed mesh of exactly the limit', () => {
    const id = select('scan.stl', ball(SOLID_TRIANGLE_LIMIT));
    meshActions.toSolid();
    expect(S().features).toEqual([expect.objectContaining({ type: 'meshSolid', name: 'scan.stl solid', mesh: id })]);
    expect(message()?.text).toBe('Mesh converted to a solid body (this can take a moment)');
  });

  it.each<[string, () => Mesh, string]>([
    [
      'one triangle over the limit',
      () => ball(SOLID_TRIANGLE_LIMIT, 1),
      '80,001 triangles is too many for a solid - Reduce to below 80 000 first',
    ],
    ['an open mesh', () => tube(12), 'The mesh has holes - use Fill Holes first'],
    ['an empty mesh', () => meshOf([], []), 'The mesh has no triangles to make a solid of'],
    [
      'two closed cubes on one edge, which Repair leaves as they are',
      cubesOnAnEdge,
      'The mesh has 1 edge(s) of three or more triangles, where 2 of its parts touch (of 12 and 12 triangles) - move them apart or remove one',
    ],
  ])('refuses %s', (_what, mesh, text) => {
    select('scan', mesh());
    meshActions.toSolid();
    expect(message()).toEqual({ text, level: 'error' });
    expect(S().features).toEqual([]);
  });

  it('inserts at the end-of-part marker', () => {
    S().commit([
      { id: 'w1', name: 'Work', type: 'workPoint', point: [0, 0, 0] } as Feature,
      { id: 'w2', name: 'Work2', type: 'workPoint', point: [1, 0, 0] } as Feature,
    ]);
    useStore.setState({ marker: 1 });
    select('c', cube());
    meshActions.toSolid();
    expect(S().features.map((f) => f.type)).toEqual(['workPoint', 'meshSolid', 'workPoint']);
    expect(S().marker).toBe(2);
  });
});
