// @vitest-environment jsdom
// The loopback host's question drawn in the page: its own button labels, and which button answers what.
import { afterEach, describe, expect, it } from 'vitest';
import { askInPage } from './api';

const shown = () => document.querySelector<HTMLElement>('.host-ask [role="alertdialog"]');
const buttons = () => [...document.querySelectorAll<HTMLButtonElement>('.host-ask button')];

afterEach(() => {
  document.body.innerHTML = '';
});

describe('a question in the page', () => {
  it.each([
    ['the confirming button', (b: HTMLButtonElement[]) => b[1].click(), true],
    ['the cancelling button', (b: HTMLButtonElement[]) => b[0].click(), false],
    [
      'Escape',
      () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })),
      false,
    ],
  ])('shows its title, text and labels; %s answers and takes it away', async (_n, act, answer) => {
    const asked = askInPage({
      title: 'Korvel',
      message: 'A has unsaved changes.\n\nUpdate anyway?',
      level: 'warning',
      okLabel: 'Update anyway',
      cancelLabel: 'Cancel',
    });
    const box = shown()!;
    expect(box.getAttribute('aria-label')).toBe('Korvel');
    expect(box.dataset.level).toBe('warning');
    expect(box.querySelector('.ask-message')!.textContent).toBe('A has unsaved changes.\n\nUpdate anyway?');
    expect(buttons().map((b) => b.textContent)).toEqual(['Cancel', 'Update anyway']);
    expect(document.activeElement).toBe(buttons()[0]); // Enter alone does not confirm
    act(buttons());
    await expect(asked).resolves.toBe(answer);
    expect(shown()).toBeNull();
  });

  it('keeps yes and no on a button the question does not name', async () => {
    const asked = askInPage({ title: '', message: 'Go?', okLabel: 'Go' });
    expect(buttons().map((b) => b.textContent)).toEqual(['No', 'Go']);
    buttons()[1].click();
    await expect(asked).resolves.toBe(true);
  });
});
