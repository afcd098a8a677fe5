// Thread tables (ISO metric and ANSI Unified), thread names, the nearest thread to a picked cylinder,
// metric and inch cap-screw hole presets, cosmetic thread helices and the centres of tapped holes.
import type { Feature, HoleFeature, LenUnit, TapData, V3 } from './types';
import { dot, sub } from '../lib/vec3';

export type { TapData } from './types';

export type ThreadStandard = 'iso' | 'ansi';

export const STANDARD_LABEL: Readonly<Record<ThreadStandard, string>> = {
  iso: 'ISO Metric profile',
  ansi: 'ANSI Unified Screw Threads',
};

export interface ThreadSpec {
  standard: ThreadStandard;
  size: string;
  series: string;
  /** mm. */
  pitch: number;
  tpi?: number;
  /** Nominal (major) diameter, mm. */
  major: number;
  /** mm. */
  tapDrill: number;
  tapDrillName?: string;
}

/** Size, coarse pitch, coarse tap drill, fine pitches (mm). */
const ISO_ROWS: readonly [number, number, number, number[]][] = [
  [1.6, 0.35, 1.25, [0.2]],
  [2, 0.4, 1.6, [0.25]],
  [2.5, 0.45, 2.05, [0.35]],
  [3, 0.5, 2.5, [0.35]],
  [3.5, 0.6, 2.9, [0.35]],
  [4, 0.7, 3.3, [0.5]],
  [5, 0.8, 4.2, [0.5]],
  [6, 1, 5, [0.75]],
  [8, 1.25, 6.8, [1, 0.75]],
  [10, 1.5, 8.5, [1.25, 1]],
  [12, 1.75, 10.2, [1.5, 1.25]],
  [14, 2, 12, [1.5]],
  [16, 2, 14, [1.5]],
  [18, 2.5, 15.5, [2, 1.5]],
  [20, 2.5, 17.5, [2, 1.5]],
  [22, 2.5, 19.5, [2, 1.5]],
  [24, 3, 21, [2]],
  [27, 3, 24, [2]],
  [30, 3.5, 26.5, [2]],
  [33, 3.5, 29.5, [2]],
  [36, 4, 32, [3]],
  [42, 4.5, 37.5, [3]],
  [48, 5, 43, [3]],
];

/** Size, major diameter (in), threads per inch of UNC, UNF, UNEF (null = none), constant-pitch UN series. */
const ANSI_ROWS: readonly [string, number, number | null, number | null, number | null, number[]][] = [
  ['#0', 0.06, null, 80, null, []],
  ['#1', 0.073, 64, 72, null, []],
  ['#2', 0.086, 56, 64, null, []],
  ['#3', 0.099, 48, 56, null, []],
  ['#4', 0.112, 40, 48, null, []],
  ['#5', 0.125, 40, 44, null, []],
  ['#6', 0.138, 32, 40, null, []],
  ['#8', 0.164, 32, 36, null, []],
  ['#10', 0.19, 24, 32, null, []],
  ['#12', 0.216, 24, 28, 32, []],
  ['1/4', 0.25, 20, 28, 32, []],
  ['5/16', 0.3125, 18, 24, 32, []],
  ['3/8', 0.375, 16, 24, 32, []],
  ['7/16', 0.4375, 14, 20, 28, []],
  ['1/2', 0.5, 13, 20, 28, []],
  ['9/16', 0.5625, 12, 18, 24, []],
  ['5/8', 0.625, 11, 18, 24, []],
  ['3/4', 0.75, 10, 16, 20, []],
  ['7/8', 0.875, 9, 14, 20, []],
  ['1', 1, 8, 12, 20, []],
  ['1-1/8', 1.125, 7, 12, 18, [8]],
  ['1-1/4', 1.25, 7, 12, 18, [8]],
  ['1-3/8', 1.375, 6, 12, 18, [8]],
  ['1-1/2', 1.5, 6, 12, 18, [8]],
  ['1-3/4', 1.75, 5, null, null, [8, 12, 16]],
  ['2', 2, 4.5, null, null, [8, 12, 16]],
];

/** Tap drills for 75 % thread: key "size-tpi" → drill name, drill diameter in inches. */
const TAP_DRILL_CHART: Readonly<Record<string, [string, number]>> = {
  '#0-80': ['3/64', 0.0469],
  '#1-64': ['#53', 0.0595],
  '#1-72': ['#53', 0.0595],
  '#2-56': ['#50', 0.07],
  '#2-64': ['#50', 0.07],
  '#3-48': ['#47', 0.0785],
  '#3-56': ['#45', 0.082],
  '#4-40': ['#43', 0.089],
  '#4-48': ['#42', 0.0935],
  '#5-40': ['#38', 0.1015],
  '#5-44': ['#37', 0.104],
  '#6-32': ['#36', 0.1065],
  '#6-40': ['#33', 0.113],
  '#8-32': ['#29', 0.136],
  '#8-36': ['#29', 0.136],
  '#10-24': ['#25', 0.1495],
  '#10-32': ['#21', 0.159],
  '#12-24': ['#16', 0.177],
  '#12-28': ['#14', 0.182],
  '#12-32': ['#13', 0.185],
  '1/4-20': ['#7', 0.201],
  '1/4-28': ['#3', 0.213],
  '1/4-32': ['7/32', 0.2188],
  '5/16-18': ['F', 0.257],
  '5/16-24': ['I', 0.272],
  '5/16-32': ['9/32', 0.2812],
  '3/8-16': ['5/16', 0.3125],
  '3/8-24': ['Q', 0.332],
  '3/8-32': ['11/32', 0.3438],
  '7/16-14': ['U', 0.368],
  '7/16-20': ['25/64', 0.3906],
  '7/16-28': ['Y', 0.404],
  '1/2-13': ['27/64', 0.4219],
  '1/2-20': ['29/64', 0.4531],
  '1/2-28': ['15/32', 0.4688],
  '9/16-12': ['31/64', 0.4844],
  '9/16-18': ['33/64', 0.5156],
  '9/16-24': ['33/64', 0.5156],
  '5/8-11': ['17/32', 0.5312],
  '5/8-18': ['37/64', 0.5781],
  '5/8-24': ['37/64', 0.5781],
  '3/4-10': ['21/32', 0.6562],
  '3/4-16': ['11/16', 0.6875],
  '3/4-20': ['45/64', 0.7031],
  '7/8-9': ['49/64', 0.7656],
  '7/8-14': ['13/16', 0.8125],
  '7/8-20': ['53/64', 0.8281],
  '1-8': ['7/8', 0.875],
  '1-12': ['59/64', 0.9219],
  '1-20': ['61/64', 0.9531],
  '1-1/8-7': ['63/64', 0.9844],
  '1-1/8-12': ['1-3/64', 1.0469],
  '1-1/8-18': ['1-5/64', 1.0781],
  '1-1/4-7': ['1-7/64', 1.1094],
  '1-1/4-12': ['1-11/64', 1.1719],
  '1-1/4-18': ['1-3/16', 1.1875],
  '1-3/8-6': ['1-7/32', 1.2188],
  '1-3/8-12': ['1-19/64', 1.2969],
  '1-3/8-18': ['1-5/16', 1.3125],
  '1-1/2-6': ['1-11/32', 1.3438],
  '1-1/2-12': ['1-27/64', 1.4219],
  '1-1/2-18': ['1-7/16', 1.4375],
  '1-3/4-5': ['1-9/16', 1.5625],
  '2-4.5': ['1-25/32', 1.7812],
};

export interface ScrewPreset {
  size: string;
  /** All in the table's unit: millimetres for metric screws, inches for inch screws. */
  clearance: number;
  cbDiameter: number;
  cbDepth: number;
  csDiameter: number;
}

const screwPresets = (rows: readonly (readonly [string, number, number, number, number])[]): ScrewPreset[] =>
  rows.map(([size, clearance, cbDiameter, cbDepth, csDiameter]) => ({
    size,
    clearance,
    cbDiameter,
    cbDepth,
    csDiameter,
  }));

/** Metric socket head cap screws, in millimetres: clearance Ø, counterbore Ø and depth, 90° countersink Ø. */
export const METRIC_SCREW_PRESETS: readonly ScrewPreset[] = screwPresets([
  ['M3', 3.4, 6.5, 3.4, 6.6],
  ['M4', 4.5, 8, 4.4, 8.6],
  ['M5', 5.5, 10, 5.4, 10.4],
  ['M6', 6.6, 11, 6.4, 12.4],
  ['M8', 9, 15, 8.6, 16.4],
  ['M10', 11, 18, 10.8, 20.4],
]);

/** Socket head and flat head cap screws, normal fit, in inches; the countersink is 82°. */
export const INCH_SCREW_PRESETS: readonly ScrewPreset[] = screwPresets([
  ['#4', 0.12, 0.219, 0.112, 0.255],
  ['#6', 0.149, 0.281, 0.138, 0.307],
  ['#8', 0.174, 0.313, 0.164, 0.359],
  ['#10', 0.201, 0.375, 0.19, 0.411],
  ['1/4', 0.266, 0.438, 0.25, 0.531],
  ['5/16', 0.328, 0.531, 0.312, 0.656],
  ['3/8', 0.397, 0.625, 0.375, 0.781],
  ['1/2', 0.531, 0.813, 0.5, 1.031],
]);

/** Rounds to `digits` decimals, an exact decimal half up (the product is cleaned of binary noise first). */
function roundTo(v: number, digits: number): number {
  const f = 10 ** digits;
  return Math.floor(Number((v * f).toPrecision(12)) + 0.5) / f;
}

/** The 75 % tap drill of an inch thread not in the chart: to the nearest 1/64 in, with its fraction name. */
export function fractionDrill(majorIn: number, tpi: number): [string, number] {
  const n = Math.floor(Number(((majorIn - 0.974 / tpi) * 64).toPrecision(12)) + 0.5);
  const whole = Math.floor(n / 64);
  let num = n % 64;
  let den = 64;
  while (num > 0 && num % 2 === 0) {
    num /= 2;
    den /= 2;
  }
  const frac = `${num}/${den}`;
  const name = num === 0 ? String(whole) : whole === 0 ? frac : `${whole}-${frac}`;
  return [name, n / 64];
}

function buildTables(): ThreadSpec[] {
  const out: ThreadSpec[] = [];
  for (const [d, pitch, tapDrill, fine] of ISO_ROWS) {
    const size = `M${d}`;
    out.push({ standard: 'iso', size, series: 'Coarse', pitch, major: d, tapDrill });
    for (const p of fine)
      out.push({ standard: 'iso', size, series: 'Fine', pitch: p, major: d, tapDrill: roundTo(d - p, 2) });
  }
  for (const [size, majorIn, unc, unf, unef, un] of ANSI_ROWS) {
    const series: [string, number][] = [];
    if (unc !== null) series.push(['UNC', unc]);
    if (unf !== null) series.push(['UNF', unf]);
    if (unef !== null) series.push(['UNEF', unef]);
    for (const tpi of un) series.push([`${tpi}UN`, tpi]);
    for (const [name, tpi] of series) {
      const [drillName, drillIn] = TAP_DRILL_CHART[`${size}-${tpi}`] ?? fractionDrill(majorIn, tpi);
      out.push({
        standard: 'ansi',
        size,
        series: name,
        pitch: 25.4 / tpi,
        tpi,
        major: majorIn * 25.4,
        tapDrill: drillIn * 25.4,
        tapDrillName: drillName,
      });
    }
  }
  return out;
}

/** Every spec, ISO first, then ANSI, in table order. */
export const THREADS: readonly ThreadSpec[] = Object.freeze(buildTables());

export function defaultStandard(unit: LenUnit): ThreadStandard {
  return unit === 'in' ? 'ansi' : 'iso';
}

export function threadSizes(standard: ThreadStandard): string[] {
  return [...new Set(THREADS.filter((t) => t.standard === standard).map((t) => t.size))];
}

export function threadsOfSize(standard: ThreadStandard, size: string): ThreadSpec[] {
  return THREADS.filter((t) => t.standard === standard && t.size === size);
}

/** "Fine 1.25" for an ISO fine spec, else the series. */
export function seriesKey(spec: ThreadSpec): string {
  return spec.standard === 'iso' && spec.series === 'Fine' ? `Fine ${spec.pitch}` : spec.series;
}

/** The size's first spec whose series or series key is `series`, else its first spec; none for an unknown size. */
export function findThread(standard: ThreadStandard, size: string, series?: string): ThreadSpec | undefined {
  const specs = threadsOfSize(standard, size);
  return specs.find((t) => series !== undefined && (t.series === series || seriesKey(t) === series)) ?? specs[0];
}

export function threadClasses(standard: ThreadStandard, external: boolean): string[] {
  if (standard === 'ansi') return external ? ['2A', '1A', '3A'] : ['2B', '1B', '3B'];
  return external ? ['6g', '6h', '4h'] : ['6H', '5H', '7H'];
}

function tpiText(tpi: number): string {
  return Number.isInteger(tpi) ? String(tpi) : `${Math.floor(tpi)} 1/2`;
}

/** The thread's name without class: "M8x1.25", "1/4-20 UNC", "1-1/2-8 UN". */
export function threadName(spec: ThreadSpec): string {
  if (spec.standard === 'iso') return `M${roundTo(spec.major, 2)}x${roundTo(spec.pitch, 3)}`;
  const series = /^\d+UN$/.test(spec.series) ? 'UN' : spec.series;
  return `${spec.size.replace(/^#/, '')}-${tpiText(spec.tpi ?? 25.4 / spec.pitch)} ${series}`;
}

export function designation(spec: ThreadSpec, cls?: string): string {
  return cls ? `${threadName(spec)}-${cls}` : threadName(spec);
}

/** The standard thread nearest to a picked cylinder of diameter `diameter` (mm). */
export function nearestThread(standard: ThreadStandard, diameter: number, external: boolean): ThreadSpec {
  const candidates = THREADS.filter(
    (t) =>
      t.standard === standard &&
      (standard === 'iso' ? t.series === 'Coarse' : t.series === 'UNC' || (t.size === '#0' && t.series === 'UNF')),
  );
  let best = candidates[0];
  let bestGap = Infinity;
  for (const t of candidates) {
    const gap = Math.abs((external ? t.major : t.tapDrill) - diameter);
    if (gap < bestGap) {
      best = t;
      bestGap = gap;
    }
  }
  return best;
}

export function threadByName(name: string): ThreadSpec | undefined {
  return THREADS.find((t) => threadName(t) === name);
}

export function tapData(spec: ThreadSpec, cls: string, kept?: Pick<TapData, 'length' | 'modeled'>): TapData {
  return {
    standard: spec.standard,
    size: spec.size,
    series: seriesKey(spec),
    cls,
    designation: designation(spec, cls),
    pitch: spec.pitch,
    major: spec.major,
    length: kept?.length ?? 0,
    modeled: kept?.modeled ?? false,
  };
}

export interface CosmeticHelix {
  origin: V3;
  direction: V3;
  length: number;
  radius: number;
}

/**
 * One cosmetic helix per hole centre. The drill runs against the face normal, unless the body's box
 * centre lies on the normal's side (the hole then goes into the material along the normal).
 */
export function tapCosmetics(
  centers: readonly V3[],
  normal: V3,
  radius: number,
  depth: number,
  box?: readonly [number, number, number, number, number, number],
): CosmeticHelix[] {
  return centers.map((p) => {
    let d: V3 = [0 - normal[0], 0 - normal[1], 0 - normal[2]];
    let length = depth;
    if (box) {
      const mid: V3 = [(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2];
      if (dot(sub(mid, p), normal) > 0) d = [...normal];
      if (!(depth > 0)) {
        length = 0;
        for (const x of [box[0], box[3]]) {
          for (const y of [box[1], box[4]]) {
            for (const z of [box[2], box[5]]) length = Math.max(length, dot(sub([x, y, z], p), d));
          }
        }
      }
    }
    return { origin: p, direction: d, length, radius };
  });
}

/** A hole's centres and drill normal: its own positions, or the points of its sketch in model space. */
export function holeCenters(
  hole: Pick<HoleFeature, 'sketch' | 'positions' | 'normal'>,
  features: readonly Feature[],
): { centers: V3[]; normal: V3 } {
  if (!hole.sketch) return { centers: hole.positions, normal: hole.normal };
  const sk = features.find((f) => f.type === 'sketch' && f.id === hole.sketch);
  if (!sk || sk.type !== 'sketch') return { centers: [], normal: hole.normal };
  const { origin: o, xDir: x, normal: n } = sk.plane;
  const y: V3 = [n[1] * x[2] - n[2] * x[1], n[2] * x[0] - n[0] * x[2], n[0] * x[1] - n[1] * x[0]];
  const points = sk.geom.filter((g) => g.k === 'point' && g.a);
  const marked = points.filter((g) => g.center);
  const centers = (marked.length > 0 ? marked : points).map((g): V3 => {
    const [u, v] = g.a!;
    return [o[0] + u * x[0] + v * y[0], o[1] + u * x[1] + v * y[1], o[2] + u * x[2] + v * y[2]];
  });
  return { centers, normal: n };
}

/** A thread picked in the thread choice: a table row by standard, size and series (or series key), and a class. */
export interface ThreadChoice {
  standard: ThreadStandard;
  size: string;
  series: string;
  /** May be empty: the first class of the thread's side. */
  cls: string;
}

/** The row of a choice; a size that does not exist gives the standard's first row. */
export function specOf(choice: Pick<ThreadChoice, 'standard' | 'size' | 'series'>): ThreadSpec {
  return (
    findThread(choice.standard, choice.size, choice.series) ??
    threadsOfSize(choice.standard, threadSizes(choice.standard)[0])[0]
  );
}

/**
 * The choice of a stored thread record. Records saved before the table keys existed are found by their
 * designation without class, else by the nearest ISO coarse thread to the cylinder (a hole's bore is
 * taken as 0.85 of the major diameter).
 */
export function threadChoiceOf(rec: {
  standard?: ThreadStandard;
  size?: string;
  series?: string;
  cls?: string;
  designation?: string;
  radius?: number;
  external?: boolean;
}): ThreadChoice {
  if (rec.standard && rec.size)
    return { standard: rec.standard, size: rec.size, series: rec.series ?? '', cls: rec.cls ?? '' };
  const byName = threadByName((rec.designation ?? '').replace(/-\d[A-Za-z]$/, ''));
  const r = rec.radius ?? 0;
  const spec = byName ?? nearestThread('iso', rec.external ? 2 * r : (2 * r) / 0.85, true);
  return { standard: spec.standard, size: spec.size, series: seriesKey(spec), cls: '' };
}
