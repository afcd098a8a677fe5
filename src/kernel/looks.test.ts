import { describe, expect, it } from 'vitest';
import { migrateLooks } from './looks';
import type { BodyInfo } from './bundle';

const body = (key: string): BodyInfo => ({
  volume: 1,
  area: 1,
  cog: [0, 0, 0],
  bbox: [0, 0, 0, 1, 1, 1],
  surface: false,
  key,
});

describe('migrateLooks', () => {
  it.each([
    ['no index keys', { f1: 'steel' }, [body('f1')], null],
    ['a body without a key', { '0': 'steel' }, [body('')], null],
    [
      'index entries move to the body keys',
      { '0': 'steel', '1': 'glass' },
      [body('f1'), body('f2')],
      { f1: 'steel', f2: 'glass' },
    ],
    [
      'an entry under a key wins over an index entry for the same body',
      { f1: 'gold', '0': 'steel' },
      [body('f1')],
      { f1: 'gold' },
    ],
    ['an index past the bodies is dropped', { '3': 'steel', f9: 'red' }, [body('f1')], { f9: 'red' }],
  ] as [string, Record<string, string>, BodyInfo[], unknown][])('%s', (_n, table, bodies, expected) => {
    expect(migrateLooks(table, bodies)).toEqual(expected);
  });
});
