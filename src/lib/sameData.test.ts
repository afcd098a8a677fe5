import { describe, expect, it } from 'vitest';
import { sameData } from './sameData';

const shared = { id: 'l1', kind: 'line', p1: 'a', p2: 'b' };

describe('sameData', () => {
  it.each<[string, unknown, unknown, boolean]>([
    ['equal numbers and texts', { x: 1, y: 'a' }, { x: 1, y: 'a' }, true],
    ['another number deep inside', { pts: [{ x: 1 }, { x: 2 }] }, { pts: [{ x: 1 }, { x: 2.5 }] }, false],
    ['keys in another order', { x: 1, y: 2 }, { y: 2, x: 1 }, true],
    ['an undefined key against none', { x: 1, c: undefined }, { x: 1 }, true],
    ['a key more', { x: 1 }, { x: 1, fixed: true }, false],
    ['a false flag against none', { x: 1, fixed: false }, { x: 1 }, false],
    ['a list one longer', [1, 2], [1, 2, 3], false],
    ['a list against a record with its keys', [1], { 0: 1 }, false],
    ['null against a record', null, {}, false],
    ['a shared part', { e: [shared] }, { e: [shared] }, true],
    ['1 against "1"', [1], ['1'], false],
  ])('%s', (_, a, b, same) => {
    expect(sameData(a, b)).toBe(same);
    expect(sameData(b, a)).toBe(same);
    // where both write JSON alike the answer is JSON's own
    if (!JSON.stringify([a, b]).includes('undefined')) expect(same).toBe(sameJsonOrOrder(a, b));
  });
});

/** JSON's answer, with the keys of records sorted (the order of keys does not count). */
function sameJsonOrOrder(a: unknown, b: unknown): boolean {
  const sorted = (v: unknown): unknown =>
    Array.isArray(v)
      ? v.map(sorted)
      : v && typeof v === 'object'
        ? Object.fromEntries(
            Object.keys(v)
              .sort()
              .map((k) => [k, sorted((v as Record<string, unknown>)[k])]),
          )
        : v;
  return JSON.stringify(sorted(a)) === JSON.stringify(sorted(b));
}
