// The form manipulator on the real 3D scene, for the browser test: shown at a point, its handles' screen
// places and picks answered through the scene's camera.
import type { Vec3 } from '../../src/lib/vec3';
import { MANIP_PX } from '../../src/form/manip/geom';
import { Manip } from '../../src/form/manip/Manip';
import type { Handle } from '../../src/form/manip/xf';
import { Scene } from '../../src/viewport/Scene';

const host = document.getElementById('host')!;
const scene = new Scene(host);
const manip = new Manip(scene);

/** Where a point `u` manipulator units along a world axis from the centre lands on the page. */
function along(axis: number, u: number): { x: number; y: number } {
  const p: Vec3 = [...manip.at!];
  p[axis] += u * MANIP_PX * scene.worldPerPixel();
  return scene.toScreen(p);
}

(globalThis as unknown as { form: unknown }).form = {
  async show(at: Vec3, hot: Handle | null) {
    // the view's reflections come after its first frame: the pictures are all taken with them
    await scene.warmed();
    manip.show(at, undefined, hot);
    await scene.nextFrame();
    await scene.nextFrame();
  },
  async zoom(f: number) {
    scene.zoomBy(f);
    await scene.nextFrame();
    await scene.nextFrame();
  },
  centre: () => scene.toScreen(manip.at!),
  along,
  pick: (x: number, y: number) => manip.pick(x, y),
};
document.title = 'ready';
