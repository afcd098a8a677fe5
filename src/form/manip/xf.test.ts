// The manipulator's transforms applied to points, and the drag tip's text.
import { describe, expect, it } from 'vitest';
import type { Vec3 } from '../../lib/vec3';
import { applyXf, describeXf, type Xf } from './xf';

const WORLD: Vec3[] = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]; // prettier-ignore
const c = Math.SQRT1_2;
const TURNED: Vec3[] = [[c, c, 0], [-c, c, 0], [0, 0, 1]]; // prettier-ignore

describe('applyXf', () => {
  it.each<[string, Xf, Vec3, Vec3, Vec3[], Vec3]>([
    ['a move', { kind: 't', d: [1, -2, 0.5] }, [3, 3, 3], [0, 0, 0], WORLD, [4, 1, 3.5]],
    [
      'a quarter turn about z through the centre',
      { kind: 'r', axis: [0, 0, 1], angle: Math.PI / 2 },
      [11, 0, 5],
      [10, 0, 0],
      WORLD,
      [10, 1, 5],
    ],
    ['a half turn about x', { kind: 'r', axis: [1, 0, 0], angle: Math.PI }, [2, 1, 1], [0, 0, 0], WORLD, [2, -1, -1]],
    ['a scale along x about the centre', { kind: 's', f: [2, 1, 1] }, [3, 4, 5], [1, 0, 0], WORLD, [5, 4, 5]],
    ['a scale along turned axes', { kind: 's', f: [3, 1, 1] }, [1, 1, 0], [0, 0, 0], TURNED, [3, 3, 0]],
    ['a uniform scale', { kind: 's', f: [0.5, 0.5, 0.5] }, [4, 6, 8], [2, 2, 2], WORLD, [3, 4, 5]],
  ])('%s', (_, xf, p, centre, axes, want) => {
    applyXf(xf, p, centre, axes).forEach((x, k) => expect(x).toBeCloseTo(want[k], 12));
  });
});

describe('describeXf', () => {
  it.each<[string, Xf, string, 'mm' | 'in']>([
    ['a uniform scale by one factor', { kind: 's', f: [1.2, 1.2, 1.2] }, '× 1.2', 'mm'],
    ['a scale along the second axis', { kind: 's', f: [1, 1.5, 1] }, '× 1 / 1.5', 'mm'],
    ['a scale with factors repeating the first left out', { kind: 's', f: [1.5, 1, 1.5] }, '× 1.5 / 1', 'mm'],
    ['factors at three decimals', { kind: 's', f: [1.2344, 0.0104, 2] }, '× 1.234 / 0.01 / 2', 'mm'],
    ['a turn in degrees', { kind: 'r', axis: [0, 0, 1], angle: Math.PI / 4 }, '45°', 'mm'],
    ['a turn to a tenth of a degree', { kind: 'r', axis: [0, 0, 1], angle: (-12.34 * Math.PI) / 180 }, '-12.3°', 'mm'],
    ['a move with its length', { kind: 't', d: [1.5, 0, -2] }, 'Δ 1.5, 0, -2  (2.5 mm)', 'mm'],
    ['a move in an inch document', { kind: 't', d: [25.4, 0, 0] }, 'Δ 1.000, 0.000, 0.000  (1.000 in)', 'in'],
  ])('describes %s', (_, xf, text, unit) => {
    expect(describeXf(xf, unit)).toBe(text);
  });
});
