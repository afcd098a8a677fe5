// The thread choice's arithmetic: the row a choice shows, the class of a side, the move to the other
// table, and the summary line's pitch and drill texts.
import {
  designation,
  specOf,
  threadClasses,
  threadSizes,
  threadsOfSize,
  type ThreadChoice,
  type ThreadSpec,
  type ThreadStandard,
} from '../../model/threads';
import type { LenUnit } from '../../model/types';

/** The class shown for a choice: its own when it belongs to the side, else the side's first. */
export function classOf(choice: ThreadChoice, external: boolean): string {
  const classes = threadClasses(choice.standard, external);
  return classes.includes(choice.cls) ? choice.cls : classes[0];
}

/** Switching tables keeps roughly the size: the new table's size whose first row is nearest in major diameter. */
export function switchStandard(
  current: ThreadSpec,
  standard: ThreadStandard,
  external: boolean,
): { spec: ThreadSpec; cls: string } {
  let best: ThreadSpec | undefined;
  for (const size of threadSizes(standard)) {
    const first = threadsOfSize(standard, size)[0];
    if (!best || Math.abs(first.major - current.major) < Math.abs(best.major - current.major)) best = first;
  }
  return { spec: best!, cls: threadClasses(standard, external)[0] };
}

/** A size as the size choice shows it: ANSI fractions get an inch mark. */
export function sizeCaption(standard: ThreadStandard, size: string): string {
  return standard === 'ansi' && !size.startsWith('#') ? `${size}"` : size;
}

/** A number rounded to `digits` decimals in its shortest text. */
function short(v: number, digits: number): string {
  const f = 10 ** digits;
  return String(Math.round(v * f) / f);
}

export function pitchText(spec: ThreadSpec): string {
  if (spec.standard === 'ansi') return `${short(spec.tpi ?? 25.4 / spec.pitch, 1)} TPI (${short(spec.pitch, 3)} mm)`;
  return `${short(spec.pitch, 3)} mm`;
}

/** Inches with 4 decimals, trailing zeros and then a trailing point dropped. */
export function inchText(mm: number): string {
  const s = (mm / 25.4).toFixed(4).replace(/0+$/, '').replace(/\.$/, '');
  return `${s === '-0' ? '0' : s} in`;
}

export function drillText(spec: ThreadSpec, unit: LenUnit): string {
  if (spec.tapDrillName) return `${spec.tapDrillName} (${inchText(spec.tapDrill)})`;
  if (unit === 'in') return inchText(spec.tapDrill);
  return `${short(spec.tapDrill, 3)} mm`;
}

export function summaryLine(spec: ThreadSpec, cls: string, unit: LenUnit): string {
  return `${designation(spec, cls)} · pitch ${pitchText(spec)} · tap drill ${drillText(spec, unit)}`;
}

/** The row and class a choice stands for on a side. */
export function resolveChoice(choice: ThreadChoice, external: boolean): { spec: ThreadSpec; cls: string } {
  return { spec: specOf(choice), cls: classOf(choice, external) };
}
