// @vitest-environment jsdom
// The marking menu as rendered: slot places, the overflow list, choosing, and what closes it.
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fire, mount, unmount } from '../domFixture';
import { MarkingMenu, type MenuItem } from './MarkingMenu';

afterEach(() => {
  unmount();
  vi.useRealTimers();
});

function open(over: { radial?: Record<string, MenuItem>; list?: MenuItem[] } = {}) {
  const onClose = vi.fn();
  const ran: string[] = [];
  const item = (label: string, extra: Partial<MenuItem> = {}): MenuItem => ({
    label,
    run: () => void ran.push(label),
    ...extra,
  });
  const radial = over.radial ?? {
    n: item('Up'),
    e: item('Right'),
    sw: item('Down left'),
    nw: item('Off', { disabled: true }),
  };
  const list = over.list ?? [item('First'), { label: '-', run: () => undefined }, item('Checked', { check: true })];
  mount(<MarkingMenu x={300} y={200} radial={radial} list={list} listTitle="More" onClose={onClose} />);
  return { onClose, ran };
}
const slot = (name: string) => document.querySelector<HTMLButtonElement>(`.mm-btn[data-slot="${name}"]`)!;

describe('marking menu', () => {
  it('places the slots at their offsets, aligned by side, at the click', () => {
    open();
    expect((document.querySelector('.mm') as HTMLElement).style.cssText).toBe('left: 300px; top: 200px;');
    expect(['n', 'e', 'sw', 'nw'].map((s) => [slot(s).style.left, slot(s).style.top, slot(s).className])).toEqual([
      ['0px', '-88px', 'mm-btn centre'],
      ['128px', '0px', 'mm-btn'],
      ['-118px', '50px', 'mm-btn left'],
      ['-118px', '-50px', 'mm-btn left'],
    ]);
  });

  it('choosing an enabled item closes the menu and runs it; a disabled one does nothing', () => {
    const { onClose, ran } = open();
    fire(slot('nw'), 'click');
    expect([ran, onClose.mock.calls.length]).toEqual([[], 0]);
    fire(slot('e'), 'click');
    expect([ran, onClose.mock.calls.length]).toEqual([['Right'], 1]);
  });

  it('the list opens and closes with its title button, with separators and check marks', () => {
    const { ran } = open();
    const title = [...document.querySelectorAll('.mm-btn')].find((b) => b.textContent === 'More ▾')!;
    expect(document.querySelector('.mm .menu')).toBeNull();
    fire(title, 'click');
    expect(document.querySelectorAll('.mm .menu-sep')).toHaveLength(1);
    const items = [...document.querySelectorAll('.mm .menu-item')];
    expect(items.map((b) => [b.textContent, b.querySelector('[data-icon="check"]') != null])).toEqual([
      ['First', false],
      ['Checked', true],
    ]);
    fire(items[0], 'click');
    expect(ran).toEqual(['First']);
    // the caller keeps the menu mounted here, so the list is still open
    fire(title, 'click');
    expect(document.querySelector('.mm .menu')).toBeNull();
  });

  it('Escape closes it; a press outside closes it only from the next moment on', () => {
    vi.useFakeTimers();
    const { onClose } = open();
    fire(document.body, 'pointerdown');
    expect(onClose).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    fire(slot('n'), 'pointerdown');
    expect(onClose).not.toHaveBeenCalled();
    fire(document.body, 'pointerdown');
    expect(onClose).toHaveBeenCalledTimes(1);
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
