import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { commandOf, environment, liveView } from '../environments/registry';
import { resetDocs } from './docs';
import { registerFiles } from './files';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

vi.mock('../kernel/api', async (original) => ({ ...(await original()), hasKernel: () => true }));

let off = () => {};
beforeEach(() => {
  resetStore();
  resetDocs();
  off = registerFiles();
});
afterEach(() => off());

describe('the files environment', () => {
  it('shows the tabs to the shell and follows the document name and unsaved mark', () => {
    const shown = () =>
      environment('files')?.state?.tabs.map((t) => `${t.name}${t.active ? '*' : ''}${t.dirty ? '●' : ''}`);
    expect(shown()).toEqual(['Part1*']);
    commandOf('docs.newTab')!({ kind: 'sheet', name: '', units: 'in' });
    expect(shown()).toEqual(['Part1', 'SheetMetal1*']);
    expect(useStore.getState().units).toBe('in');
    useStore.getState().setUnits('mm');
    expect(shown()).toEqual(['Part1', 'SheetMetal1*●']);
    commandOf('docs.switchTo')!('doc1');
    expect(shown()).toEqual(['Part1*', 'SheetMetal1●']);
    expect(environment('files')?.state?.suggestName?.('mesh')).toBe('Scan1');
  });

  it('runs the File menu through its commands and goes away whole', () => {
    for (const id of [
      'file.new',
      'file.open',
      'file.save',
      'file.saveAs',
      'file.importStep',
      'file.saveImage',
    ] as const)
      expect(commandOf(id), id).toBeTypeOf('function');
    expect(liveView('view')?.picture() ?? null).toBeNull(); // no 3D view here
    off();
    expect(environment('files')).toBeUndefined();
    expect(commandOf('file.save')).toBeUndefined();
    expect(liveView('view')).toBeNull();
  });

  // Mended fault: with the host gone, Save As and the other dialogs threw an error nobody saw.
  it.each<[string, () => void, string]>([
    ['Open', () => commandOf('file.open')!(), 'Open failed: Failed to fetch'],
    ['Save As', () => commandOf('file.saveAs')!(), 'Save failed: Failed to fetch'],
    ['Import', () => commandOf('file.importStep')!(), 'Import failed: Failed to fetch'],
    ['Export', () => commandOf('file.export')!('step'), 'Export failed: Failed to fetch'],
  ])('%s whose dialog cannot reach the host ends in a toast', async (_n, run, text) => {
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Failed to fetch');
    });
    try {
      run();
      await vi.waitFor(() => expect(useStore.getState().message).toEqual({ text, level: 'error' }));
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
