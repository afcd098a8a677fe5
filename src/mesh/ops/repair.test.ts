// Welding triangle soups and removing scan noise.
import { describe, expect, it } from 'vitest';
import { holeCount } from './boundary';
import { meshOf, meshStats, transform, type Mesh } from './mesh';
import { removeSmallParts, repair, weld } from './repair';
import { cube, cubeSoup, signedVolume, sphere } from './testMeshes';

describe('weld', () => {
  it('welds the soup of a closed cube from 36 to 8 vertices with no holes', () => {
    const soup = cubeSoup();
    expect(meshStats(soup)).toEqual({ vertices: 36, triangles: 12 });
    const welded = weld(soup);
    expect(meshStats(welded)).toEqual({ vertices: 8, triangles: 12 });
    expect(holeCount(welded)).toBe(0);
  });

  it.each<[string, number, number, number]>([
    ['a gap under the tolerance', 1e-6, 1e-5, 4],
    ['a gap over the tolerance', 3e-5, 1e-5, 5],
    ['a wide gap with a wide tolerance', 0.04, 0.1, 4],
  ])('%s decides whether two triangles share a corner', (_what, gap, tolerance, vertices) => {
    // the second triangle's first vertex sits `gap` beside the first one's last corner
    const m = meshOf([0, 0, 0, 1, 0, 0, 0, 1, 0, gap, 1, 0, 1, 0, 0, 1, 1, 0], [0, 1, 2, 3, 4, 5]);
    expect(meshStats(weld(m, tolerance)).vertices).toBe(vertices);
  });

  it('drops triangles with a repeated vertex and repeats of a triangle, its reversed twin too, keeping the first', () => {
    const m = meshOf(
      [0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0],
      [0, 1, 2, 3, 1, 2, 0, 2, 1, 0, 3, 1, 1, 4, 2, 2, 1, 0],
    );
    const welded = weld(m);
    expect([...welded.indices]).toEqual([0, 1, 2, 1, 3, 2]);
    expect([...welded.positions.slice(9)]).toEqual([1, 1, 0]);
  });

  it.each<[string, number]>([
    ['a small fan', 6],
    ['a fan larger than a searched bucket', 300],
  ])('drops the repeats of %s around its centre, keeping the first of each in order', (_what, spokes) => {
    // a fan around vertex 0; every third blade repeated later reversed, every fifth repeated as it is
    const positions = [0, 0, 0];
    for (let i = 0; i <= spokes; i++) positions.push(Math.cos(i / 10), Math.sin(i / 10), i);
    const blades: number[][] = [];
    for (let i = 1; i <= spokes; i++) blades.push([0, i, i + 1]);
    const repeats = blades.flatMap((b, i) =>
      i % 3 === 0 ? [[b[0], b[2], b[1]]] : i % 5 === 0 ? [[b[1], b[2], b[0]]] : [],
    );
    const order = [...blades, ...repeats].reverse();
    const welded = weld(meshOf(positions, order.flat()));
    // the reference: a set of sorted vertex triples, walked in input order
    const seen = new Set<string>();
    const expected = order.filter((t) => {
      const key = [...t].sort((a, b) => a - b).join();
      return !seen.has(key) && !!seen.add(key);
    });
    expect(meshStats(welded).triangles).toBe(spokes);
    const corner = (m: Mesh, v: number) => [...m.positions.slice(v * 3, v * 3 + 3)].join();
    const input = meshOf(positions, []);
    expect([...welded.indices].map((v) => corner(welded, v))).toEqual(expected.flat().map((v) => corner(input, v)));
  });

  it('keeps the exact position of the first vertex of a cell', () => {
    const m = meshOf([0.1234567, 0, 0, 1, 0, 0, 0, 1, 0, 0.1234568, 0, 0, 0, 0, 1], [0, 1, 2, 3, 2, 4]);
    const welded = weld(m, 1e-3);
    expect(meshStats(welded).vertices).toBe(4);
    expect(welded.positions[0]).toBe(Math.fround(0.1234567));
  });
});

/** A sphere of 2000 triangles plus a loose strip of `blob` triangles far off. */
function scanWithBlob(blob: number): Mesh {
  const body = sphere(50, 40, 26);
  const positions = [...body.positions];
  const indices = [...body.indices];
  const base = positions.length / 3;
  for (let i = 0; i < blob + 2; i++) positions.push(200 + i * 0.1, (i % 2) * 0.1, 0);
  for (let i = 0; i < blob; i++) {
    if (i % 2) indices.push(base + i + 1, base + i, base + i + 2);
    else indices.push(base + i, base + i + 1, base + i + 2);
  }
  return meshOf(positions, indices);
}

describe('removeSmallParts and repair', () => {
  it('has a sphere of the size the thresholds below assume', () => {
    expect(meshStats(sphere(50, 40, 26)).triangles).toBe(2000);
  });

  it.each<[string, number, number, number]>([
    ['a blob of 0.1 % of the triangles is lost', 2, 2000, 0],
    ['a blob of 0.3 % of the triangles is kept', 6, 2006, 1],
    ['a blob just under 0.2 % is lost', 4, 2000, 0],
  ])('in repair, %s', (_what, blob, triangles, holes) => {
    const repaired = repair(scanWithBlob(blob));
    expect(meshStats(repaired).triangles).toBe(triangles);
    expect(holeCount(repaired)).toBe(holes);
  });

  it.each<[number, number]>([
    [0.01, 2000],
    [0.001, 2006],
    [0, 2006],
  ])('with a share of %f keeps %i triangles', (share, triangles) => {
    expect(meshStats(removeSmallParts(scanWithBlob(6), share)).triangles).toBe(triangles);
  });

  it('welds at a millionth of the size, so a soup at a large scale closes too', () => {
    // each copy of a corner a tenth of a micrometre beside the others: apart for the default tolerance
    let copy = 0;
    const big = transform(cubeSoup(), ([x, y, z]) => [x * 1000 + (copy++ % 3) * 1e-4, y * 1000, z * 1000]);
    expect(meshStats(weld(big)).vertices).toBeGreaterThan(8);
    const repaired = repair(big);
    expect(meshStats(repaired)).toEqual({ vertices: 8, triangles: 12 });
    expect(holeCount(repaired)).toBe(0);
  });

  it('leaves an empty mesh empty and a closed cube whole', () => {
    expect(meshStats(repair(meshOf([], [])))).toEqual({ vertices: 0, triangles: 0 });
    const whole = repair(cube());
    expect(meshStats(whole)).toEqual({ vertices: 8, triangles: 12 });
    expect(signedVolume(whole)).toBeCloseTo(1);
  });
});
