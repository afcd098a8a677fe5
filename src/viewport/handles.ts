// The two drag handles drawn over everything: the move gizmo (three arrows, three plane squares) and the
// value arrow; both keep a constant size on screen.
import {
  CylinderGeometry,
  ConeGeometry,
  DoubleSide,
  Group,
  Mesh,
  MeshBasicMaterial,
  PlaneGeometry,
  Quaternion,
  SphereGeometry,
  Vector3,
} from 'three';
import type { V3 } from '../model/types';
import { GIZMO_AXES, GIZMO_PLANES, HOT, type GizmoAxis, type GizmoHandle, type GizmoPlane } from './geom/handles';

const mat = (color: number, opacity = 1) =>
  new MeshBasicMaterial({
    color,
    depthTest: false,
    depthWrite: false,
    side: DoubleSide,
    toneMapped: false,
    transparent: opacity < 1,
    opacity,
  });

const along = (dir: V3) => new Quaternion().setFromUnitVectors(new Vector3(0, 1, 0), new Vector3(...dir).normalize());

/** The move gizmo at unit size (scaled to 95 px per unit every frame); the hot handle in yellow. */
export function buildGizmo(hot: GizmoHandle | null): Group {
  const g = new Group();
  for (const name of Object.keys(GIZMO_AXES) as GizmoAxis[]) {
    const { dir, color } = GIZMO_AXES[name];
    const m = mat(name === hot ? HOT : color);
    const shaft = new Mesh(new CylinderGeometry(0.014, 0.014, 0.72, 8), m);
    shaft.position.set(...(dir.map((x) => x * 0.48) as V3));
    shaft.quaternion.copy(along(dir));
    const head = new Mesh(new ConeGeometry(0.055, 0.2, 16), m);
    head.position.set(...(dir.map((x) => x * 0.9) as V3));
    head.quaternion.copy(along(dir));
    g.add(shaft, head);
  }
  for (const name of Object.keys(GIZMO_PLANES) as GizmoPlane[]) {
    const p = GIZMO_PLANES[name];
    const u = new Vector3(...GIZMO_AXES[p.u].dir);
    const v = new Vector3(...GIZMO_AXES[p.v].dir);
    const sq = new Mesh(new PlaneGeometry(0.22, 0.22), mat(name === hot ? HOT : p.color, name === hot ? 0.85 : 0.4));
    // the square spans 0.2 … 0.42 along both of its axes
    sq.quaternion.copy(new Quaternion().setFromUnitVectors(new Vector3(0, 0, 1), new Vector3(...p.normal)));
    sq.position.copy(u.multiplyScalar(0.31).add(v.multiplyScalar(0.31)));
    g.add(sq);
  }
  g.add(new Mesh(new SphereGeometry(0.045, 16, 12), mat(0xffffff)));
  g.traverse((o) => (o.renderOrder = 20));
  return g;
}

/** The value arrow at unit size (scaled to 130 px per unit), pointing along +Y before it is turned. */
export function buildValueArrow(hot: boolean): Group {
  const g = new Group();
  const m = mat(hot ? HOT : 0x4fb3ff);
  const shaft = new Mesh(new CylinderGeometry(0.03, 0.03, 0.66, 10), m);
  shaft.position.y = 0.33;
  const head = new Mesh(new ConeGeometry(0.1, 0.3, 16), m);
  head.position.y = 0.8;
  g.add(shaft, head, new Mesh(new SphereGeometry(0.07, 16, 12), m));
  g.traverse((o) => (o.renderOrder = 21));
  return g;
}

/** Points a unit arrow (built along +Y) along a direction. */
export const arrowQuaternion = along;
