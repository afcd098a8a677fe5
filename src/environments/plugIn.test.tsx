// @vitest-environment jsdom
// An environment the shell has never heard of plugs in through the registry alone: its tab shows and follows
// its state, and keys, Ctrl+Z, the main area's columns, the 3D view's pointer and the document tabs reach it.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { handleGlobalKey } from '../components/keys';
import { activeHistory } from '../components/history';
import { mainColumns } from '../components/layout';
import { Ribbon } from '../components/Ribbon';
import { commandOr } from '../components/ui/commands';
import {
  closeTab,
  fileShares,
  followActiveDocument,
  newTab,
  resetDocs,
  settleInPlace,
  switchTab,
  useDocs,
} from '../components/docs';
import { fire, mount, unmount } from '../components/domFixture';
import { withShellEnvironments } from '../components/environmentFixture';
import { toolInfoOf } from '../components/toolInfo';
import { tipKindOf, tipPicturePaths } from '../components/tipImages';
import { bad, partFileText, readPartFile } from '../model/partFile';
import { ViewportController } from '../viewport/controller';
import type { Scene } from '../viewport/Scene';
import {
  fileReaders,
  registerEnvironment,
  shellState,
  updateEnvironment,
  useEnvironments,
  type Environment,
  type KeyLike,
} from './registry';

declare module './ids' {
  interface EnvironmentStates {
    lathe: { on: boolean };
  }
  interface CommandArgs {
    'lathe.turn': void;
  }
}

vi.mock('../kernel/api', async (original) => ({ ...(await original()), hasKernel: () => true }));

withShellEnvironments();

const S = () => useStore.getState();
const store = { get: S, set: (p: object) => useStore.setState(p) };
const key = (k: string, mods: Partial<KeyLike> = {}) =>
  handleGlobalKey({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, ...mods }, false, store);
const envs = () => useEnvironments.getState().envs;
const open = (on: boolean) => act(() => updateEnvironment('lathe', { state: { on } }));

let log: string[];
let parked: string;
let off: () => void;

function lathe(): Environment<'lathe'> {
  return {
    id: 'lathe',
    layer: 60,
    isOpen: (t) => t.states.lathe?.on === true,
    state: { on: false },
    ribbon: {
      tabs: [
        {
          id: 'lathe',
          label: 'Lathe',
          contextual: () => true,
          panels: () => [
            { title: 'Turn', cols: [{ icon: 'revolve', label: 'Turn', run: commandOr('lathe.turn', 'Turn') }] },
          ],
        },
      ],
      shown: (tabs, t) => (t.states.lathe?.on ? [...tabs, 'lathe'] : tabs),
      follow: (prev, next, tab) => (next.states.lathe?.on && !prev.states.lathe?.on ? 'lathe' : tab),
    },
    keyRank: 50,
    keys: (e) => {
      if (!envs().lathe?.state?.on || e.key !== 'q') return false;
      log.push('key q');
      return true;
    },
    history: {
      undo: () => void log.push('undo'),
      redo: () => void log.push('redo'),
      canUndo: () => true,
      canRedo: () => false,
    },
    columns: { panel: () => <div className="lathe-panel" /> },
    pointer: {
      down: () => (log.push('down'), true),
      move: () => (log.push('move'), false),
      up: () => (log.push('up'), false),
      dbl: () => (log.push('dbl'), false),
    },
    commands: { 'lathe.turn': () => void log.push('turn') },
    // its own key, and one named like a part command's, which stays the part's
    tips: {
      info: { 'lathe-turn': { what: 'Turns the part.' }, extrude: { what: 'not this one' } },
      pictures: { 'lathe-turn': 'ab', extrude: 'b' },
    },
    document: {
      capture: () => parked,
      restore: (p) => {
        log.push(`restore ${String(p)}`);
        parked = (p as string | null) ?? 'blank';
      },
      save: () => ({ lathe: parked }),
      read: (file) => {
        if (file.lathe !== undefined && typeof file.lathe !== 'string') bad('lathe is not a text');
        return { keys: { lathe: file.lathe ?? 'blank' } };
      },
      // a cut being turned, not in the stock until it is finished
      inPlace: {
        held: () => turning.held,
        follow: (changed) => {
          turning.told.add(changed);
          return () => turning.told.delete(changed);
        },
        settle: () => {
          log.push('settle');
          if (turning.refuse) return turning.refuse;
          parked += ' turned';
          turn(false);
          return null;
        },
      },
    },
  };
}

const turning = { held: false, refuse: null as string | null, told: new Set<() => void>() };
const turn = (held: boolean) => {
  turning.held = held;
  turning.told.forEach((tell) => tell());
};

beforeEach(() => {
  resetStore();
  resetDocs();
  log = [];
  parked = 'stock of Part1';
  Object.assign(turning, { held: false, refuse: null });
  off = registerEnvironment(lathe());
});
afterEach(() => {
  unmount();
  off();
});

describe('a new environment plugs into the shell', () => {
  it('its tab shows while it is open, is followed, and its button runs its command', () => {
    mount(<Ribbon />);
    const tabs = () => [...document.querySelectorAll('.ribbon-tab[role=tab]')].map((t) => t.textContent);
    expect(tabs()).not.toContain('Lathe');
    open(true);
    expect(tabs()).toContain('Lathe');
    expect(document.querySelector('.ribbon-tab.active')?.textContent).toBe('Lathe');
    fire(document.querySelector('button[data-label="Turn"]')!, 'click');
    expect(log).toEqual(['turn']);
  });

  it('keys and Ctrl+Z reach it while it is open, and the part again once it closes', () => {
    open(true);
    expect(key('q')).toBe(true);
    key('z', { ctrlKey: true });
    expect(activeHistory(S(), envs()).canUndo).toBe(true);
    expect(log).toEqual(['key q', 'undo']);
    open(false);
    log = [];
    key('q');
    key('z', { ctrlKey: true });
    expect(log).toEqual([]);
  });

  it('its panel takes the right-hand column while it is open', () => {
    expect(mainColumns(shellState(S(), envs()), envs()).panel).toBe('model');
    open(true);
    expect(mainColumns(shellState(S(), envs()), envs())).toEqual({
      workspace: null,
      browser: 'model',
      timeline: 'model',
      panel: 'lathe',
    });
  });

  it('its pointer takes a press in the 3D view, which then picks nothing in the model', () => {
    const host = document.createElement('div');
    host.setPointerCapture = () => undefined;
    const pick = vi.fn(() => null);
    const controls = { enabled: true, zoomSpeed: 1 };
    const idle = (part: Record<string, unknown>) =>
      new Proxy(part, { get: (t, k: string) => (k in t ? t[k] : () => null) });
    const own: Record<string, unknown> = {
      host,
      controls,
      pick,
      rendererInfo: '',
      // the view's parts, each doing nothing unless asked
      camera: idle({ controls }),
      picker: idle({ pick }),
      overlays: idle({}),
      bodies: idle({}),
      studioSlot: idle({}),
    };
    const scene = idle(own) as unknown as Scene;
    const ctl = new ViewportController(scene, () => false);
    try {
      open(true);
      const press = (type: string) =>
        host.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX: 10, clientY: 10 }));
      press('pointerdown');
      press('pointerup');
      expect(log).toEqual(['down', 'up']);
      expect(pick).not.toHaveBeenCalled();
    } finally {
      ctl.dispose();
    }
  });

  it('the part file carries its keys: written by its save, read and checked by its read before anything loads', () => {
    const text = partFileText(S().documentData(), fileShares());
    expect(JSON.parse(text)).toMatchObject({ lathe: 'stock of Part1', drawings: [], meshes: [] });
    const opened = readPartFile(text, undefined, fileReaders());
    expect(opened.kind === 'part' && opened.shares).toMatchObject({ lathe: 'stock of Part1', drawings: [] });
    expect(() => readPartFile(text.replace('"lathe":"stock of Part1"', '"lathe":7'), undefined, fileReaders())).toThrow(
      'damaged part file: lathe is not a text',
    );
    off();
    expect(JSON.parse(partFileText(S().documentData(), fileShares()))).not.toHaveProperty('lathe');
  });

  it("its tool tips show their texts and pictures while it is registered, without shadowing the part's", () => {
    expect(toolInfoOf('lathe-turn')).toEqual({ what: 'Turns the part.' });
    expect(tipKindOf('lathe-turn')).toBe('ab');
    expect(tipPicturePaths()).toEqual(expect.arrayContaining(['tips/lathe-turn-a.jpg', 'tips/lathe-turn-b.jpg']));
    expect(toolInfoOf('extrude')?.what).toMatch(/^Pushes a closed sketch profile/);
    expect(tipKindOf('extrude')).toBe('ab');
    off();
    expect(toolInfoOf('lathe-turn')).toBeUndefined();
    expect(tipKindOf('lathe-turn')).toBeUndefined();
  });

  it('its work in place marks the document unsaved while it holds any, the close asks, and a save puts it in first', async () => {
    const unfollow = followActiveDocument();
    // registered again after the tabs began to follow the documents: its work is followed all the same
    off();
    off = registerEnvironment(lathe());
    const mark = () => useDocs.getState().tabs.map((t) => t.dirty);
    expect(mark()).toEqual([false]);
    turn(true);
    expect(mark()).toEqual([true]);
    const confirm = vi.fn(async () => false);
    await closeTab('doc1', confirm);
    expect(confirm).toHaveBeenCalledExactlyOnceWith('Close Part1 without saving?');
    turning.refuse = 'Finish the cut before saving';
    expect(settleInPlace()).toBe('Finish the cut before saving');
    expect([parked, mark()]).toEqual(['stock of Part1', [true]]);
    turning.refuse = null;
    expect(settleInPlace()).toBeNull();
    expect(log).toEqual(['settle', 'settle']);
    expect([fileShares().lathe, mark()]).toEqual(['stock of Part1 turned', [false]]);
    // nothing held: nothing settled
    expect(settleInPlace()).toBeNull();
    expect(log).toEqual(['settle', 'settle']);
    unfollow();
  });

  it('the document tabs park its share with each document and the part file carries it', () => {
    newTab('part');
    expect(log).toEqual(['restore null']);
    expect(fileShares().lathe).toBe('blank');
    parked = 'stock of Part2';
    switchTab('doc1');
    expect(log).toEqual(['restore null', 'restore stock of Part1']);
    expect(fileShares().lathe).toBe('stock of Part1');
  });
});
