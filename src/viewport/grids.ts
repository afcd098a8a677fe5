// The ground grid with its axes and labels, and the grid of an open sketch; rebuilt only when their key changes.
import {
  BufferGeometry,
  CanvasTexture,
  Float32BufferAttribute,
  Group,
  LineBasicMaterial,
  LineSegments,
  Matrix4,
  SRGBColorSpace,
  Sprite,
  SpriteMaterial,
  Vector3,
  type Object3D,
} from 'three';
import { viewColors } from './colors';
import { axisLabelsApart, gridLabels, gridLines, layoutKey, type GridLayout } from './geom/grid';

const labelCache = new Map<string, { tex: CanvasTexture; aspect: number }>();

/** A label's texture, cached per text and theme. */
function labelTexture(text: string, light: boolean): { tex: CanvasTexture; aspect: number } {
  const key = `${light ? 'l' : 'd'}:${text}`;
  let t = labelCache.get(key);
  if (!t) {
    const c = document.createElement('canvas');
    const g = c.getContext('2d')!;
    const font = '500 40px system-ui, sans-serif';
    g.font = font;
    const w = Math.ceil(g.measureText(text).width) + 8;
    c.width = w;
    c.height = 52;
    g.font = font;
    g.fillStyle = light ? '#6b6e78' : '#8b8e99';
    g.textBaseline = 'middle';
    g.fillText(text, 4, 26);
    const tex = new CanvasTexture(c);
    tex.colorSpace = SRGBColorSpace;
    t = { tex, aspect: w / 52 };
    labelCache.set(key, t);
  }
  return t;
}

/** Disposes the geometries and materials under a group (not the cached label textures) and empties it. */
export function clearGroup(g: Object3D): void {
  for (const o of [...g.children]) {
    g.remove(o);
    o.traverse((x) => {
      const m = x as unknown as { geometry?: BufferGeometry; material?: { dispose(): void } | { dispose(): void }[] };
      if (!(x as Sprite).isSprite) m.geometry?.dispose();
      const mats = Array.isArray(m.material) ? m.material : m.material ? [m.material] : [];
      mats.forEach((mat) => mat.dispose());
    });
  }
}

/** Lines and labels of one grid in its local XY plane. */
export class GridDrawing {
  readonly group = new Group();
  private key = '';
  private labels: Sprite[] = [];
  private big = 0;

  /** Rebuilds when the layout, theme or palette changed; returns whether it did. */
  update(l: GridLayout, extraKey: string, colors: { minor: number; major: number }, style: GridStyle): boolean {
    const key = `${layoutKey(l)}|${extraKey}`;
    if (key === this.key) return false;
    this.key = key;
    clearGroup(this.group);
    this.labels = [];
    this.big = l.big;
    const { minor, major } = gridLines(l);
    for (const [list, color] of [
      [minor, colors.minor],
      [major, colors.major],
    ] as [number[], number][]) {
      if (!list.length) continue;
      const pos = new Float32Array((list.length / 4) * 6);
      for (let i = 0, j = 0; i < list.length; i += 4, j += 6)
        pos.set([list[i], list[i + 1], 0, list[i + 2], list[i + 3], 0], j);
      const g = new BufferGeometry();
      g.setAttribute('position', new Float32BufferAttribute(pos, 3));
      const seg = new LineSegments(
        g,
        new LineBasicMaterial({
          color,
          transparent: true,
          opacity: style.opacity,
          depthTest: style.depthTest,
          depthWrite: false,
          toneMapped: false,
        }),
      );
      seg.renderOrder = -1;
      seg.frustumCulled = false;
      this.group.add(seg);
    }
    for (const lab of gridLabels(l, style.unitMm)) {
      const t = labelTexture(lab.text, style.light);
      const s = new Sprite(new SpriteMaterial({ map: t.tex, depthWrite: false, toneMapped: false, transparent: true }));
      s.center.set(-0.15, -0.25);
      s.position.set(lab.x, lab.y, 0);
      s.userData.aspect = t.aspect;
      s.userData.alongY = lab.x === 0;
      s.raycast = () => {};
      s.renderOrder = -1;
      this.labels.push(s);
      this.group.add(s);
    }
    return true;
  }

  /**
   * Keeps every label 11 px high on screen, and shows those of an axis only while they stand apart:
   * `view` holds the cosines between the view direction and the grid's own x and y axes.
   */
  sizeLabels(worldPerPixel: number, view: { x: number; y: number }): void {
    const h = 11 * worldPerPixel;
    const apartX = axisLabelsApart(view.x, this.big, worldPerPixel);
    const apartY = axisLabelsApart(view.y, this.big, worldPerPixel);
    for (const s of this.labels) {
      s.scale.set(h * (s.userData.aspect as number), h, 1);
      s.visible = s.userData.alongY ? apartY : apartX;
    }
  }

  forget(): void {
    this.key = '';
    clearGroup(this.group);
    this.labels = [];
  }
}

export interface GridStyle {
  opacity: number;
  depthTest: boolean;
  light: boolean;
  unitMm: number;
}

/** The ground grid lies in the world XZ plane: its local x is X, its local y is Z. */
export const GROUND_FRAME = new Matrix4().makeBasis(new Vector3(1, 0, 0), new Vector3(0, 0, 1), new Vector3(0, -1, 0));

/** The ground axes: 60 mm lines from the origin along +X, +Y and +Z. */
export function groundAxes(): LineSegments[] {
  return (
    [
      [[60, 0, 0], 0xff453a],
      [[0, 60, 0], 0x34c759],
      [[0, 0, 60], 0x4fb3ff],
    ] as [number[], number][]
  ).map(([p, color]) => {
    const g = new BufferGeometry();
    g.setAttribute('position', new Float32BufferAttribute([0, 0, 0, ...p], 3));
    const l = new LineSegments(
      g,
      new LineBasicMaterial({ color, transparent: true, opacity: 0.55, depthWrite: false, toneMapped: false }),
    );
    l.raycast = () => {};
    return l;
  });
}

/** The grid colours of the ground grid: the colour table's. */
export const groundColors = (): { minor: number; major: number } => ({
  minor: viewColors.grid,
  major: viewColors.gridMajor,
});

/** The sketch grid's colours: the user's grid colours when set, else the theme's own pair. */
export function sketchGridColors(light: boolean, userSet: boolean): { minor: number; major: number } {
  if (userSet) return { minor: viewColors.grid, major: viewColors.gridMajor };
  return light ? { minor: 0xdfe1e6, major: 0xc3c6ce } : { minor: 0x222228, major: 0x34343b };
}
