// Frames of a scene the graphics take seconds over (a scan of millions of triangles in software GL), drawn with the
// canvas see-through and a still of the last finished frame beneath it. The page hands a drawn frame to the screen
// by reading the canvas back, which waits until the graphics have finished it: a frame of seconds held the page's
// thread as long. A see-through canvas is not read back; it shows again once the graphics say the frame is done,
// and the page's thread never waits on them.

import type { Mesh, Object3D } from 'three';

/** From how many triangles in view a scene's frames are drawn behind the still. */
export const HEAVY_TRIANGLES = 1_000_000;

/** What the heavy frames need of their view. */
export interface HeavyView {
  canvas: HTMLCanvasElement;
  /** Resolves once the graphics have carried out every command given so far, never waiting on them. */
  done(): Promise<void>;
}

/** The triangles a mesh draws: none while its arrays are still on their way to the graphics. */
export function meshTriangles(mesh: Mesh): number {
  const g = mesh.geometry;
  if (!g || mesh.userData.staged) return 0;
  return (g.index?.count ?? g.getAttribute('position')?.count ?? 0) / 3;
}

/** The triangles a scene draws: those of its visible meshes. */
export function trianglesShown(root: Object3D): number {
  let n = 0;
  root.traverseVisible((o) => {
    if ((o as Mesh).isMesh) n += meshTriangles(o as Mesh);
  });
  return n;
}

/** One per view. */
export class HeavyFrames {
  private still: HTMLCanvasElement | null = null;
  private drawing = false;
  private stopped = false;

  constructor(private readonly view: HeavyView) {}

  /** A frame is being drawn behind the still: the view draws no other meanwhile. */
  get busy(): boolean {
    return this.drawing;
  }

  /**
   * Draws a frame of a scene of `triangles` with `draw`: at once as any frame, or, for a heavy scene, with the
   * canvas see-through until the graphics have finished it, its picture then kept as the still for the next.
   */
  frame(triangles: number, draw: () => void): void {
    if (triangles < HEAVY_TRIANGLES || this.stopped) {
      this.leave();
      draw();
      return;
    }
    const { canvas } = this.view;
    this.still ??= this.makeStill();
    canvas.style.opacity = '0';
    this.drawing = true;
    draw();
    void this.view.done().then(() => {
      this.drawing = false;
      if (this.stopped) return;
      // the drawing buffer is whole until the canvas is shown: the still takes the finished picture first
      const still = this.still;
      if (still) {
        if (still.width !== canvas.width || still.height !== canvas.height) {
          still.width = canvas.width;
          still.height = canvas.height;
        }
        const g = still.getContext('2d');
        g?.clearRect(0, 0, still.width, still.height);
        g?.drawImage(canvas, 0, 0);
      }
      canvas.style.opacity = '';
    });
  }

  /** Back to plain frames: the still goes. */
  private leave(): void {
    this.still?.remove();
    this.still = null;
    this.view.canvas.style.opacity = '';
  }

  private makeStill(): HTMLCanvasElement {
    const { canvas } = this.view;
    const still = canvas.ownerDocument.createElement('canvas');
    still.width = canvas.width;
    still.height = canvas.height;
    still.style.cssText = 'position:absolute;inset:0;width:100%;height:100%;pointer-events:none';
    // the canvas paints over the still, which lies beneath it
    canvas.style.position = 'relative';
    canvas.before(still);
    return still;
  }

  /** The view is disposed: nothing more is drawn behind the still, and it goes. */
  stop(): void {
    this.stopped = true;
    this.leave();
  }
}
