// The program keeper holds one use of each program once, so that disposing every material of a kind leaves
// its program compiled for the next one.
import { describe, expect, it } from 'vitest';
import { ProgramKeeper } from './programs';

describe('the program keeper', () => {
  it('holds each program once, however often it is asked', () => {
    const keeper = new ProgramKeeper();
    const a = { usedTimes: 1 };
    const b = { usedTimes: 3 };
    keeper.keep([a]);
    keeper.keep([a, b]);
    keeper.keep([b, a]);
    expect([a.usedTimes, b.usedTimes]).toEqual([2, 4]);
    // the material using a is disposed: the program stays in use by the keeper
    a.usedTimes--;
    expect(a.usedTimes).toBe(1);
    keeper.keep(undefined);
  });
});
