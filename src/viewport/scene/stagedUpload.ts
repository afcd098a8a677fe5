// Large meshes brought to the graphics over several frames: their shader made without waiting on it and their
// arrays copied a few megabytes at a time between frames, each mesh drawn once all of it is there. three.js gives
// a new mesh's program and whole arrays to the graphics in the frame that first draws it: for a scan of millions
// of triangles that held the page's thread for a second and more in one task.

import type { BufferGeometry, Camera, Mesh, Scene, WebGLRenderer } from 'three';
import { readLinks } from './programs';

/** A mesh whose arrays hold more bytes than this is staged (mark it with `stageMesh`). */
export const STAGED_BYTES = 8 << 20;
/** The bytes copied to the graphics in one go. */
export const PIECE_BYTES = 4 << 20;
/** The layer a mesh waits on while its program is made: no camera draws it. */
const WAITING_LAYER = 31;

type Stage = 'new' | 'program' | 'arrays';

/** Called once a staged mesh is drawn whole (or left to three.js after all), by mesh. */
const shownHooks = new WeakMap<Mesh, () => void>();

/** The bytes of a geometry's arrays. */
function bytesOf(g: BufferGeometry): number {
  let n = g.index?.array.byteLength ?? 0;
  for (const a of Object.values(g.attributes)) n += (a.array as ArrayBufferView | undefined)?.byteLength ?? 0;
  return n;
}

/**
 * Marks a mesh to be brought to the graphics over several frames when its arrays are large; `shown` is called
 * once it is drawn whole. Returns whether it is staged.
 */
export function stageMesh(mesh: Mesh, shown?: () => void): boolean {
  if (bytesOf(mesh.geometry) <= STAGED_BYTES) return false;
  mesh.userData.staged = 'new' satisfies Stage;
  if (shown) shownHooks.set(mesh, shown);
  return true;
}

/** Whether a mesh is on its way to the graphics and draws nothing yet. */
export function isStaged(mesh: Mesh): boolean {
  return !!mesh.userData.staged;
}

interface Piece {
  target: number;
  buffer: WebGLBuffer | null;
  data: ArrayBufferView;
  /** Bytes copied so far. */
  at: number;
  geometry: BufferGeometry;
}

/** One per view. */
export class StagedUploads {
  private readonly gl: WebGL2RenderingContext;
  /** Arrays whose buffer three.js is about to make: made empty, filled piece by piece. */
  private readonly coming = new WeakMap<ArrayBufferView, BufferGeometry>();
  /** Meshes whose arrays are being copied, with the arrays still to come. */
  private readonly owed = new Map<BufferGeometry, { mesh: Mesh; left: number }>();
  private queue: Piece[] = [];
  private pumping = false;
  private stopped = false;

  /**
   * `request` asks for a frame; `done` resolves once the graphics have carried out every command given so far,
   * never holding the page's thread meanwhile.
   */
  constructor(
    private readonly renderer: WebGLRenderer,
    private readonly request: () => void,
    private readonly done: () => Promise<void>,
  ) {
    const gl = renderer.getContext() as WebGL2RenderingContext;
    this.gl = gl;
    const whole = gl.bufferData.bind(gl) as (t: number, d: unknown, u: number, ...rest: number[]) => void;
    // three.js gives a buffer its whole array at once; a staged array's buffer is made to its length, empty
    gl.bufferData = ((target: number, data: unknown, usage: number, ...rest: number[]) => {
      const view = data as ArrayBufferView | null;
      const geometry = view && ArrayBuffer.isView(view) ? this.coming.get(view) : undefined;
      if (!geometry || rest.length) return whole(target, data, usage, ...rest);
      this.coming.delete(view!);
      whole(target, view!.byteLength, usage);
      const binding = target === gl.ELEMENT_ARRAY_BUFFER ? gl.ELEMENT_ARRAY_BUFFER_BINDING : gl.ARRAY_BUFFER_BINDING;
      this.queue.push({ target, buffer: gl.getParameter(binding) as WebGLBuffer | null, data: view!, at: 0, geometry });
      // the copy runs after this frame, never inside three.js's drawing
      void Promise.resolve().then(() => this.pump());
    }) as typeof gl.bufferData;
  }

  /** Before a frame of `root` seen by `camera`: starts on the meshes newly marked. */
  beforeDraw(root: Scene, camera: Camera): void {
    if (this.stopped) return;
    root.traverse((o) => {
      const mesh = o as Mesh;
      if (mesh.isMesh && mesh.userData.staged === 'new') this.start(mesh, root, camera);
    });
  }

  /**
   * Its program first, linked by the graphics while the page goes on (the page waits only for the graphics to
   * say they are done, so the first draw never waits on the link); only then its arrays, three.js asked to make
   * their buffers empty.
   */
  private start(mesh: Mesh, root: Scene, camera: Camera): void {
    mesh.userData.staged = 'program' satisfies Stage;
    const layers = mesh.layers.mask;
    mesh.layers.set(WAITING_LAYER);
    const g = mesh.geometry;
    this.owed.set(g, { mesh, left: -1 });
    g.addEventListener('dispose', () => this.forget(g));
    // a program that cannot be made ahead is made by the frame that draws the mesh, arrays and all
    const unstaged = () => {
      if (this.stopped || !this.owed.has(g)) return;
      mesh.layers.mask = layers;
      this.owed.delete(g);
      this.shown(mesh);
    };
    const made = Promise.resolve()
      .then(() => {
        this.renderer.compile(mesh, camera, root);
        return this.done();
      })
      .then(() => readLinks(this.renderer, [mesh]));
    void made.then(() => {
      if (this.stopped || !this.owed.has(g)) return;
      mesh.layers.mask = layers;
      const arrays = [g.index?.array, ...Object.values(g.attributes).map((a) => a.array)].filter(
        (a): a is NonNullable<typeof a> => !!a && ArrayBuffer.isView(a),
      );
      for (const a of arrays) this.coming.set(a as ArrayBufferView, g);
      this.owed.set(g, { mesh, left: arrays.length });
      mesh.userData.staged = 'arrays' satisfies Stage;
      // three.js makes the buffers in the frame that draws the mesh: that frame draws none of it
      mesh.onBeforeRender = (_r, _s, _c, geometry) => {
        if (mesh.userData.staged) geometry.drawRange.count = 0;
      };
      const count = g.drawRange.count;
      mesh.onAfterRender = (_r, _s, _c, geometry) => {
        geometry.drawRange.count = count;
      };
      this.request();
    }, unstaged);
  }

  /**
   * Copies the arrays under way a piece at a time, each once the graphics have finished the one before: a
   * copy given while the graphics are busy over a heavy frame would hold the page's thread until they are not.
   * No frame is drawn for a piece; what the view shows stays on the screen until the mesh is whole.
   */
  private async pump(): Promise<void> {
    if (this.pumping) return;
    this.pumping = true;
    try {
      // the frame that made the buffers comes first: a copy given behind it would wait for it
      await this.done();
      while (!this.stopped && this.queue.length) {
        this.copyPiece();
        this.settle();
        await this.done();
      }
    } finally {
      this.pumping = false;
    }
  }

  /** Copies at most a piece's bytes of the arrays under way into their buffers. */
  private copyPiece(): void {
    const { gl } = this;
    let budget = PIECE_BYTES;
    while (budget > 0 && this.queue.length) {
      const p = this.queue[0];
      const n = Math.min(budget, p.data.byteLength - p.at);
      const bytes = new Uint8Array(p.data.buffer, p.data.byteOffset + p.at, n);
      // an element buffer binds to the vertex array bound: none is while the copy runs, and three.js's are put back
      const vao = gl.getParameter(gl.VERTEX_ARRAY_BINDING) as WebGLVertexArrayObject | null;
      const arrayBuffer = gl.getParameter(gl.ARRAY_BUFFER_BINDING) as WebGLBuffer | null;
      gl.bindVertexArray(null);
      gl.bindBuffer(p.target, p.buffer);
      gl.bufferSubData(p.target, p.at, bytes);
      gl.bindBuffer(gl.ARRAY_BUFFER, arrayBuffer);
      gl.bindVertexArray(vao);
      p.at += n;
      budget -= n;
      if (p.at >= p.data.byteLength) {
        this.queue.shift();
        const owed = this.owed.get(p.geometry);
        if (owed) owed.left--;
      }
    }
  }

  /** Meshes whose arrays are all in are drawn from the next frame on. */
  private settle(): void {
    for (const [g, owed] of this.owed)
      if (owed.left === 0) {
        this.owed.delete(g);
        this.shown(owed.mesh);
      }
  }

  /** A mesh is drawn whole from the next frame on. */
  private shown(mesh: Mesh): void {
    delete mesh.userData.staged;
    const hook = shownHooks.get(mesh);
    shownHooks.delete(mesh);
    hook?.();
    this.request();
  }

  private forget(g: BufferGeometry): void {
    const owed = this.owed.get(g);
    if (owed) shownHooks.delete(owed.mesh);
    this.owed.delete(g);
    this.queue = this.queue.filter((p) => p.geometry !== g);
  }

  /** The view is disposed: nothing more is copied. */
  stop(): void {
    this.stopped = true;
    this.owed.clear();
    this.queue = [];
  }
}
