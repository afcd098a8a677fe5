// The fixed material list, its default, and mass from volume.

export interface Material {
  name: string;
  /** g/cm³. */
  density: number;
}

export const MATERIALS: readonly Material[] = [
  { name: 'Steel S235', density: 7.85 },
  { name: 'Stainless 304', density: 8.0 },
  { name: 'Aluminium 6061', density: 2.7 },
  { name: 'Brass', density: 8.5 },
  { name: 'Copper', density: 8.96 },
  { name: 'ABS', density: 1.04 },
  { name: 'PLA', density: 1.24 },
  { name: 'PETG', density: 1.27 },
  { name: 'Nylon PA12', density: 1.01 },
  { name: 'Wood (oak)', density: 0.75 },
];

export const DEFAULT_MATERIAL = 'Steel S235';

const BY_NAME = new Map(MATERIALS.map((m) => [m.name, m.density]));

/** Density in g/cm³; a name not in the list (or none) has the default material's density. */
export function density(name?: string): number {
  return (name !== undefined ? BY_NAME.get(name) : undefined) ?? BY_NAME.get(DEFAULT_MATERIAL)!;
}

/** Mass in grams of a volume in mm³. */
export function massOf(volumeMm3: number, name?: string): number {
  return (volumeMm3 / 1000) * density(name);
}

/** The text of an entry in a material choice: "Steel S235 · 7.85 g/cm³". */
export function materialChoiceLabel(m: Material): string {
  return `${m.name} · ${m.density} g/cm³`;
}
