import { describe, expect, it } from 'vitest';
import {
  defaultStandard,
  designation,
  STANDARD_LABEL,
  findThread,
  fractionDrill,
  holeCenters,
  INCH_SCREW_PRESETS,
  nearestThread,
  seriesKey,
  specOf,
  tapCosmetics,
  tapData,
  threadByName,
  threadChoiceOf,
  threadClasses,
  threadName,
  THREADS,
  threadsOfSize,
  threadSizes,
  type ThreadChoice,
  type ThreadStandard,
} from './threads';
import type { Feature, SketchFeature } from './types';

const spec = (standard: ThreadStandard, size: string, series?: string) => {
  const s = findThread(standard, size, series);
  if (!s) throw new Error(`no ${size}`);
  return s;
};

describe('thread tables', () => {
  it('hold 23 ISO sizes with 52 specs, then 26 ANSI sizes with 74 specs', () => {
    expect(threadSizes('iso')).toHaveLength(23);
    expect(THREADS.filter((t) => t.standard === 'iso')).toHaveLength(52);
    expect(threadSizes('ansi')).toHaveLength(26);
    expect(THREADS.filter((t) => t.standard === 'ansi')).toHaveLength(74);
    expect(THREADS.findIndex((t) => t.standard === 'ansi')).toBe(52);
    expect(threadSizes('ansi').slice(-3)).toEqual(['1-1/2', '1-3/4', '2']);
  });

  it("list a size's specs coarse first, then the fine pitches in table order", () => {
    expect(threadsOfSize('iso', 'M8').map(seriesKey)).toEqual(['Coarse', 'Fine 1', 'Fine 0.75']);
    expect(threadsOfSize('ansi', '1-3/4').map((t) => t.series)).toEqual(['UNC', '8UN', '12UN', '16UN']);
  });

  // [standard, size, series, name, designation with the first internal class, pitch mm, tap drill mm, drill name]
  it.each<[ThreadStandard, string, string | undefined, string, string, number, number, string | undefined]>([
    ['iso', 'M8', undefined, 'M8x1.25', 'M8x1.25-6H', 1.25, 6.8, undefined],
    ['iso', 'M1.6', undefined, 'M1.6x0.35', 'M1.6x0.35-6H', 0.35, 1.25, undefined],
    ['iso', 'M10', 'Fine 1', 'M10x1', 'M10x1-6H', 1, 9, undefined],
    ['iso', 'M6', 'Fine', 'M6x0.75', 'M6x0.75-6H', 0.75, 5.25, undefined],
    ['iso', 'M1.6', 'Fine', 'M1.6x0.2', 'M1.6x0.2-6H', 0.2, 1.4, undefined],
    ['iso', 'M2.5', 'Fine', 'M2.5x0.35', 'M2.5x0.35-6H', 0.35, 2.15, undefined],
    ['ansi', '1/4', 'UNC', '1/4-20 UNC', '1/4-20 UNC-2B', 1.27, 0.201 * 25.4, '#7'],
    ['ansi', '#10', 'UNF', '10-32 UNF', '10-32 UNF-2B', 25.4 / 32, 0.159 * 25.4, '#21'],
    ['ansi', '1-1/2', '8UN', '1-1/2-8 UN', '1-1/2-8 UN-2B', 3.175, 1.375 * 25.4, '1-3/8'],
    ['ansi', '2', 'UNC', '2-4 1/2 UNC', '2-4 1/2 UNC-2B', 25.4 / 4.5, 1.7812 * 25.4, '1-25/32'],
    ['ansi', '1-1/8', '8UN', '1-1/8-8 UN', '1-1/8-8 UN-2B', 3.175, 25.4, '1'],
    ['ansi', '1-3/4', '12UN', '1-3/4-12 UN', '1-3/4-12 UN-2B', 25.4 / 12, 1.671875 * 25.4, '1-43/64'],
    ['ansi', '2', '16UN', '2-16 UN', '2-16 UN-2B', 25.4 / 16, (1 + 15 / 16) * 25.4, '1-15/16'],
  ])('%s %s %s is %s', (standard, size, series, name, desig, pitch, drill, drillName) => {
    const s = spec(standard, size, series);
    expect(threadName(s)).toBe(name);
    expect(designation(s, threadClasses(standard, false)[0])).toBe(desig);
    expect(designation(s)).toBe(name);
    expect(s.pitch).toBeCloseTo(pitch, 12);
    expect(s.tapDrill).toBeCloseTo(drill, 9);
    expect(s.tapDrillName).toBe(drillName);
  });

  it('gives every UNC, UNF and UNEF spec a chart drill, and only the UN series the fraction rule', () => {
    const fromRule = THREADS.filter(
      (t) =>
        t.standard === 'ansi' &&
        t.tapDrillName === fractionDrill(t.major / 25.4, t.tpi!)[0] &&
        /UN$/.test(t.series) &&
        !/^UN/.test(t.series),
    );
    expect(fromRule.map((t) => `${t.size} ${t.series}`)).toEqual([
      '1-1/8 8UN',
      '1-1/4 8UN',
      '1-3/8 8UN',
      '1-1/2 8UN',
      '1-3/4 8UN',
      '1-3/4 12UN',
      '1-3/4 16UN',
      '2 8UN',
      '2 12UN',
      '2 16UN',
    ]);
  });

  it.each([
    [1.75, 12, '1-43/64', 1.671875],
    [2, 16, '1-15/16', 1.9375],
    [1.125, 8, '1', 1],
    [0.25, 20, '13/64', 0.203125],
    [1.5, 8, '1-3/8', 1.375],
  ])('the fraction rule drills %j in at %j tpi with %s', (major, tpi, name, inches) => {
    expect(fractionDrill(major, tpi)).toEqual([name, inches]);
  });
});

describe('thread lookups', () => {
  it.each<[string, string | undefined, string | undefined]>([
    ['M8', 'Fine', 'M8x1'],
    ['M8', 'Fine 0.75', 'M8x0.75'],
    ['M8', 'UNC', 'M8x1.25'],
    ['M8', undefined, 'M8x1.25'],
    ['M9', 'Coarse', undefined],
  ])('findThread(iso, %s, %j) is %j', (size, series, name) => {
    const s = findThread('iso', size, series);
    expect(s && threadName(s)).toBe(name);
  });

  it.each<[ThreadStandard, number, boolean, string]>([
    ['iso', 9.9, true, 'M10x1.5'],
    ['iso', 8.4, false, 'M10x1.5'],
    ['ansi', 1.2, false, '0-80 UNF'],
    ['ansi', 1.5, false, '1-64 UNC'],
    ['ansi', 6.4, true, '1/4-20 UNC'],
    ['iso', 0, true, 'M1.6x0.35'],
    ['iso', 1000, true, 'M48x5'],
  ])('nearestThread(%s, %j mm, external %j) is %s', (standard, d, external, name) => {
    expect(threadName(nearestThread(standard, d, external))).toBe(name);
  });

  it('takes the first in table order on a tie', () => {
    // M12 and M14 differ by 2 mm in major diameter: 13 lies halfway
    expect(threadName(nearestThread('iso', 13, true))).toBe('M12x1.75');
  });

  it.each([
    ['M8x1.25', 'M8', 'Coarse'],
    ['1/4-20 UNC', '1/4', 'UNC'],
    ['M5x0.5', 'M5', 'Fine'],
  ])('threadByName(%s) finds %s %s', (name, size, series) => {
    expect(threadByName(name)).toMatchObject({ size, series });
  });

  it.each(['M8x1.25-6H', 'M8', '1/4-20'])('threadByName(%s) finds nothing', (name) => {
    expect(threadByName(name)).toBeUndefined();
  });

  it('chooses classes and the standard by side and unit', () => {
    expect(threadClasses('ansi', true)).toEqual(['2A', '1A', '3A']);
    expect(threadClasses('ansi', false)).toEqual(['2B', '1B', '3B']);
    expect(threadClasses('iso', true)).toEqual(['6g', '6h', '4h']);
    expect(threadClasses('iso', false)).toEqual(['6H', '5H', '7H']);
    expect(defaultStandard('in')).toBe('ansi');
    expect(defaultStandard('mm')).toBe('iso');
    expect(STANDARD_LABEL).toEqual({ iso: 'ISO Metric profile', ansi: 'ANSI Unified Screw Threads' });
  });

  it('makes tap data of a spec, keeping length and modelled flag', () => {
    expect(tapData(spec('iso', 'M8', 'Fine 0.75'), '6H')).toEqual({
      standard: 'iso',
      size: 'M8',
      series: 'Fine 0.75',
      cls: '6H',
      designation: 'M8x0.75-6H',
      pitch: 0.75,
      major: 8,
      length: 0,
      modeled: false,
    });
    expect(tapData(spec('ansi', '1/4'), '2B', { length: 12, modeled: true })).toMatchObject({
      designation: '1/4-20 UNC-2B',
      length: 12,
      modeled: true,
    });
  });

  it('keeps the inch cap-screw presets in inches', () => {
    expect(INCH_SCREW_PRESETS.map((p) => p.size)).toEqual(['#4', '#6', '#8', '#10', '1/4', '5/16', '3/8', '1/2']);
    expect(INCH_SCREW_PRESETS[4]).toEqual({
      size: '1/4',
      clearance: 0.266,
      cbDiameter: 0.438,
      cbDepth: 0.25,
      csDiameter: 0.531,
    });
  });
});

describe('tapCosmetics', () => {
  const box = [-10, -10, -20, 10, 10, 0] as const;

  it.each<[string, number, typeof box | undefined, [number, number, number], number]>([
    ['a through hole without a box', 0, undefined, [0, 0, -1], 0],
    ['a through hole with a box', 0, box, [0, 0, -1], 20],
    ['a blind hole', 8, box, [0, 0, -1], 8],
  ])('%s', (_, depth, b, dir, length) => {
    const [h] = tapCosmetics([[0, 0, 0]], [0, 0, 1], 3, depth, b);
    expect(h).toEqual({ origin: [0, 0, 0], direction: dir, length, radius: 3 });
  });

  it("drills along the normal when the body lies on the normal's side", () => {
    const [h] = tapCosmetics([[0, 0, -20]], [0, 0, 1], 2, 0, box);
    expect(h.direction).toEqual([0, 0, 1]);
    expect(h.length).toBe(20);
  });
});

describe('holeCenters', () => {
  const sketch = (geom: SketchFeature['geom']): SketchFeature => ({
    id: 's1',
    name: 'Sketch1',
    type: 'sketch',
    plane: { origin: [0, 5, 0], xDir: [1, 0, 0], normal: [0, 1, 0] },
    sketch: { points: [], entities: [], constraints: [] },
    geom,
    regions: [],
  });
  const hole = {
    sketch: 's1',
    positions: [[1, 2, 3]] as [number, number, number][],
    normal: [0, 0, 1] as [number, number, number],
  };

  it("uses the hole's own positions without a sketch", () => {
    expect(holeCenters({ ...hole, sketch: undefined }, [])).toEqual({ centers: [[1, 2, 3]], normal: [0, 0, 1] });
  });

  it('gives no centres when the sketch is gone', () => {
    expect(holeCenters(hole, []).centers).toEqual([]);
  });

  it('maps the sketch points into the plane, only the centre points when there are any', () => {
    const pts = [
      { id: 'a', k: 'point', a: [2, 3], construction: false },
      { id: 'b', k: 'point', a: [4, 0], construction: false, center: true },
      { id: 'c', k: 'line', a: [0, 0], b: [1, 1], construction: false },
    ] as SketchFeature['geom'];
    const features: Feature[] = [sketch(pts)];
    expect(holeCenters(hole, features)).toEqual({ centers: [[4, 5, 0]], normal: [0, 1, 0] });
    // on the XZ plane the sketch's y runs along -Z
    features[0] = sketch(pts.map((g) => ({ ...g, center: false })));
    expect(holeCenters(hole, features).centers).toEqual([
      [2, 5, -3],
      [4, 5, 0],
    ]);
  });
});

describe('threadChoiceOf', () => {
  it.each<[string, Parameters<typeof threadChoiceOf>[0], ThreadChoice]>([
    [
      'a record with its table keys',
      { standard: 'ansi', size: '1/4', series: 'UNF', cls: '3A', designation: 'x' },
      { standard: 'ansi', size: '1/4', series: 'UNF', cls: '3A' },
    ],
    [
      'a record with a standard and size only',
      { standard: 'iso', size: 'M8' },
      { standard: 'iso', size: 'M8', series: '', cls: '' },
    ],
    [
      'an older record named M8x1.25-6g',
      { designation: 'M8x1.25-6g', radius: 4, external: true },
      { standard: 'iso', size: 'M8', series: 'Coarse', cls: '' },
    ],
    [
      'an older record named M5x0.5',
      { designation: 'M5x0.5', radius: 2.5, external: true },
      { standard: 'iso', size: 'M5', series: 'Fine 0.5', cls: '' },
    ],
    [
      'an older inch record',
      { designation: '1/4-20 UNC-2A', radius: 3.175, external: true },
      { standard: 'ansi', size: '1/4', series: 'UNC', cls: '' },
    ],
    [
      'an unnamed internal thread of radius 4.25',
      { designation: '', radius: 4.25, external: false },
      { standard: 'iso', size: 'M10', series: 'Coarse', cls: '' },
    ],
    [
      'an unknown name on a shaft of radius 6',
      { designation: 'Tr12x3', radius: 6, external: true },
      { standard: 'iso', size: 'M12', series: 'Coarse', cls: '' },
    ],
    [
      'a new thread before a cylinder is picked',
      { radius: 0, designation: '', external: true },
      { standard: 'iso', size: 'M1.6', series: 'Coarse', cls: '' },
    ],
  ])('reads %s', (_, rec, choice) => {
    expect(threadChoiceOf(rec)).toEqual(choice);
  });

  it('finds the row of a choice, or the first row when the size does not exist', () => {
    expect(threadName(specOf({ standard: 'iso', size: 'M10', series: 'Fine 1.25' }))).toBe('M10x1.25');
    expect(threadName(specOf({ standard: 'ansi', size: '9', series: 'UNC' }))).toBe('0-80 UNF');
  });
});
