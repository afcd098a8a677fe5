// What the form view keeps on the graphics side while it is mounted: its materials, so a redraw links no program
// and the first frame after Create Form finds them compiled, and the buffers of the preview shown, so the form
// accepting the primitive being placed draws the triangles already uploaded.
import {
  BufferAttribute,
  BufferGeometry,
  CanvasTexture,
  DoubleSide,
  Mesh,
  MeshBasicMaterial,
  MeshStandardMaterial,
  Points,
  PointsMaterial,
  type Material,
  type Object3D,
} from 'three';
import type { Tess } from '../acc';

const BODY = 0xc7d0dd;
const PRIM_SURFACE = 0x9fd0ff;

/** Marks a material or geometry as the view's own: `disposeTree` leaves it, `KeptLooks.dispose` frees it. */
const keep = <T extends Material | BufferGeometry>(x: T): T => {
  x.userData.kept = true;
  return x;
};

/** Disposes the geometries and materials under `root` that the view does not keep, and empties it. */
export function disposeTree(root: Object3D): void {
  root.traverse((o) => {
    const m = o as Mesh;
    if (m.geometry && !m.geometry.userData.kept) m.geometry.dispose();
    const mats = (Array.isArray(m.material) ? m.material : m.material ? [m.material] : []) as Material[];
    mats.filter((x) => !x.userData.kept).forEach((x) => x.dispose());
  });
  root.clear();
}

/** A preview mesh's triangles as a geometry of its own. */
export function geometryOf(t: Tess): BufferGeometry {
  const g = new BufferGeometry();
  g.setAttribute('position', new BufferAttribute(t.positions, 3));
  g.setAttribute('normal', new BufferAttribute(t.normals, 3));
  g.setIndex(new BufferAttribute(t.indices, 1));
  return g;
}

/** A white disc with a dark outline, for the cage's vertex dots. */
function dotSprite(): CanvasTexture {
  const c = document.createElement('canvas');
  c.width = c.height = 32;
  const g = c.getContext('2d')!;
  g.beginPath();
  g.arc(16, 16, 13, 0, Math.PI * 2);
  g.fillStyle = '#ffffff';
  g.fill();
  g.lineWidth = 4;
  g.strokeStyle = '#20232a';
  g.stroke();
  return new CanvasTexture(c);
}

/** The view's materials, one per look, made once. */
export class KeptLooks {
  private readonly made = new Map<string, Material>();
  private sprite: CanvasTexture | null = null;

  private get<T extends Material>(key: string, make: () => T): T {
    let m = this.made.get(key) as T | undefined;
    if (!m) this.made.set(key, (m = keep(make())));
    return m;
  }

  /** The form's body: smooth, or flat-shaded in box display. */
  body(smooth: boolean): MeshStandardMaterial {
    return this.get(
      `body|${smooth}`,
      () =>
        new MeshStandardMaterial({
          color: BODY,
          metalness: 0.05,
          roughness: 0.42,
          side: DoubleSide,
          polygonOffset: true,
          polygonOffsetFactor: 1,
          polygonOffsetUnits: 1,
          flatShading: !smooth,
        }),
    );
  }

  /** The surface of the primitive being placed. */
  primitive(): MeshBasicMaterial {
    return this.get(
      'primitive',
      () =>
        new MeshBasicMaterial({
          color: PRIM_SURFACE,
          transparent: true,
          opacity: 0.55,
          depthWrite: false,
          side: DoubleSide,
        }),
    );
  }

  /** Selected or hovered faces, in front of the body. */
  faces(colour: number, strong: boolean): MeshBasicMaterial {
    return this.get(
      `faces|${colour}|${strong}`,
      () =>
        new MeshBasicMaterial({
          color: colour,
          transparent: true,
          opacity: strong ? 0.45 : 0.28,
          side: DoubleSide,
          depthWrite: false,
          polygonOffset: true,
          polygonOffsetFactor: -1,
          polygonOffsetUnits: -1,
        }),
    );
  }

  /** Round dots of `size` px; on top of everything or depth-tested. */
  dots(size: number, colour: number, onTop: boolean): PointsMaterial {
    const map = (this.sprite ??= dotSprite());
    return this.get(
      `dots|${size}|${colour}|${onTop}`,
      () =>
        new PointsMaterial({
          size,
          sizeAttenuation: false,
          map,
          color: colour,
          transparent: true,
          alphaTest: 0.3,
          depthTest: !onTop,
        }),
    );
  }

  /**
   * One small object per look the form draws as soon as it has a body (the body, the cage's dots, the primitive
   * being placed), for the view to compile their programs before the first frame that needs them.
   */
  samples(): Object3D[] {
    // the attributes a program is made for are those the drawn objects have: meshes with normals, dots without
    const point = () => new BufferAttribute(new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), 3);
    const tri = new BufferGeometry();
    tri.setAttribute('position', point());
    tri.setAttribute('normal', new BufferAttribute(new Float32Array([0, 0, 1, 0, 0, 1, 0, 0, 1]), 3));
    tri.setIndex([0, 1, 2]);
    const dots = new BufferGeometry();
    dots.setAttribute('position', point());
    return [
      new Mesh(tri, this.body(true)),
      new Mesh(tri, this.primitive()),
      new Mesh(tri, this.faces(0, true)),
      new Points(dots, this.dots(8, 0xffffff, false)),
    ];
  }

  dispose(): void {
    for (const m of this.made.values()) m.dispose();
    this.made.clear();
    this.sprite?.dispose();
    this.sprite = null;
  }
}

/**
 * The graphics geometry of each preview mesh shown: the primitive being placed and the form that accepts it
 * show the same mesh (the preview memo hands it over), and draw it from the same uploaded buffers.
 */
export class TessBuffers {
  private readonly held = new Map<Tess, BufferGeometry>();

  /** The geometry of `t`, made at its first use. */
  geometry(t: Tess): BufferGeometry {
    let g = this.held.get(t);
    if (!g) {
      this.held.set(t, (g = keep(geometryOf(t))));
    }
    return g;
  }

  /** Frees the geometries of every mesh but those given (the ones still shown). */
  keepOnly(shown: readonly (Tess | null)[]): void {
    for (const [t, g] of this.held)
      if (!shown.includes(t)) {
        g.dispose();
        this.held.delete(t);
      }
  }
}
