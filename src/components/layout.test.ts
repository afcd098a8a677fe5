// The main area's columns per environment and assembly level.
import { describe, expect, it } from 'vitest';
import type { Env } from '../model/store';
import { mainColumns } from './layout';

describe('main columns', () => {
  it.each([
    ['a part', 'model', false, { drawing: false, browser: 'model', timeline: true, right: 'props' }],
    ['a part in render', 'render', false, { drawing: false, browser: 'model', timeline: true, right: 'props' }],
    ['a part drawing', 'drawing', false, { drawing: true, browser: 'model', timeline: true, right: 'props' }],
    [
      'an assembly top level',
      'model',
      true,
      { drawing: false, browser: 'assembly', timeline: false, right: 'assembly' },
    ],
    [
      'an assembly top level in render',
      'render',
      true,
      { drawing: false, browser: 'assembly', timeline: false, right: 'props' },
    ],
  ] as const)('%s', (_name, env, top, want) => {
    expect(mainColumns(env as Env, top)).toEqual(want);
  });
});
