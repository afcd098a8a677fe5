// Typed values are read on every keystroke: the cost of short texts, and of a long one.
import { bench, describe } from 'vitest';
import { evalExpr } from './expr';

const params = { d0: 40, d1: 20, width: 12.5 };
const long = Array.from({ length: 200 }, (_, i) => `${i} 1/4 in`).join(' + ');
// a pasted text with long runs of blanks before unit words and degree marks
const blanks = `1${' '.repeat(20000)}in +${' '.repeat(20000)}2 deg`;

describe('evalExpr', () => {
  bench('a plain number', () => {
    evalExpr('12.5');
  });
  bench('a mixed fraction with a unit', () => {
    evalExpr('1 1/4"', {}, 25.4);
  });
  bench('parameters and functions', () => {
    evalExpr('max(d0, d1) / 2 + sqrt(width^2 + 3,5^2)', params);
  });
  bench('two hundred terms', () => {
    evalExpr(long);
  });
  bench('forty thousand blanks', () => {
    evalExpr(blanks);
  });
});
