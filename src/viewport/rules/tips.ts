// The texts of the tip that follows the pointer during drags and while a 3D sketch's next point is placed.
import type { LenUnit, V3 } from '../../model/types';
import { fixed, fmtLen, fmtLenU, negZero, toUnit } from '../../model/units';

/** The tip sits this far right of and below the pointer. */
export const TIP_OFFSET = { x: 16, y: 12 } as const;

/** At most `d` decimals, trailing zeros dropped, never "-0". */
const upTo = (v: number, d: number): string => negZero(String(Number(fixed(v, d))));

/**
 * A plane drag's offset: in inch documents a length with its unit; in millimetres one decimal while Shift
 * is held or the value is fractional, else none, then " mm".
 */
export function planeOffsetText(offset: number, unit: LenUnit, fine: boolean): string {
  if (unit === 'in') return fmtLenU(offset, unit);
  const whole = Math.abs(offset - Math.round(offset)) < 1e-9;
  return `${negZero(fixed(offset, fine || !whole ? 1 : 0))} mm`;
}

/** A value arrow's label and value: inch with its unit, millimetres with at most 2 decimals and " mm". */
export function arrowTip(label: string, value: number, unit: LenUnit): string {
  return `${label} ${unit === 'in' ? fmtLenU(value, unit) : `${upTo(value, 2)} mm`}`;
}

/** A point as the tips show it: inch lengths, or millimetres with one decimal, then the unit. */
export function pointText(p: V3, unit: LenUnit): string {
  const c = p.map((v) => (unit === 'in' ? fmtLen(v, unit) : negZero(fixed(v, 1))));
  return `(${c.join(', ')}) ${unit}`;
}

/** A distance with one decimal and the unit. */
export const distanceText = (mm: number, unit: LenUnit): string => `${negZero(fixed(toUnit(mm, unit), 1))} ${unit}`;

/** A gizmo drag: where the point is, and how far it moved. */
export function gizmoTip(p: V3, moved: number, unit: LenUnit): string {
  return `${pointText(p, unit)}  Δ ${unit === 'in' ? fmtLenU(moved, unit) : distanceText(moved, unit)}`;
}

/** The next 3D sketch point: its distance from the last point, or its coordinates for the first one. */
export function sketchPointTip(p: V3, last: V3 | null, unit: LenUnit): string {
  if (!last) return pointText(p, unit);
  return distanceText(Math.hypot(p[0] - last[0], p[1] - last[1], p[2] - last[2]), unit);
}
