import { describe, expect, it } from 'vitest';
import { APPEARANCES, appearance, bodyLook, swatchCss } from './appearances';

describe('appearance presets', () => {
  it('holds 26 presets with distinct ids, the default first', () => {
    expect(APPEARANCES).toHaveLength(26);
    expect(new Set(APPEARANCES.map((a) => a.id)).size).toBe(26);
    expect(APPEARANCES[0]).toMatchObject({ id: 'default', name: 'Default (grey)', color: 0x9aa3b5 });
  });

  it.each([
    ['glass', { transmission: 1, ior: 1.5, roughness: 0.02 }],
    ['plasticWhite', { clearcoat: 0.6, metalness: 0 }],
    ['aluViolet', { name: 'Aluminium - Tavisk violet', metalness: 0.85, color: 0x5a47d8 }],
    ['ceramic', { clearcoat: 1, group: 'Other' }],
  ])('%s has its values', (id, values) => {
    expect(appearance(id)).toMatchObject(values);
  });

  it.each([undefined, null, 'unobtainium', ''])('an unknown id (%s) shows "Default (grey)"', (id) => {
    expect(appearance(id).name).toBe('Default (grey)');
  });
});

describe('which preset a body wears', () => {
  const bodies = [{ key: 'e1' }, { key: '' }, { key: 'h1' }];
  it.each([
    [{ e1: 'steel' }, 0, 'steel'],
    [{ '0': 'gold' }, 0, 'gold'],
    [{ e1: 'steel', '0': 'gold' }, 0, 'steel'],
    [{ '1': 'rubber' }, 1, 'rubber'],
    [{ h1: 'chrome' }, 1, undefined],
    [{}, 2, undefined],
  ])('table %j, body %i → %s', (table, i, id) => {
    expect(bodyLook(table, bodies, i)).toBe(id);
  });

  it('without body infos, index keys still hold', () => {
    expect(bodyLook({ '3': 'brass' }, null, 3)).toBe('brass');
  });

  it('a key named like an object property is not found by accident', () => {
    expect(bodyLook({}, [{ key: 'constructor' }], 0)).toBeUndefined();
  });
});

describe('swatches', () => {
  it.each([
    ['glass', 'linear-gradient(135deg, #ffffff55, #ffffff22)'],
    ['gold', 'radial-gradient(circle at 30% 25%, #ffffff, #ffcf6a 45%, #00000088 120%)'],
    ['rubber', 'radial-gradient(circle at 30% 25%, #ffffffaa, #1a1a1a 40%, #1a1a1a)'],
  ])('%s → %s', (id, css) => {
    expect(swatchCss(appearance(id))).toBe(css);
  });
});
