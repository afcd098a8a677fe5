// @vitest-environment jsdom
// The modal dialogs rendered against the part store: their titles, rows, hints and buttons, and the shortcut table.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act } from 'react';
import { useStore } from '../model/store';
import { resetStore } from '../model/store/storeFixture';
import { Dialogs, SHORTCUTS } from './Dialogs';
import { fire, mount, unmount } from './domFixture';
import { useShellUi } from './shellUi';
import { keyText } from './ui/shortcutText';

const S = () => useStore.getState();
const texts = (sel: string) => [...document.querySelectorAll(sel)].map((el) => el.textContent);
const button = (label: string) => [...document.querySelectorAll('.dialog button')].find((b) => b.textContent === label);

beforeEach(() => {
  resetStore();
  mount(<Dialogs />);
});
afterEach(() => {
  unmount();
  act(() => useShellUi.getState().set({ help: false }));
});

describe('Application Options', () => {
  it('lists its settings, the drawing-area colours and the hint; Reset buttons appear once a colour is set', () => {
    act(() => useStore.setState({ dialog: 'options' }));
    expect(texts('.dialog h2')).toEqual(['Application Options']);
    expect(texts('.dialog .row > span:first-child')).toEqual([
      'Reverse zoom direction',
      'Zoom speed',
      'Orbit with',
      'Theme',
      'Show axis triad',
      'Return to 3D view when finishing a sketch',
      'Background (top)',
      'Background (bottom)',
      'Grid',
      'Sketch lines',
    ]);
    expect(texts('.dialog .seg button')).toEqual(['Shift + middle', 'Right button', 'Dark', 'Light', 'Follow system']);
    expect(texts('.dialog .unit')).toEqual(['×']);
    expect(texts('.dialog .hint')).toEqual([
      "Same colour top and bottom = a plain background. The Display menu's Environment switches between these and the built-in backgrounds.",
    ]);
    expect([button('Reset'), button('Reset all to the theme')]).toEqual([undefined, undefined]);
    act(() => S().setOptions({ colors: { grid: '#123456' } }));
    expect(button('Reset')?.getAttribute('title')).toBe('Back to the theme colour');
    expect(button('Reset all to the theme')).toBeDefined();
    fire(button('Right button')!, 'click');
    expect(S().options.orbitButton).toBe('right');
    fire(button('Close')!, 'click');
    expect(S().dialog).toBeNull();
  });
});

describe('Application Options switches', () => {
  it.each([
    ['Reverse zoom direction', 'invertZoom'],
    ['Show axis triad', 'showTriad'],
    ['Return to 3D view when finishing a sketch', 'restoreViewOnExit'],
  ] as const)('"%s" toggles from its label', (label, option) => {
    act(() => useStore.setState({ dialog: 'options' }));
    const text = [...document.querySelectorAll('.dialog .row > span:first-child')].find(
      (el) => el.textContent === label,
    )!;
    const was = S().options[option];
    fire(text, 'click');
    expect(S().options[option]).toBe(!was);
    fire(document.querySelector(`.dialog button[role="switch"][aria-label="${label}"]`)!, 'click');
    expect(S().options[option]).toBe(was);
  });
});

describe('Document Settings', () => {
  it('offers the units and the sheet-metal defaults with their hints; a press outside closes it', () => {
    act(() => useStore.setState({ dialog: 'docSettings' }));
    expect(texts('.dialog h2')).toEqual(['Document Settings']);
    expect(texts('.dialog .row > span:first-child')).toEqual(['Units', 'Thickness', 'Bend radius', 'K-factor']);
    expect(texts('.dialog .section-title')).toEqual(['Sheet Metal Defaults']);
    expect(texts('.dialog .hint')).toEqual([
      'Lengths are shown and typed in this unit; the part itself does not change. Any unit can still be typed: 25 mm, 1/4 in, 2".',
      'K-factor 0.44 suits air-bent mild steel; 0.33 soft aluminium; 0.5 hard materials.',
    ]);
    fire(button('Inch (in)')!, 'click');
    expect(S().units).toBe('in');
    act(
      () => void document.querySelector('.backdrop')!.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true })),
    );
    expect(S().dialog).toBeNull();
  });
});

describe('shortcut table', () => {
  it('shows "Shortcuts" as a two-column table of its rows; "Got it" closes it', () => {
    expect(
      SHORTCUTS.filter(([what]) =>
        ['Orbit', 'Line · Rect · Circle · Arc · Point · Text', 'Save / Open / New'].includes(what),
      ),
    ).toEqual([
      ['Orbit', 'Shift + middle-drag  ·  right-drag  ·  Alt + left-drag'],
      ['Line · Rect · Circle · Arc · Point · Text', 'L · R · C · A · P · T (in sketch)'],
      ['Save / Open / New', '⌘S / ⌘O / ⌘N'],
    ]);
    act(() => useShellUi.getState().set({ help: true }));
    expect(texts('.dialog h2')).toEqual(['Shortcuts']);
    expect(
      [...document.querySelectorAll('.shortcuts tr')].map((tr) => [...tr.children].map((td) => td.textContent)),
    ).toEqual(SHORTCUTS.map(([what, keys]) => [what, keyText(keys)]));
    expect(texts('.shortcuts tr:last-child td')).toEqual(['Save / Open / New', 'Ctrl+S / Ctrl+O / Ctrl+N']);
    fire(button('Got it')!, 'click');
    expect(useShellUi.getState().help).toBe(false);
  });
});
