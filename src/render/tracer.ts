// three-gpu-pathtracer set up for the studio. Loaded on first use (the studio imports it dynamically), so the
// path tracer's code is fetched and parsed only once a render is to run.
import type { WebGLRenderer } from 'three';
import { WebGLPathTracer } from 'three-gpu-pathtracer';
import { FADE_MS, type Tracer } from './tracerKind';

export function makeGpuTracer(renderer: WebGLRenderer): Tracer {
  const t = new WebGLPathTracer(renderer);
  t.tiles.set(2, 2);
  t.filterGlossyFactor = 0.5;
  t.minSamples = 1;
  t.renderDelay = 0;
  t.fadeDuration = FADE_MS;
  t.dynamicLowRes = true;
  t.bounces = 6;
  return t;
}
