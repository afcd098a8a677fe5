// The assembly's two object groups in the 3D scene: the overlay (tints, joint glyphs, key points) drawn from
// an overlay plan, and the see-through neighbours shown while a component is edited in place.
import {
  BufferAttribute,
  BufferGeometry,
  CircleGeometry,
  DoubleSide,
  Group,
  Line,
  LineBasicMaterial,
  LineLoop,
  LineSegments,
  Matrix4,
  Mesh,
  MeshBasicMaterial,
  Points,
  PointsMaterial,
  Float32BufferAttribute,
  type Material,
  type Object3D,
  type Scene as ThreeScene,
} from 'three';
import type { BodyMesh } from '../../kernel/meshBlob';
import type { Glyph, OverlayPlan } from './overlayPlan';

/** Over everything: drawn last, without depth. */
const OVER = 1000;

/** Disposes what the group's objects own; geometries and materials marked shared are kept for the next drawing. */
function dispose(g: Group): void {
  g.traverse((o) => {
    const m = o as Partial<Mesh>;
    if (!m.geometry?.userData.shared) m.geometry?.dispose();
    const mat = m.material as Material | Material[] | undefined;
    for (const x of Array.isArray(mat) ? mat : mat ? [mat] : []) if (!x.userData.shared) x.dispose();
  });
  g.clear();
}

const over = <T extends Object3D>(o: T): T => {
  o.renderOrder = OVER;
  return o;
};

function meshGeometry(m: BodyMesh): BufferGeometry {
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(m.positions, 3));
  g.setIndex(new BufferAttribute(m.indices, 1));
  return g;
}

function edgeGeometry(m: BodyMesh): BufferGeometry {
  const pts: number[] = [];
  for (const e of m.edges)
    for (let i = 0; i + 5 < e.length; i += 3) pts.push(e[i], e[i + 1], e[i + 2], e[i + 3], e[i + 4], e[i + 5]);
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(pts, 3));
  return g;
}

/** A see-through tint's material, pulled towards the viewer so that it shows over the body it covers. */
function tintMaterial(color: number, opacity: number): MeshBasicMaterial {
  const mat = new MeshBasicMaterial({
    color,
    opacity,
    transparent: true,
    depthWrite: false,
    side: DoubleSide,
    polygonOffset: true,
    polygonOffsetFactor: -1,
    polygonOffsetUnits: -1,
  });
  mat.userData.shared = true;
  return mat;
}

function ring(): BufferGeometry {
  const pts: number[] = [];
  for (let i = 0; i < 40; i++) {
    const a = (i / 40) * Math.PI * 2;
    pts.push(Math.cos(a), Math.sin(a), 0);
  }
  const g = new BufferGeometry();
  g.setAttribute('position', new Float32BufferAttribute(pts, 3));
  return g;
}

const AXES: [number, number[]][] = [
  [0xff5a5a, [1.7, 0, 0]],
  [0x5ad46a, [0, 1.7, 0]],
  [0x4f8dff, [0, 0, 2.6]],
];

function glyph(gl: Glyph): Group {
  const g = new Group();
  const line = (color: number) => new LineBasicMaterial({ color, depthTest: false, transparent: true });
  g.add(over(new LineLoop(ring(), line(gl.color))));
  g.add(
    over(
      new Mesh(
        new CircleGeometry(0.22, 16),
        new MeshBasicMaterial({ color: gl.color, depthTest: false, side: DoubleSide, transparent: true }),
      ),
    ),
  );
  if (gl.axes)
    for (const [color, to] of AXES) {
      const geo = new BufferGeometry();
      geo.setAttribute('position', new Float32BufferAttribute([0, 0, 0, ...to], 3));
      g.add(over(new Line(geo, line(color))));
    }
  g.matrixAutoUpdate = false;
  g.userData.frame = new Matrix4().fromArray(gl.M);
  g.userData.px = gl.px;
  return g;
}

export interface DrawSource {
  /** The composed meshes of an occurrence. */
  meshesOf(occ: string): BodyMesh[];
  worldPerPixel(): number;
}

/**
 * The overlay group: drawn from a plan on every change, its glyphs kept a fixed size in pixels. The tints'
 * materials (one per look) and their geometries (one per mesh, while the mesh is tinted) are kept between
 * drawings, so a redraw during a drag uploads only the meshes that moved.
 */
export class AsmOverlayGroup {
  readonly group = new Group();
  private unitScale = 0;
  private readonly tintLooks = new Map<string, MeshBasicMaterial>();
  private tintGeoms = new Map<BodyMesh, BufferGeometry>();

  constructor(private readonly three: ThreeScene) {
    this.group.name = 'asm-overlay';
    three.add(this.group);
  }

  draw(plan: OverlayPlan, src: DrawSource): void {
    dispose(this.group);
    const geoms = new Map<BodyMesh, BufferGeometry>();
    for (const t of plan.tints)
      for (const m of src.meshesOf(t.occ)) {
        let g = geoms.get(m) ?? this.tintGeoms.get(m);
        if (!g) {
          g = meshGeometry(m);
          g.userData.shared = true;
        }
        geoms.set(m, g);
        this.group.add(new Mesh(g, this.tintLook(t.color, t.opacity)));
      }
    for (const [m, g] of this.tintGeoms) if (!geoms.has(m)) g.dispose();
    this.tintGeoms = geoms;
    for (const gl of plan.glyphs) this.group.add(glyph(gl));
    for (const d of plan.dots) {
      const geo = new BufferGeometry();
      geo.setAttribute('position', new Float32BufferAttribute(d.p, 3));
      const mat = new PointsMaterial({
        color: d.color,
        size: d.px,
        sizeAttenuation: false,
        depthTest: false,
        transparent: true,
      });
      this.group.add(over(new Points(geo, mat)));
    }
    this.unitScale = 0;
    this.rescale(src.worldPerPixel());
  }

  private tintLook(color: number, opacity: number): MeshBasicMaterial {
    const key = `${color}|${opacity}`;
    let m = this.tintLooks.get(key);
    if (!m) this.tintLooks.set(key, (m = tintMaterial(color, opacity)));
    return m;
  }

  /** Renews the glyphs' scale for the camera; true when it changed (the frame should be drawn again). */
  rescale(worldPerPixel: number): boolean {
    if (this.unitScale && Math.abs(worldPerPixel / this.unitScale - 1) < 1e-3) return false;
    this.unitScale = worldPerPixel;
    for (const g of this.group.children) {
      const frame = g.userData.frame as Matrix4 | undefined;
      if (!frame) continue;
      const s = worldPerPixel * (g.userData.px as number);
      g.matrix.copy(frame).multiply(new Matrix4().makeScale(s, s, s));
      g.matrixWorldNeedsUpdate = true;
    }
    return true;
  }

  dispose(): void {
    dispose(this.group);
    for (const g of this.tintGeoms.values()) g.dispose();
    for (const m of this.tintLooks.values()) m.dispose();
    this.tintGeoms.clear();
    this.tintLooks.clear();
    this.three.remove(this.group);
  }
}

/** One neighbour shown around the edited component: its meshes and its placement in the component's frame. */
export interface Ghost {
  meshes: BodyMesh[];
  M: number[];
}

/** The see-through neighbours of a component edited in place; none of them can be picked. */
export class AsmGhostGroup {
  readonly group = new Group();
  private key: unknown[] = [];

  constructor(private readonly three: ThreeScene) {
    this.group.name = 'asm-ghosts';
    three.add(this.group);
  }

  /** Rebuilds only when one of the things it is drawn from changed (compared by identity). */
  update(key: unknown[], ghosts: () => Ghost[]): void {
    if (key.length === this.key.length && key.every((k, i) => k === this.key[i])) return;
    this.key = key;
    dispose(this.group);
    for (const g of ghosts()) {
      const at = new Matrix4().fromArray(g.M);
      for (const m of g.meshes) {
        const face = new Mesh(
          meshGeometry(m),
          new MeshBasicMaterial({
            color: 0x9aa0aa,
            opacity: 0.18,
            transparent: true,
            depthWrite: false,
            side: DoubleSide,
          }),
        );
        const edges = new LineSegments(
          edgeGeometry(m),
          new LineBasicMaterial({ color: 0x8a8f99, opacity: 0.35, transparent: true, depthWrite: false }),
        );
        for (const o of [face, edges]) {
          o.matrixAutoUpdate = false;
          o.matrix.copy(at);
          o.raycast = () => undefined;
          this.group.add(o);
        }
      }
    }
  }

  dispose(): void {
    dispose(this.group);
    this.three.remove(this.group);
  }
}
