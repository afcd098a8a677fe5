// @vitest-environment jsdom
// Tool-tip cards: the hover delay, the card's place and its picture places.
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tipPosition, useToolTip, type TipSubject } from './ToolTip';
import { withShellEnvironments } from './environmentFixture';

withShellEnvironments();

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Button({ subject, disabled }: { subject: TipSubject; disabled?: boolean }) {
  const tip = useToolTip(subject, disabled);
  return (
    <>
      <button {...tip.handlers}>{subject.label}</button>
      {tip.card}
    </>
  );
}

let host: HTMLDivElement;
let root: Root;

function mount(subject: TipSubject, disabled = false): HTMLButtonElement {
  host = document.createElement('div');
  document.body.append(host);
  root = createRoot(host);
  act(() => root.render(<Button subject={subject} disabled={disabled} />));
  return host.querySelector('button')!;
}

// React listens for mouseenter through mouseover/mouseout pairs; a hover is the pointer entering, then moving on it
const arrive = (el: Element) =>
  act(() => void el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: document.body })));
const move = (el: Element) => act(() => void el.dispatchEvent(new MouseEvent('mousemove', { bubbles: true })));
const enter = (el: Element) => {
  arrive(el);
  move(el);
};
const leave = (el: Element) =>
  act(() => void el.dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body })));
const card = () => document.querySelector('.tip-card');

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe('tool-tip card', () => {
  it('opens only after 550 ms of hovering and closes on leaving', () => {
    const b = mount({ icon: 'extrude', label: 'Extrude', key: 'E', img: 'extrude' });
    enter(b);
    act(() => void vi.advanceTimersByTime(500));
    leave(b);
    act(() => void vi.advanceTimersByTime(500));
    expect(card()).toBeNull();
    enter(b);
    act(() => void vi.advanceTimersByTime(550));
    expect(card()).not.toBeNull();
    expect(card()!.querySelector('.tip-head')!.textContent).toBe('ExtrudeE');
    expect([...card()!.querySelectorAll('.tip-cap')].map((c) => c.textContent)).toEqual(['Before', 'After']);
    expect([...card()!.querySelectorAll('img')].map((i) => i.getAttribute('src'))).toEqual([
      'tips/extrude-a.jpg',
      'tips/extrude-b.jpg',
    ]);
    leave(b);
    expect(card()).toBeNull();
  });

  it('a missing picture leaves its place empty instead of a broken image', () => {
    const b = mount({ icon: 'line', label: 'Line', key: 'L', img: 'sk-line' });
    enter(b);
    act(() => void vi.advanceTimersByTime(600));
    const img = card()!.querySelector('img')!;
    expect(img.getAttribute('src')).toBe('tips/sk-line-b.jpg');
    act(() => void img.dispatchEvent(new Event('error')));
    expect(card()!.querySelector('img')).toBeNull();
    expect(card()!.querySelectorAll('.tip-frame')).toHaveLength(1);
    expect(card()!.querySelector('.tip-what')!.textContent).toBe(
      'Draws straight lines point to point; chains until you stop.',
    );
  });

  it('shows no card for a disabled button and none for a press', () => {
    const off = mount({ icon: 'sketch', label: 'Start 2D Sketch' }, true);
    enter(off);
    act(() => void vi.advanceTimersByTime(1000));
    expect(card()).toBeNull();
    act(() => root.unmount());
    host.remove();
    const on = mount({ icon: 'extrude', label: 'Extrude', img: 'extrude' });
    enter(on);
    act(() => void on.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    act(() => void vi.advanceTimersByTime(1000));
    expect(card()).toBeNull();
  });

  // a stuck "Section" card under the ribbon: the card must go with every way its button's hover can end
  it.each<[string, (b: HTMLButtonElement) => void]>([
    ['the button is unmounted (its tab closed)', () => act(() => root.render(<></>))],
    [
      'a press lands elsewhere',
      () => act(() => void document.body.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }))),
    ],
    [
      'a key is pressed (a tab or dialog opened from the keyboard)',
      () => act(() => void document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 's', bubbles: true }))),
    ],
    [
      'the pointer moves elsewhere without a leave event',
      () => act(() => void document.body.dispatchEvent(new MouseEvent('pointermove', { bubbles: true }))),
    ],
    [
      'the pointer leaves the window',
      (b) => act(() => void b.dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: null }))),
    ],
    ['the window loses the focus', () => act(() => void window.dispatchEvent(new Event('blur')))],
  ])('the Section card closes when %s', (_, end) => {
    const b = mount({ icon: 'split', label: 'Section' });
    enter(b);
    act(() => void vi.advanceTimersByTime(600));
    expect(card()).not.toBeNull();
    // the pointer still moving over the button keeps it
    act(() => void b.dispatchEvent(new MouseEvent('pointermove', { bubbles: true })));
    expect(card()).not.toBeNull();
    end(b);
    expect(card()).toBeNull();
    act(() => void vi.advanceTimersByTime(1000));
    expect(card()).toBeNull();
  });

  it('a Section card over the ribbon on entering Drawing: a button that comes under a resting pointer opens none until it moves', () => {
    const b = mount({ icon: 'split', label: 'Section' });
    arrive(b);
    act(() => void vi.advanceTimersByTime(1000));
    expect(card()).toBeNull();
    move(b);
    act(() => void vi.advanceTimersByTime(550));
    expect(card()).not.toBeNull();
  });

  it('a press ends the hover: moving on over the button opens no card again until it is entered anew', () => {
    const b = mount({ icon: 'extrude', label: 'Extrude', img: 'extrude' });
    enter(b);
    act(() => void b.dispatchEvent(new MouseEvent('mousedown', { bubbles: true })));
    move(b);
    act(() => void vi.advanceTimersByTime(1000));
    expect(card()).toBeNull();
    leave(b);
    enter(b);
    act(() => void vi.advanceTimersByTime(550));
    expect(card()).not.toBeNull();
  });

  it('a key pressed while the delay runs opens no card', () => {
    const b = mount({ icon: 'split', label: 'Section' });
    enter(b);
    act(() => void vi.advanceTimersByTime(300));
    act(() => void document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })));
    act(() => void vi.advanceTimersByTime(1000));
    expect(card()).toBeNull();
  });

  it.each([
    [{ left: 100, bottom: 150 }, 1500, { left: 100, top: 156 }],
    [{ left: 1300, bottom: 150 }, 1500, { left: 1092, top: 156 }],
    [{ left: 2, bottom: 40 }, 1500, { left: 8, top: 46 }],
  ])('a button at %o in a %i px window puts the card at %o', (rect, width, want) => {
    expect(tipPosition(rect, width)).toEqual(want);
  });
});
