// The form manipulator drawn in the 3D view: move arrows, plane squares, rotation rings, per-axis scale
// boxes and the uniform scale box at the selection's centre, kept at a constant size on screen. Picking and
// drags go through the pure geometry in ./geom over the scene's camera.
import {
  BoxGeometry,
  BufferGeometry,
  ConeGeometry,
  CylinderGeometry,
  DoubleSide,
  Float32BufferAttribute,
  Group,
  Matrix4,
  Mesh,
  MeshBasicMaterial,
  Quaternion,
  TorusGeometry,
  Vector3,
  type Material,
} from 'three';
import type { Vec3 } from '../../lib/vec3';
import type { Scene } from '../../viewport/Scene';
import { clearGroup } from '../../viewport/grids';
import {
  dragXf,
  MANIP_PX,
  MOVE_HANDLES,
  pickHandle,
  RING_HANDLES,
  RING_RADIUS,
  SCALE_HANDLES,
  SQUARE_SPAN,
  SQUARES,
  type ManipFrame,
  type ManipView,
  type Square,
} from './geom';
import type { Handle, Xf } from './xf';

export const AXIS_COLORS = [0xff5a5a, 0x5ad46a, 0x4f8dff] as const;
export const HOT_COLOR = 0xffd84a;
const WORLD_AXES: readonly Vec3[] = [
  [1, 0, 0],
  [0, 1, 0],
  [0, 0, 1],
];

const material = (color: number, opacity = 1): Material =>
  new MeshBasicMaterial({
    color,
    opacity,
    transparent: opacity < 1,
    depthTest: false,
    depthWrite: false,
    side: DoubleSide,
    toneMapped: false,
  });

const vec = (p: readonly number[]) => new Vector3(p[0], p[1], p[2]);
const turnFrom = (from: Vec3, to: Vec3) => new Quaternion().setFromUnitVectors(vec(from), vec(to).normalize());

/** A group that sets its own scale to `px` screen pixels a unit each time the view draws it. */
class ScreenSized extends Group {
  constructor(private readonly unit: () => number) {
    super();
  }

  override updateMatrixWorld(force?: boolean): void {
    const s = this.unit();
    if (s > 0 && Math.abs(this.scale.x / s - 1) > 1e-3) this.scale.setScalar(s);
    super.updateMatrixWorld(force);
  }
}

/** The manipulator's view through the scene's camera, in the pointer's client pixels. */
export function sceneManipView(scene: Scene): ManipView {
  const rig = scene.camera;
  return {
    toScreen(p) {
      const s = rig.toScreen(p);
      const o = rig.local(0, 0);
      return { x: s.x - o.x, y: s.y - o.y };
    },
    rayParam: (x, y, origin, direction) => rig.rayParam(x, y, origin, direction),
    rayPlane: (x, y, origin, normal) => rig.rayPlane(x, y, origin, normal),
    worldPerPixel: () => rig.worldPerPixel(),
    eye: () => rig.active.position.toArray() as Vec3,
  };
}

/** The drawn handles at unit size, in the frame of the axes, the hot one highlighted. */
export function buildManip(axes: readonly Vec3[], hot: Handle | null): Group {
  const g = new Group();
  const colour = (h: Handle, i: number) => (h === hot ? HOT_COLOR : AXIS_COLORS[i]);
  const basis = new Matrix4().makeBasis(vec(axes[0]), vec(axes[1]), vec(axes[2]));
  axes.forEach((a, i) => {
    const up = turnFrom([0, 1, 0], a);
    const m = material(colour(MOVE_HANDLES[i], i));
    const shaft = new Mesh(new CylinderGeometry(0.012, 0.012, 0.7, 8), m);
    shaft.position.copy(vec(a).multiplyScalar(0.5));
    shaft.quaternion.copy(up);
    const cone = new Mesh(new ConeGeometry(0.05, 0.18, 16), m);
    cone.position.copy(vec(a).multiplyScalar(0.94));
    cone.quaternion.copy(up);
    const box = new Mesh(new BoxGeometry(0.07, 0.07, 0.07), material(colour(SCALE_HANDLES[i], i)));
    box.position.copy(vec(a).multiplyScalar(0.5));
    box.quaternion.setFromRotationMatrix(basis);
    const hotRing = hot === RING_HANDLES[i];
    const ring = new Mesh(
      new TorusGeometry(RING_RADIUS, 0.008, 6, 96),
      material(colour(RING_HANDLES[i], i), hotRing ? 0.95 : 0.55),
    );
    ring.quaternion.copy(turnFrom([0, 0, 1], a));
    g.add(shaft, cone, box, ring);
  });
  for (const [h, [u, v, n]] of Object.entries(SQUARES) as [Square, readonly number[]][]) {
    const [lo, hi] = SQUARE_SPAN;
    const at = (s: number, t: number) => vec(axes[u]).multiplyScalar(s).add(vec(axes[v]).multiplyScalar(t));
    const corners = [at(lo, lo), at(hi, lo), at(hi, hi), at(lo, lo), at(hi, hi), at(lo, hi)];
    const geo = new BufferGeometry();
    geo.setAttribute(
      'position',
      new Float32BufferAttribute(
        corners.flatMap((p) => p.toArray()),
        3,
      ),
    );
    g.add(new Mesh(geo, material(h === hot ? HOT_COLOR : AXIS_COLORS[n], h === hot ? 0.85 : 0.35)));
  }
  const middle = new Mesh(new BoxGeometry(0.09, 0.09, 0.09), material(hot === 's' ? HOT_COLOR : 0xffffff, 0.95));
  middle.quaternion.setFromRotationMatrix(basis);
  g.add(middle);
  g.traverse((o) => (o.renderOrder = 30));
  return g;
}

export class Manip {
  /** Where the manipulator stands; null while hidden. */
  at: Vec3 | null = null;
  axes: readonly Vec3[] = WORLD_AXES;
  hot: Handle | null = null;
  readonly group: Group;
  private readonly view: ManipView;

  constructor(
    private readonly scene: Scene,
    view?: ManipView,
  ) {
    this.view = view ?? sceneManipView(scene);
    this.group = new ScreenSized(() => MANIP_PX * this.view.worldPerPixel());
    scene.editG.add(this.group);
  }

  private get frame(): ManipFrame | null {
    return this.at ? { at: this.at, axes: this.axes } : null;
  }

  /** Draws the manipulator at a point with its axes and hot handle, or hides it (null). */
  show(at: Vec3 | null, axes: readonly Vec3[] = WORLD_AXES, hot: Handle | null = null): void {
    clearGroup(this.group);
    this.at = at ? [...at] : null;
    this.axes = axes;
    this.hot = hot;
    if (at) {
      this.group.add(buildManip(axes, hot));
      this.group.position.set(...at);
    }
    this.group.visible = !!at;
    this.scene.request();
  }

  setHot(hot: Handle | null): void {
    if (hot !== this.hot) this.show(this.at, this.axes, hot);
  }

  /** The handle under a client point, or null (always null while hidden). */
  pick(x: number, y: number): Handle | null {
    const f = this.frame;
    return f ? pickHandle(this.view, f, x, y) : null;
  }

  /** The transform of a drag from the press to the current client point; fine with Shift. */
  drag(h: Handle, start: { x: number; y: number }, cur: { x: number; y: number }, fine: boolean): Xf {
    const f = this.frame;
    return f ? dragXf(this.view, f, h, start, cur, fine) : { kind: 't', d: [0, 0, 0] };
  }

  dispose(): void {
    clearGroup(this.group);
    this.group.removeFromParent();
    this.scene.request();
  }
}
