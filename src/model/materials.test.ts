import { describe, expect, it } from 'vitest';
import { DEFAULT_MATERIAL, density, massOf, materialChoiceLabel, MATERIALS } from './materials';

describe('materials', () => {
  it.each<[number, string | undefined, number]>([
    [1000, 'Aluminium 6061', 2.7],
    [1000, 'Unobtainium', 7.85],
    [1000, undefined, 7.85],
    [2500, 'Wood (oak)', 1.875],
    [0, 'Copper', 0],
  ])('massOf(%j mm³, %j) is %j g', (volume, name, grams) => {
    expect(massOf(volume, name)).toBeCloseTo(grams, 12);
  });

  it('keeps the list order and finds the default in it', () => {
    expect(MATERIALS.map((m) => m.name)).toEqual([
      'Steel S235',
      'Stainless 304',
      'Aluminium 6061',
      'Brass',
      'Copper',
      'ABS',
      'PLA',
      'PETG',
      'Nylon PA12',
      'Wood (oak)',
    ]);
    expect(density(DEFAULT_MATERIAL)).toBe(7.85);
    expect(density('steel s235')).toBe(7.85);
    expect(density('Brass')).toBe(8.5);
  });

  it.each([
    [0, 'Steel S235 · 7.85 g/cm³'],
    [1, 'Stainless 304 · 8 g/cm³'],
    [9, 'Wood (oak) · 0.75 g/cm³'],
  ])('choice %j reads %j', (i, text) => {
    expect(materialChoiceLabel(MATERIALS[i])).toBe(text);
  });
});
