// @vitest-environment jsdom
// The environment registry: a fake environment registers, the ribbon, keys, history and commands reach it,
// the rendered shell follows it, and unregistering takes it away.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { extrude, resetStore, resultWith, sketchFeature } from '../model/store/storeFixture';
import { handleGlobalKey } from '../components/keys';
import { activeHistory } from '../components/history';
import { allButtons, ribbonPanels } from '../components/ribbonPanels';
import { Ribbon } from '../components/Ribbon';
import { fire, mount, unmount } from '../components/domFixture';
import {
  commandOf,
  environment,
  openEnvironments,
  registerEnvironment,
  shellState,
  updateEnvironment,
  useEnvironments,
} from './registry';
import { withShellEnvironments } from '../components/environmentFixture';
import { formEnvironment } from '../form/environment';
import { meshEnvironment } from '../mesh/environment';
import { assemblyEnvironment } from '../assembly/environment';

withShellEnvironments();

const S = () => useStore.getState();
const store = { get: S, set: (p: object) => useStore.setState(p) };
const key = (k: string) => handleGlobalKey({ key: k, ctrlKey: false, metaKey: false, shiftKey: false }, false, store);
const button = (label: string) => document.querySelector<HTMLButtonElement>(`button[data-label="${label}"]`);

let offs: (() => void)[] = [];
const register = (...args: Parameters<typeof registerEnvironment>) => {
  const off = registerEnvironment(...args);
  offs.push(off);
  return off;
};

beforeEach(() => {
  resetStore();
  S().commit([sketchFeature('s1'), extrude('e1', 's1')]);
  S().setResult(resultWith(1, [{ id: 's1' }, { id: 'e1' }]), false);
});
afterEach(() => {
  unmount();
  offs.forEach((off) => off());
  offs = [];
});

describe('environment registry', () => {
  it('registers one object per id and unregisters it again', () => {
    const before = { ...useEnvironments.getState().envs };
    delete before.form;
    const off = register({ id: 'form', ribbon: { tabs: [{ id: 'form', label: 'Form', panels: () => [] }] } });
    expect(environment('form')?.id).toBe('form');
    off();
    expect(environment('form')).toBeUndefined();
    expect(useEnvironments.getState().envs).toEqual(before);
  });

  it('an older registration going away leaves the newer one of the same id alone', () => {
    const first = register({ id: 'mesh', state: { hasSelection: false } });
    register({ id: 'mesh', state: { hasSelection: true } });
    first();
    expect(environment('mesh')?.state).toEqual({ hasSelection: true });
  });

  it('an environment says in its own state whether it is open, kept by its track while it is registered', () => {
    register(meshEnvironment());
    const at = () => {
      const open = openEnvironments(shellState(S(), useEnvironments.getState().envs)).map((e) => e.id);
      return [environment('mesh')?.state?.open, open.includes('mesh')];
    };
    expect(at()).toEqual([false, false]);
    S().setEnv('mesh');
    expect(at()).toEqual([true, true]);
    S().setEnv('model');
    expect(at()).toEqual([false, false]);
    // an older registration's track stops with its unregister, even after a newer one took its id
    const stops = [vi.fn(), vi.fn()];
    const first = register({ id: 'drawing', track: () => stops[0] });
    const second = register({ id: 'drawing', track: () => stops[1] });
    first();
    expect(stops.map((f) => f.mock.calls.length)).toEqual([1, 0]);
    second();
    first();
    expect(stops.map((f) => f.mock.calls.length)).toEqual([1, 1]);
  });

  it('the ribbon draws the tab an environment brings, and its own again once it goes', () => {
    const off = register({
      id: 'form',
      ribbon: {
        tabs: [
          {
            id: 'form',
            label: 'Form',
            panels: () => [{ title: 'Create', cols: [{ icon: 'form', label: 'Box', run: () => undefined }] }],
          },
        ],
      },
    });
    expect(allButtons(ribbonPanels('form', S())).map((b) => b.label)).toEqual(['Box']);
    off();
    expect(ribbonPanels('form', S())).toEqual([]);
  });

  it('keys reach a registered handler before the shell, and the shell again once it is gone', () => {
    const keys = vi.fn(() => true);
    const off = register(assemblyEnvironment({ keys }));
    expect(key('e')).toBe(true);
    expect(keys).toHaveBeenCalledOnce();
    expect(S().command).toBeNull();
    off();
    key('e');
    expect(S().command?.kind).toBe('extrude');
  });

  it('commands run by id; a button whose command is missing says so with its own label', () => {
    S().setEnv('mesh');
    const repair = allButtons(ribbonPanels('mesh', S())).find((b) => b.label === 'Repair')!;
    repair.run!();
    expect(S().message?.text).toBe('Repair is not available in this version yet');
    const run = vi.fn();
    register(meshEnvironment({ commands: { 'mesh.repair': run } }));
    expect(commandOf('mesh.repair')).toBe(run);
    // the button looks the command up when pressed, so one built before the registration reaches it too
    repair.run!();
    expect(run).toHaveBeenCalledOnce();
  });

  it('the undo buttons follow the history of the environment that owns it', () => {
    const history = { undo: vi.fn(), redo: vi.fn(), canUndo: () => false, canRedo: () => true };
    register(formEnvironment({ history }));
    expect(activeHistory(S(), useEnvironments.getState().envs).canUndo).toBe(true);
    S().setEnv('form');
    const h = activeHistory(S(), useEnvironments.getState().envs);
    expect([h.canUndo, h.canRedo]).toEqual([false, true]);
    h.redo();
    expect(history.redo).toHaveBeenCalledOnce();
  });

  it('the rendered ribbon follows an environment that arrives and changes its state', () => {
    S().setEnv('mesh');
    mount(<Ribbon />);
    fire(
      [...document.querySelectorAll('.ribbon-tab')].find((t) => t.textContent === 'Mesh')!,
      'click',
    );
    expect(button('Repair')?.disabled).toBe(true);
    act(() => void register(meshEnvironment({ state: { hasSelection: false } })));
    expect(button('Repair')?.disabled).toBe(true);
    act(() => updateEnvironment('mesh', { state: { hasSelection: true, open: true } }));
    expect(button('Repair')?.disabled).toBe(false);
  });

  it('the tabs follow an assembly that opens at its top level', () => {
    mount(<Ribbon />);
    const tabs = () => [...document.querySelectorAll('.ribbon-tab[role=tab]')].map((t) => t.textContent);
    expect(tabs()[0]).toBe('3D Model');
    act(() => void register(assemblyEnvironment({ state: { top: true, inPlace: false } })));
    expect(tabs()).toEqual(['Assemble', 'View']);
  });
});
