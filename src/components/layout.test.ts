// The main area's columns per environment and assembly level.
import { describe, expect, it } from 'vitest';
import type { Env } from '../model/store';
import { updateEnvironment, useEnvironments } from '../environments/registry';
import { mainColumns } from './layout';
import { withShellEnvironments, workspaceStates } from './environmentFixture';

withShellEnvironments();

describe('main columns', () => {
  it.each([
    ['a part', 'model', false, { workspace: null, browser: 'model', timeline: 'model', panel: 'model' }],
    ['a part in render', 'render', false, { workspace: null, browser: 'model', timeline: 'model', panel: 'render' }],
    ['a part drawing', 'drawing', false, { workspace: 'drawing', browser: 'model', timeline: 'model', panel: 'model' }],
    [
      'an assembly top level',
      'model',
      true,
      { workspace: null, browser: 'assembly', timeline: null, panel: 'assembly' },
    ],
    [
      // the studio keeps the part's property panel beside it
      'an assembly top level in render',
      'render',
      true,
      { workspace: null, browser: 'assembly', timeline: null, panel: 'render' },
    ],
  ] as const)('%s', (_name, env, top, want) => {
    updateEnvironment('assembly', { state: { top, inPlace: false } });
    const envs = useEnvironments.getState().envs;
    const t = { sketching: false, states: { ...workspaceStates(env as Env), assembly: { top, inPlace: false } } };
    expect(mainColumns(t, envs)).toEqual(want);
  });
});
