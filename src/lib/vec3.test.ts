import { describe, expect, it } from 'vitest';
import { add, cross, dot, len, normalize, scale, sub, type Vec3 } from './vec3';

const a: Vec3 = [1, 2, 3];
const b: Vec3 = [-4, 0.5, 2];

describe('vec3', () => {
  it.each([
    ['add', add(a, b), [-3, 2.5, 5]],
    ['sub', sub(a, b), [5, 1.5, 1]],
    ['scale', scale(a, -2), [-2, -4, -6]],
    ['cross', cross(a, b), [2.5, -14, 8.5]],
    ['cross of the x and y axes', cross([1, 0, 0], [0, 1, 0]), [0, 0, 1]],
    ['normalize', normalize([0, 3, -4]), [0, 0.6, -0.8]],
    ['normalize of zero', normalize([0, 0, 0]), [0, 0, 0]],
  ])('%s', (_name, got, want) => {
    expect(got).toHaveLength(3);
    got.forEach((v, i) => expect(v).toBeCloseTo(want[i], 12));
  });

  it('takes dot products and lengths, the cross product square to both sides', () => {
    expect(dot(a, b)).toBe(3);
    expect(len([2, -3, 6])).toBe(7);
    const c = cross(a, b);
    expect(dot(c, a)).toBeCloseTo(0, 12);
    expect(dot(c, b)).toBeCloseTo(0, 12);
  });

  it('reads the first three numbers of a longer list and leaves its inputs alone', () => {
    const long = [1, 2, 3, 99];
    expect(add(long, [1, 1, 1])).toEqual([2, 3, 4]);
    expect(len(long)).toBeCloseTo(Math.sqrt(14), 12);
    expect(long).toEqual([1, 2, 3, 99]);
  });
});
