// The extra views: the view's bodies drawn again by another renderer along a fixed direction, framed on the
// bodies, without grid, planes, handles, overlays and highlights, lit by a key light of their own.
import {
  DirectionalLight,
  Object3D,
  type OrthographicCamera,
  type Scene as ThreeScene,
  type WebGLRenderer,
} from 'three';
import type { V3 } from '../../model/types';
import { auxFrame, type Box3 } from '../geom/camera';
import { vec } from './vectors';

/** Where and how an extra view draws. */
export interface AuxTarget {
  renderer: WebGLRenderer;
  camera: OrthographicCamera;
  direction: V3;
  up: V3;
  aspect: number;
}

/**
 * Draws `three` into the target, with the objects in `hidden` and the main view's key light switched off
 * for the time of the draw (and its environment map left out); everything is put back afterwards.
 */
export function renderAux(
  three: ThreeScene,
  mainKey: DirectionalLight,
  hidden: readonly Object3D[],
  box: Box3,
  { renderer, camera, direction, up, aspect }: AuxTarget,
): void {
  const f = auxFrame(box, direction, up, aspect);
  const d = vec(direction).normalize();
  camera.position.copy(vec(f.center)).addScaledVector(d, f.distance);
  camera.up.copy(vec(up));
  camera.left = -f.half * aspect;
  camera.right = f.half * aspect;
  camera.top = f.half;
  camera.bottom = -f.half;
  camera.near = 0.1;
  camera.far = f.distance * 2 + 1000;
  camera.lookAt(vec(f.center));
  camera.updateProjectionMatrix();
  camera.updateMatrixWorld();
  const hide = hidden.filter((o) => o.visible);
  for (const o of hide) o.visible = false;
  const env = three.environment;
  three.environment = null;
  const key = new DirectionalLight(mainKey.color, mainKey.intensity);
  const keyTarget = new Object3D();
  key.position.set(0.5, 1, 0.8);
  key.target = keyTarget;
  camera.add(key, keyTarget);
  const wasParent = camera.parent;
  if (!wasParent) three.add(camera);
  mainKey.visible = false;
  try {
    renderer.render(three, camera);
  } finally {
    mainKey.visible = true;
    camera.remove(key, keyTarget);
    key.dispose();
    if (!wasParent) three.remove(camera);
    three.environment = env;
    for (const o of hide) o.visible = true;
  }
}
