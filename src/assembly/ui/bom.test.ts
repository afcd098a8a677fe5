import { describe, expect, it } from 'vitest';
import { IDENTITY, type AsmDoc, type Occurrence } from '../types';
import { bomRows, fmtMass } from './bom';

const occ = (id: string, comp: string, hidden = false): Occurrence => ({
  id,
  comp,
  name: `${comp}:${id}`,
  T: [...IDENTITY],
  ...(hidden ? { hidden } : {}),
});

const doc = (occurrences: Occurrence[]): AsmDoc => ({
  components: [
    { id: 'bracket', name: 'Bracket', part: { features: [], material: 'Aluminium 6061' } },
    { id: 'pin', name: 'Pin', source: { path: '/parts/pin.korvel', hash: 'x:1' }, part: { features: [] } },
    { id: 'spare', name: 'Spare', part: { features: [] } },
  ],
  occurrences,
  joints: [],
});

const results = {
  bracket: {
    res: {
      bodies: [
        { volume: 2000, surface: false },
        { volume: 500, surface: true },
      ],
    },
  },
  pin: { res: { bodies: [{ volume: 1000, surface: false }] } },
};

describe('bill of materials', () => {
  it('counts hidden occurrences and leaves out components without any', () => {
    const rows = bomRows(
      doc([occ('1', 'bracket'), occ('2', 'bracket', true), occ('3', 'bracket'), occ('4', 'pin')]),
      results,
    );
    expect(rows.map((r) => [r.name, r.qty])).toEqual([
      ['Bracket', 3],
      ['Pin', 1],
    ]);
  });

  it('gives surface bodies no volume and takes the mass of one part from its material', () => {
    const [bracket, pin] = bomRows(doc([occ('1', 'bracket'), occ('2', 'pin')]), results);
    expect(bracket).toMatchObject({ volume: 2000, bodies: 2, material: 'Aluminium 6061', linked: null });
    expect(bracket.mass).toBeCloseTo(2 * 2.7, 9);
    expect(pin).toMatchObject({ volume: 1000, material: 'Steel S235', linked: '/parts/pin.korvel' });
    expect(pin.mass).toBeCloseTo(7.85, 9);
  });

  it('shows a component whose occurrences were all deleted no more', () => {
    expect(bomRows(doc([occ('4', 'pin')]), results).map((r) => r.id)).toEqual(['pin']);
    expect(bomRows(doc([]), results)).toEqual([]);
    expect(bomRows(null, results)).toEqual([]);
  });

  it('counts a component not rebuilt yet with no bodies and no mass', () => {
    const [row] = bomRows(doc([occ('1', 'spare')]), {});
    expect(row).toMatchObject({ name: 'Spare', qty: 1, volume: 0, bodies: 0, mass: 0 });
  });
});

describe('fmtMass', () => {
  it.each([
    [999.95, 'mm', '1000.0 g'],
    [999.94, 'mm', '999.9 g'],
    [1000, 'mm', '1.000 kg'],
    [1500, 'mm', '1.500 kg'],
    [0, 'mm', '0.0 g'],
    [453.59237, 'in', '1.000 lb'],
    [45.359237, 'in', '0.100 lb'],
    [2500, 'in', '5.512 lb'],
  ] as const)('%s g in a %s document reads %s', (grams, unit, text) => {
    expect(fmtMass(grams, unit)).toBe(text);
  });
});
