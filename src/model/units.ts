// Length units: the document unit's factor, the text forms of lengths, areas and volumes, round inch
// defaults for new commands, and typed values read through the expression evaluator.
import { evalExpr, roundHalfUp, type Params } from './expr';
import type { LenUnit } from './types';

export { evalExpr, exprRefs, MATH_FNS, UNIT_MM } from './expr';
export type { LenUnit } from './types';

export const MM_PER: Readonly<Record<LenUnit, number>> = { mm: 1, in: 25.4 };

// bound by the part modeller's registration, and taken back with it
let unitSource: (() => LenUnit | undefined) | null = null;

/** Says where the open document's unit is read from; the returned function takes back only this source. */
export function bindDocUnit(source: () => LenUnit | undefined): () => void {
  unitSource = source;
  return () => {
    if (unitSource === source) unitSource = null;
  };
}

/** The open document's unit, read at the moment of the call; millimetres while nothing says otherwise. */
export function docUnit(): LenUnit {
  return unitSource?.() ?? 'mm';
}

export function unitLabel(unit: LenUnit = docUnit()): LenUnit {
  return unit;
}

export function unitName(unit: LenUnit): string {
  return unit === 'in' ? 'inch (in)' : 'millimetre (mm)';
}

export function toUnit(mm: number, unit: LenUnit = docUnit()): number {
  return mm / MM_PER[unit];
}

export function fromUnit(value: number, unit: LenUnit = docUnit()): number {
  return value * MM_PER[unit];
}

/** Writes a finite number without an exponent (String gives one from 1e21 up and below 1e-6). */
function plain(n: number): string {
  const s = String(n);
  if (!/e/i.test(s)) return s;
  const [mant, expText] = s.split(/e/i);
  const exp = Number(expText);
  const neg = mant.startsWith('-');
  const [int, frac = ''] = (neg ? mant.slice(1) : mant).split('.');
  const digits = int + frac;
  const point = int.length + exp;
  const body =
    point <= 0
      ? `0.${'0'.repeat(-point)}${digits}`
      : point >= digits.length
        ? digits + '0'.repeat(point - digits.length)
        : `${digits.slice(0, point)}.${digits.slice(point)}`;
  return (neg ? '-' : '') + body;
}

/** Three-decimal form: rounded to 0.001 (a half up), shortest text, never "-0". */
export function fmtMm(v: number): string {
  const r = Math.round(v * 1000) / 1000;
  return r === 0 ? '0' : plain(r);
}

/** Drops the minus sign of a text that holds only zeros. */
export function negZero(s: string): string {
  return /^-0(\.0*)?$/.test(s) ? s.slice(1) : s;
}

/** Fixed form with d decimals, an exact half away from zero; the sign of a negative value is kept. */
export function fixed(v: number, d: number): string {
  if (Math.abs(v) >= 1e21) return plain(Math.round(v)) + (d > 0 ? '.' + '0'.repeat(d) : '');
  return v.toFixed(d);
}

const GROUPED = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });

/** A count with thousands separators, the same in every web view. */
export function grouped(n: number): string {
  return GROUPED.format(n);
}

/** Trailing zeros dropped, but at least `keep` decimals left. */
function trim(s: string, keep: number): string {
  const dot = s.indexOf('.');
  if (dot < 0) return s;
  let end = s.length;
  while (end > dot + 1 + keep && s[end - 1] === '0') end--;
  return s.slice(0, end);
}

export function fmtLen(mm: number, unit: LenUnit = docUnit()): string {
  return unit === 'in' ? negZero(fixed(mm / 25.4, 3)) : fmtMm(mm);
}

export function fmtLenU(mm: number, unit: LenUnit = docUnit()): string {
  return `${fmtLen(mm, unit)} ${unitLabel(unit)}`;
}

/** A length as put into an input field: enough decimals that reading it back does not drift. */
export function fmtLenEdit(mm: number, unit: LenUnit = docUnit()): string {
  return unit === 'in' ? negZero(trim(fixed(mm / 25.4, 5), 3)) : fmtMm(mm);
}

export function fmtLenFixed(mm: number, digits: number, unit: LenUnit = docUnit()): string {
  return unit === 'in' ? negZero(fixed(mm / 25.4, Math.max(3, digits + 1))) : fixed(mm, digits);
}

export function fmtArea(mm2: number, unit: LenUnit = docUnit()): [string, string] {
  return unit === 'in' ? [fixed(mm2 / 645.16, 3), 'in²'] : [fixed(mm2 / 100, 1), 'cm²'];
}

export function fmtVolume(mm3: number, unit: LenUnit = docUnit()): [string, string] {
  return unit === 'in' ? [fixed(mm3 / 16387.064, 3), 'in³'] : [fixed(mm3 / 1000, 2), 'cm³'];
}

/** A round default length: unchanged in mm; in inches steps of 1/16, 1/8 or 1/4 in, at least 1/32 in. */
export function niceLen(mm: number, unit: LenUnit = docUnit()): number {
  if (unit !== 'in') return mm;
  const v = mm / 25.4;
  const q = v < 1 ? 16 : v < 4 ? 8 : 4;
  return Math.max(1 / 32, roundHalfUp(v * q) / q) * 25.4;
}

/** A typed length in mm: plain numbers are in `unit`, unit words convert. */
export function evalLen(text: string, params: Params = {}, unit: LenUnit = docUnit()): number | null {
  const v = evalExpr(text, params, MM_PER[unit]);
  return v === null ? null : v * MM_PER[unit];
}

/** Keys of a new command's record that start from a round inch value, in this order. */
export const DRAFT_LEN_KEYS = [
  'distance',
  'distance2',
  'depth',
  'diameter',
  'radius',
  'thickness',
  'length',
  'spacing1',
  'spacing2',
  'width',
  'pitch',
] as const;

/** A 1/4 in socket head cap screw's hole, in inches. */
const QUARTER_INCH_HOLE = { diameter: 0.266, depth: 0.5, cbDiameter: 0.438, cbDepth: 0.25, csDiameter: 0.531 };

/** A new command's default record with the inch defaults of an inch document. */
export function unitDraft<T extends { type: string }>(draft: T, unit: LenUnit = docUnit()): T {
  if (unit !== 'in' || draft.type.startsWith('sm')) return draft;
  if (draft.type === 'thread') return { ...draft, standard: 'ansi', pitch: 25.4 / 20, length: niceLen(10, 'in') };
  if (draft.type === 'hole') {
    const hole: Record<string, number> = { csAngle: 82 };
    for (const [k, inch] of Object.entries(QUARTER_INCH_HOLE)) hole[k] = inch * 25.4;
    return { ...draft, ...hole };
  }
  const out: Record<string, unknown> = { ...draft };
  for (const key of DRAFT_LEN_KEYS) {
    const v = out[key];
    if (typeof v === 'number' && v > 0) out[key] = niceLen(v, 'in');
  }
  return out as T;
}

/**
 * What a number field takes from its text: a length (field unit "mm") read in the document's unit and
 * returned in mm, any other field a plain number. None for no value, a value below the minimum, or a
 * value that is not finite, so such a value never reaches a record.
 */
export function fieldValue(text: string, fieldUnit: string, min?: number, docLen: LenUnit = docUnit()): number | null {
  const v = fieldUnit === 'mm' ? evalLen(text, {}, docLen) : evalExpr(text);
  if (v === null || !Number.isFinite(v)) return null;
  return min !== undefined && v < min ? null : v;
}

/** What a number field shows for a stored value. */
export function fieldText(value: number, fieldUnit: string, docLen: LenUnit = docUnit()): string {
  return fieldUnit === 'mm' ? fmtLenEdit(value, docLen) : fmtMm(value);
}
