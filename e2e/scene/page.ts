// The scene's browser-test page: one `Scene` on a fixed-size host, driven from the test through `window.scenePage`.
import { parseRebuild } from '../../src/kernel/bundle';
import type { VisualStyle } from '../../src/model/store/state';
import type { V3 } from '../../src/model/types';
import { Scene, type HighlightItem, type PickFlags, type ToolHoverItem } from '../../src/viewport/Scene';

const host = document.getElementById('host')!;
const scene = new Scene(host);

const api = {
  /** Draws the bodies of a rebuild bundle served at url and frames them. */
  async load(url: string, style: VisualStyle = 'shadedEdges') {
    const result = parseRebuild(await (await fetch(url)).arrayBuffer());
    // the view's reflections come after its first frame: the pictures compared here are all taken with them
    await scene.warmed();
    scene.bodies.setBodies(result.meshes);
    scene.setViewSettings({ style, perspective: false, grid: false });
    scene.fitAll();
    await scene.nextFrame();
    return { bodies: result.meshes.length, box: scene.bodies.bounds() };
  },
  async style(style: VisualStyle) {
    scene.setViewSettings({ style, perspective: false, grid: false });
    await scene.nextFrame();
  },
  async view(name: string, dir?: V3) {
    scene.camera.setView(name, null, false, dir ?? null);
    scene.fitAll();
    await scene.nextFrame();
  },
  /** Host pixels of model points. */
  project: (pts: V3[]) => pts.map((p) => scene.toScreen(p)),
  pick: (x: number, y: number, flags: PickFlags) => scene.pick(x, y, flags),
  async highlight(items: HighlightItem[]) {
    scene.bodies.highlight(items, null);
    await scene.nextFrame();
  },
  async toolHover(item: ToolHoverItem | null) {
    scene.setToolHover(item);
    await scene.nextFrame();
  },
  /** The kinds of the objects in the highlight group. */
  highlights: () => scene.hlG.children.map((o) => o.type),
  cubePick: (x: number, y: number) => scene.camera.cubePick(x, y),
  async orbit(dx: number, dy: number) {
    scene.camera.orbitBy(dx, dy);
    await scene.nextFrame();
  },
  /** The unit direction from the orbit target to the camera, and the camera's up vector. */
  camera() {
    const d = scene.camera.active.position.clone().sub(scene.camera.controls.target).normalize();
    const u = scene.camera.active.up;
    return { dir: [d.x, d.y, d.z], up: [u.x, u.y, u.z] };
  },
  size: () => ({ width: host.clientWidth, height: host.clientHeight }),
};

declare global {
  interface Window {
    scenePage: typeof api;
  }
}

Object.assign(window, { scenePage: api });
document.title = 'ready';
