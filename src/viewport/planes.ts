// Plane squares of the view: the three origin planes and the work planes, pickable, with a hover look.
import {
  BufferGeometry,
  DoubleSide,
  Float32BufferAttribute,
  Group,
  LineBasicMaterial,
  LineLoop,
  Mesh,
  MeshBasicMaterial,
  PlaneGeometry,
  Vector3,
} from 'three';
import type { PlaneDef, V3 } from '../model/types';
import { planeMatrix } from './planeMatrix';

/** Fill opacity of a plane at rest and under the pointer. */
export const PLANE_FILL = 0.12;
export const PLANE_HOVER = 0.35;

/** The origin planes: 60 mm squares with one corner at the origin. */
export const ORIGIN_PLANES: readonly { name: string; plane: PlaneDef; color: 'planeXY' | 'planeXZ' | 'planeYZ' }[] = [
  { name: 'XY', plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 0, 1] }, color: 'planeXY' },
  { name: 'XZ', plane: { origin: [0, 0, 0], xDir: [1, 0, 0], normal: [0, 1, 0] }, color: 'planeXZ' },
  { name: 'YZ', plane: { origin: [0, 0, 0], xDir: [0, 0, -1], normal: [1, 0, 0] }, color: 'planeYZ' },
];

export interface PlaneLook {
  /** The plane the square stands for (picked as this, even when the square is drawn elsewhere). */
  plane: PlaneDef;
  name: string;
  /** Work plane id, for work planes. */
  work?: string;
  color: number;
  size: number;
  /** Where the square's frame sits, and whether the square is centred on it or has a corner there. */
  frame: PlaneDef;
  centred: boolean;
}

/** A square with its fill and outline; the fill carries the plane for picking. */
export function planeSquare(look: PlaneLook): Group {
  const g = new Group();
  const geo = new PlaneGeometry(look.size, look.size);
  if (!look.centred) geo.translate(look.size / 2, look.size / 2, 0);
  const fill = new Mesh(
    geo,
    new MeshBasicMaterial({
      color: look.color,
      transparent: true,
      opacity: PLANE_FILL,
      side: DoubleSide,
      depthWrite: false,
      toneMapped: false,
    }),
  );
  fill.userData = { plane: look.plane, name: look.name, work: look.work, planeFill: true };
  const h = look.size / 2;
  const corners = look.centred
    ? [-h, -h, h, -h, h, h, -h, h]
    : [0, 0, look.size, 0, look.size, look.size, 0, look.size];
  const lg = new BufferGeometry();
  lg.setAttribute(
    'position',
    new Float32BufferAttribute(
      [0, 1, 2, 3].flatMap((i) => [corners[2 * i], corners[2 * i + 1], 0]),
      3,
    ),
  );
  const outline = new LineLoop(
    lg,
    new LineBasicMaterial({ color: look.color, transparent: true, opacity: 0.7, toneMapped: false }),
  );
  outline.raycast = () => {};
  g.add(fill, outline);
  g.applyMatrix4(planeMatrix(look.frame));
  return g;
}

/** The fills under a group that stand for planes. */
export function planeFills(root: Group): Mesh[] {
  const out: Mesh[] = [];
  root.traverse((o) => {
    if (o.userData.planeFill) out.push(o as Mesh);
  });
  return out;
}

/** Raises the fill of the plane of that name and returns every other one to rest. */
export function hoverFills(fills: Mesh[], name: string | null): void {
  for (const f of fills)
    (f.material as MeshBasicMaterial).opacity = f.userData.name === name && name ? PLANE_HOVER : PLANE_FILL;
}

/** A work plane's square: centred on the projection of the model's centre onto the plane. */
export function workPlaneFrame(plane: PlaneDef, center: V3 | null): PlaneDef {
  if (!center) return plane;
  const n = new Vector3(...plane.normal).normalize();
  const o = new Vector3(...plane.origin);
  const c = new Vector3(...center);
  const p = c.sub(n.clone().multiplyScalar(c.clone().sub(o).dot(n)));
  return { ...plane, origin: [p.x, p.y, p.z] };
}
