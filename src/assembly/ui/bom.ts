// The bill of materials of an assembly and the mass text it and the assembly drawings show.
import type { BodyInfo } from '../../kernel/bundle';
import { DEFAULT_MATERIAL, massOf } from '../../model/materials';
import { docUnit, fixed, type LenUnit } from '../../model/units';
import type { AsmDoc } from '../types';

/** What the bill of materials needs of a component's rebuild: its bodies, once there is a result. */
export interface BomResult {
  res: { bodies: readonly Pick<BodyInfo, 'volume' | 'surface'>[] } | null;
}

export interface BomRow {
  id: string;
  name: string;
  /** Every occurrence counts, hidden ones too: a hidden part is still bought. */
  qty: number;
  linked: string | null;
  /** mm³ of one part; surface bodies have none. */
  volume: number;
  bodies: number;
  material: string;
  /** Grams of one part. */
  mass: number;
}

/** One row per component in document order that has an occurrence. */
export function bomRows(doc: AsmDoc | null, results: Readonly<Record<string, BomResult | undefined>>): BomRow[] {
  if (!doc) return [];
  const qty = new Map<string, number>();
  for (const o of doc.occurrences) qty.set(o.comp, (qty.get(o.comp) ?? 0) + 1);
  return doc.components.flatMap((c) => {
    const n = qty.get(c.id) ?? 0;
    if (!n) return [];
    const bodies = results[c.id]?.res?.bodies ?? [];
    const volume = bodies.reduce((sum, b) => sum + (b.surface ? 0 : b.volume), 0);
    const material = c.part.material ?? DEFAULT_MATERIAL;
    return [
      {
        id: c.id,
        name: c.name,
        qty: n,
        linked: c.source?.path ?? null,
        volume,
        bodies: bodies.length,
        material,
        mass: massOf(volume, material),
      },
    ];
  });
}

/** A mass in grams as text: pounds in an inch document, else kilograms from 1000 g (before rounding), else grams. */
export function fmtMass(grams: number, unit: LenUnit = docUnit()): string {
  if (unit === 'in') return `${fixed(grams / 453.59237, 3)} lb`;
  return grams >= 1000 ? `${fixed(grams / 1000, 3)} kg` : `${fixed(grams, 1)} g`;
}
