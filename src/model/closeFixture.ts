// For tests: element-wise closeness of two number lists, where a result of another length fails.
import { expect } from 'vitest';

/** Each value of `a` within 1e-`digits` of the same place in `b`; a shorter, longer or empty `a` fails. */
export function expectClose(a: readonly number[], b: readonly number[], digits = 9): void {
  expect(a).toHaveLength(b.length);
  a.forEach((v, i) => expect(v).toBeCloseTo(b[i], digits));
}
