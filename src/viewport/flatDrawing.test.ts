// Joining preview lines: neighbouring solid groups of one look become one, in order; dashed groups, other
// looks and the groups' own arrays stay as they were.
import { describe, expect, it } from 'vitest';
import { joinRuns, type FlatLines } from './flatDrawing';

const red = (segs: number[], more: Partial<FlatLines> = {}): FlatLines => ({
  segs,
  color: 0xff0000,
  width: 1,
  ...more,
});
const blue = (segs: number[]): FlatLines => ({ segs, color: 0x0000ff, width: 1 });

describe('joining preview lines', () => {
  it.each<[string, FlatLines[], FlatLines[]]>([
    ['two solid groups of one look', [red([0, 0, 1, 1]), red([2, 2, 3, 3])], [red([0, 0, 1, 1, 2, 2, 3, 3])]],
    [
      'another look between them keeps the order',
      [red([0, 0, 1, 1]), blue([5, 5, 6, 6]), red([2, 2, 3, 3])],
      [red([0, 0, 1, 1]), blue([5, 5, 6, 6]), red([2, 2, 3, 3])],
    ],
    [
      'dashed groups, each dashed from its own start',
      [red([0, 0, 1, 1], { dashed: true }), red([2, 2, 3, 3], { dashed: true })],
      [red([0, 0, 1, 1], { dashed: true }), red([2, 2, 3, 3], { dashed: true })],
    ],
    [
      'another width, opacity or height',
      [
        red([0, 0, 1, 1]),
        red([1, 1, 2, 2], { width: 2 }),
        red([2, 2, 3, 3], { opacity: 0.5 }),
        red([3, 3, 4, 4], { z: 1 }),
      ],
      [
        red([0, 0, 1, 1]),
        red([1, 1, 2, 2], { width: 2 }),
        red([2, 2, 3, 3], { opacity: 0.5 }),
        red([3, 3, 4, 4], { z: 1 }),
      ],
    ],
    ['an empty group in between', [red([0, 0, 1, 1]), blue([]), red([2, 2, 3, 3])], [red([0, 0, 1, 1, 2, 2, 3, 3])]],
  ])('%s', (_, lines, want) => {
    const copy = structuredClone(lines);
    expect(joinRuns(lines)).toEqual(want);
    expect(lines).toEqual(copy);
  });
});
