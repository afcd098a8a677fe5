// Large meshes staged to the graphics: program first, then their arrays a piece a frame, drawn once all are in.
import { describe, expect, it, vi } from 'vitest';
import { BufferAttribute, BufferGeometry, Mesh, PerspectiveCamera, Scene, type WebGLRenderer } from 'three';
import { meshTriangles } from './heavyFrames';
import { PIECE_BYTES, STAGED_BYTES, StagedUploads, stageMesh } from './stagedUpload';

const ARRAY_BUFFER = 0x8892;
const ELEMENT_ARRAY_BUFFER = 0x8893;

/** A context that keeps each buffer's bytes and which buffer and vertex array are bound. */
function fakeContext() {
  const bytes = new Map<object, Uint8Array>();
  const bound = new Map<number, object | null>([
    [ARRAY_BUFFER, null],
    [ELEMENT_ARRAY_BUFFER, null],
  ]);
  const gl = {
    ARRAY_BUFFER,
    ELEMENT_ARRAY_BUFFER,
    ARRAY_BUFFER_BINDING: 1,
    ELEMENT_ARRAY_BUFFER_BINDING: 2,
    VERTEX_ARRAY_BINDING: 3,
    vao: null as object | null,
    whole: 0,
    bindBuffer: (t: number, b: object | null) => bound.set(t, b),
    bindVertexArray: (v: object | null) => (gl.vao = v),
    getParameter: (p: number) =>
      p === 1 ? bound.get(ARRAY_BUFFER) : p === 2 ? bound.get(ELEMENT_ARRAY_BUFFER) : p === 3 ? gl.vao : null,
    bufferData: (t: number, d: number | ArrayBufferView) => {
      const b = bound.get(t)!;
      if (typeof d === 'number') bytes.set(b, new Uint8Array(d));
      else {
        gl.whole += d.byteLength;
        bytes.set(b, new Uint8Array(d.buffer, d.byteOffset, d.byteLength).slice());
      }
    },
    bufferSubData: (t: number, at: number, d: Uint8Array) => {
      expect(gl.vao).toBeNull();
      bytes.get(bound.get(t)!)!.set(d, at);
    },
  };
  return { gl, bytes };
}

/** What three.js does with a mesh's arrays in the first frame that draws it. */
function threeUploads(gl: ReturnType<typeof fakeContext>['gl'], mesh: Mesh): Map<ArrayBufferView, object> {
  const buffers = new Map<ArrayBufferView, object>();
  const g = mesh.geometry;
  for (const [a, target] of [
    [g.getAttribute('position').array, ARRAY_BUFFER],
    [g.index!.array, ELEMENT_ARRAY_BUFFER],
  ] as const) {
    const b = {};
    buffers.set(a, b);
    gl.bindBuffer(target, b);
    gl.bufferData(target, a);
  }
  return buffers;
}

function bigMesh(): Mesh {
  const g = new BufferGeometry();
  const positions = new Float32Array(STAGED_BYTES / 4 / 2).map((_, i) => i % 977);
  const indices = new Uint32Array(STAGED_BYTES / 4 / 2 + 3).map((_, i) => i % 1231);
  g.setAttribute('position', new BufferAttribute(positions, 3));
  g.setIndex(new BufferAttribute(indices, 1));
  return new Mesh(g);
}

function staged() {
  const { gl, bytes } = fakeContext();
  let compiled = () => {};
  const renderer = {
    getContext: () => gl,
    compileAsync: vi.fn(() => new Promise<void>((ok) => (compiled = ok))),
  } as unknown as WebGLRenderer;
  const request = vi.fn();
  const uploads = new StagedUploads(renderer, request);
  const root = new Scene();
  const camera = new PerspectiveCamera();
  return { gl, bytes, uploads, root, camera, request, renderer, compile: () => compiled() };
}

describe('StagedUploads', () => {
  it('brings a large mesh to the graphics a piece a frame and counts its triangles only once all of it is in', async () => {
    const s = staged();
    const mesh = bigMesh();
    stageMesh(mesh);
    s.root.add(mesh);
    const triangles = mesh.geometry.index!.count / 3;
    s.uploads.beforeDraw(s.root, s.camera);
    // while its program is made no camera draws it
    expect(mesh.layers.test(s.camera.layers)).toBe(false);
    expect(meshTriangles(mesh)).toBe(0);
    await vi.waitFor(() => expect(s.renderer.compileAsync).toHaveBeenCalledOnce());
    s.compile();
    await new Promise((ok) => setTimeout(ok));
    expect(mesh.layers.test(s.camera.layers)).toBe(true);
    // the frame that makes its buffers draws none of it, and the mesh's own range is back after
    const g = mesh.geometry;
    mesh.onBeforeRender(null!, null!, s.camera, g, null!, null!);
    expect(g.drawRange.count).toBe(0);
    const vao = {};
    s.gl.vao = vao;
    const buffers = threeUploads(s.gl, mesh);
    mesh.onAfterRender(null!, null!, s.camera, g, null!, null!);
    expect(g.drawRange.count).toBe(Infinity);
    expect(s.gl.whole).toBe(0);
    const total = g.index!.array.byteLength + g.getAttribute('position').array.byteLength;
    let frames = 0;
    while (meshTriangles(mesh) === 0) {
      s.request.mockClear();
      s.uploads.beforeDraw(s.root, s.camera);
      expect(s.request).toHaveBeenCalled();
      expect(s.gl.vao).toBe(vao);
      expect(++frames).toBeLessThan(100);
    }
    expect(frames).toBe(Math.ceil(total / PIECE_BYTES));
    expect(meshTriangles(mesh)).toBe(triangles);
    // each buffer holds its array byte for byte (compared whole: megabytes element by element take minutes)
    for (const [a, b] of buffers)
      expect(Buffer.from(s.bytes.get(b)!).equals(new Uint8Array(a.buffer, a.byteOffset, a.byteLength))).toBe(true);
    // nothing more is asked for once it is in
    s.request.mockClear();
    s.uploads.beforeDraw(s.root, s.camera);
    expect(s.request).not.toHaveBeenCalled();
    mesh.onBeforeRender(null!, null!, s.camera, g, null!, null!);
    expect(g.drawRange.count).toBe(Infinity);
  });

  it('leaves a small mesh to three.js and forgets a disposed one', async () => {
    const s = staged();
    const small = new Mesh(new BufferGeometry());
    small.geometry.setAttribute('position', new BufferAttribute(new Float32Array(9), 3));
    small.geometry.setIndex([0, 1, 2]);
    stageMesh(small);
    s.root.add(small);
    s.uploads.beforeDraw(s.root, s.camera);
    await new Promise((ok) => setTimeout(ok));
    expect(s.renderer.compileAsync).not.toHaveBeenCalled();
    expect(meshTriangles(small)).toBe(1);
    const b = {};
    s.gl.bindBuffer(ARRAY_BUFFER, b);
    s.gl.bufferData(ARRAY_BUFFER, small.geometry.getAttribute('position').array);
    expect(s.gl.whole).toBe(36);

    const big = bigMesh();
    stageMesh(big);
    s.root.add(big);
    s.uploads.beforeDraw(s.root, s.camera);
    await vi.waitFor(() => expect(s.renderer.compileAsync).toHaveBeenCalledOnce());
    s.compile();
    await new Promise((ok) => setTimeout(ok));
    threeUploads(s.gl, big);
    big.geometry.dispose();
    s.request.mockClear();
    s.uploads.beforeDraw(s.root, s.camera);
    expect(s.request).not.toHaveBeenCalled();
  });

  it('leaves a mesh whose program cannot be made ahead to three.js, drawn and counted', async () => {
    const s = staged();
    (s.renderer.compileAsync as ReturnType<typeof vi.fn>).mockImplementation(() => {
      throw new Error('no program');
    });
    const mesh = bigMesh();
    stageMesh(mesh);
    s.root.add(mesh);
    s.uploads.beforeDraw(s.root, s.camera);
    expect(meshTriangles(mesh)).toBe(0);
    await vi.waitFor(() => expect(meshTriangles(mesh)).toBe(mesh.geometry.index!.count / 3));
    expect(mesh.layers.test(s.camera.layers)).toBe(true);
    expect(s.request).toHaveBeenCalled();
  });
});
