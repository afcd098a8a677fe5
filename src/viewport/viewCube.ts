// The view cube and the orientation triad: small scenes drawn into corners of the view over the model.
import {
  BoxGeometry,
  BufferGeometry,
  CanvasTexture,
  ConeGeometry,
  CylinderGeometry,
  EdgesGeometry,
  Group,
  LineBasicMaterial,
  LineSegments,
  Mesh,
  MeshBasicMaterial,
  OrthographicCamera,
  Raycaster,
  Scene as ThreeScene,
  SRGBColorSpace,
  Vector2,
  Vector3,
  type Camera,
  type WebGLRenderer,
} from 'three';
import type { V3 } from '../model/types';
import { cubeDirection } from './geom/camera';

/** The view cube's square: size and margin from the top-right corner, px. */
export const CUBE = { size: 104, margin: 10 };
/** The triad's square: size and margin from the bottom-left corner, px. */
export const TRIAD = { size: 90, margin: 8 };

const LABELS = ['RIGHT', 'LEFT', 'TOP', 'BOTTOM', 'FRONT', 'BACK'];

function label(text: string, light: boolean): CanvasTexture {
  const c = document.createElement('canvas');
  c.width = c.height = 128;
  const g = c.getContext('2d')!;
  g.fillStyle = light ? '#f4f5f8' : '#2c2c33';
  g.fillRect(0, 0, 128, 128);
  g.strokeStyle = light ? '#c3c6ce' : '#55555f';
  g.lineWidth = 6;
  g.strokeRect(3, 3, 122, 122);
  g.fillStyle = light ? '#2a2a31' : '#e4e4ea';
  g.font = '600 22px system-ui, sans-serif';
  g.textAlign = 'center';
  g.textBaseline = 'middle';
  g.fillText(text, 64, 64);
  const t = new CanvasTexture(c);
  t.colorSpace = SRGBColorSpace;
  return t;
}

function disposeTree(root: Group | ThreeScene): void {
  root.traverse((o) => {
    const m = o as Mesh;
    m.geometry?.dispose();
    const mats = Array.isArray(m.material) ? m.material : m.material ? [m.material] : [];
    for (const mat of mats) {
      (mat as MeshBasicMaterial).map?.dispose();
      mat.dispose();
    }
  });
}

/** An arrow of a unit direction: shaft and cone, as one group. */
export function arrow(dir: V3, color: number, length: number, headLength: number, headWidth: number): Group {
  const g = new Group();
  const mat = new MeshBasicMaterial({ color, toneMapped: false });
  const shaftLen = Math.max(1e-6, length - headLength);
  const shaft = new Mesh(new CylinderGeometry(headWidth * 0.18, headWidth * 0.18, shaftLen, 12), mat);
  shaft.position.y = shaftLen / 2;
  const head = new Mesh(new ConeGeometry(headWidth / 2, headLength, 16), mat);
  head.position.y = shaftLen + headLength / 2;
  g.add(shaft, head);
  g.quaternion.setFromUnitVectors(new Vector3(0, 1, 0), new Vector3(...dir).normalize());
  return g;
}

/** The cube and the triad, each with its own camera placed along the main camera's view. */
export class Corners {
  readonly cubeScene = new ThreeScene();
  readonly triadScene = new ThreeScene();
  readonly cubeCam = new OrthographicCamera(-1.75, 1.75, 1.75, -1.75, 0.1, 20);
  readonly triadCam = new OrthographicCamera(-1.6, 1.6, 1.6, -1.6, 0.1, 20);
  private cube: Mesh | null = null;
  private raycaster = new Raycaster();

  constructor(light: boolean) {
    this.build(light);
    const triad = new Group();
    triad.add(
      arrow([1, 0, 0], 0xff453a, 1.1, 0.3, 0.16),
      arrow([0, 1, 0], 0x34c759, 1.1, 0.3, 0.16),
      arrow([0, 0, 1], 0x4fb3ff, 1.1, 0.3, 0.16),
    );
    this.triadScene.add(triad);
  }

  /** (Re)builds the cube in the theme's colours. */
  build(light: boolean): void {
    if (this.cube) {
      this.cubeScene.remove(this.cube);
      disposeTree(this.cubeScene);
      this.cubeScene.clear();
    }
    const box = new BoxGeometry(2, 2, 2);
    const mats = LABELS.map((t) => new MeshBasicMaterial({ map: label(t, light), toneMapped: false }));
    this.cube = new Mesh(box, mats);
    const edges = new LineSegments(
      new EdgesGeometry(box) as BufferGeometry,
      new LineBasicMaterial({ color: 0x77777f, toneMapped: false }),
    );
    this.cube.add(edges);
    this.cubeScene.add(this.cube);
  }

  /** Places both corner cameras 5 units from the origin along the main camera's view, with its up. */
  follow(main: Camera, target: Vector3): void {
    const dir = main.position.clone().sub(target);
    if (dir.lengthSq() < 1e-18) dir.set(0, 0, 1);
    dir.normalize().multiplyScalar(5);
    for (const cam of [this.cubeCam, this.triadCam]) {
      cam.position.copy(dir);
      cam.up.copy(main.up);
      cam.lookAt(0, 0, 0);
      cam.updateMatrixWorld();
    }
  }

  /** Asks the graphics to build both squares' programs, drawing nothing. */
  link(renderer: WebGLRenderer): void {
    renderer.compile(this.triadScene, this.triadCam);
    renderer.compile(this.cubeScene, this.cubeCam);
  }

  /** Draws both squares over the frame already drawn (depth cleared, no tone mapping on their materials). */
  draw(renderer: WebGLRenderer, width: number, height: number, showTriad: boolean, showCube = true): void {
    const prev = renderer.autoClear;
    renderer.autoClear = false;
    renderer.setScissorTest(true);
    const square = (x: number, y: number, size: number, scene: ThreeScene, cam: Camera) => {
      renderer.setViewport(x, y, size, size);
      renderer.setScissor(x, y, size, size);
      renderer.clearDepth();
      renderer.render(scene, cam);
    };
    if (showTriad) square(TRIAD.margin, TRIAD.margin, TRIAD.size, this.triadScene, this.triadCam);
    if (showCube)
      square(
        width - CUBE.margin - CUBE.size,
        height - CUBE.margin - CUBE.size,
        CUBE.size,
        this.cubeScene,
        this.cubeCam,
      );
    renderer.setScissorTest(false);
    renderer.setViewport(0, 0, width, height);
    renderer.autoClear = prev;
  }

  /** The view direction under a host-relative point in the cube's square, or null. */
  pick(x: number, y: number, width: number): V3 | null {
    const left = width - CUBE.margin - CUBE.size;
    const top = CUBE.margin;
    if (x < left || x > left + CUBE.size || y < top || y > top + CUBE.size || !this.cube) return null;
    const ndc = new Vector2(((x - left) / CUBE.size) * 2 - 1, -(((y - top) / CUBE.size) * 2 - 1));
    this.raycaster.setFromCamera(ndc, this.cubeCam);
    const hit = this.raycaster.intersectObject(this.cube, false)[0];
    if (!hit) return null;
    return cubeDirection([hit.point.x, hit.point.y, hit.point.z]);
  }

  dispose(): void {
    disposeTree(this.cubeScene);
    disposeTree(this.triadScene);
  }
}
