import { describe, expect, it } from 'vitest';
import { edgeColor, mixColor, palette, parseHex } from './colors';

describe('theme palette', () => {
  it.each([
    [false, { grid: 0x26262b, gridMajor: 0x34343b, sketchDone: 0xf2f2f4, edge: 0x16161a, sketch: 0x4fb3ff }],
    [true, { grid: 0xd9dbe1, gridMajor: 0xc3c6ce, sketchDone: 0x23232b, edge: 0x1c1c22, region: 0x4fb3ff }],
  ])('light %s', (light, want) => {
    expect(palette(light)).toMatchObject(want);
  });

  it('a user grid colour mixes its major lines 22 % towards black on light and white on dark', () => {
    expect(palette(true, { grid: '#646464' })).toMatchObject({
      grid: 0x646464,
      gridMajor: mixColor(0x646464, 0, 0.22),
    });
    expect(mixColor(0x646464, 0, 0.22)).toBe(0x4e4e4e);
    expect(palette(false, { grid: '#646464' }).gridMajor).toBe(0x868686);
  });

  it('a user sketch colour replaces sketch and region; a bad text is ignored', () => {
    expect(palette(false, { sketch: '#ff0000' })).toMatchObject({ sketch: 0xff0000, region: 0xff0000 });
    expect(palette(false, { sketch: 'red' })).toMatchObject({ sketch: 0x4fb3ff });
    expect(parseHex('#12ab9Z')).toBeNull();
  });

  it.each([
    ['wireframe', true, 0x2a2a30],
    ['wireHidden', false, 0xd0d0d6],
    ['wireVisible', false, 0xd0d0d6],
    ['shadedEdges', false, 0x16161a],
  ])('edges in %s on light %s are %i', (style, light, c) => {
    expect(edgeColor(style, light)).toBe(c);
  });
});
