// @vitest-environment jsdom
// The form environment through the shell: Create Form and editing a form feature reach the session through
// the registry's commands, Ctrl+Z reaches the session's history while it is open and the part's after it,
// the tab and panel are the form's, and parking the document tab finishes the session.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { commandOf, environment, useEnvironments, type KeyLike } from '../environments/registry';
import { handleGlobalKey } from '../components/keys';
import { activeHistory } from '../components/history';
import { editFeature } from '../components/ui/commands';
import { newTab, resetDocs, switchTab } from '../components/docs';
import { withShellEnvironments } from '../components/environmentFixture';
import { ribbonPanels } from '../components/ribbonTabs';
import { allButtons } from '../environments/ribbon';
import { formActions as A, initialForm, useForm } from './store';
import type { FormFeature } from '../model/types';

withShellEnvironments();

const S = () => useStore.getState();
const F = () => useForm.getState();
const store = { get: S, set: (p: object) => useStore.setState(p) };
const key = (k: string, mods: Partial<KeyLike> = {}) =>
  handleGlobalKey({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, ...mods }, false, store);
const history = () => activeHistory(S(), useEnvironments.getState().envs);

beforeEach(() => {
  resetStore();
  resetDocs();
  useForm.setState(initialForm());
});
afterEach(() => useForm.setState(initialForm()));

describe('the form environment in the shell', () => {
  it('Create Form opens a session through the registry and shows the Form tab', () => {
    commandOf('form.start')!();
    expect(F().active).toBe(true);
    expect(S().env).toBe('form');
    expect(allButtons(ribbonPanels('form', S())).map((b) => b.label)).toContain('Finish Form');
    expect(environment('form')?.panel).toBeTypeOf('function');
  });

  it('the tab state follows the session, so the ribbon redraws with it', () => {
    commandOf('form.start')!();
    expect(environment('form')?.state).toEqual({
      tool: 'prim:box',
      mirror: [false, false, false],
      display: 'smooth',
      open: true,
    });
    A.startFace();
    A.setDisplay('box');
    expect(environment('form')?.state).toMatchObject({ tool: 'face', display: 'box' });
  });

  it('Ctrl+Z and the undo buttons reach the session while it is open, the part once it is finished', () => {
    commandOf('form.start')!();
    A.okTool();
    A.setSym({ mirror: [true, false, false] });
    expect(history().canUndo).toBe(true);
    key('z', { ctrlKey: true });
    expect(F().sym.mirror).toEqual([false, false, false]);
    key('y', { ctrlKey: true });
    expect(F().sym.mirror).toEqual([true, false, false]);
    A.finish();
    expect(S().features).toHaveLength(1);
    key('z', { ctrlKey: true });
    expect(S().features).toEqual([]);
  });

  it('editing a form feature from the part opens it in the session', () => {
    const form: FormFeature = {
      id: 'g1',
      name: 'Form1',
      type: 'form',
      verts: [
        [0, 0, 0],
        [1, 0, 0],
        [1, 1, 0],
      ],
      faces: [[0, 1, 2]],
    };
    useStore.setState({ features: [form] });
    editFeature('g1');
    expect(F()).toMatchObject({ active: true, editId: 'g1' });
    expect(S().env).toBe('form');
    expect(S().marker).toBe(0);
  });

  it('the session keys come before the part modeller, and only while a session is open', () => {
    commandOf('form.start')!();
    expect(key('Enter')).toBe(true);
    expect(F().tool).toBeNull();
    expect(F().cage.faces).toHaveLength(24);
    A.finish();
    useStore.setState({ env: 'form' });
    expect(environment('form')!.keys!({ key: 'Delete', ctrlKey: false, metaKey: false, shiftKey: false })).toBe(false);
  });

  it('parking the document in a new tab finishes the session into the part it belongs to', () => {
    commandOf('form.start')!();
    A.okTool();
    newTab('part');
    expect(F().active).toBe(false);
    expect(S().features).toEqual([]);
    expect(S().env).toBe('model');
    switchTab('doc1');
    expect(S().features.map((f) => f.type)).toEqual(['form']);
  });
});
