// The hash table behind welding: keys are exact triples, found again after the table grows.
import { describe, expect, it } from 'vitest';
import { TripleTable } from './tripleTable';

describe('TripleTable', () => {
  it('tells permutations, mirror images and large or negative keys apart', () => {
    const table = new TripleTable();
    const keys: [number, number, number][] = [
      [1, 2, 3],
      [3, 2, 1],
      [2, 1, 3],
      [-1, 2, 3],
      [1, -2, -3],
      [2 ** 33 + 1, 0, 0],
      [1, 0, 0],
      [-0, 0, 0],
    ];
    keys.forEach(([a, b, c], i) => expect(table.getOrSet(a, b, c, i)).toBe(-1));
    keys.forEach(([a, b, c], i) => expect(table.getOrSet(a, b, c, 99)).toBe(i));
    expect(table.getOrSet(0, 0, 0, 99)).toBe(7);
  });

  it.each([1, 5000])('keeps every value while it grows from a guess of %i keys', (expected) => {
    const table = new TripleTable(expected);
    const n = 40000;
    for (let i = 0; i < n; i++) expect(table.getOrSet(i % 37, Math.floor(i / 37), -i, i)).toBe(-1);
    let found = 0;
    for (let i = 0; i < n; i++) if (table.getOrSet(i % 37, Math.floor(i / 37), -i, -5) === i) found++;
    expect(found).toBe(n);
  });
});
