// A 3D view's canvas and its WebGL context, made ahead of the view on its host, and the view's renderer on them.
import { ACESFilmicToneMapping, WebGLRenderer } from 'three';

/** The view's context attributes (three.js's defaults for the rest). */
const CONTEXT = {
  antialias: true,
  alpha: true,
  depth: true,
  stencil: false,
  premultipliedAlpha: true,
  powerPreference: 'high-performance',
  preserveDrawingBuffer: false,
} as const;

/** A 3D view's canvas with its WebGL context (null where the page offers none). */
export interface ViewCanvas {
  canvas: HTMLCanvasElement;
  gl: WebGL2RenderingContext | null;
}

/**
 * The canvas of a view on `host`, at the host's size, and its WebGL context. Making the context is a long
 * moment in software GL, and the graphics go on setting it up after it is handed over: the viewport makes it
 * in a task of its own and the view once the graphics are done, so neither waits on the other in one task.
 */
export function viewCanvas(host: HTMLElement): ViewCanvas {
  // the canvas has the host's size before its context is made: a later change of size makes the drawing
  // buffer anew, which software GL takes a tenth of a second over
  const canvas = document.createElement('canvas');
  const ratio = window.devicePixelRatio || 1;
  canvas.width = Math.floor(Math.max(1, host.clientWidth) * ratio);
  canvas.height = Math.floor(Math.max(1, host.clientHeight) * ratio);
  // without a context here, the renderer asks again and says why it cannot have one
  const gl = canvas.getContext('webgl2', CONTEXT) as WebGL2RenderingContext | null;
  return { canvas, gl };
}

/** The view's renderer on the canvas made for it: drawn by hand each frame, filling its host. */
export function viewRenderer(made: ViewCanvas): WebGLRenderer {
  const renderer = new WebGLRenderer({ canvas: made.canvas, context: made.gl ?? undefined, ...CONTEXT });
  renderer.setPixelRatio(window.devicePixelRatio || 1);
  renderer.setClearColor(0x000000, 0);
  renderer.autoClear = false;
  renderer.toneMapping = ACESFilmicToneMapping;
  renderer.toneMappingExposure = 1;
  renderer.domElement.style.display = 'block';
  renderer.domElement.style.width = '100%';
  renderer.domElement.style.height = '100%';
  return renderer;
}
