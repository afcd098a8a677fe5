// The main window's entry: mounts the interface and starts the boot sequence.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { boot } from './boot';
import { hasKernel } from './kernel/api';
import { useStore } from './model/store';
import { liveView } from './environments/registry';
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
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
void boot();
