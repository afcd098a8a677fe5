// A stand-in for the graphics in tests of meshes staged to them: buffers kept byte for byte, links and the
// graphics' "done" let through by the test.
import { vi } from 'vitest';
import { PerspectiveCamera, Scene, type Mesh, type Object3D, type WebGLRenderer } from 'three';
import { StagedUploads } from './stagedUpload';

const ARRAY_BUFFER = 0x8892;
const ELEMENT_ARRAY_BUFFER = 0x8893;

/** A context that keeps each buffer's bytes and which buffer and vertex array are bound. */
export function fakeContext() {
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
    /** Bytes given to buffers whole. */
    whole: 0,
    /** Pieces copied into buffers, and their bytes. */
    pieces: 0,
    copied: 0,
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
      if (gl.vao !== null) throw new Error('an element buffer copied into a vertex array three.js holds');
      gl.pieces++;
      gl.copied += d.byteLength;
      bytes.get(bound.get(t)!)!.set(d, at);
    },
  };
  return { gl, bytes };
}

export type FakeContext = ReturnType<typeof fakeContext>['gl'];

/** What three.js does with a mesh's arrays in the first frame that draws it: a buffer each, given whole. */
export function threeUploads(gl: FakeContext, mesh: Mesh): Map<ArrayBufferView, object> {
  const buffers = new Map<ArrayBufferView, object>();
  const g = mesh.geometry;
  const arrays: [ArrayBufferView, number][] = Object.values(g.attributes).map((a) => [
    a.array as ArrayBufferView,
    ARRAY_BUFFER,
  ]);
  if (g.index) arrays.push([g.index.array, ELEMENT_ARRAY_BUFFER]);
  for (const [a, target] of arrays) {
    const b = {};
    buffers.set(a, b);
    gl.bindBuffer(target, b);
    gl.bufferData(target, a);
  }
  return buffers;
}

/** Lets pending promises and timers of zero run. */
export const settled = () => new Promise((ok) => setTimeout(ok));

/**
 * A view's staging over the fake context: `link()` ends the programs' links asked for so far, `finish()` has the
 * graphics say once they are done with all given so far.
 */
export function stagedView() {
  const { gl, bytes } = fakeContext();
  // each material compiled gets a program whose link is read once
  const links = new Map<object, ReturnType<typeof vi.fn>>();
  const compile = vi.fn((root: Object3D) =>
    root.traverse((o) => {
      const m = (o as Mesh).material as object | undefined;
      if (m && !links.has(m)) links.set(m, vi.fn());
    }),
  );
  const properties = {
    get: (m: object) => ({ currentProgram: links.has(m) ? { getUniforms: links.get(m) } : undefined }),
  };
  const renderer = { getContext: () => gl, compile, properties } as unknown as WebGLRenderer & {
    compile: typeof compile;
  };
  const waiting: (() => void)[] = [];
  const done = vi.fn(() => new Promise<void>((ok) => waiting.push(ok)));
  const request = vi.fn();
  const uploads = new StagedUploads(renderer, request, done);
  const root = new Scene();
  const camera = new PerspectiveCamera();
  const finish = async () => {
    await settled();
    for (const ok of waiting.splice(0)) ok();
    await settled();
  };
  /** A frame as the view draws it: staging first, then three.js's own upload of the meshes it first draws. */
  const frame = (...drawn: Mesh[]) => {
    uploads.beforeDraw(root, camera);
    const buffers = new Map<ArrayBufferView, object>();
    for (const mesh of drawn) {
      mesh.onBeforeRender(null!, null!, camera, mesh.geometry, null!, null!);
      const drawCount = mesh.geometry.drawRange.count;
      for (const [a, b] of threeUploads(gl, mesh)) buffers.set(a, b);
      mesh.onAfterRender(null!, null!, camera, mesh.geometry, null!, null!);
      mesh.userData.lastDrawCount = drawCount;
    }
    return buffers;
  };
  return { gl, bytes, renderer, links, uploads, root, camera, request, done, finish, frame };
}
