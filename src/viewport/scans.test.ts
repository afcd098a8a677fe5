// Scan meshes as the view draws them: a low-poly model shaded flat at its creases, colours and picks kept.
import { describe, expect, it, vi } from 'vitest';
import { Group, Mesh, Ray, Vector3, type BufferGeometry, type MeshStandardMaterial } from 'three';
import { creasedNormals, OFF_THREAD_TRIANGLES } from '../mesh/ops';
import { cube, wavySheet } from '../mesh/ops/testMeshes';
import { drawScans, isStandIn, rayScans, scanSamples, type ScanMesh } from './scans';
import { trianglesShown } from './scene/heavyFrames';
import { isStaged, STAGED_BYTES } from './scene/stagedUpload';
import { stagedView } from './scene/testUploads';

describe('drawScans', () => {
  it('shades a cube of 8 shared corners with the normals of its faces, colours and picked triangles kept', () => {
    const m = cube();
    const colors = new Float32Array(24).map((_, i) => (i % 3) / 2);
    const group = new Group();
    drawScans(group, [{ id: 'c', ...m, colors, selected: false, visible: true }]);
    const g = (group.children[0] as Mesh).geometry as BufferGeometry;
    const normal = g.getAttribute('normal');
    const index = g.getIndex()!;
    // every corner's normal is one of the six axis directions: no rounding across the edges
    for (let i = 0; i < index.count; i++) {
      const n = [normal.getX(index.getX(i)), normal.getY(index.getX(i)), normal.getZ(index.getX(i))];
      expect(n.map(Math.abs).sort()).toEqual([0, 0, 1]);
    }
    const color = g.getAttribute('color');
    expect(color.count).toBe(g.getAttribute('position').count);
    for (let v = 0; v < color.count; v++) expect(color.getY(v)).toBe(0.5);
    // the top face (y = 1) seen from above is its own triangles, numbered as in the mesh
    const hit = rayScans(group, new Ray(new Vector3(0.3, 5, 0.6), new Vector3(0, -1, 0)));
    expect(hit?.id).toBe('c');
    const tri = [...m.indices.subarray(hit!.tri * 3, hit!.tri * 3 + 3)];
    expect(tri.every((v) => m.positions[v * 3 + 1] === 1)).toBe(true);
  });

  it('gives each copied corner its own vertex colour and the sphere three.js would work out', () => {
    const m = cube();
    const positions = m.positions.map((v, i) => v * (i % 3 === 1 ? 3 : 1) + (i % 3 === 0 ? 2.5 : 0));
    // a colour a vertex, told apart: a copy that takes another vertex's colour shows
    const colors = new Float32Array(24).map((_, i) => Math.floor(i / 3) / 8 + (i % 3) / 64);
    const group = new Group();
    drawScans(group, [{ id: 'c', positions, indices: m.indices, colors, selected: false, visible: true }]);
    const g = (group.children[0] as Mesh).geometry as BufferGeometry;
    const drawn = g.getAttribute('position');
    const color = g.getAttribute('color');
    expect(drawn.count).toBeGreaterThan(8);
    for (let v = 0; v < drawn.count; v++) {
      const at = [drawn.getX(v), drawn.getY(v), drawn.getZ(v)];
      const source = [0, 1, 2, 3, 4, 5, 6, 7].find((s) => at.every((x, k) => positions[s * 3 + k] === x))!;
      expect([color.getX(v), color.getY(v), color.getZ(v)]).toEqual([...colors.subarray(source * 3, source * 3 + 3)]);
    }
    const three = g.clone();
    three.computeBoundingSphere();
    expect(g.boundingSphere!.equals(three.boundingSphere!)).toBe(true);
  });
  // working out a large scan's shading holds the page for seconds: it is drawn flat until it comes, then smooth
  it('draws a large scan flat from its own arrays until its shading comes, and smooth with it', () => {
    const m = wavySheet(Math.ceil(Math.sqrt(OFF_THREAD_TRIANGLES / 2)) + 1);
    expect(m.indices.length / 3).toBeGreaterThanOrEqual(OFF_THREAD_TRIANGLES);
    const group = new Group();
    drawScans(group, [{ id: 's', ...m, selected: false, visible: true }]);
    const flat = group.children[0] as Mesh;
    const g = flat.geometry as BufferGeometry;
    expect(g.getAttribute('normal')).toBeUndefined();
    expect(g.getAttribute('position').array).toBe(m.positions);
    expect(g.getIndex()!.array).toBe(m.indices);
    expect((flat.material as MeshStandardMaterial).flatShading).toBe(true);
    // a shading for other arrays is not this scan's
    const shaded = creasedNormals(m);
    drawScans(group, [
      {
        id: 's',
        ...m,
        shaded: { ...shaded, from: m.positions.slice(), of: m.indices },
        selected: false,
        visible: true,
      },
    ]);
    expect(((group.children[0] as Mesh).material as MeshStandardMaterial).flatShading).toBe(true);
    drawScans(group, [
      { id: 's', ...m, shaded: { ...shaded, from: m.positions, of: m.indices }, selected: false, visible: true },
    ]);
    const smooth = group.children[0] as Mesh;
    expect((smooth.material as MeshStandardMaterial).flatShading).toBe(false);
    expect((smooth.geometry as BufferGeometry).getAttribute('normal').array).toBe(shaded.normals);
    expect(g.boundingSphere!.equals((smooth.geometry as BufferGeometry).boundingSphere!)).toBe(true);
  });
});

describe('scanSamples', () => {
  // what three.js makes a program of: a sample that differs in any of it links a program no scan draws with
  const looks = (o: Mesh) => {
    const m = o.material as MeshStandardMaterial;
    const g = o.geometry as BufferGeometry;
    return [m.type, m.flatShading, m.side, m.vertexColors, !!g.getAttribute('normal'), !!g.getAttribute('color')];
  };

  it('are drawn as a scan without colours is, before its shading comes and after', () => {
    const m = wavySheet(Math.ceil(Math.sqrt(OFF_THREAD_TRIANGLES / 2)) + 1);
    const group = new Group();
    drawScans(group, [{ id: 's', ...m, selected: false, visible: true }]);
    const flat = group.children[0] as Mesh;
    drawScans(group, [{ id: 's', ...cube(), selected: true, visible: true }]);
    const smooth = group.children[0] as Mesh;
    expect(scanSamples().map(looks)).toEqual([looks(flat), looks(smooth)]);
  });
});

describe('a large scan drawn again', () => {
  // a sheet whose arrays are staged to the graphics
  const sheet = wavySheet(490);
  const bytes = sheet.positions.byteLength + sheet.indices.byteLength;
  const triangles = sheet.indices.length / 3;
  const scan = (over: Partial<ScanMesh> = {}): ScanMesh => ({
    id: 's',
    ...sheet,
    selected: false,
    visible: true,
    ...over,
  });
  /** The sheet lifted by `dy`: new arrays for the same scan, told apart by where a pick lands. */
  const lifted = (dy: number) => sheet.positions.map((v, i) => (i % 3 === 1 ? v + dy : v));
  const pickedHeight = (group: Group) =>
    rayScans(group, new Ray(new Vector3(50.3, 100, 50.7), new Vector3(0, -1, 0)))!.point[1];
  const meshes = (group: Group) => group.children as Mesh[];

  /** A view drawing the group, with every step of a mesh's staging let through until none is under way. */
  function view() {
    const s = stagedView();
    const group = new Group();
    s.root.add(group);
    const drawnWhole = async () => {
      const onScreen = trianglesShown(group);
      for (let i = 0; i < 20 && meshes(group).some(isStaged); i++) {
        s.uploads.beforeDraw(s.root, s.camera);
        await s.finish();
        // three.js makes the buffers of a mesh the first frame it draws it
        for (const m of meshes(group))
          if (isStaged(m) && m.userData.staged === 'arrays' && !m.userData.uploaded) {
            m.userData.uploaded = true;
            s.frame(m);
          }
        await s.finish();
        // what is on the screen of the scan never goes while its new mesh travels
        expect(trianglesShown(group)).toBe(meshes(group).some(isStaged) ? onScreen : triangles);
      }
      expect(meshes(group).some(isStaged)).toBe(false);
    };
    return { ...s, group, drawnWhole };
  }

  it('keeps its mesh and buffers when selected, and only the selection shows', async () => {
    expect(bytes).toBeGreaterThan(STAGED_BYTES);
    const v = view();
    drawScans(v.group, [scan()]);
    await v.drawnWhole();
    const [mesh] = meshes(v.group);
    const compiled = v.renderer.compile.mock.calls.length;
    drawScans(v.group, [scan({ selected: true })]);
    expect(meshes(v.group)).toEqual([mesh]);
    expect(isStaged(mesh)).toBe(false);
    expect((mesh.material as MeshStandardMaterial).emissive.getHex()).not.toBe(0);
    v.uploads.beforeDraw(v.root, v.camera);
    await v.finish();
    expect(v.renderer.compile.mock.calls.length).toBe(compiled);
    drawScans(v.group, [scan()]);
    expect(meshes(v.group)).toEqual([mesh]);
    expect((mesh.material as MeshStandardMaterial).emissive.getHex()).toBe(0);
  });

  it('never vanishes while restaged: its last mesh stays on the screen until the new one is all in', async () => {
    const v = view();
    drawScans(v.group, [scan()]);
    await v.drawnWhole();
    const [first] = meshes(v.group);
    const firstGone = vi.fn();
    first.geometry.addEventListener('dispose', firstGone);

    const up10 = lifted(10);
    drawScans(v.group, [scan({ positions: up10 })]);
    const second = meshes(v.group).find((m) => !isStandIn(m))!;
    expect(isStandIn(first)).toBe(true);
    expect(first.parent).toBe(v.group);
    expect(isStaged(second)).toBe(true);
    expect(trianglesShown(v.group)).toBe(triangles);
    // picks go to the scan as it is now, not to what stands in for it
    expect(pickedHeight(v.group)).toBeGreaterThan(6);
    // selected meanwhile: both kept, the stand-in shows the selection too
    drawScans(v.group, [scan({ positions: up10, selected: true })]);
    expect(new Set(meshes(v.group))).toEqual(new Set([first, second]));
    expect((first.material as MeshStandardMaterial).emissive.getHex()).not.toBe(0);
    v.uploads.beforeDraw(v.root, v.camera);
    await v.finish();

    // new arrays again before those are in: the mesh on its way goes, the one on the screen stays
    const secondGone = vi.fn();
    second.geometry.addEventListener('dispose', secondGone);
    drawScans(v.group, [scan({ positions: lifted(20), selected: true })]);
    expect(secondGone).toHaveBeenCalledOnce();
    expect(meshes(v.group)).toContain(first);
    expect(meshes(v.group)).toHaveLength(2);
    expect(pickedHeight(v.group)).toBeGreaterThan(16);

    await v.drawnWhole();
    expect(firstGone).toHaveBeenCalledOnce();
    expect(meshes(v.group)).toHaveLength(1);
    expect(isStandIn(meshes(v.group)[0])).toBe(false);
    expect(pickedHeight(v.group)).toBeGreaterThan(16);

    // hidden while restaged: nothing of it is left
    drawScans(v.group, [scan()]);
    expect(meshes(v.group)).toHaveLength(2);
    drawScans(v.group, [scan({ visible: false })]);
    expect(meshes(v.group)).toHaveLength(0);
    expect((v.group.userData.standIns as Map<string, Mesh>).size).toBe(0);
  });
});
