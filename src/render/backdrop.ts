// The studio's gradient backdrop whatever the projection. three.js draws an environment background on a unit
// box around the camera; an orthographic projection shrinks that box to a speck, so the picture is black
// behind the model. Under an orthographic camera the background is drawn first through a perspective camera
// that looks the same way, then the stage over it.
import { PerspectiveCamera, Quaternion, Scene, Vector3, type Camera, type WebGLRenderer } from 'three';

/** The stand-in's field of view: the sky's gradient spans the picture about as it does in perspective. */
const BACKDROP_FOV = 45;

export class Backdrop {
  private readonly scene = new Scene();
  private readonly view = new PerspectiveCamera(BACKDROP_FOV, 1, 0.1, 10);
  private readonly turn = new Quaternion();
  private readonly at = new Vector3();
  private readonly size = new Vector3();

  /** Draws the stage through the camera, with its background behind it in either projection. */
  render(renderer: WebGLRenderer, stage: Scene, camera: Camera): void {
    const ortho = camera as Camera & {
      isOrthographicCamera?: boolean;
      left: number;
      right: number;
      top: number;
      bottom: number;
    };
    const background = stage.background;
    if (!ortho.isOrthographicCamera || !background) {
      renderer.render(stage, camera);
      return;
    }
    camera.updateMatrixWorld();
    camera.matrixWorld.decompose(this.at, this.turn, this.size);
    this.view.quaternion.copy(this.turn);
    this.view.aspect = Math.abs((ortho.right - ortho.left) / (ortho.top - ortho.bottom)) || 1;
    this.view.updateProjectionMatrix();
    this.view.updateMatrixWorld();
    this.scene.background = background;
    this.scene.backgroundIntensity = stage.backgroundIntensity;
    this.scene.backgroundBlurriness = stage.backgroundBlurriness;
    renderer.render(this.scene, this.view);
    const autoClear = renderer.autoClear;
    stage.background = null;
    renderer.autoClear = false;
    try {
      renderer.clearDepth();
      renderer.render(stage, camera);
    } finally {
      renderer.autoClear = autoClear;
      stage.background = background;
    }
  }
}
