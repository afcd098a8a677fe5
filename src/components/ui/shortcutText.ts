// Shortcut texts in the platform's words: the Mac's symbols on a Mac, "Ctrl+Shift+S" everywhere else.

/** True on a Mac, where Cmd is the shortcut key. */
export function onMac(): boolean {
  const nav = globalThis.navigator;
  return !!nav && /Mac|iPhone|iPad/.test(nav.platform || nav.userAgent || '');
}

/**
 * A shortcut text written with the Mac's symbols ("⌘N", "⇧⌘S", "⌘Z / ⇧⌘Z (Ctrl on Linux)") as this
 * platform says it: unchanged on a Mac; else Ctrl and Shift spelled out and the note about Ctrl dropped.
 */
export function keyText(text: string, mac = onMac()): string {
  if (mac) return text;
  return text
    .replace(/\s*\(Ctrl on [^)]*\)/, '')
    .replace(/(⇧?)⌘(\S)/g, (_, shift: string, key: string) => `Ctrl+${shift ? 'Shift+' : ''}${key}`);
}
