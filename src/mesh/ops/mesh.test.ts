// Bounds, winding, moving and compacting a mesh.
import { describe, expect, it } from 'vitest';
import { bbox, center, compact, flip, isCompact, meshOf, transform } from './mesh';
import { cube, signedVolume } from './testMeshes';

describe('bbox', () => {
  it.each<[string, number[], number[]]>([
    ['a cube', [...cube().positions], [0, 0, 0, 1, 1, 1]],
    ['two points', [3, -2, 5, -1, 4, 5], [-1, -2, 5, 3, 4, 5]],
    ['no vertices', [], [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity]],
  ])('of %s', (_what, positions, box) => {
    expect(bbox(meshOf(positions, []))).toEqual(box);
  });
});

describe('flip', () => {
  it('reverses every triangle and so the sign of the volume, dropping the colours', () => {
    const m = { ...cube(), colors: new Float32Array(24).fill(0.5) };
    const flipped = flip(m);
    expect([...flipped.indices.slice(0, 6)]).toEqual([0, 1, 2, 0, 2, 3]);
    expect(signedVolume(flipped)).toBeCloseTo(-1);
    expect(flipped.colors).toBeUndefined();
    expect(signedVolume(m)).toBeCloseTo(1);
  });
});

describe('transform and center', () => {
  it('maps every vertex, keeping triangles and colours', () => {
    const colors = Float32Array.from({ length: 24 }, (_, i) => i / 24);
    const moved = transform({ ...cube(), colors }, ([x, y, z]) => [2 * x, y + 1, -z]);
    expect(bbox(moved).map((v) => v + 0)).toEqual([0, 1, -1, 2, 2, 0]);
    expect(moved.colors).toEqual(colors);
    expect(moved.colors).not.toBe(colors);
    expect(moved.indices).toEqual(cube().indices);
  });

  it.each<[string, (p: [number, number, number]) => [number, number, number]]>([
    ['a cube off the origin', ([x, y, z]) => [x + 10, y - 7, z + 3]],
    ['a stretched cube', ([x, y, z]) => [5 * x - 1, 2 * y + 4, z]],
  ])('stands %s on the ground, centred on x and z', (_what, fn) => {
    const [x0, y0, z0, x1, , z1] = bbox(center(transform(cube(), fn)));
    expect([x0 + x1, y0, z0 + z1]).toEqual([0, 0, 0]);
  });

  it('leaves an empty mesh as it is', () => {
    expect(center(meshOf([], []))).toEqual(meshOf([], []));
  });
});

describe('compact', () => {
  it('drops unused vertices and numbers the rest in order of first use', () => {
    const m = meshOf([0, 0, 0, 9, 9, 9, 1, 0, 0, 0, 1, 0], [3, 0, 2]);
    const c = compact(m);
    expect([...c.indices]).toEqual([0, 1, 2]);
    expect([...c.positions]).toEqual([0, 1, 0, 0, 0, 0, 1, 0, 0]);
  });

  it.each<[string, number[], number[], boolean]>([
    ['numbered in order of first use', [0, 1, 2, 2, 1, 3], [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0], true],
    ['with a vertex no triangle uses', [0, 1, 2], [0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0], false],
    ['first used out of order', [0, 2, 1], [0, 0, 0, 1, 0, 0, 0, 1, 0], false],
  ])('tells a mesh %s (%j) whether compacting would change it', (_what, indices, positions, expected) => {
    const m = meshOf(positions, indices);
    expect(isCompact(m)).toBe(expected);
    const c = compact(m);
    expect([...c.indices].join() === indices.join() && c.positions.length === positions.length).toBe(expected);
  });
});
