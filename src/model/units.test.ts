import { afterEach, describe, expect, it } from 'vitest';
import { roundHalfUp } from './expr';
import {
  bindDocUnit,
  docUnit,
  DRAFT_LEN_KEYS,
  evalExpr,
  evalLen,
  exprRefs,
  fieldText,
  fieldValue,
  fmtArea,
  fmtLen,
  fmtLenEdit,
  fmtLenFixed,
  fmtLenU,
  fmtMm,
  fmtVolume,
  fromUnit,
  MM_PER,
  niceLen,
  toUnit,
  unitDraft,
  unitLabel,
  unitName,
} from './units';

const NONE = null;

describe('evalExpr', () => {
  // [typed text, value, target mm per unit, parameters]
  it.each<[string, number | null, number?, Record<string, number>?]>([
    ['1 1/4', 1.25],
    ['2.5 3/4', 3.25],
    ['1-1/4', 0.75],
    ['2,5', 2.5],
    ['1,2,3', 3],
    ['1 in', 25.4],
    ['2 mm', 2 / 25.4, 25.4],
    ['1+2 in', 51.8],
    ['(1+2) in', 76.2],
    ['1/4 in', 6.35],
    ['1 1/4"', 31.75],
    ['45°', 45],
    ['45 deg', 45],
    ['45DEG', 45],
    ['2^3^2', 512],
    ['2^-1', 0.5],
    ['-2^2', NONE],
    ['(-2)^2', 4],
    ['-(2^2)', -4],
    ['2**3', 8],
    ['2 - -3', 5],
    ['2-(-3)', 5],
    ['2--3', NONE],
    ['2++3', NONE],
    ['2+-3', -1],
    ['5.', 5],
    ['.5', 0.5],
    ['0.5', 0.5],
    ['05', NONE],
    ['007', NONE],
    ['00.5', NONE],
    ['2(3)', NONE],
    ['2 3', NONE],
    ['2pi', NONE],
    ['1e3', NONE],
    // decimal comma against argument separator
    ['max(3, 4)', 4],
    ['max(3,4)', 3.4],
    ['1, 5', 5],
    // unit words
    ['12 MM', 12],
    ['1 In', 25.4],
    ['1 INCH', 25.4],
    ['1"', 25.4],
    ['2 cm', 20],
    ['1 inches', NONE],
    ['1 m', NONE],
    ['1 ft', NONE],
    ['in', NONE],
    ['45 degrees', NONE],
    ['10 deg', 10, 25.4],
    ['1 in', 1, 25.4],
    ['2.54 cm', 1, 25.4],
    // functions and constants
    ['SQRT(16)', 4],
    ['PI', Math.PI],
    ['sqrt(-1)', NONE],
    ['1/0', NONE],
    ['min()', NONE],
    ['sqrt', NONE],
    ['pi()', NONE],
    ['round(2.5)', 3],
    ['round(-2.5)', -2],
    // just below a half, and an odd integer beyond 2^52, where adding 0.5 before flooring goes wrong
    ['round(0.49999999999999994)', 0],
    ['round(4503599627370497)', 4503599627370497],
    ['floor(-1.5) + ceil(1.2)', 0],
    ['min(4, 2, 9) * max(1, 7)', 14],
    ['abs(-3) + sqrt(9, 100)', 6],
    ['asin(2)', NONE],
    ['acos(0)', 90],
    // empty and forbidden characters
    ['', NONE],
    ['   ', NONE],
    ['50%', NONE],
    ['a=1', NONE],
    ['"', NONE],
    ['3 "', 76.2],
    ['2 × 3', NONE],
    // the evaluator's own unit markers, typed by hand, are refused rather than followed
    ['1\uE000', NONE],
    ['1 in\uE001', NONE],
    // parameters
    ['d1 + 10', 15, 1, { d1: 5 }],
    ['D1 * 2', 10, 1, { d1: 5 }],
    ['pi', 3, 1, { pi: 3 }],
    ['-d1^2', NONE, 1, { d1: 5 }],
    ['d2', NONE, 1, { d1: 5 }],
  ])('%j reads %j (target %j)', (text, value, target = 1, params = {}) => {
    const got = evalExpr(text, params, target);
    if (value === null) expect(got).toBeNull();
    else expect(got).toBeCloseTo(value, 12);
  });

  it.each<[string, number | null]>([
    ['sin(30)', 0.5],
    ['cos(60)', 0.5],
    ['sin(-150)', -0.5],
    ['cos(90)', 0],
    ['sin(720+180)', 0],
    ['tan(45)', 1],
    ['tan(-45)', -1],
    ['tan(90)', null],
    ['tan(270)', null],
    ['atan(1)', 45],
    ['acos(0)', 90],
  ])('%s reads exactly %j: trigonometry takes or returns degrees', (text, value) => {
    expect(evalExpr(text)).toBe(value);
  });

  it.each([
    ['sin(10)', Math.sin(Math.PI / 18)],
    ['cos(20)', Math.cos(Math.PI / 9)],
    ['tan(60)', Math.sqrt(3)],
    ['asin(0.5)', 30],
  ])('%s reads %j', (text, value) => {
    expect(evalExpr(text)).toBeCloseTo(value, 12);
  });
});

describe('evalExpr on arbitrary text', () => {
  it('answers a finite number or no value, never an error, for any mix of its characters', () => {
    const alphabet = [
      '1',
      '2.5',
      '0',
      '07',
      '.5',
      '3,',
      '4',
      '+',
      '-',
      '*',
      '/',
      '^',
      '**',
      '(',
      ')',
      ' ',
      ' ',
      'in',
      'mm',
      'cm',
      '"',
      '°',
      'deg',
      'sqrt(',
      'min(',
      'tan(',
      'pi',
      ',',
      'd0',
      '1/4',
      'e',
      'x_',
      '%',
      '=',
      '\uE000',
      '\uE001',
      '\t',
    ];
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    let values = 0;
    for (let n = 0; n < 20000; n++) {
      let text = '';
      for (let k = next() % 12; k > 0; k--) text += alphabet[next() % alphabet.length];
      const v = evalExpr(text, { d0: 2 }, next() % 2 ? 1 : 25.4);
      if (v !== null) {
        expect(Number.isFinite(v), text).toBe(true);
        values++;
      }
    }
    // the mix is rich enough that some texts are values
    expect(values).toBeGreaterThan(100);
  });
});

describe('evalExpr on deep or long text', () => {
  const deep = (open: string, close: string, n: number) => `${open.repeat(n)}1${close.repeat(n)}`;
  // nesting that once exhausted the stack (a RangeError out of a number field) is no value
  it.each<[string, number | null, string]>([
    ['brackets 100 deep', 1, deep('(', ')', 100)],
    ['brackets 100000 deep', null, deep('(', ')', 100000)],
    ['function calls 100 deep', 1, deep('abs(', ')', 100)],
    ['function calls 100000 deep', null, deep('sqrt(', ')', 100000)],
    ['signs 100 deep', 1, `${'- '.repeat(100)}1`],
    ['signs 100000 deep', null, `${'- '.repeat(100000)}1`],
    ['powers 100 deep', 1, `${'1^'.repeat(100)}2`],
    ['powers 100000 deep', null, `${'1^'.repeat(100000)}2`],
  ])('%s reads %j', (_, value, text) => {
    expect(evalExpr(text)).toBe(value);
  });

  // unit words and degree marks were once found by looking back from every position over every run of blanks
  it.each<[string, number | null, string]>([
    ['a unit word after many blanks', 25.4, `1${' '.repeat(20000)}in`],
    ['a degree mark after many blanks', 45, `(45)${' '.repeat(20000)}deg`],
    ['unit words after blanks and no number', null, `${' '.repeat(20000)}in in`],
  ])('%s reads %j', (_, value, text) => {
    expect(evalExpr(text)).toBe(value);
  });
});

describe('evalLen', () => {
  it.each([
    ['2', 'in', 50.8],
    ['2 mm', 'in', 2],
    ['1 1/4', 'in', 31.75],
    ['1/4 in', 'mm', 6.35],
    ['3', 'mm', 3],
  ] as const)('%j in a %s document reads %j mm', (text, unit, mm) => {
    expect(evalLen(text, {}, unit)).toBeCloseTo(mm, 12);
  });

  it('follows the document unit when none is given', () => {
    bindDocUnit(() => 'in');
    expect(docUnit()).toBe('in');
    expect(evalLen('1')).toBeCloseTo(25.4, 12);
    bindDocUnit(() => undefined);
    expect(evalLen('1')).toBe(1);
  });
});

describe('exprRefs', () => {
  it.each([
    ['d1 + D2*2 - d1', ['d1', 'd2', 'd1']],
    ['sqrt(d3) + pi', ['d3']],
    ['2 in + width', ['width']],
    ['10', []],
  ])('%j uses %j', (text, refs) => {
    expect(exprRefs(text)).toEqual(refs);
  });
});

describe('number texts', () => {
  afterEach(() => bindDocUnit(() => undefined));

  it.each([
    [-0.0004, '0'],
    [-0.0005, '0'],
    [-0.0006, '-0.001'],
    [10, '10'],
    [9.525, '9.525'],
    [0.0015, '0.002'],
    [1e-7, '0'],
    [123456.7894, '123456.789'],
    [1e21, '1000000000000000000000'],
    [-2.5e22, '-25000000000000000000000'],
  ])('fmtMm(%j) is %j', (v, text) => {
    expect(fmtMm(v)).toBe(text);
  });

  // [mm, unit, fmtLen, fmtLenEdit]
  it.each([
    [12.5, 'mm', '12.5', '12.5'],
    [-0.0001, 'mm', '0', '0'],
    [31.75, 'in', '1.250', '1.250'],
    [1.5875, 'in', '0.063', '0.0625'],
    [1, 'in', '0.039', '0.03937'],
    [25.4 / 64, 'in', '0.016', '0.01563'],
    [-0.0001, 'in', '0.000', '0.000'],
    [-0.001, 'in', '0.000', '-0.00004'],
  ] as const)('%j mm in %s shows %j and edits as %j', (mm, unit, shown, edit) => {
    expect(fmtLen(mm, unit)).toBe(shown);
    expect(fmtLenEdit(mm, unit)).toBe(edit);
    expect(fmtLen(mm, unit)).not.toMatch(/^-0(\.0*)?$/);
  });

  it.each([
    [-0.0001, 3, 'mm', '-0.000'],
    [-0.0001, 3, 'in', '0.0000'],
    [2.5, 2, 'mm', '2.50'],
    [25.4, 1, 'in', '1.000'],
    [25.4, 3, 'in', '1.0000'],
    [1.005, 2, 'mm', '1.00'],
    [-1.5, 0, 'mm', '-2'],
  ] as const)('fmtLenFixed(%j, %j) in %s is %j', (mm, d, unit, text) => {
    expect(fmtLenFixed(mm, d, unit)).toBe(text);
  });

  it('puts the unit label after the reading form', () => {
    expect(fmtLenU(12.5, 'mm')).toBe('12.5 mm');
    expect(fmtLenU(12.5, 'in')).toBe('0.492 in');
    bindDocUnit(() => 'in');
    expect(fmtLenU(25.4)).toBe('1.000 in');
  });

  it.each([
    [12345, 'mm', ['123.5', 'cm²'], ['12.35', 'cm³']],
    [645.16, 'in', ['1.000', 'in²'], ['0.039', 'in³']],
    [16387.064, 'in', ['25.400', 'in²'], ['1.000', 'in³']],
  ] as const)('area and volume of %j in %s', (v, unit, area, volume) => {
    expect(fmtArea(v, unit)).toEqual(area);
    expect(fmtVolume(v, unit)).toEqual(volume);
  });
});

describe('rounding an exact half up', () => {
  it.each([
    [2.5, 3],
    [-2.5, -2],
    [0.49999999999999994, 0],
    [-0.5000000000000001, -1],
    [4503599627370497, 4503599627370497],
    [7.5, 8],
    [-7.4, -7],
  ])('roundHalfUp(%j) is %j', (x, r) => {
    expect(roundHalfUp(x)).toBe(r);
  });
});

describe('the document unit', () => {
  afterEach(() => bindDocUnit(() => undefined));

  it.each([
    ['mm', 1, 'millimetre (mm)'],
    ['in', 25.4, 'inch (in)'],
  ] as const)('%s: %j mm per unit, named %j', (unit, mmPer, name) => {
    expect(MM_PER[unit]).toBe(mmPer);
    expect(unitName(unit)).toBe(name);
    expect(unitLabel(unit)).toBe(unit);
    expect(toUnit(50.8, unit)).toBeCloseTo(50.8 / mmPer, 12);
    expect(fromUnit(2, unit)).toBeCloseTo(2 * mmPer, 12);
  });

  it('is millimetres while the store has none, and read at each call', () => {
    expect(docUnit()).toBe('mm');
    expect(unitLabel()).toBe('mm');
    let unit: 'mm' | 'in' | undefined = 'in';
    bindDocUnit(() => unit);
    expect(unitLabel()).toBe('in');
    expect(toUnit(25.4)).toBe(1);
    expect(fromUnit(1)).toBe(25.4);
    unit = undefined;
    expect(toUnit(25.4)).toBe(25.4);
  });
});

describe('niceLen', () => {
  it.each([
    [10, 0.375],
    [20, 0.8125],
    [2, 0.0625],
    [1, 0.0625],
    [3, 0.125],
    [50, 2],
    [100, 3.875],
    [0.5, 0.03125],
    [0.1, 0.03125],
    [150, 6],
  ])('%j mm becomes %j in in an inch document', (mm, inch) => {
    expect(niceLen(mm, 'in')).toBeCloseTo(inch * 25.4, 12);
  });

  it('leaves a millimetre length unchanged', () => {
    expect(niceLen(10, 'mm')).toBe(10);
    expect(niceLen(0.1, 'mm')).toBe(0.1);
  });
});

describe('unitDraft', () => {
  const extrude = { type: 'extrude', distance: 10, distance2: 0, operation: 'new', taper: 3 };

  it('returns every record unchanged in a millimetre document, and sheet metal in inches', () => {
    expect(unitDraft(extrude, 'mm')).toBe(extrude);
    const face = { type: 'smFace', thickness: 2, bendRadius: 2 };
    expect(unitDraft(face, 'in')).toBe(face);
  });

  it('rounds the length keys of other records and leaves the rest alone', () => {
    const d = unitDraft({ ...extrude, through: false }, 'in');
    expect(d.distance).toBeCloseTo(9.525, 12);
    expect(d.distance2).toBe(0);
    expect(d.taper).toBe(3);
    const plane = { type: 'workPlane', offset: 20, nested: { distance: 10 } };
    expect(unitDraft(plane, 'in')).toEqual(plane);
  });

  it.each(DRAFT_LEN_KEYS)('rounds %s to a round inch value when it is above 0', (key) => {
    const d = unitDraft({ type: 'pipe', [key]: 10, other: 10 }, 'in') as Record<string, unknown>;
    expect(d[key]).toBeCloseTo(9.525, 12);
    expect(d.other).toBe(10);
    const zero = { type: 'pipe', [key]: 0 };
    expect(unitDraft(zero, 'in')).toEqual(zero);
    const negative = { type: 'pipe', [key]: -10 };
    expect(unitDraft(negative, 'in')).toEqual(negative);
    const text = { type: 'pipe', [key]: '10' };
    expect(unitDraft(text, 'in')).toEqual(text);
  });

  it('gives a thread 20 threads per inch and a hole the quarter-inch cap screw', () => {
    const t = unitDraft({ type: 'thread', pitch: 1.25, length: 10, standard: 'iso', radius: 0 }, 'in');
    expect(t).toMatchObject({ standard: 'ansi', radius: 0 });
    expect(t.pitch).toBeCloseTo(1.27, 12);
    expect(t.length).toBeCloseTo(9.525, 12);
    const h = unitDraft(
      { type: 'hole', diameter: 5, depth: 10, cbDiameter: 10, cbDepth: 5, csDiameter: 10, csAngle: 90 },
      'in',
    );
    expect(h.diameter).toBeCloseTo(6.7564, 10);
    expect(h.depth).toBeCloseTo(12.7, 10);
    expect(h.cbDiameter).toBeCloseTo(11.1252, 10);
    expect(h.cbDepth).toBeCloseTo(6.35, 10);
    expect(h.csDiameter).toBeCloseTo(13.4874, 10);
    expect(h.csAngle).toBe(82);
  });
});

describe('number fields', () => {
  it.each<[string, string, number | undefined, 'mm' | 'in', number | null]>([
    ['1 1/4', 'mm', undefined, 'in', 31.75],
    ['12.5', 'mm', 0, 'mm', 12.5],
    ['0', 'mm', 0, 'mm', 0],
    ['-0.1', 'mm', 0, 'mm', null],
    ['1/0', '°', undefined, 'mm', null],
    ['10^308 * 10', '×', undefined, 'mm', null],
    ['10^200 in', 'mm', undefined, 'mm', 2.54e201],
    ['10^400', '', undefined, 'mm', null],
    ['45 deg', '°', undefined, 'in', 45],
    ['2', '×', 1, 'in', 2],
    ['abc', 'mm', undefined, 'mm', null],
  ])('%j in a field of unit %j (minimum %j, %s document) gives %j', (text, unit, min, doc, value) => {
    expect(fieldValue(text, unit, min, doc)).toBe(value);
  });

  it.each<[number, string, 'mm' | 'in', string]>([
    [31.75, 'mm', 'in', '1.250'],
    [31.75, 'mm', 'mm', '31.75'],
    [2.0004, '°', 'in', '2'],
  ])('%j shows as %j in a field of unit %j in a %s document', (value, unit, doc, text) => {
    expect(fieldText(value, unit, doc)).toBe(text);
  });
});
