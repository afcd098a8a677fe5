import { describe, expect, it } from 'vitest';
import { keyText } from './shortcutText';

describe('shortcut texts', () => {
  it.each([
    ['⌘N', 'Ctrl+N', '⌘N'],
    ['⇧⌘S', 'Ctrl+Shift+S', '⇧⌘S'],
    ['New design (⌘N)', 'New design (Ctrl+N)', 'New design (⌘N)'],
    ['⌘Z / ⇧⌘Z (Ctrl on Linux)', 'Ctrl+Z / Ctrl+Shift+Z', '⌘Z / ⇧⌘Z (Ctrl on Linux)'],
    ['⌘S / ⌘O / ⌘N', 'Ctrl+S / Ctrl+O / Ctrl+N', '⌘S / ⌘O / ⌘N'],
    ['E · R · H', 'E · R · H', 'E · R · H'],
  ])('shortcut labels used ⌘ off a Mac: %s', (text, elsewhere, mac) => {
    expect(keyText(text, false)).toBe(elsewhere);
    expect(keyText(text, true)).toBe(mac);
  });
});
