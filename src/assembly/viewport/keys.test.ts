import { beforeEach, describe, expect, it } from 'vitest';
import type { KeyLike } from '../../environments/registry';
import type { AsmTool } from './host';
import { asmKeyOf } from './keys';
import { asmDoc, fakeStore, occ } from './pointerFixture';
import { useAsmUi } from './uiStore';

const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  ...mods,
});

const move: AsmTool = { kind: 'move', occs: ['A'], before: asmDoc([occ('A')]) };

beforeEach(() => useAsmUi.setState({ tip: null, menu: null }));

describe('assembly keys', () => {
  it.each([
    ['Ctrl+Z undoes', key('z', { ctrlKey: true }), null, true, 'undo'],
    ['Meta+Z undoes', key('z', { metaKey: true }), null, true, 'undo'],
    ['Ctrl+Shift+Z redoes', key('Z', { ctrlKey: true, shiftKey: true }), null, true, 'redo'],
    ['Ctrl+Y redoes', key('y', { ctrlKey: true }), null, true, 'redo'],
    ['Ctrl+S is left to the window', key('s', { ctrlKey: true }), null, false, null],
    ['Enter is OK of the command', key('Enter'), move, true, 'ok'],
    ['Escape cancels the command', key('Escape'), move, true, 'cancel'],
    ['Delete deletes the selection', key('Delete'), null, true, 'deleted'],
    ['Backspace deletes the selection', key('Backspace'), null, true, 'deleted'],
    ['J starts a joint', key('j'), null, true, 'joint'],
    ['M starts moving', key('m'), null, true, 'move'],
    ['M starts moving with the bill of materials open', key('m'), { kind: 'bom' }, true, 'move'],
    ['F6 is passed on', key('F6'), null, false, null],
    ['another key is swallowed', key('e'), null, true, null],
    ['a command swallows J', key('j'), move, true, null],
    ['a command swallows Delete', key('Delete'), move, true, null],
  ] as const)('%s', (_name, e, tool, used, effect) => {
    const store = fakeStore(asmDoc([occ('A'), occ('B')]), tool as AsmTool | null);
    expect(asmKeyOf(store)(e)).toBe(used);
    const c = store.calls;
    const done = [
      c.undo && 'undo',
      c.redo && 'redo',
      c.ok && 'ok',
      c.cancel && 'cancel',
      c.deleted && 'deleted',
      ...c.started,
    ].filter(Boolean);
    expect(done).toEqual(effect ? [effect] : []);
  });

  it('closes the menu with Escape first, then cancels the command, then clears the selection', () => {
    const store = fakeStore(asmDoc([occ('A')]), move);
    store.s.sel = [{ kind: 'occ', id: 'A' }];
    useAsmUi.setState({ menu: { x: 1, y: 2, occ: null } });
    const keys = asmKeyOf(store);
    keys(key('Escape'));
    expect([useAsmUi.getState().menu, store.calls.cancel]).toEqual([null, 0]);
    keys(key('Escape'));
    expect(store.calls.cancel).toBe(1);
    store.s.tool = null;
    keys(key('Escape'));
    expect(store.s.sel).toEqual([]);
  });

  it('takes no key while the assembly is not the one that gets them', () => {
    const store = fakeStore(asmDoc([occ('A')]));
    store.keysActive = () => false;
    expect(asmKeyOf(store)(key('z', { ctrlKey: true }))).toBe(false);
    expect(store.calls.undo).toBe(0);
  });
});
