// Large meshes staged to the graphics: program linked first, then their arrays a piece at a time between frames,
// drawn once all are in.
import { describe, expect, it, vi } from 'vitest';
import { BufferAttribute, BufferGeometry, Mesh } from 'three';
import { meshTriangles } from './heavyFrames';
import { isStaged, PIECE_BYTES, STAGED_BYTES, stageMesh } from './stagedUpload';
import { settled, stagedView } from './testUploads';

function bigMesh(): Mesh {
  const g = new BufferGeometry();
  const positions = new Float32Array(STAGED_BYTES / 4 / 2).map((_, i) => i % 977);
  const indices = new Uint32Array(STAGED_BYTES / 4 / 2 + 3).map((_, i) => i % 1231);
  g.setAttribute('position', new BufferAttribute(positions, 3));
  g.setIndex(new BufferAttribute(indices, 1));
  return new Mesh(g);
}

describe('StagedUploads', () => {
  it('links a large mesh first, then copies its arrays a piece each time the graphics are done, counted once all is in', async () => {
    const s = stagedView();
    const mesh = bigMesh();
    const shown = vi.fn();
    expect(stageMesh(mesh, shown)).toBe(true);
    s.root.add(mesh);
    const triangles = mesh.geometry.index!.count / 3;
    s.uploads.beforeDraw(s.root, s.camera);
    // while its program is linked no camera draws it
    expect(mesh.layers.test(s.camera.layers)).toBe(false);
    expect(meshTriangles(mesh)).toBe(0);
    await settled();
    expect(s.renderer.compile).toHaveBeenCalledOnce();
    // the page waits for the graphics to have linked it, never on the link itself, and reads the link's outcome
    // then, before any frame draws the mesh
    const link = s.links.get(mesh.material as object)!;
    expect(link).not.toHaveBeenCalled();
    expect(mesh.layers.test(s.camera.layers)).toBe(false);
    s.request.mockClear();
    await s.finish();
    expect(link).toHaveBeenCalledOnce();
    expect(mesh.layers.test(s.camera.layers)).toBe(true);
    expect(s.request).toHaveBeenCalledOnce();
    // the frame that makes its buffers draws none of it, and the mesh's own range is back after
    const vao = {};
    s.gl.vao = vao;
    const buffers = s.frame(mesh);
    expect(mesh.userData.lastDrawCount).toBe(0);
    expect(mesh.geometry.drawRange.count).toBe(Infinity);
    expect(s.gl.whole).toBe(0);
    const total = mesh.geometry.index!.array.byteLength + mesh.geometry.getAttribute('position').array.byteLength;
    // no frame is asked for a piece: the screen keeps what it shows until the mesh is whole
    s.request.mockClear();
    // the first piece goes once the graphics are done with that frame, each next one once they are done with the
    // piece before
    let rounds = 0;
    await settled();
    while (isStaged(mesh)) {
      expect(s.gl.copied).toBe(rounds * PIECE_BYTES);
      expect(meshTriangles(mesh)).toBe(0);
      await s.finish();
      expect(++rounds).toBeLessThan(100);
    }
    expect(s.gl.copied).toBe(total);
    expect(rounds).toBe(Math.ceil(total / PIECE_BYTES));
    expect(s.gl.vao).toBe(vao);
    expect(meshTriangles(mesh)).toBe(triangles);
    expect(shown).toHaveBeenCalledOnce();
    expect(s.request).toHaveBeenCalledOnce();
    // each buffer holds its array byte for byte (compared whole: megabytes element by element take minutes)
    for (const [a, b] of buffers)
      expect(Buffer.from(s.bytes.get(b)!).equals(new Uint8Array(a.buffer, a.byteOffset, a.byteLength))).toBe(true);
    // nothing more is asked for once it is in, and it draws whole
    s.request.mockClear();
    s.uploads.beforeDraw(s.root, s.camera);
    await s.finish();
    expect(s.request).not.toHaveBeenCalled();
    mesh.onBeforeRender(null!, null!, s.camera, mesh.geometry, null!, null!);
    expect(mesh.geometry.drawRange.count).toBe(Infinity);
  });

  it('leaves a small mesh to three.js, and forgets a disposed one without calling it shown', async () => {
    const s = stagedView();
    const small = new Mesh(new BufferGeometry());
    small.geometry.setAttribute('position', new BufferAttribute(new Float32Array(9), 3));
    small.geometry.setIndex([0, 1, 2]);
    expect(stageMesh(small)).toBe(false);
    s.root.add(small);
    s.frame(small);
    await s.finish();
    expect(s.renderer.compile).not.toHaveBeenCalled();
    expect(meshTriangles(small)).toBe(1);
    expect(s.gl.whole).toBe(36 + 6);

    const big = bigMesh();
    const shown = vi.fn();
    stageMesh(big, shown);
    s.root.add(big);
    s.uploads.beforeDraw(s.root, s.camera);
    await s.finish();
    s.frame(big);
    await s.finish();
    const pieces = s.gl.pieces;
    expect(pieces).toBeGreaterThan(0);
    big.geometry.dispose();
    s.request.mockClear();
    for (let i = 0; i < 5; i++) await s.finish();
    expect(s.gl.pieces).toBe(pieces);
    expect(s.request).not.toHaveBeenCalled();
    expect(shown).not.toHaveBeenCalled();
  });

  it('leaves a mesh whose program cannot be made ahead to three.js, drawn, counted and called shown', async () => {
    const s = stagedView();
    s.renderer.compile.mockImplementation(() => {
      throw new Error('no program');
    });
    const mesh = bigMesh();
    const shown = vi.fn();
    stageMesh(mesh, shown);
    s.root.add(mesh);
    s.uploads.beforeDraw(s.root, s.camera);
    expect(meshTriangles(mesh)).toBe(0);
    await vi.waitFor(() => expect(meshTriangles(mesh)).toBe(mesh.geometry.index!.count / 3));
    expect(mesh.layers.test(s.camera.layers)).toBe(true);
    expect(s.request).toHaveBeenCalled();
    expect(shown).toHaveBeenCalledOnce();
  });
});
