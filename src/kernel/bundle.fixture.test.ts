// Reads the references of a bundle the core wrote (fixtures/bundle): one of every type, as records.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { decodeRef, parseRebuild, type RefGeometry } from './bundle';

const bytes = readFileSync(fileURLToPath(new URL('../../fixtures/bundle/references.krb', import.meta.url)));
const result = parseRebuild(new Uint8Array(bytes));
const refs: RefGeometry[] = result.features.find((f) => f.id === 'wa')!.refs!;

/** Numbers as the core computed them differ from the exact ones in the last bits. */
function near(got: unknown, want: unknown): void {
  if (typeof want === 'number') expect(got).toBeCloseTo(want, 9);
  else if (Array.isArray(want)) want.forEach((w, i) => near((got as unknown[])[i], w));
  else if (want && typeof want === 'object') {
    expect(Object.keys(got as object).sort()).toEqual(Object.keys(want).sort());
    for (const [k, w] of Object.entries(want)) near((got as Record<string, unknown>)[k], w);
  } else expect(got).toBe(want);
}

describe('references in a bundle the core wrote', () => {
  it.each([
    [
      'a straight edge: start point, direction and the ends of its curve',
      0,
      { kind: 'line', origin: [0, 0, 10], dir: [1, 0, 0], from: [0, 0, 10], to: [20, 0, 10] },
    ],
    [
      'a circular edge: centre, axis, radius and the ends of the full circle',
      1,
      { kind: 'circle', center: [10, 10, 10], axis: [0, 0, 1], radius: 4, from: [14, 10, 10], to: [14, 10, 10] },
    ],
    [
      'a planar face: its point nearest the pick and its outward normal',
      2,
      { kind: 'plane', point: [2, 2, 10], normal: [0, 0, 1] },
    ],
    [
      'a cylindrical face: its axis through the pick, and its radius',
      3,
      { kind: 'axis', origin: [10, 10, 5], dir: [0, 0, -1], radius: 4 },
    ],
    ['a vertex', 4, { kind: 'point', point: [20, 20, 10] }],
    ['any other face (a torus): the nearest point', 5, { kind: 'other', point: [53, 0, 0] }],
    ['a reference without a model source', 6, null],
  ])('%s', (_name, index, want) => {
    near(refs[index], want);
  });

  it('keeps the statuses without references as they came', () => {
    expect(result.features.map((f) => [f.id, f.ok, 'refs' in f])).toEqual([
      ['s1', true, false],
      ['e1', true, false],
      ['s2', true, false],
      ['r1', true, false],
      ['wa', true, true],
    ]);
  });
});

describe('decodeRef', () => {
  it.each([
    ['a short list', [1, 0, 0, 0]],
    ['a number the core wrote as null', [1, 0, 0, null, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0]],
    ['a record instead of numbers', { kind: 'line' }],
    ['null', null],
  ])('finds nothing in %s', (_name, raw) => {
    expect(decodeRef(raw)).toBeNull();
  });
});
