import { describe, expect, it } from 'vitest';
import { expectClose } from './closeFixture';

describe('expectClose', () => {
  it('passes lists that agree to the digits asked', () => {
    expectClose([1, 2.0000000001], [1, 2]);
    expectClose([1.001], [1], 2);
  });

  it.each([
    ['an empty result passes no closeness check', [], [1, 2, 3]],
    ['a shorter result fails', [1, 2], [1, 2, 3]],
    ['a longer result fails', [1, 2, 3, 4], [1, 2, 3]],
    ['a value off in the last place asked fails', [1, 2.001], [1, 2]],
  ] as const)('%s', (_, a, b) => {
    expect(() => expectClose(a, b)).toThrow();
  });
});
