// What the studio uses of a path tracer (three-gpu-pathtracer's, or a stand-in in tests), and how it makes one.
import type { Camera, Scene, WebGLRenderer } from 'three';

export interface Tracer {
  readonly samples: number;
  /** True while its programs compile in the background (the raster preview shows meanwhile). */
  readonly isCompiling?: boolean;
  pausePathTracing: boolean;
  renderScale: number;
  setScene(scene: Scene, camera: Camera): unknown;
  updateCamera(): void;
  renderSample(): void;
  reset(): void;
  dispose(): void;
}

/** Makes the path tracer for a renderer: at once, or after its code has loaded. */
export interface TracerMaker {
  /** Why no path tracer can run on this renderer, found cheaply and at once; null when one can. */
  missing(renderer: WebGLRenderer): string | null;
  make(renderer: WebGLRenderer): Tracer | Promise<Tracer>;
}

/** How long a restarted picture fades in over the low-resolution one, ms. */
export const FADE_MS = 200;
