// The render studio's stage as numbers: the lighting styles, where the floor and the two area lights go for a
// model's box, and how a preset's look is changed for the path tracer.
import type { Appearance } from '../model/appearances';

type V3 = [number, number, number];

export type Lighting = 'studio' | 'soft' | 'dark' | 'sky';

export interface LightingStyle {
  /** The environment gradient's colours at the zenith and the nadir, and its exponent. */
  top: number;
  bottom: number;
  exponent: number;
  floor: number;
  key: number;
  fill: number;
  environment: number;
}

export const STYLES: Readonly<Record<Lighting, Readonly<LightingStyle>>> = {
  studio: { top: 0xffffff, bottom: 0x6b6b72, exponent: 0.6, floor: 0x6b6b72, key: 9, fill: 3, environment: 0.9 },
  soft: { top: 0xf4f4f6, bottom: 0xd8d8dc, exponent: 0.4, floor: 0xd8d8dc, key: 3, fill: 2, environment: 1.2 },
  dark: { top: 0x3a3a42, bottom: 0x0b0b0d, exponent: 1.2, floor: 0x0e0e10, key: 14, fill: 2.5, environment: 0.35 },
  sky: { top: 0x7fb4ff, bottom: 0xb9a78f, exponent: 0.5, floor: 0x9a8d7c, key: 6, fill: 1.5, environment: 1.0 },
};

/** The style of a lighting name; an unknown name (an old or edited settings file) gets the studio's. */
export const lightingStyle = (lighting: unknown): LightingStyle =>
  (typeof lighting === 'string' && Object.prototype.hasOwnProperty.call(STYLES, lighting)
    ? STYLES[lighting as Lighting]
    : STYLES.studio) as LightingStyle;

export interface AreaLightPlace {
  position: V3;
  /** The side of the square light. */
  size: number;
}

export interface StageLayout {
  centre: V3;
  /** The box's diagonal: the stage's measure. */
  size: number;
  floorY: number;
  floorRadius: number;
  key: AreaLightPlace;
  fill: AreaLightPlace;
}

const EMPTY_BOX = { min: [-50, -50, -50] as V3, max: [50, 50, 50] as V3 };
const KEY_DIR: V3 = [-0.8, 1.4, 1.0];
const FILL_DIR: V3 = [1.2, 0.6, -0.6];

const unit = (v: V3): V3 => {
  const l = Math.hypot(v[0], v[1], v[2]);
  return [v[0] / l, v[1] / l, v[2] / l];
};

const finiteBox = (b: { min: V3; max: V3 } | null): boolean =>
  !!b && [...b.min, ...b.max].every(Number.isFinite) && b.min.every((m, i) => m <= b.max[i]);

/**
 * The stage sized to the model's box (the ±50 mm box for an empty or broken one): the floor just under the
 * box, six diagonals wide, and the key and fill lights 1.6 diagonals from the centre, sized with the model.
 */
export function stageLayout(box: { min: V3; max: V3 } | null): StageLayout {
  const b = finiteBox(box) ? box! : EMPTY_BOX;
  const centre: V3 = [0, 1, 2].map((i) => (b.min[i] + b.max[i]) / 2) as V3;
  // a flat or point-like model still gets a stage: its measure never falls to zero
  const size = Math.hypot(b.max[0] - b.min[0], b.max[1] - b.min[1], b.max[2] - b.min[2]) || 1;
  const place = (dir: V3, side: number): AreaLightPlace => {
    const u = unit(dir);
    return { position: [0, 1, 2].map((i) => centre[i] + 1.6 * size * u[i]) as V3, size: side * size };
  };
  return {
    centre,
    size,
    floorY: b.min[1] - 0.0005 * size,
    floorRadius: 6 * size,
    key: place(KEY_DIR, 0.9),
    fill: place(FILL_DIR, 1.3),
  };
}

/**
 * A preset as the path tracer gets it: the tracer draws the clearcoat lobe black, so a coated preset loses its
 * coat and is made glossier with a full specular instead.
 */
export function tracedLook(a: Appearance): Appearance & { specularIntensity?: number } {
  if (!a.clearcoat) return a;
  return { ...a, clearcoat: 0, roughness: Math.min(a.roughness, 0.18), specularIntensity: 1 };
}
