import { describe, expect, it } from 'vitest';
import { FEATURE_LABEL } from './kinds';
import { FEATURE_TYPES, ORIGIN_PLANES } from './types';
import { cross } from '../lib/vec3';

describe('origin planes', () => {
  it.each([
    ['XY', [0, 1, 0]],
    ['XZ', [0, 0, -1]],
    ['YZ', [0, 1, 0]],
  ] as const)('a sketch on %s has its y axis along %j', (name, y) => {
    const p = ORIGIN_PLANES[name];
    expect(cross(p.normal, p.xDir).map((v) => v + 0)).toEqual(y);
  });
});

describe('feature labels', () => {
  it('label every one of the 40 kinds, in the kind order, exactly once', () => {
    expect(FEATURE_TYPES).toHaveLength(40);
    expect(new Set(FEATURE_TYPES).size).toBe(40);
    expect(Object.keys(FEATURE_LABEL).sort()).toEqual([...FEATURE_TYPES].sort());
    expect(FEATURE_TYPES.indexOf('ucs')).toBe(39);
    expect(FEATURE_TYPES.indexOf('deleteFace')).toBe(22);
  });

  it.each([
    ['thicken', 'Thicken/Offset'],
    ['patternRect', 'RectangularPattern'],
    ['sketch3d', '3DSketch'],
    ['smLoft', 'LoftedFlange'],
  ] as const)('a new %s is named after its label without blanks (%s)', (type, stem) => {
    expect(FEATURE_LABEL[type].replace(/\s+/g, '')).toBe(stem);
  });
});
