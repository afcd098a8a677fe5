// The main window's entry: mounts the interface and starts the boot sequence.
import { StrictMode } from 'react';
import type { Mesh } from 'three';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { boot, warmUpOnce } from './boot';
import { markAppReady } from './lib/ready';
import { hasKernel } from './kernel/api';
import { useStore } from './model/store';
import { liveView } from './environments/registry';
import { meshTriangles } from './viewport/scene/heavyFrames';
import './styles/app.css';

declare global {
  interface Window {
    __korvelStore?: typeof useStore;
    /** The client pixel of a point of the open sketch; null without one. */
    __korvelSketchPixel?: (x: number, y: number) => { x: number; y: number } | null;
    /** The kinds of the objects the 3D view draws as highlights. */
    __korvelHighlights?: () => string[];
    /** The client pixel of a model point in the 3D view; null without a view. */
    __korvelScenePixel?: (p: [number, number, number]) => { x: number; y: number } | null;
    /** The triangles of each mesh under the 3D view's object of that name; null without it. */
    __korvelSceneTriangles?: (name: string) => number[] | null;
    /** Resolves once the 3D view has drawn another frame. */
    __korvelNextFrame?: () => Promise<void>;
    /** Resolves once the 3D view has prepared what it does ahead of use (reflections, the studio's programs). */
    __korvelViewWarmed?: () => Promise<void>;
  }
}
// In the desktop program and the loopback host the part store can be reached from the browser's tools (and
// the browser tests and the desktop host's probe).
if (hasKernel()) {
  window.__korvelStore = useStore;
  window.__korvelSketchPixel = (x, y) => liveView('sketchEditor')?.clientOf([x, y]) ?? null;
  window.__korvelHighlights = () => liveView('scene')?.hlG.children.map((o) => o.type) ?? [];
  window.__korvelScenePixel = (p) => {
    const scene = liveView('scene');
    if (!scene) return null;
    const r = scene.host.getBoundingClientRect();
    const at = scene.camera.toScreen(p);
    return { x: r.left + at.x, y: r.top + at.y };
  };
  window.__korvelSceneTriangles = (name) => {
    const scene = liveView('scene');
    const group = scene?.scene.getObjectByName(name);
    if (!scene || !group) return null;
    const meshes: number[] = [];
    group.traverse((o) => {
      // a mesh whose arrays are still on their way to the graphics draws none of its triangles yet
      if ((o as Mesh).isMesh && (o as Mesh).geometry.index) meshes.push(meshTriangles(o as Mesh));
    });
    return meshes;
  };
  window.__korvelNextFrame = () => liveView('scene')?.nextFrame() ?? Promise.resolve();
  window.__korvelViewWarmed = () => liveView('scene')?.warmed() ?? Promise.resolve();
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
// what the first view does not need waits for the end of start-up; the kernel's warm-up too, and its outcome
// stands on the document for scripts (tests, benchmarks) to wait for
void boot().finally(() => {
  markAppReady();
  if (hasKernel()) void warmUpOnce().then((w) => (document.documentElement.dataset.kernelWarmUp = w));
});
