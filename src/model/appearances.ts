// Body appearances: the physically based presets, their swatches, and which preset each body wears.
import type { BodyInfo } from '../kernel/bundle';

export interface Appearance {
  id: string;
  name: string;
  group: 'Metal' | 'Plastic' | 'Other';
  color: number;
  metalness: number;
  roughness: number;
  clearcoat?: number;
  transmission?: number;
  ior?: number;
}

type Row = [string, string, Appearance['group'], number, number, number, number?, number?, number?];

// id, name, group, colour, metalness, roughness, clearcoat, transmission, index of refraction
const ROWS: Row[] = [
  ['default', 'Default (grey)', 'Other', 0x9aa3b5, 0.15, 0.55],
  ['steel', 'Steel - polished', 'Metal', 0xc8ccd2, 1, 0.18],
  ['steelBrushed', 'Steel - brushed', 'Metal', 0xb4b8be, 1, 0.38],
  ['stainless', 'Stainless - satin', 'Metal', 0xd3d5d8, 1, 0.28],
  ['chrome', 'Chrome', 'Metal', 0xf4f6f8, 1, 0.04],
  ['alu', 'Aluminium - machined', 'Metal', 0xdadde2, 1, 0.3],
  ['aluBlack', 'Aluminium - black anodized', 'Metal', 0x1c1c20, 0.9, 0.35],
  ['aluBlue', 'Aluminium - blue anodized', 'Metal', 0x1f4fa8, 0.85, 0.32],
  ['aluRed', 'Aluminium - red anodized', 'Metal', 0xa31f2a, 0.85, 0.32],
  ['aluViolet', 'Aluminium - Tavisk violet', 'Metal', 0x5a47d8, 0.85, 0.3],
  ['brass', 'Brass', 'Metal', 0xe0b45c, 1, 0.22],
  ['copper', 'Copper', 'Metal', 0xe0875a, 1, 0.25],
  ['gold', 'Gold', 'Metal', 0xffcf6a, 1, 0.12],
  ['plasticWhite', 'Plastic - glossy white', 'Plastic', 0xf0f0f0, 0, 0.25, 0.6],
  ['plasticBlack', 'Plastic - matte black', 'Plastic', 0x151517, 0, 0.6],
  ['plasticRed', 'Plastic - red', 'Plastic', 0xd42a2a, 0, 0.35, 0.4],
  ['plasticBlue', 'Plastic - blue', 'Plastic', 0x2266dd, 0, 0.35, 0.4],
  ['plasticYellow', 'Plastic - yellow', 'Plastic', 0xf2c218, 0, 0.4],
  ['plasticOrange', 'Plastic - orange', 'Plastic', 0xff7a1a, 0, 0.4],
  ['plasticViolet', 'Plastic - Tavisk violet', 'Plastic', 0x6e5bf4, 0, 0.3, 0.5],
  ['pla', '3D print - PLA grey', 'Plastic', 0x8a8d94, 0, 0.55],
  ['rubber', 'Rubber', 'Other', 0x1a1a1a, 0, 0.9],
  ['glass', 'Glass - clear', 'Other', 0xffffff, 0, 0.02, undefined, 1, 1.5],
  ['acrylic', 'Acrylic - clear (see-through)', 'Other', 0xcfe2ff, 0, 0.03, undefined, 1, 1.49],
  ['glassSmoke', 'Glass - smoked', 'Other', 0x5a5f66, 0, 0.05, undefined, 0.9, 1.5],
  ['ceramic', 'Ceramic - white', 'Other', 0xf7f5f0, 0, 0.15, 1],
];

/** The presets in menu order; the first is the default for unknown or absent ids. */
export const APPEARANCES: readonly Appearance[] = Object.freeze(
  ROWS.map(([id, name, group, color, metalness, roughness, clearcoat, transmission, ior]) => {
    const a: Appearance = { id, name, group, color, metalness, roughness };
    if (clearcoat != null) a.clearcoat = clearcoat;
    if (transmission != null) a.transmission = transmission;
    if (ior != null) a.ior = ior;
    return Object.freeze(a);
  }),
);

const BY_ID = new Map(APPEARANCES.map((a) => [a.id, a]));

/** The preset with that id, else the default. */
export function appearance(id?: string | null): Appearance {
  return (id != null && BY_ID.get(id)) || APPEARANCES[0];
}

/** The appearance id of body i: the entry under its key when it has one in the table, else under its index. */
export function bodyLook(
  table: Readonly<Record<string, string>>,
  bodies: readonly Pick<BodyInfo, 'key'>[] | null | undefined,
  i: number,
): string | undefined {
  const key = bodies?.[i]?.key;
  if (key && Object.prototype.hasOwnProperty.call(table, key)) return table[key];
  const byIndex = String(i);
  return Object.prototype.hasOwnProperty.call(table, byIndex) ? table[byIndex] : undefined;
}

/** A CSS background that suggests the preset in its swatch. */
export function swatchCss(a: Appearance): string {
  const c = '#' + a.color.toString(16).padStart(6, '0');
  if (a.transmission) return `linear-gradient(135deg, ${c}55, #ffffff22)`;
  if (a.metalness > 0.5) return `radial-gradient(circle at 30% 25%, #ffffff, ${c} 45%, #00000088 120%)`;
  return `radial-gradient(circle at 30% 25%, #ffffffaa, ${c} 40%, ${c})`;
}
